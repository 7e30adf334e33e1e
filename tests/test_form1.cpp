// The window as it opens: every control in its place with its text, colours
// and font, the two bars, the focus chain, and the tower drawing.

#include "form1.h"
#include "support.h"
#include "towerview.h"
#include "valuebar.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

// The window's design is in twips at 12 twips to the pixel.
int px(int twips)
{
    return static_cast<int>(std::lround(twips / 12.0));
}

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
    view.resize(px(1455), px(1935));
    view.setScale(-10, 11, 10, 0);
    return view.grab().toImage();
}

// The image row through the middle of level j in a box of the given height.
int levelRow(int height, int j)
{
    return static_cast<int>(height - (j + 0.5) * height / 11.0);
}

const QColor TowerGrey(225, 225, 225);

} // namespace

class TestForm1 : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowIsFixedNavyAndTitled();
    void controlsSitWhereTheDesignPutsThem_data();
    void controlsSitWhereTheDesignPutsThem();
    void labelsHaveTheirColoursAndFonts_data();
    void labelsHaveTheirColoursAndFonts();
    void textBoxesAreGreyWithPurpleTextAndAcceptTyping();

    void barsShowTheirRangeTopDown();
    void barsMoveByOneAndStayInRange_data();
    void barsMoveByOneAndStayInRange();
    void barsShowTheUpArrowCursor();

    void focusStartsInTheLogAndTabFollowsTheChain();

    void emptyTowerIsPlainGrey();
    void discsAreCentredBarsInTheirPaletteColours();
    void tenDiscsFillTheBoxBelowAGreyTopBand();
    void entriesAboveTheHeightAreNotDrawn();
    void windowScalesWithTheScreen();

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
    QCOMPARE(form->size(), QSize(764, 347));
    QCOMPARE(form->minimumSize(), form->maximumSize());
    QCOMPARE(form->palette().color(QPalette::Window), QColor(0, 0, 64));
    QVERIFY(form->autoFillBackground());
    // A corner no control covers shows the window's own colour.
    const QImage image = form->grab().toImage();
    QCOMPARE(image.pixelColor(5, 340), QColor(0, 0, 64));
}

void TestForm1::controlsSitWhereTheDesignPutsThem_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("twips");
    QTest::addColumn<QString>("text");
    const QString header = "k  Disc  tIni  tFin\n------------------------\n";
    // clang-format off
    QTest::newRow("Label1")      << "Label1"      << "QLabel"         << QRect(2040, 240, 4812, 372) << "TORRES DE TELVO";
    QTest::newRow("Label2(4)")   << "Label2(4)"   << "QLabel"         << QRect(120, 720, 972, 252)   << "# discs";
    QTest::newRow("Label2(5)")   << "Label2(5)"   << "QLabel"         << QRect(960, 720, 855, 255)   << "temps";
    QTest::newRow("Label5")      << "Label5"      << "QLabel"         << QRect(480, 960, 375, 375)   << "4";
    QTest::newRow("Label6")      << "Label6"      << "QLabel"         << QRect(1200, 960, 375, 375)  << "1";
    QTest::newRow("Label2(3)")   << "Label2(3)"   << "QLabel"         << QRect(2160, 960, 975, 255)  << "Pasos";
    QTest::newRow("Label2(0)")   << "Label2(0)"   << "QLabel"         << QRect(3960, 960, 975, 255)  << "Inicial (0)";
    QTest::newRow("Label2(1)")   << "Label2(1)"   << "QLabel"         << QRect(5760, 960, 975, 255)  << "Final (1)";
    QTest::newRow("Label2(2)")   << "Label2(2)"   << "QLabel"         << QRect(7440, 960, 1215, 255) << "Temporal (2)";
    QTest::newRow("Label3")      << "Label3"      << "QLabel"         << QRect(240, 1320, 255, 255)  << "10";
    QTest::newRow("Label4")      << "Label4"      << "QLabel"         << QRect(240, 2520, 255, 255)  << "1";
    QTest::newRow("Label8")      << "Label8"      << "QLabel"         << QRect(960, 1320, 255, 255)  << "2.5";
    QTest::newRow("Label7")      << "Label7"      << "QLabel"         << QRect(960, 2520, 255, 255)  << "0.1";
    QTest::newRow("VScroll1")    << "VScroll1"    << "QScrollBar"     << QRect(480, 1320, 375, 1575) << "";
    QTest::newRow("VScroll2")    << "VScroll2"    << "QScrollBar"     << QRect(1200, 1320, 375, 1575) << "";
    QTest::newRow("Text2")       << "Text2"       << "QPlainTextEdit" << QRect(1920, 1320, 1575, 2535) << header;
    QTest::newRow("Picture1(0)") << "Picture1(0)" << "TowerView"      << QRect(3720, 1320, 1455, 1935) << "";
    QTest::newRow("Picture1(1)") << "Picture1(1)" << "TowerView"      << QRect(5520, 1320, 1455, 1935) << "";
    QTest::newRow("Picture1(2)") << "Picture1(2)" << "TowerView"      << QRect(7320, 1320, 1455, 1935) << "";
    QTest::newRow("Command1(0)") << "Command1(0)" << "QPushButton"    << QRect(360, 3000, 1215, 375) << "Inici";
    QTest::newRow("Command1(1)") << "Command1(1)" << "QPushButton"    << QRect(360, 3480, 1215, 375) << "Fi";
    QTest::newRow("Text1")       << "Text1"       << "QLineEdit"      << QRect(4440, 3480, 3615, 375) << "";
    // clang-format on
}

void TestForm1::controlsSitWhereTheDesignPutsThem()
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
    QCOMPARE(widget->geometry(),
             QRect(px(twips.x()), px(twips.y()), px(twips.width()), px(twips.height())));
    QCOMPARE(textOf(widget), text);
}

void TestForm1::labelsHaveTheirColoursAndFonts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<int>("pixels");
    QTest::addColumn<bool>("bold");
    const QColor orange(255, 192, 128), yellow(255, 255, 0), peach(255, 224, 192);
    QTest::newRow("title") << "Label1" << peach << 30 << false;
    for (const char *name :
         {"Label2(0)", "Label2(1)", "Label2(2)", "Label2(3)", "Label2(4)", "Label2(5)"})
        QTest::newRow(name) << name << orange << 16 << false;
    QTest::newRow("disc count") << "Label5" << orange << 18 << true;
    QTest::newRow("speed") << "Label6" << orange << 18 << true;
    for (const char *name : {"Label3", "Label4", "Label7", "Label8"})
        QTest::newRow(name) << name << yellow << 16 << false;
}

void TestForm1::labelsHaveTheirColoursAndFonts()
{
    QFETCH(QString, name);
    QFETCH(QColor, colour);
    QFETCH(int, pixels);
    QFETCH(bool, bold);
    auto *label = qobject_cast<QLabel *>(control(*form, name));
    QVERIFY(label);
    QCOMPARE(label->palette().color(QPalette::WindowText), colour);
    QCOMPARE(label->palette().color(QPalette::Window), QColor(0, 0, 64));
    QCOMPARE(label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    QCOMPARE(label->font().pixelSize(), pixels);
    QCOMPARE(label->font().bold(), bold);
    QCOMPARE(label->font().families().value(0), "MS Sans Serif");

    // The text really is painted in that colour on navy.
    const QImage image = label->grab().toImage();
    bool inked = false;
    for (int y = 0; y < image.height() && !inked; ++y)
        for (int x = 0; x < image.width() && !inked; ++x)
            inked = image.pixelColor(x, y) == colour;
    QVERIFY(inked);
    QCOMPARE(image.pixelColor(0, image.height() - 1), QColor(0, 0, 64));
}

void TestForm1::textBoxesAreGreyWithPurpleTextAndAcceptTyping()
{
    for (QWidget *box :
         {static_cast<QWidget *>(form->Text1), static_cast<QWidget *>(form->Text2)}) {
        QCOMPARE(box->palette().color(QPalette::Base), QColor(224, 224, 224));
        QCOMPARE(box->palette().color(QPalette::Text), QColor(128, 0, 128));
    }
    QCOMPARE(form->Text1->font().pixelSize(), 16);
    QVERIFY(form->Text1->font().bold());
    QVERIFY(!form->Text1->isReadOnly());
    QVERIFY(!form->Text2->isReadOnly());
    QCOMPARE(form->Text2->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // The log and the buttons take the window's own font: the design's face at 8 points.
    for (QWidget *widget :
         {static_cast<QWidget *>(form->Text2), static_cast<QWidget *>(form->Command1[0])}) {
        QCOMPARE(widget->font().families().value(0), "MS Sans Serif");
        QCOMPARE(widget->font().pixelSize(), 13);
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
    QCOMPARE(image.size(), QSize(px(1455), px(1935)));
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

void TestForm1::windowScalesWithTheScreen()
{
    // Runs twice: as it is, and with the screen scaled by two.
    const qreal ratio = form->devicePixelRatioF();
    const QImage window = form->grab().toImage();
    QCOMPARE(window.size(), QSize(qRound(764 * ratio), qRound(347 * ratio)));
    if (qEnvironmentVariable("QT_SCALE_FACTOR") == "2")
        QCOMPARE(window.size(), QSize(1528, 694));

    // The whole tower box scales: its bottom disc spans its share of the wider picture.
    const QImage tower = form->Picture1[0]->grab().toImage();
    QCOMPARE(tower.size(), QSize(qRound(px(1455) * ratio), qRound(px(1935) * ratio)));
    const int y = levelRow(tower.height(), 0);
    QVERIFY(std::abs(runOf(tower, y, QColor(128, 0, 0)) - 8 * tower.width() / 20.0) <= 2 * ratio);
    // The fonts are in pixels of the design, so the title grows with the screen.
    QCOMPARE(form->Label1->font().pixelSize(), 30);
    const QImage title = form->Label1->grab().toImage();
    QCOMPARE(title.height(), qRound(px(372) * ratio));
}

QTEST_MAIN(TestForm1)
#include "test_form1.moc"
