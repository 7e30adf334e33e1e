// The window as it opens: every control in its place with its text, colours
// and font, at every screen density; the two bars, the keys of the buttons,
// the focus chain, and the tower drawing.

#include "captiongap.h"
#include "form1.h"
#include "support.h"
#include "towerview.h"
#include "valuebar.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>

namespace {

// The window's layout is in twips, 15 to the logical pixel (1,440 to Qt's
// logical inch of 96 pixels); each edge lies on the nearest pixel boundary.
int px(int twips)
{
    return static_cast<int>(std::lround(twips / 15.0));
}

QRect pixels(QRect twips)
{
    const int left = px(twips.x());
    const int top = px(twips.y());
    return QRect(left, top, px(twips.x() + twips.width()) - left,
                 px(twips.y() + twips.height()) - top);
}

// Every control of the window, with its place in twips and its text when the
// window opens.
struct Placed
{
    const char *name;
    const char *kind;
    QRect twips;
    const char *text;
};

const char *const LogHeader = "k  Disc  tIni  tFin\n------------------------\n";

// clang-format off
const Placed Controls[] = {
    {"Label1",      "QLabel",         {2040, 240, 4812, 372},   "TORRES DE TELVO"},
    {"Label2(4)",   "QLabel",         {120, 720, 972, 252},     "# discs"},
    {"Label2(5)",   "QLabel",         {960, 720, 855, 255},     "temps"},
    {"Label5",      "QLabel",         {480, 960, 375, 375},     "4"},
    {"Label6",      "QLabel",         {1200, 960, 375, 375},    "1"},
    {"Label2(3)",   "QLabel",         {2160, 960, 975, 255},    "Pasos"},
    {"Label2(0)",   "QLabel",         {3960, 960, 975, 255},    "Inicial (0)"},
    {"Label2(1)",   "QLabel",         {5760, 960, 975, 255},    "Final (1)"},
    {"Label2(2)",   "QLabel",         {7440, 960, 1215, 255},   "Temporal (2)"},
    {"Label3",      "QLabel",         {240, 1320, 255, 255},    "10"},
    {"Label4",      "QLabel",         {240, 2520, 255, 255},    "1"},
    {"Label8",      "QLabel",         {960, 1320, 255, 255},    "2.5"},
    {"Label7",      "QLabel",         {960, 2520, 255, 255},    "0.1"},
    {"VScroll1",    "QScrollBar",     {480, 1320, 375, 1575},   ""},
    {"VScroll2",    "QScrollBar",     {1200, 1320, 375, 1575},  ""},
    {"Text2",       "QPlainTextEdit", {1920, 1320, 1575, 2535}, LogHeader},
    {"Picture1(0)", "TowerView",      {3720, 1320, 1455, 1935}, ""},
    {"Picture1(1)", "TowerView",      {5520, 1320, 1455, 1935}, ""},
    {"Picture1(2)", "TowerView",      {7320, 1320, 1455, 1935}, ""},
    {"Command1(0)", "QPushButton",    {360, 3000, 1215, 375},   "Inici"},
    {"Command1(1)", "QPushButton",    {360, 3480, 1215, 375},   "Fi"},
    {"Text1",       "QLineEdit",      {4440, 3480, 3615, 375},  ""},
};
// clang-format on

const QRect TowerBox = pixels({3720, 1320, 1455, 1935});
const QColor Navy(0, 0, 64);

QWidget *control(Form1 &form, const QString &name)
{
    const QHash<QString, QWidget *> controls = {
        {"Label1", form.Label1},
        {"Label2(0)", form.Label2[0]},
        {"Label2(1)", form.Label2[1]},
        {"Label2(2)", form.Label2[2]},
        {"Label2(3)", form.Label2[3]},
        {"Label2(4)", form.Label2[4]},
        {"Label2(5)", form.Label2[5]},
        {"Label3", form.Label3},
        {"Label4", form.Label4},
        {"Label5", form.Label5},
        {"Label6", form.Label6},
        {"Label7", form.Label7},
        {"Label8", form.Label8},
        {"VScroll1", form.VScroll1},
        {"VScroll2", form.VScroll2},
        {"Text1", form.Text1},
        {"Text2", form.Text2},
        {"Picture1(0)", form.Picture1[0]},
        {"Picture1(1)", form.Picture1[1]},
        {"Picture1(2)", form.Picture1[2]},
        {"Command1(0)", form.Command1[0]},
        {"Command1(1)", form.Command1[1]},
    };
    return controls.value(name);
}

QString textOf(QWidget *widget)
{
    if (auto *label = qobject_cast<QLabel *>(widget))
        return label->text();
    if (auto *button = qobject_cast<QPushButton *>(widget))
        return button->text();
    if (auto *line = qobject_cast<QLineEdit *>(widget))
        return line->text();
    if (auto *box = qobject_cast<QPlainTextEdit *>(widget))
        return box->toPlainText();
    return QString();
}

// Where the bar's groove is, above (up) or below the thumb.
QPoint pageArea(const QScrollBar *bar, bool up)
{
    const QRect thumb = scrollBarPart(bar, QStyle::SC_ScrollBarSlider);
    const QRect groove = scrollBarPart(bar, QStyle::SC_ScrollBarGroove);
    return up ? QPoint(groove.center().x(), (groove.top() + thumb.top()) / 2)
              : QPoint(groove.center().x(), (thumb.bottom() + groove.bottom()) / 2);
}

QColor pixel(const QImage &image, int x, int y)
{
    return image.pixelColor(x, y);
}

// The number of pixels of one colour in row y.
int runOf(const QImage &image, int y, QColor colour)
{
    int count = 0;
    for (int x = 0; x < image.width(); ++x)
        count += pixel(image, x, y) == colour;
    return count;
}

// A tower box of the window's size showing `state`, painted into an image.
QImage drawTower(const PuzzleState &state, int tower)
{
    TowerView view(state, tower);
    view.resize(TowerBox.size());
    view.setScale(-10, 11, 10, 0);
    return view.grab().toImage();
}

// The image row through the middle of level j in a box of the given height.
int levelRow(int height, int j)
{
    return static_cast<int>(height - (j + 0.5) * height / 11.0);
}

const QColor TowerGrey(225, 225, 225);

// The smallest rectangle of `image` within `area` that holds every pixel of
// the colour `colour` (or, with `other`, of any other colour); empty when
// there is none.
QRect boundsOf(const QImage &image, QRect area, QColor colour, bool other = false)
{
    area &= image.rect();
    QRect found;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if ((image.pixelColor(x, y) == colour) != other)
                found |= QRect(x, y, 1, 1);
    return found;
}

// Where anything is drawn on the ground colour `ground`.
QRect inkOf(const QImage &image, QRect area, QColor ground)
{
    return boundsOf(image, area, ground, true);
}

// The faces the window's fonts name, from the first one this system has: MS
// Sans Serif's scalable successor, else the faces closest to it in width.
QStringList facesHere()
{
    const QStringList wanted = {"Microsoft Sans Serif",
                                "Liberation Sans Narrow",
                                "Arial Narrow",
                                "Liberation Sans",
                                "Arial",
                                "DejaVu Sans Condensed"};
    const QStringList installed = QFontDatabase::families();
    for (qsizetype i = 0; i < wanted.size(); ++i)
        if (installed.contains(wanted[i], Qt::CaseInsensitive))
            return wanted.mid(i);
    return wanted;
}

} // namespace

class TestForm1 : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowIsFixedNavyAndTitled();
    void controlsSitWhereTheLayoutPutsThem_data();
    void controlsSitWhereTheLayoutPutsThem();
    void labelsHaveTheirColoursAndFonts_data();
    void labelsHaveTheirColoursAndFonts();
    void textBoxesAreGreyWithPurpleTextAndAcceptTyping();
    void everyControlGoesByItsName_data();
    void everyControlGoesByItsName();

    void barsShowTheirRangeTopDown();
    void barsMoveByOneAndStayInRange_data();
    void barsMoveByOneAndStayInRange();
    void barsShowTheUpArrowCursor();

    void focusStartsInTheLogAndTabFollowsTheChain();

    void emptyTowerIsPlainGrey();
    void discsAreCentredBarsInTheirPaletteColours();
    void tenDiscsFillTheBoxBelowAGreyTopBand();
    void entriesAboveTheHeightAreNotDrawn();

    void buttonsAnswerSpaceReturnAndEnter_data();
    void buttonsAnswerSpaceReturnAndEnter();
    void returnInATextBoxOnlyEditsTheText();

    void windowKeepsItsSizeInInchesAtEveryDensity_data();
    void windowKeepsItsSizeInInchesAtEveryDensity();

    void captionsStartAsFarDownAsTheFaceAskedForLess_data();
    void captionsStartAsFarDownAsTheFaceAskedForLess();

private:
    std::unique_ptr<Form1> form;
};

void TestForm1::init()
{
    form = std::make_unique<Form1>();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
}

void TestForm1::cleanup()
{
    form.reset();
}

void TestForm1::windowIsFixedNavyAndTitled()
{
    QCOMPARE(form->windowTitle(), "Torres de Telvo");
    QCOMPARE(form->size(), QSize(611, 278)); // 9168 x 4164 twips
    QCOMPARE(form->size(), pixels({0, 0, 9168, 4164}).size());
    QCOMPARE(form->minimumSize(), form->maximumSize());
    QCOMPARE(form->palette().color(QPalette::Window), QColor(0, 0, 64));
    QVERIFY(form->autoFillBackground());
    // A corner no control covers shows the window's own colour.
    const QImage image = form->grab().toImage();
    QCOMPARE(image.pixelColor(2, image.height() - 3), Navy);
}

void TestForm1::controlsSitWhereTheLayoutPutsThem_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("twips");
    QTest::addColumn<QString>("text");
    for (const Placed &control : Controls)
        QTest::newRow(control.name)
            << control.name << control.kind << control.twips << control.text;
}

void TestForm1::controlsSitWhereTheLayoutPutsThem()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QRect, twips);
    QFETCH(QString, text);
    QWidget *widget = control(*form, name);
    QVERIFY(widget);
    QVERIFY2(widget->inherits(kind.toLatin1()), widget->metaObject()->className());
    QCOMPARE(widget->parentWidget(), form.get());
    QVERIFY(widget->isVisible());
    QCOMPARE(widget->geometry(), pixels(twips));
    QCOMPARE(textOf(widget), text);
}

void TestForm1::everyControlGoesByItsName_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("objectName");
    // clang-format off
    const char *const names[][2] = {
        {"Label1", "Label1"},           {"Label2(0)", "Label2_0"},     {"Label2(1)", "Label2_1"},
        {"Label2(2)", "Label2_2"},      {"Label2(3)", "Label2_3"},     {"Label2(4)", "Label2_4"},
        {"Label2(5)", "Label2_5"},      {"Label3", "Label3"},          {"Label4", "Label4"},
        {"Label5", "Label5"},           {"Label6", "Label6"},          {"Label7", "Label7"},
        {"Label8", "Label8"},           {"VScroll1", "VScroll1"},      {"VScroll2", "VScroll2"},
        {"Text1", "Text1"},             {"Text2", "Text2"},            {"Picture1(0)", "Picture1_0"},
        {"Picture1(1)", "Picture1_1"},  {"Picture1(2)", "Picture1_2"}, {"Command1(0)", "Command1_0"},
        {"Command1(1)", "Command1_1"},
    };
    // clang-format on
    static_assert(std::size(names) == std::size(Controls));
    for (const auto &[control, objectName] : names)
        QTest::newRow(control) << control << objectName;
}

// UI Automation names a control by the object names from it up to its window
// ("Form1.Command1_0"), and gives no name at all when one of them is empty:
// each control's name must be its own, and the window's must be set.
void TestForm1::everyControlGoesByItsName()
{
    QFETCH(QString, control);
    QFETCH(QString, objectName);
    QCOMPARE(form->objectName(), "Form1");
    QWidget *widget = ::control(*form, control);
    QVERIFY(widget);
    QCOMPARE(widget->objectName(), objectName);
    QCOMPARE(widget->parent(), form.get());
    const QList<QWidget *> namesakes = form->findChildren<QWidget *>(objectName);
    QCOMPARE(namesakes, QList<QWidget *>{widget});
}

void TestForm1::labelsHaveTheirColoursAndFonts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<qreal>("points");
    QTest::addColumn<bool>("bold");
    const QColor orange(255, 192, 128), yellow(255, 255, 0), peach(255, 224, 192);
    QTest::newRow("title") << "Label1" << peach << 18.0 << false;
    for (const char *name :
         {"Label2(0)", "Label2(1)", "Label2(2)", "Label2(3)", "Label2(4)", "Label2(5)"})
        QTest::newRow(name) << name << orange << 9.6 << false;
    QTest::newRow("disc count") << "Label5" << orange << 10.8 << true;
    QTest::newRow("speed") << "Label6" << orange << 10.8 << true;
    for (const char *name : {"Label3", "Label4", "Label7", "Label8"})
        QTest::newRow(name) << name << yellow << 9.6 << false;
}

void TestForm1::labelsHaveTheirColoursAndFonts()
{
    QFETCH(QString, name);
    QFETCH(QColor, colour);
    QFETCH(qreal, points);
    QFETCH(bool, bold);
    auto *label = qobject_cast<QLabel *>(control(*form, name));
    QVERIFY(label);
    QCOMPARE(label->palette().color(QPalette::WindowText), colour);
    QCOMPARE(label->palette().color(QPalette::Window), QColor(0, 0, 64));
    QCOMPARE(label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    QCOMPARE(label->font().pointSizeF(), points);
    QCOMPARE(label->font().bold(), bold);
    QCOMPARE(label->font().families(), facesHere());
    // The bitmap MS Sans Serif, which draws only at a few sizes, is never asked for.
    QVERIFY(!label->font().families().contains(QStringLiteral("MS Sans Serif")));
    // Where its scalable successor is missing, the face of its widths stands in.
    if (!QFontDatabase::hasFamily(QStringLiteral("Microsoft Sans Serif"))
        && QFontDatabase::hasFamily(QStringLiteral("Liberation Sans Narrow")))
        QCOMPARE(QFontInfo(label->font()).family(), "Liberation Sans Narrow");

    // The text really is painted in that colour on navy: every pixel of it is
    // a blend of the two, and some are all or nearly all of the colour.
    const QImage image = label->grab().toImage();
    double strongest = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor seen = image.pixelColor(x, y);
            const double share = seen.redF() / colour.redF(); // navy has no red
            const auto blend = [share](double text, double ground) {
                return ground + share * (text - ground);
            };
            QVERIFY2(std::abs(seen.greenF() - blend(colour.greenF(), 0)) < 0.05
                         && std::abs(seen.blueF() - blend(colour.blueF(), 64 / 255.0)) < 0.05,
                     qPrintable(QStringLiteral("%1 at %2, %3").arg(seen.name()).arg(x).arg(y)));
            strongest = std::max(strongest, share);
        }
    QVERIFY2(strongest > 0.85, qPrintable(QString::number(strongest)));
    QCOMPARE(image.pixelColor(0, image.height() - 1), QColor(0, 0, 64));
}

void TestForm1::textBoxesAreGreyWithPurpleTextAndAcceptTyping()
{
    for (QWidget *box :
         {static_cast<QWidget *>(form->Text1), static_cast<QWidget *>(form->Text2)}) {
        QCOMPARE(box->palette().color(QPalette::Base), QColor(224, 224, 224));
        QCOMPARE(box->palette().color(QPalette::Text), QColor(128, 0, 128));
    }
    QCOMPARE(form->Text1->font().pointSizeF(), 9.6);
    QVERIFY(form->Text1->font().bold());
    QVERIFY(!form->Text1->isReadOnly());
    QVERIFY(!form->Text2->isReadOnly());
    QCOMPARE(form->Text2->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // The log and the buttons take the window's own font: MS Sans Serif's
    // scalable successor at 8 points.
    QCOMPARE(form->font().pointSizeF(), 8.0);
    for (QWidget *widget :
         {static_cast<QWidget *>(form->Text2), static_cast<QWidget *>(form->Command1[0])}) {
        QCOMPARE(widget->font().families(), facesHere());
        QCOMPARE(widget->font().pointSizeF(), 8.0);
        QVERIFY(!widget->font().bold());
    }

    // Typing shows, and nothing in the run reacts to it.
    QTest::keyClicks(form->Text1, "hola");
    QTest::keyClicks(form->Text2, "x");
    QCOMPARE(form->Text1->text(), "hola");
    QVERIFY(form->Text2->toPlainText().contains('x'));
    QVERIFY(!form->run().Timer1().isActive());
    QCOMPARE(form->run().puzzle().Altura[0], 4);
}

void TestForm1::barsShowTheirRangeTopDown()
{
    QCOMPARE(form->VScroll1->barTop(), 10);
    QCOMPARE(form->VScroll1->barBottom(), 1);
    QCOMPARE(form->VScroll2->barTop(), 25);
    QCOMPARE(form->VScroll2->barBottom(), 1);
    QCOMPARE(form->VScroll1->barValue(), 4);
    QCOMPARE(form->VScroll2->barValue(), 10);

    // The thumb stands at the top for the largest value, at the bottom for the smallest.
    form->VScroll1->setBarValue(10);
    const QRect top = scrollBarPart(form->VScroll1, QStyle::SC_ScrollBarSlider);
    form->VScroll1->setBarValue(1);
    const QRect bottom = scrollBarPart(form->VScroll1, QStyle::SC_ScrollBarSlider);
    QVERIFY2(top.top() < bottom.top(), "the thumb of 10 discs must stand above that of 1");
    QCOMPARE(form->Label5->text(), "1");
}

void TestForm1::barsMoveByOneAndStayInRange_data()
{
    QTest::addColumn<int>("bar");
    QTest::addColumn<int>("start");
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("expected");
    for (int bar : {1, 2}) {
        const int top = bar == 1 ? 10 : 25;
        const QByteArray b = bar == 1 ? "discs" : "speed";
        QTest::newRow(b + ": top arrow") << bar << 5 << "top arrow" << 6;
        QTest::newRow(b + ": bottom arrow") << bar << 5 << "bottom arrow" << 4;
        QTest::newRow(b + ": above the thumb") << bar << 5 << "above thumb" << 6;
        QTest::newRow(b + ": below the thumb") << bar << 5 << "below thumb" << 4;
        QTest::newRow(b + ": top arrow at the top") << bar << top << "top arrow" << top;
        QTest::newRow(b + ": bottom arrow at the bottom") << bar << 1 << "bottom arrow" << 1;
        QTest::newRow(b + ": Up key") << bar << 5 << "key up" << 6;
        QTest::newRow(b + ": Down key") << bar << 5 << "key down" << 4;
        QTest::newRow(b + ": Page Up key") << bar << 5 << "key page up" << 6;
        QTest::newRow(b + ": Home key") << bar << 5 << "key home" << top;
        QTest::newRow(b + ": End key") << bar << 5 << "key end" << 1;
        QTest::newRow(b + ": wheel up") << bar << 5 << "wheel up" << 6;
        QTest::newRow(b + ": wheel down") << bar << 5 << "wheel down" << 4;
    }
}

void TestForm1::barsMoveByOneAndStayInRange()
{
    QFETCH(int, bar);
    QFETCH(int, start);
    QFETCH(QString, action);
    QFETCH(int, expected);
    ValueBar *scrollBar = bar == 1 ? form->VScroll1 : form->VScroll2;
    QLabel *caption = bar == 1 ? form->Label5 : form->Label6;
    scrollBar->setBarValue(start);

    if (action == "top arrow")
        QTest::mouseClick(scrollBar, Qt::LeftButton, {},
                          scrollBarPart(scrollBar, QStyle::SC_ScrollBarSubLine).center());
    else if (action == "bottom arrow")
        QTest::mouseClick(scrollBar, Qt::LeftButton, {},
                          scrollBarPart(scrollBar, QStyle::SC_ScrollBarAddLine).center());
    else if (action == "above thumb")
        QTest::mouseClick(scrollBar, Qt::LeftButton, {}, pageArea(scrollBar, true));
    else if (action == "below thumb")
        QTest::mouseClick(scrollBar, Qt::LeftButton, {}, pageArea(scrollBar, false));
    else if (action.startsWith("key ")) {
        const QHash<QString, Qt::Key> keys = {{"key up", Qt::Key_Up},
                                              {"key down", Qt::Key_Down},
                                              {"key page up", Qt::Key_PageUp},
                                              {"key home", Qt::Key_Home},
                                              {"key end", Qt::Key_End}};
        QTest::keyClick(scrollBar, keys.value(action));
    } else {
        const QPoint at = scrollBar->rect().center();
        QWheelEvent wheel(at, scrollBar->mapToGlobal(at), QPoint(),
                          QPoint(0, action == "wheel up" ? 120 : -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(scrollBar, &wheel);
    }

    QCOMPARE(scrollBar->barValue(), expected);
    // The caption follows the value the bar shows.
    QCOMPARE(caption->text(),
             bar == 1 ? QString::number(expected) : QString::number(expected / 10.0));
}

void TestForm1::barsShowTheUpArrowCursor()
{
    QCOMPARE(form->VScroll1->cursor().shape(), Qt::UpArrowCursor);
    QCOMPARE(form->VScroll2->cursor().shape(), Qt::UpArrowCursor);
}

void TestForm1::focusStartsInTheLogAndTabFollowsTheChain()
{
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QCOMPARE(QApplication::focusWidget(), form->Text2);

    const QList<QWidget *> chain = {form->Command1[0], form->Command1[1], form->VScroll1,
                                    form->Text1,       form->VScroll2,    form->Text2};
    for (QWidget *next : chain) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    // Tab moved the focus out of the log; it typed nothing into it.
    QVERIFY(!form->Text2->toPlainText().contains('\t'));
}

void TestForm1::emptyTowerIsPlainGrey()
{
    PuzzleState state;
    state.resetDiscs(4);
    state.Torres[1][0] = 7; // stale, above an empty tower's height
    const QImage image = drawTower(state, 1);
    QCOMPARE(image.size(), TowerBox.size());
    for (int y = 0; y < image.height(); ++y)
        QCOMPARE(runOf(image, y, TowerGrey), image.width());
}

void TestForm1::discsAreCentredBarsInTheirPaletteColours()
{
    PuzzleState state;
    state.resetDiscs(4);
    const QImage image = drawTower(state, 0);
    const QColor colours[] = {{128, 0, 0}, {0, 128, 128}, {0, 128, 0}, {0, 0, 128}};
    const int width = image.width();
    for (int j = 0; j < 4; ++j) {
        const int s = 4 - j;
        const int y = levelRow(image.height(), j);
        const int run = runOf(image, y, colours[j]);
        QVERIFY2(std::abs(run - 2 * s * width / 20.0) <= 1.0,
                 qPrintable(QString("level %1: %2 pixels").arg(j).arg(run)));
        // Centred: the bar covers the middle and grey remains on both sides.
        QCOMPARE(pixel(image, width / 2, y), colours[j]);
        QCOMPARE(pixel(image, 0, y), TowerGrey);
        QCOMPARE(pixel(image, width - 1, y), TowerGrey);
        QVERIFY(std::abs(runOf(image, y, TowerGrey) - (width - run)) == 0);
    }
    // Above the stack there is only grey.
    QCOMPARE(runOf(image, levelRow(image.height(), 4), TowerGrey), width);
    // The bottom row of pixels belongs to the bottom disc.
    QCOMPARE(pixel(image, width / 2, image.height() - 1), colours[0]);
}

void TestForm1::tenDiscsFillTheBoxBelowAGreyTopBand()
{
    PuzzleState state;
    state.resetDiscs(10);
    const QImage image = drawTower(state, 0);
    const QColor colours[] = {{0, 255, 0},   {0, 0, 255},   {128, 128, 128}, {192, 192, 192},
                              {128, 128, 0}, {128, 0, 128}, {128, 0, 0},     {0, 128, 128},
                              {0, 128, 0},   {0, 0, 128}};
    for (int j = 0; j < 10; ++j)
        QCOMPARE(pixel(image, image.width() / 2, levelRow(image.height(), j)), colours[j]);
    // Size 10 spans the whole width; level 10 is always background.
    QCOMPARE(runOf(image, levelRow(image.height(), 0), colours[0]), image.width());
    QCOMPARE(runOf(image, levelRow(image.height(), 10), TowerGrey), image.width());
    QCOMPARE(runOf(image, 0, TowerGrey), image.width());
}

void TestForm1::entriesAboveTheHeightAreNotDrawn()
{
    PuzzleState state;
    state.resetDiscs(10);
    state.resetDiscs(2); // sizes 8..1 are left above the two discs
    const QImage image = drawTower(state, 0);
    QCOMPARE(runOf(image, levelRow(image.height(), 2), TowerGrey), image.width());
    QCOMPARE(pixel(image, image.width() / 2, levelRow(image.height(), 1)), QColor(0, 0, 128));
}

void TestForm1::buttonsAnswerSpaceReturnAndEnter_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("Space") << int(Qt::Key_Space) << Qt::KeyboardModifiers();
    QTest::newRow("Return") << int(Qt::Key_Return) << Qt::KeyboardModifiers();
    QTest::newRow("Enter, on the keypad")
        << int(Qt::Key_Enter) << Qt::KeyboardModifiers(Qt::KeypadModifier);
}

void TestForm1::buttonsAnswerSpaceReturnAndEnter()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QPushButton *start = form->Command1[0];
    start->setFocus();
    QSignalSpy clicks(start, &QPushButton::clicked);

    QTest::keyClick(start, Qt::Key(key), modifiers);
    QCOMPARE(clicks.count(), 1);
    // "Inici" ran: the whole solution is in the log and the playback is on.
    QCOMPARE(form->run().moves().k, 15);
    QVERIFY(form->run().Timer1().isActive());

    // A key held down presses the button once.
    for (int i = 0; i < 3; ++i) {
        QKeyEvent repeat(QEvent::KeyPress, key, modifiers, QString(), true);
        QApplication::sendEvent(start, &repeat);
    }
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, QString(), false);
    QApplication::sendEvent(start, &release);
    QCOMPARE(clicks.count(), 1);
    QCOMPARE(QApplication::focusWidget(), start);
}

void TestForm1::returnInATextBoxOnlyEditsTheText()
{
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QSignalSpy startClicks(form->Command1[0], &QPushButton::clicked);
    QSignalSpy endClicks(form->Command1[1], &QPushButton::clicked);
    // Focused or not, neither button is the window's default button.
    for (QPushButton *button : form->Command1) {
        button->setFocus();
        QVERIFY(!button->isDefault());
    }

    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
        form->Text2->setFocus();
        QTest::keyClick(form->Text2, Qt::Key(key));
        form->Text1->setFocus();
        QTest::keyClicks(form->Text1, "ab");
        QTest::keyClick(form->Text1, Qt::Key(key));
    }
    QCOMPARE(startClicks.count(), 0);
    QCOMPARE(endClicks.count(), 0);
    QVERIFY(!form->run().Timer1().isActive());
    QCOMPARE(form->run().moves().k, 0);
    // The log took the two line breaks; the step line has the letters alone.
    QCOMPARE(form->Text2->toPlainText(), "\n\n" + QString(LogHeader));
    QCOMPARE(form->Text1->text(), "abab");
}

void TestForm1::windowKeepsItsSizeInInchesAtEveryDensity_data()
{
    // QT_SCALE_FACTOR stands for the screen: 1 for 96 dots per inch, 1.25 for
    // 120 (the density the layout is drawn for) and 2.5 for 240.
    QTest::addColumn<QString>("ratio");
    // Device pixels: the client area, 9168 x 4164 twips, and the fonts of
    // 9.6, 10.8 and 18 points, at the row's dots per inch.
    QTest::addColumn<QSize>("client");
    QTest::addColumn<qreal>("labelPixels");
    QTest::addColumn<qreal>("valuePixels");
    QTest::addColumn<qreal>("titlePixels");
    QTest::newRow("96 dpi") << "1" << QSize(611, 278) << 12.8 << 14.4 << 24.0;
    QTest::newRow("120 dpi") << "1.25" << QSize(764, 347) << 16.0 << 18.0 << 30.0;
    QTest::newRow("240 dpi") << "2.5" << QSize(1528, 694) << 32.0 << 36.0 << 60.0;
}

void TestForm1::windowKeepsItsSizeInInchesAtEveryDensity()
{
    QFETCH(QString, ratio);
    QFETCH(QSize, client);
    QFETCH(qreal, labelPixels);
    QFETCH(qreal, valuePixels);
    QFETCH(qreal, titlePixels);

    if (qEnvironmentVariable("QT_SCALE_FACTOR") != ratio) {
        // Qt takes the ratio when it starts: the row runs in a process of its own.
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_SCALE_FACTOR"), ratio);
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The child's report goes to a file: under Wine a Windows program's Qt
        // Test output does not reach the pipe.
        QTemporaryDir reportDir;
        QVERIFY(reportDir.isValid());
        const QString report = reportDir.filePath(QStringLiteral("report.txt"));
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(QTest::currentTestFunction()) + QLatin1Char(':')
                         + QString::fromLatin1(QTest::currentDataTag()),
                     QStringLiteral("-o"), report + QStringLiteral(",txt")});
        QVERIFY(child.waitForFinished(120000));
        QFile reportFile(report);
        QVERIFY(reportFile.open(QIODevice::ReadOnly));
        const QString output =
            QString::fromLocal8Bit(child.readAll()) + QString::fromUtf8(reportFile.readAll());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 qPrintable(output));
        QVERIFY2(output.contains(QStringLiteral("PASS   : TestForm1::%1(%2)")
                                     .arg(QTest::currentTestFunction(), QTest::currentDataTag())),
                 qPrintable(output));
        return;
    }

    const qreal r = form->devicePixelRatioF();
    QCOMPARE(r, ratio.toDouble());
    // Logical pixels are whole, so an edge may lie up to half of one from its
    // place in twips: within 1 device pixel up to a ratio of 2.
    const qreal slack = std::max(1.0, r / 2);
    const auto near = [](qreal seen, qreal want, qreal by) { return std::abs(seen - want) <= by; };

    // The client area, as the window's own picture shows it.
    const QImage window = form->grab().toImage();
    QVERIFY2(near(window.width(), client.width(), 1) && near(window.height(), client.height(), 1),
             qPrintable(QStringLiteral("the window is %1 x %2 device pixels")
                            .arg(window.width())
                            .arg(window.height())));

    // Every control, each edge in device pixels against its twips at this density.
    for (const Placed &placed : Controls) {
        const QRect at = control(*form, placed.name)->geometry();
        const QRect &twips = placed.twips;
        const qreal perTwip = r / 15;
        const bool placedRight = near(at.left() * r, twips.left() * perTwip, slack)
            && near(at.top() * r, twips.top() * perTwip, slack)
            && near((at.x() + at.width()) * r, (twips.x() + twips.width()) * perTwip, slack)
            && near((at.y() + at.height()) * r, (twips.y() + twips.height()) * perTwip, slack);
        QVERIFY2(placedRight, placed.name);
    }

    // The empty towers' grey, found in the window's picture, covers their boxes.
    for (int t = 1; t < 3; ++t) {
        const QString name = QStringLiteral("Picture1(%1)").arg(t);
        const QRect twips =
            std::find_if(std::begin(Controls), std::end(Controls), [&](const Placed &placed) {
                return name == QLatin1String(placed.name);
            })->twips;
        const QRectF want(twips.x() * r / 15, twips.y() * r / 15, twips.width() * r / 15,
                          twips.height() * r / 15);
        const QRect seen = boundsOf(window, want.toAlignedRect().adjusted(-4, -4, 4, 4), TowerGrey);
        QVERIFY2(near(seen.left(), want.left(), slack) && near(seen.top(), want.top(), slack)
                     && near(seen.right() + 1, want.right(), slack)
                     && near(seen.bottom() + 1, want.bottom(), slack),
                 qPrintable(QStringLiteral("Picture1(%1) shows grey at %2, %3, %4 x %5")
                                .arg(t)
                                .arg(seen.x())
                                .arg(seen.y())
                                .arg(seen.width())
                                .arg(seen.height())));
    }

    // Fonts: points of Qt's logical inch, in device pixels.
    const auto devicePixels = [r](QWidget *widget) {
        return widget->font().pointSizeF() * widget->logicalDpiY() / 72 * r;
    };
    QCOMPARE(devicePixels(form->Label1), titlePixels);
    QCOMPARE(devicePixels(form->Label5), valuePixels);
    QCOMPARE(devicePixels(form->Label6), valuePixels);
    for (QLabel *label : form->Label2)
        QCOMPARE(devicePixels(label), labelPixels);
    for (QLabel *label : {form->Label3, form->Label4, form->Label7, form->Label8})
        QCOMPARE(devicePixels(label), labelPixels);
    QCOMPARE(devicePixels(form->Text1), labelPixels);
    // And the title's capitals really are drawn that tall.
    const QImage title = form->Label1->grab().toImage();
    const qreal capitals = QFontMetricsF(form->Label1->font()).capHeight() * r;
    QVERIFY2(near(inkOf(title, title.rect(), Navy).height(), capitals, 1 + r / 2),
             qPrintable(QStringLiteral("capitals %1 device pixels tall, not about %2")
                            .arg(inkOf(title, title.rect(), Navy).height())
                            .arg(capitals)));

    // No caption is cut off: its ink keeps clear of its box's edges, and the
    // window shows all of it, with no other control drawn over it.
    for (const Placed &placed : Controls) {
        auto *label = qobject_cast<QLabel *>(control(*form, placed.name));
        if (!label)
            continue;
        const QImage alone = label->grab().toImage();
        const QRect ink = inkOf(alone, alone.rect(), Navy);
        QVERIFY2(!ink.isEmpty(), placed.name);
        QVERIFY2(ink.left() > 0 && ink.top() > 0 && ink.right() < alone.width() - 1
                     && ink.bottom() < alone.height() - 1,
                 qPrintable(QStringLiteral("%1: ink at %2..%3 x %4..%5 of %6 x %7")
                                .arg(placed.name)
                                .arg(ink.left())
                                .arg(ink.right())
                                .arg(ink.top())
                                .arg(ink.bottom())
                                .arg(alone.width())
                                .arg(alone.height())));
        const QPoint offset(qRound(label->x() * r), qRound(label->y() * r));
        int hidden = 0;
        for (int y = ink.top(); y <= ink.bottom(); ++y)
            for (int x = ink.left(); x <= ink.right(); ++x)
                hidden += alone.pixel(x, y) != window.pixel(offset + QPoint(x, y));
        QVERIFY2(hidden == 0,
                 qPrintable(QStringLiteral("%1: %2 pixels of its text are hidden in the window")
                                .arg(placed.name)
                                .arg(hidden)));
    }

    // Ten discs in a tower box: from the bottom up, levels of equal height
    // edge to edge, each a centred bar of its width, in its colour and no other.
    form->VScroll1->setBarValue(10);
    QCOMPARE(form->run().puzzle().Altura[0], 10);
    const QImage tower = form->Picture1[0]->grab().toImage();
    QCOMPARE(tower.size(), (QSizeF(TowerBox.size()) * r).toSize());
    const qreal level = tower.height() / 11.0;
    const int middle = tower.width() / 2;
    // Both edges of a bar round to the nearest pixel, so the grey left and
    // right of it is equal; only where a logical pixel is not a whole number of
    // device pixels can the device's grid force one pixel of difference.
    const int offCentre = r == std::floor(r) ? 0 : 1;
    int y = tower.height() - 1;
    for (int j = 0; j < 10; ++j) {
        const QColor colour(PaletteColours[10 - j]);
        int rows = 0;
        for (; y >= 0 && tower.pixelColor(middle, y) == colour; --y)
            ++rows;
        QVERIFY2(near(rows, level, 1),
                 qPrintable(QStringLiteral("level %1 is %2 rows high").arg(j).arg(rows)));
        const int row = y + 1 + rows / 2;
        const int width = runOf(tower, row, colour);
        const int left = runOf(tower.copy(0, row, middle, 1), 0, TowerGrey);
        const int right = tower.width() - left - width;
        QVERIFY2(near(width, (10 - j) * tower.width() / 10.0, 1)
                     && runOf(tower, row, TowerGrey) == tower.width() - width
                     && near(left, right, offCentre),
                 qPrintable(QStringLiteral("level %1: %2 grey, %3 of its colour, %4 grey")
                                .arg(j)
                                .arg(left)
                                .arg(width)
                                .arg(right)));
    }
    // Above the ten levels, only grey.
    for (; y >= 0; --y)
        QCOMPARE(runOf(tower, y, TowerGrey), tower.width());
}

namespace {

// The tables of a made-up face: its hhea with the ascender UNITS, its head
// with UNITSPEREM and, just before them, the flags FLAGS, as a font file holds
// them (big-endian).
struct FaceTables
{
    QByteArray hhea, head;
};

FaceTables madeUpFace(int units, int unitsPerEm, quint16 flags = 0x000B)
{
    QByteArray hhea(36, '\0');
    qToBigEndian<qint16>(static_cast<qint16>(units), hhea.data() + 4);
    QByteArray head(54, '\0');
    qToBigEndian<quint16>(flags, head.data() + 16);
    qToBigEndian<quint16>(static_cast<quint16>(unitsPerEm), head.data() + 18);
    return {hhea, head};
}

} // namespace

void TestForm1::captionsStartAsFarDownAsTheFaceAskedForLess_data()
{
    QTest::addColumn<QByteArray>("hhea");
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<double>("pixelSize");
    QTest::addColumn<double>("ascent");
    QTest::addColumn<int>("gap");

    // Liberation Sans Narrow: 2048 units per em, an hhea ascender of 1916 on
    // both releases; 1.07.5 (Debian 13) asks for its typographic ascent of
    // 1491 instead. A caption is 9.6 points (12.8 pixels at 96 dpi, 16 at 120),
    // the title 18 (24 pixels at 96 dpi).
    const FaceTables narrow = madeUpFace(1916, 2048);
    QTest::newRow("1.07.4, a caption at 96 dpi")
        << narrow.hhea << narrow.head << 12.8 << 1916 * 12.8 / 2048 << 0;
    QTest::newRow("1.07.4, its ascent rounded up by the engine")
        << narrow.hhea << narrow.head << 12.8 << 12.0 << 0;
    // The same ascent rounded the other way: under a pixel, left out.
    QTest::newRow("1.07.4, its ascent rounded down by the engine")
        << narrow.hhea << narrow.head << 12.8 << 11.0 << 0;
    QTest::newRow("1.07.5, a caption at 96 dpi")
        << narrow.hhea << narrow.head << 12.8 << 1491 * 12.8 / 2048 << 3; // 2.66
    QTest::newRow("1.07.5, a caption at 120 dpi")
        << narrow.hhea << narrow.head << 16.0 << 1491 * 16.0 / 2048 << 3; // 3.32
    QTest::newRow("1.07.5, the title at 96 dpi")
        << narrow.hhea << narrow.head << 24.0 << 1491 * 24.0 / 2048 << 5; // 4.98
    // A face whose engine ascent is larger than its classic one: the caption
    // is not raised.
    const FaceTables tall = madeUpFace(1491, 2048);
    QTest::newRow("an ascent above the classic one")
        << tall.hhea << tall.head << 12.8 << 1916 * 12.8 / 2048 << 0;
    // 1000 units per em, as Type 1 faces converted to TrueType have.
    const FaceTables thousand = madeUpFace(900, 1000, 0x0003);
    QTest::newRow("1000 units per em") << thousand.hhea << thousand.head << 20.0 << 16.0 << 2;
    // A difference just over a pixel is kept.
    QTest::newRow("just over a pixel") << thousand.hhea << thousand.head << 20.0 << 16.9 << 1;

    const FaceTables none = madeUpFace(1916, 0);
    QTest::newRow("no units per em") << none.hhea << none.head << 12.8 << 9.0 << 0;
    QTest::newRow("a head cut short") << narrow.hhea << narrow.head.left(19) << 12.8 << 9.0 << 0;
    QTest::newRow("an hhea cut short") << narrow.hhea.left(5) << narrow.head << 12.8 << 9.0 << 0;
    QTest::newRow("no tables") << QByteArray() << QByteArray() << 12.8 << 9.0 << 0;
}

void TestForm1::captionsStartAsFarDownAsTheFaceAskedForLess()
{
    QFETCH(QByteArray, hhea);
    QFETCH(QByteArray, head);
    QFETCH(double, pixelSize);
    QFETCH(double, ascent);
    QFETCH(int, gap);
    QCOMPARE(captionTopGap(hhea, head, pixelSize, ascent), gap);
}

QTEST_MAIN(TestForm1)
#include "test_form1.moc"
