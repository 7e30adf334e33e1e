// Where the keyboard focus is: the two bars and the two buttons mark it in the
// manner of each style while they have it, and look as they always do once it
// has gone. Every picture is the window's backing store, what the program
// itself painted, so a repaint the program forgets shows as a stale picture.

#include "focusmark.h"
#include "form1.h"
#include "support.h"
#include "valuebar.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleHints>
#include <QTest>

#include <cmath>
#include <memory>

namespace {

// The window as the program last painted it, once the repaints it has asked
// for are done: a widget just shown asks for its first one while the events
// are being handled. The picture is in device pixels.
QImage shownWindow(QWidget *window)
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    return window->screen()
        ->grabWindow(window->winId(), 0, 0, window->width(), window->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// The device pixels of the window's picture that a part of a control covers,
// all those it touches.
QRect inWindowPicture(const QWidget *control, QRect part)
{
    const qreal ratio = control->window()->devicePixelRatioF();
    const QRectF at = QRectF(part).translated(control->mapTo(control->window(), QPoint(0, 0)));
    return QRectF(at.topLeft() * ratio, at.size() * ratio).toAlignedRect();
}

// The control as the window shows it, and a part of it within that picture.
QImage shownControl(QWidget *control)
{
    return shownWindow(control->window()).copy(inWindowPicture(control, control->rect()));
}

// The same, once it holds still: some styles (Windows' themed one) fade a
// control from one look to the next as the pointer, the focus or the
// window's activation comes and goes.
QImage settledControl(QWidget *control)
{
    QImage last = shownControl(control);
    for (int i = 0; i < 40; ++i) {
        QTest::qWait(50);
        const QImage now = shownControl(control);
        if (now == last)
            break;
        last = now;
    }
    return last;
}

QRect inControlPicture(const QWidget *control, QRect part)
{
    return inWindowPicture(control, part)
        .translated(-inWindowPicture(control, control->rect()).topLeft());
}

// The relative luminance and the contrast ratio of the accessibility
// guidelines (WCAG 2), which ask of a focus mark 3 to 1 between the same
// pixels focused and unfocused.
double luminance(QColor colour)
{
    const auto linear = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF())
        + 0.0722 * linear(colour.blueF());
}

bool standsOut(QColor a, QColor b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05) >= 3;
}

// The pixels in which two pictures of one place differ.
QRect differing(const QImage &a, const QImage &b)
{
    QRect found;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                found |= QRect(x, y, 1, 1);
    return found;
}

int differingCount(const QImage &a, const QImage &b)
{
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            count += a.pixel(x, y) != b.pixel(x, y);
    return count;
}

// How deep a mark that stands out reaches in from one side of `area`, through
// the middle of that side (the deepest of three neighbouring lines, for a
// dotted mark): the longest run of marked pixels from the edge inwards within
// the first few pixels.
int depthFromSide(const QImage &focused, const QImage &unfocused, QRect area, int side)
{
    const QPoint middle = area.center();
    // The step inwards and the step along the side, from the side's middle.
    static constexpr int Steps[4][4] = {{0, 1, 1, 0}, {0, -1, 1, 0}, {1, 0, 0, 1}, {-1, 0, 0, 1}};
    const QPoint in(Steps[side][0], Steps[side][1]);
    const QPoint along(Steps[side][2], Steps[side][3]);
    const QPoint edge = side == 0 ? QPoint(middle.x(), area.top())
        : side == 1               ? QPoint(middle.x(), area.bottom())
        : side == 2               ? QPoint(area.left(), middle.y())
                                  : QPoint(area.right(), middle.y());
    int deepest = 0;
    for (int shift = -1; shift <= 1; ++shift) {
        int run = 0, longest = 0;
        for (int depth = 0; depth < 6; ++depth) {
            const QPoint at = edge + along * shift + in * depth;
            if (standsOut(focused.pixelColor(at), unfocused.pixelColor(at)))
                longest = std::max(longest, ++run);
            else
                run = 0;
        }
        deepest = std::max(deepest, longest);
    }
    return deepest;
}

QString describe(QRect r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// What is wrong with a mark that must show, and only within `area`, where
// the focused picture differs from the unfocused one; empty when nothing is.
QString markOutside(const QImage &focused, const QImage &unfocused, QRect area)
{
    const QRect changed = differing(focused, unfocused);
    if (changed.isEmpty())
        return QStringLiteral("the focused control looks as it does without the focus");
    if (!area.contains(changed))
        return QStringLiteral("changed %1, outside %2").arg(describe(changed), describe(area));
    return QString();
}

} // namespace

class TestFocusMark : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void controlMarksItsFocusOnlyWhileItHasIt_data();
    void controlMarksItsFocusOnlyWhileItHasIt();
    void barMarkFollowsTheThumb_data();
    void barMarkFollowsTheThumb();
    void barClickedWithTheMouseMarksItsFocusAsItsStyleDoes_data();
    void barClickedWithTheMouseMarksItsFocusAsItsStyleDoes();
    void windowsBarFlashesAtTheCaretRate();
    void windowsBarHidesItsBlockWhileTheButtonIsDown();
    void windowsBarTurnsItsBlockAsOftenAsTheCaret_data();
    void windowsBarTurnsItsBlockAsOftenAsTheCaret();

private:
    // A window in the given style, shown and active, the focus in the log.
    void open(const QString &style);
    QWidget *control(const QString &name) const;

    QString defaultStyle;
    // The caret's flash cycle as the platform gives it.
    int platformFlashTime = 0;
    std::unique_ptr<Form1> form;
};

void TestFocusMark::initTestCase()
{
    defaultStyle = QApplication::style()->name();
    platformFlashTime = QGuiApplication::styleHints()->cursorFlashTime();
    // A steady caret in the text boxes and on a Windows bar: the pictures
    // then do not depend on the moment they are taken.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
}

void TestFocusMark::cleanup()
{
    form.reset();
    QApplication::setStyle(defaultStyle);
    QGuiApplication::styleHints()->setCursorFlashTime(0);
}

void TestFocusMark::open(const QString &style)
{
    QApplication::setStyle(style);
    QCOMPARE(QApplication::style()->name(), style.toLower());
    // On a real screen the pointer rests in a corner, away from the window:
    // where it lay over the window, the platform's own enter and hover events
    // would arrive in the middle of a test's clicks and repaint the controls.
    QCursor::setPos(QGuiApplication::primaryScreen()->geometry().bottomRight());
    form = std::make_unique<Form1>();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    QCOMPARE(QApplication::focusWidget(), form->Text2);
}

QWidget *TestFocusMark::control(const QString &name) const
{
    if (name == QLatin1String("VScroll1"))
        return form->VScroll1;
    if (name == QLatin1String("VScroll2"))
        return form->VScroll2;
    return form->Command1.at(name == QLatin1String("Inici") ? 0 : 1);
}

// Every style of Qt's own that this Qt offers, so that under Windows its own
// styles are tried too; the window opens in the first one the platform names.
// A desktop's style plugin (Breeze, say) draws its own focus and is not tried.
static void addStyleRows(const QStringList &controls)
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("name");
    const QStringList ownStyles = {"windowsvista", "Windows", "Fusion"};
    for (const QString &style : QStyleFactory::keys())
        if (ownStyles.contains(style, Qt::CaseInsensitive))
            for (const QString &name : controls)
                QTest::addRow("%s: %s", qPrintable(style), qPrintable(name)) << style << name;
}

void TestFocusMark::controlMarksItsFocusOnlyWhileItHasIt_data()
{
    addStyleRows({"VScroll1", "VScroll2", "Inici", "Fi"});
}

void TestFocusMark::controlMarksItsFocusOnlyWhileItHasIt()
{
    QFETCH(QString, style);
    QFETCH(QString, name);
    open(style);
    QWidget *target = control(name);
    const QRect place = target->geometry();
    const QImage unfocused = settledControl(target);
    // Without the focus it looks as the style draws a plain control of its
    // kind, with the same text or the same range and value.
    {
        std::unique_ptr<QWidget> plain;
        if (auto *bar = qobject_cast<ValueBar *>(target)) {
            auto *plainBar = new QScrollBar(Qt::Vertical, form.get());
            plainBar->setRange(bar->minimum(), bar->maximum());
            plainBar->setPageStep(bar->pageStep());
            plainBar->setValue(bar->value());
            plain.reset(plainBar);
        } else {
            plain = std::make_unique<QPushButton>(qobject_cast<QPushButton *>(target)->text(),
                                                  form.get());
        }
        // In its place, on the window's ground.
        target->hide();
        plain->setGeometry(place);
        plain->show();
        const QImage drawnPlain = settledControl(target);
        plain.reset();
        target->show();
        QVERIFY2(drawnPlain == unfocused,
                 qPrintable(QStringLiteral("%1 pixels differ from the plain control")
                                .arg(differingCount(drawnPlain, unfocused))));
    }

    // Reached with the Tab key, along the window's own order.
    for (int i = 0; i < 8 && QApplication::focusWidget() != target; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), target);
    const QImage focused = settledControl(target);

    // The mark lies where the style puts it: on a bar's thumb, on a button's face.
    auto *bar = qobject_cast<ValueBar *>(target);
    const QRect area = inControlPicture(
        target, bar ? scrollBarPart(bar, QStyle::SC_ScrollBarSlider) : target->rect());
    const QString wrong = markOutside(focused, unfocused, area);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    // And it is clear: it stands out at 3 to 1 from every side, two pixels
    // deep (one for the dotted rectangle of a Windows button).
    const bool dotted = !bar && QApplication::style()->inherits("QWindowsStyle");
    for (int side = 0; side < 4; ++side) {
        const int depth = depthFromSide(focused, unfocused, area, side);
        QVERIFY2(depth >= (dotted ? 1 : 2),
                 qPrintable(QStringLiteral("side %1: the mark stands out %2 pixels deep")
                                .arg(side)
                                .arg(depth)));
    }

    // The focus moves on: the control looks as it did before it ever had it.
    QTest::keyClick(target, Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != target);
    const QImage after = settledControl(target);
    QVERIFY2(after == unfocused,
             qPrintable(QStringLiteral("%1 pixels still differ once the focus has gone")
                            .arg(differingCount(after, unfocused))));
}

void TestFocusMark::barMarkFollowsTheThumb_data()
{
    addStyleRows({"VScroll1", "VScroll2"});
}

void TestFocusMark::barMarkFollowsTheThumb()
{
    QFETCH(QString, style);
    QFETCH(QString, name);
    open(style);
    auto *bar = qobject_cast<ValueBar *>(control(name));
    // The bar one step up, as it looks without the focus.
    bar->setBarValue(bar->barValue() + 1);
    const QImage unfocusedAbove = settledControl(bar);
    const QRect thumbAbove = inControlPicture(bar, scrollBarPart(bar, QStyle::SC_ScrollBarSlider));
    bar->setBarValue(bar->barValue() - 1);

    // Reached with the Tab key, which is what the mark shows.
    for (int i = 0; i < 8 && QApplication::focusWidget() != bar; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), bar);
    QTest::keyClick(bar, Qt::Key_Up);
    const QImage focusedAbove = settledControl(bar);
    // The mark went with the thumb: the rest of the bar is as it is unfocused.
    const QString wrong = markOutside(focusedAbove, unfocusedAbove, thumbAbove);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

void TestFocusMark::barClickedWithTheMouseMarksItsFocusAsItsStyleDoes_data()
{
    addStyleRows({"VScroll1", "VScroll2"});
}

void TestFocusMark::barClickedWithTheMouseMarksItsFocusAsItsStyleDoes()
{
    QFETCH(QString, style);
    QFETCH(QString, name);
    open(style);
    auto *bar = qobject_cast<ValueBar *>(control(name));
    const int start = bar->barValue();
    QTest::mouseClick(bar, Qt::LeftButton, {},
                      scrollBarPart(bar, QStyle::SC_ScrollBarSubLine).center());
    QCOMPARE(bar->barValue(), start + 1);
    QCOMPARE(QApplication::focusWidget(), bar);
    const QImage focused = settledControl(bar);
    // What it must differ from, on its thumb alone: the same bar with the
    // pointer where it is, once the focus has gone.
    form->Text1->setFocus(Qt::OtherFocusReason);
    const QImage unfocused = settledControl(bar);
    if (drawsWindowsControls(QApplication::style())) {
        // A Windows scroll bar control that is a tab stop takes the focus
        // from a click, and shows its caret on the thumb once the button is
        // up.
        const QRect thumb = inControlPicture(bar, scrollBarPart(bar, QStyle::SC_ScrollBarSlider));
        const QString wrong = markOutside(focused, unfocused, thumb);
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    } else {
        // Elsewhere the mark belongs to a focus the keyboard moved, as on
        // the buttons.
        QVERIFY2(focused == unfocused,
                 qPrintable(QStringLiteral("%1 pixels show a mark after a click")
                                .arg(differingCount(focused, unfocused))));
    }
}

void TestFocusMark::windowsBarFlashesAtTheCaretRate()
{
    // A Windows scroll bar shows its focus as a caret, which blinks; in the
    // platform's own style where that is a Windows one.
    QGuiApplication::styleHints()->setCursorFlashTime(400);
    open(QApplication::style()->inherits("QWindowsStyle") ? defaultStyle
                                                          : QStringLiteral("Windows"));
    ValueBar *bar = form->VScroll1;
    const QImage unfocused = shownControl(bar);
    bar->setFocus(Qt::TabFocusReason);
    const auto shown = [&] { return shownControl(bar); };
    const QImage lit = shown();
    QVERIFY(lit != unfocused);
    // The block goes and comes back; the style's own focused look is what
    // shows between two flashes.
    QVERIFY(eventually([&] { return shown() != lit; }, std::chrono::seconds(2)));
    QVERIFY(eventually([&] { return shown() == lit; }, std::chrono::seconds(2)));

    // Gone with the focus, and no flash comes back.
    form->Text1->setFocus(Qt::TabFocusReason);
    QCOMPARE(shown(), unfocused);
    QTest::qWait(600);
    QCOMPARE(shown(), unfocused);
}

// One turn of a Windows bar's block: the event of its flash timer, the one
// that fires every half of the caret's cycle.
static void turnBlock(ValueBar *bar)
{
    const int half = QGuiApplication::styleHints()->cursorFlashTime() / 2;
    for (const auto &timer : QAbstractEventDispatcher::instance()->registeredTimers(bar))
        if (timer.interval == half) {
            QTimerEvent turn(timer.timerId);
            QCoreApplication::sendEvent(bar, &turn);
            return;
        }
    QFAIL("the bar has no flash timer");
}

void TestFocusMark::windowsBarHidesItsBlockWhileTheButtonIsDown()
{
    // A Windows scroll bar control hides its caret while a mouse button is
    // down on it, and shows it as the button comes up.
    // A caret so slow that its timer never fires by itself here: the test
    // turns the block, and waits for the themed style's fades to end.
    QGuiApplication::styleHints()->setCursorFlashTime(600000);
    open(QApplication::style()->inherits("QWindowsStyle") ? defaultStyle
                                                          : QStringLiteral("Windows"));
    ValueBar *bar = form->VScroll1;
    const QPoint onThumb = scrollBarPart(bar, QStyle::SC_ScrollBarSlider).center();
    QTest::mousePress(bar, Qt::LeftButton, {}, onThumb);
    QCOMPARE(QApplication::focusWidget(), bar);
    // Neither turn of the block shows while the button is down.
    const QImage held = settledControl(bar);
    turnBlock(bar);
    const QImage heldTurned = settledControl(bar);
    QVERIFY2(heldTurned == held,
             qPrintable(QStringLiteral("%1 pixels turn while the button is down")
                            .arg(differingCount(heldTurned, held))));

    // Up, the block shows at once, on the thumb, and flashes again.
    QTest::mouseRelease(bar, Qt::LeftButton, {}, onThumb);
    const QImage lit = settledControl(bar);
    const QRect thumb = inControlPicture(bar, scrollBarPart(bar, QStyle::SC_ScrollBarSlider));
    const QString wrong = markOutside(lit, held, thumb);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
    turnBlock(bar);
    QVERIFY(shownControl(bar) != lit);
}

void TestFocusMark::windowsBarTurnsItsBlockAsOftenAsTheCaret_data()
{
    QTest::addColumn<int>("cycle");
    // The whole cycle, shown and hidden, as Qt gives it: on Windows twice
    // the caret blink time (530 ms by default), each half one turn.
    // -1: the platform's own.
    QTest::newRow("the platform's caret") << -1;
    QTest::newRow("Windows' default caret") << 1060;
    QTest::newRow("a fast caret") << 400;
    QTest::newRow("no blinking") << 0;
}

// How often each timer of an object fires, in milliseconds.
static QList<int> timerIntervals(QObject *object)
{
    QList<int> intervals;
    for (const auto &timer : QAbstractEventDispatcher::instance()->registeredTimers(object))
        intervals << timer.interval;
    return intervals;
}

void TestFocusMark::windowsBarTurnsItsBlockAsOftenAsTheCaret()
{
    QFETCH(int, cycle);
    if (cycle < 0)
        cycle = platformFlashTime;
    QGuiApplication::styleHints()->setCursorFlashTime(cycle);
    open(QApplication::style()->inherits("QWindowsStyle") ? defaultStyle
                                                          : QStringLiteral("Windows"));
    ValueBar *bar = form->VScroll1;
    QVERIFY(timerIntervals(bar).isEmpty());

    // The step line's caret: the timer of its line control, which turns the
    // caret on or off each time it fires.
    form->Text1->setFocus(Qt::TabFocusReason);
    QList<int> caret;
    for (QObject *child : form->Text1->findChildren<QObject *>())
        if (QLatin1String(child->metaObject()->className()) == QLatin1String("QWidgetLineControl"))
            caret << timerIntervals(child);
    bar->setFocus(Qt::TabFocusReason);
    const QList<int> block = timerIntervals(bar);
    QCOMPARE(block, caret);
    if (cycle == 0)
        return;
    QCOMPARE(block, QList<int>{cycle / 2});

    // Each time the timer fires the block turns: off, then on again.
    const QImage lit = shownControl(bar);
    const int id = QAbstractEventDispatcher::instance()->registeredTimers(bar).first().timerId;
    QTimerEvent turn(id);
    QCoreApplication::sendEvent(bar, &turn);
    const QImage dark = shownControl(bar);
    QVERIFY(dark != lit);
    QCoreApplication::sendEvent(bar, &turn);
    QCOMPARE(shownControl(bar), lit);
}

QTEST_MAIN(TestFocusMark)
#include "test_focusmark.moc"
