// The window end to end: start-up, "Inici", ticks, the two bars during
// playback, and "Fi", driven as a user drives it. Ticks are called directly
// instead of waited for, except in one test of the real timer.

#include "form1.h"
#include "support.h"
#include "towerview.h"
#include "valuebar.h"

#include <QCloseEvent>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <memory>

namespace {

const QString Header = "k  Disc  tIni  tFin\n------------------------\n";

// The log as the text box holds it: its lines end in a plain line feed.
QString shownLog(const std::string &log)
{
    return QString::fromStdString(log).replace("\r\n", "\n");
}

// Moves a bar to `value` with the keyboard, as a user without a mouse would.
void moveBar(ValueBar *bar, int value)
{
    QTest::keyClick(bar, Qt::Key_Home);
    while (bar->barValue() > value)
        QTest::keyClick(bar, Qt::Key_Down);
}

// The box as the window shows it: its part of the window's backing store,
// once the repaints the program has asked for are done. A fresh grab() would
// paint the box anew from the state, whether or not the program asked for it.
QImage shownOnScreen(QWidget *box)
{
    QCoreApplication::processEvents();
    const QPoint at = box->mapTo(box->window(), QPoint(0, 0));
    return box->screen()
        ->grabWindow(box->window()->winId(), at.x(), at.y(), box->width(), box->height())
        .toImage();
}

// The colour the box shows in the middle of each level, bottom up.
QList<QColor> levelColours(TowerView *box)
{
    const QImage image = shownOnScreen(box);
    QList<QColor> colours;
    for (int j = 0; j < 11; ++j)
        colours << image.pixelColor(
            image.width() / 2, static_cast<int>(image.height() - (j + 0.5) * image.height() / 11));
    return colours;
}

QList<QColor> expectedColours(const PuzzleState &state, int tower)
{
    QList<QColor> colours;
    for (int j = 0; j < 11; ++j)
        colours << QColor(j < state.Altura[tower] ? PaletteColours[state.Torres[tower][j]]
                                                  : TowerBackground);
    return colours;
}

// Counts the paint events each watched widget receives.
class PaintCount : public QObject
{
public:
    QHash<QObject *, int> paints;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints[watched];
        return false;
    }
};

// Handles the events the window has pending until a round of them paints none
// of the widgets COUNT watches; false when it is still painting after ten.
bool settled(const PaintCount &count)
{
    for (int round = 0; round < 10; ++round) {
        const QHash<QObject *, int> before = count.paints;
        QCoreApplication::processEvents();
        if (count.paints == before)
            return true;
    }
    return false;
}

} // namespace

class TestPlayback : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void windowOpensReadyWithFourDiscs();
    void startListsTheWholeSolutionBeforeAnyDiscMoves();
    void fullRunEndsWithEveryDiscOnTowerOne_data();
    void fullRunEndsWithEveryDiscOnTowerOne();
    void towersShowThePositionAfterEveryMove();
    void closingTheWindowDuringPlaybackPlaysNoFurtherMove();
    void discBarDuringPlaybackStopsItAndShowsTheNewCount();
    void draggingTheDiscBarMakesCaptionAndTowersFollowTheThumb();
    void startDuringPlaybackStartsOverWithAFreshLog();
    void startAfterTheEndStartsOver();
    void speedBarDuringPlaybackKeepsThePosition();
    void speedBarAfterTheEndRestartsNothing();
    void realTimerPlaysTheSolutionOnItsOwn();
    void programEndsAtOnceWithItsStatus_data();
    void programEndsAtOnceWithItsStatus();

private:
    void clickStart() { QTest::mouseClick(form->Command1[0], Qt::LeftButton); }
    void tick() { form->run().Timer1_Timer(); }
    const PuzzleState &puzzle() const { return form->run().puzzle(); }

    std::unique_ptr<Form1> form;
};

void TestPlayback::init()
{
    form = std::make_unique<Form1>();
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
}

void TestPlayback::cleanup()
{
    form.reset();
}

void TestPlayback::windowOpensReadyWithFourDiscs()
{
    QCOMPARE(form->Label5->text(), "4");
    QCOMPARE(form->Label6->text(), "1");
    QCOMPARE(form->Text1->text(), "");
    QCOMPARE(form->Text2->toPlainText(), Header);
    QVERIFY(!form->run().Timer1().isActive());
    QCOMPARE(form->run().Timer1().interval(), 1000);
    QCOMPARE(form->run().Pas(), 0);
    QCOMPARE(form->run().moves().k, 0);

    const QColor grey(TowerBackground);
    QCOMPARE(levelColours(form->Picture1[0]),
             (QList<QColor>{QColor(128, 0, 0), QColor(0, 128, 128), QColor(0, 128, 0),
                            QColor(0, 0, 128), grey, grey, grey, grey, grey, grey, grey}));
    QCOMPARE(levelColours(form->Picture1[1]), QList<QColor>(11, grey));
    QCOMPARE(levelColours(form->Picture1[2]), QList<QColor>(11, grey));
}

void TestPlayback::startListsTheWholeSolutionBeforeAnyDiscMoves()
{
    clickStart();

    const QString log = form->Text2->toPlainText();
    QVERIFY(log.startsWith(Header));
    QCOMPARE(log, shownLog(form->run().moves().log));
    QCOMPARE(log.count('\n'), 2 + 15);
    QVERIFY(log.contains("\n0    1 de 0 a 2\n"));
    QVERIFY(log.endsWith("\n14    1 de 2 a 1\n"));

    QVERIFY(form->run().Timer1().isActive());
    QCOMPARE(form->run().Timer1().interval(), 1000);
    QCOMPARE(form->Text1->text(), "");
    QCOMPARE(puzzle().Altura[0], 4);
    QCOMPARE(levelColours(form->Picture1[2]).first(), QColor(TowerBackground));
}

void TestPlayback::fullRunEndsWithEveryDiscOnTowerOne_data()
{
    QTest::addColumn<int>("n");
    // Every disc count the bar offers, from "1" to "10".
    for (int n = 1; n <= 10; ++n)
        QTest::addRow("%d discs", n) << n;
}

void TestPlayback::fullRunEndsWithEveryDiscOnTowerOne()
{
    QFETCH(int, n);
    moveBar(form->VScroll1, n);
    QCOMPARE(form->Label5->text(), QString::number(n));
    clickStart();
    const int moves = (1 << n) - 1;
    QCOMPARE(form->run().moves().k, moves);

    for (int p = 0; p < moves; ++p) {
        tick();
        QVERIFY2(stacksAreLegal(puzzle(), n), qPrintable(QString("after move %1").arg(p)));
        const Moviment &move = form->run().moves().Moviments[static_cast<std::size_t>(p)];
        QCOMPARE(form->Text1->text(),
                 QStringLiteral("Pas %1: Disc %2 de torre %3 a torre %4")
                     .arg(p)
                     .arg(move.Disc)
                     .arg(move.TorreIni)
                     .arg(move.TorreFin));
        QVERIFY(form->run().Timer1().isActive());
    }
    if (n == 1)
        QCOMPARE(form->Text1->text(), "Pas 0: Disc 1 de torre 0 a torre 1");

    const QString lastStep = form->Text1->text();
    tick(); // tick 2^n only stops the timer
    QVERIFY(!form->run().Timer1().isActive());
    QCOMPARE(form->run().Pas(), moves);
    QCOMPARE(form->Text1->text(), lastStep);
    QCOMPARE(puzzle().Altura[0], 0);
    QCOMPARE(puzzle().Altura[1], n);
    QCOMPARE(puzzle().Altura[2], 0);
    QCOMPARE(levelColours(form->Picture1[1]), expectedColours(puzzle(), 1));
}

void TestPlayback::towersShowThePositionAfterEveryMove()
{
    // At the slowest speed, so that the running timer plays no move of its own
    // while the window repaints.
    QTest::keyClick(form->VScroll2, Qt::Key_Home);
    clickStart();
    PaintCount count;
    for (TowerView *box : form->Picture1)
        box->installEventFilter(&count);
    form->installEventFilter(&count);
    form->Text1->installEventFilter(&count);
    // What "Inici" changed is painted before the first move, down to what that
    // painting itself asks for: the log lays out its lines as it first paints
    // them, and where a face wider than Liberation Sans Narrow wraps them, the
    // scroll bar's range changes in that paint and the bar (and the window
    // beneath it) is repainted in the frame after.
    QVERIFY(settled(count));
    for (int p = 0; p < 15; ++p) {
        const QHash<QObject *, int> before = count.paints;
        tick();
        // Every box on screen shows the position after the move, the one the
        // move left alone without being repainted.
        for (int t = 0; t < 3; ++t)
            QCOMPARE(levelColours(form->Picture1[t]), expectedColours(puzzle(), t));
        // The step line is repainted, and nothing of the window beneath it or
        // beside the boxes.
        QVERIFY(count.paints.value(form->Text1) > before.value(form->Text1));
        QCOMPARE(count.paints.value(form.get()) - before.value(form.get()), 0);
        const Moviment &move = form->run().moves().Moviments[static_cast<std::size_t>(p)];
        for (int t = 0; t < 3; ++t) {
            TowerView *box = form->Picture1[static_cast<std::size_t>(t)];
            const int paints = count.paints.value(box) - before.value(box);
            const bool moved = t == move.TorreIni || t == move.TorreFin;
            QVERIFY2(moved ? paints > 0 : paints == 0,
                     qPrintable(QString("move %1 from tower %2 to %3 painted tower %4 %5 times")
                                    .arg(p)
                                    .arg(move.TorreIni)
                                    .arg(move.TorreFin)
                                    .arg(t)
                                    .arg(paints)));
        }
    }
}

void TestPlayback::closingTheWindowDuringPlaybackPlaysNoFurtherMove()
{
    moveBar(form->VScroll2, 1);
    clickStart();
    QVERIFY(eventually([&] { return form->run().Pas() >= 2; }));
    // What the window shows at the close: the step line and the towers.
    QCoreApplication::processEvents();
    const int played = form->run().Pas();
    const QString step = form->Text1->text();
    QVERIFY2(step.startsWith(QString("Pas %1: ").arg(played - 1)), qPrintable(step));
    QList<QList<QColor>> towers;
    for (TowerView *box : form->Picture1)
        towers << levelColours(box);
    for (int t = 0; t < 3; ++t)
        QCOMPARE(towers[t], expectedColours(puzzle(), t));
    const PuzzleState atClose = puzzle();

    // The close the window system delivers when the user closes the window.
    QCloseEvent close;
    QCoreApplication::sendEvent(form->windowHandle(), &close);
    QVERIFY(close.isAccepted());
    QVERIFY(!form->isVisible());
    QVERIFY(!form->run().Timer1().isActive());

    // Five intervals later nothing has moved: no tick came.
    QTest::qWait(500);
    QVERIFY(!form->run().Timer1().isActive());
    QCOMPARE(form->run().Pas(), played);
    QCOMPARE(form->Text1->text(), step);
    QVERIFY(puzzle() == atClose);
}

void TestPlayback::discBarDuringPlaybackStopsItAndShowsTheNewCount()
{
    clickStart();
    for (int i = 0; i < 5; ++i)
        tick();
    QVERIFY(form->run().Timer1().isActive());

    QTest::keyClick(form->VScroll1, Qt::Key_Down); // one disc fewer
    QCOMPARE(form->VScroll1->barValue(), 3);
    QCOMPARE(form->Label5->text(), "3");
    QVERIFY(!form->run().Timer1().isActive());
    QCOMPARE(form->run().Pas(), 0);
    QCOMPARE(form->run().moves().k, 0);
    QCOMPARE(form->Text1->text(), "");
    QCOMPARE(form->Text2->toPlainText(), Header);
    QCOMPARE(puzzle().Altura[0], 3);
    QCOMPARE(puzzle().Altura[1], 0);
    QCOMPARE(puzzle().Altura[2], 0);
    QCOMPARE(levelColours(form->Picture1[0]), expectedColours(puzzle(), 0));
    QCOMPARE(levelColours(form->Picture1[2]), expectedColours(puzzle(), 2));
}

void TestPlayback::draggingTheDiscBarMakesCaptionAndTowersFollowTheThumb()
{
    ValueBar *bar = form->VScroll1;
    bar->setBarValue(10);
    const QPoint grip = scrollBarPart(bar, QStyle::SC_ScrollBarSlider).center();
    QStringList captions;
    QTest::mousePress(bar, Qt::LeftButton, {}, grip);
    for (int y = grip.y(); y < bar->height(); y += 2) {
        QTest::mouseMove(bar, QPoint(grip.x(), y));
        if (captions.isEmpty() || captions.last() != form->Label5->text())
            captions << form->Label5->text();
        QCOMPARE(puzzle().Altura[0], bar->barValue());
    }
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(grip.x(), bar->height() - 1));
    QCOMPARE(captions, (QStringList{"10", "9", "8", "7", "6", "5", "4", "3", "2", "1"}));
    QCOMPARE(bar->barValue(), 1);
    QCOMPARE(levelColours(form->Picture1[0]), expectedColours(puzzle(), 0));
}

void TestPlayback::startDuringPlaybackStartsOverWithAFreshLog()
{
    clickStart();
    const QString firstLog = form->Text2->toPlainText();
    for (int i = 0; i < 5; ++i)
        tick();
    form->Text2->appendPlainText("typed by the user");

    clickStart();
    QCOMPARE(form->Text2->toPlainText(), firstLog);
    QVERIFY(form->run().Timer1().isActive());
    QCOMPARE(form->run().Pas(), 0);
    QCOMPARE(form->Text1->text(), "");
    QCOMPARE(puzzle().Altura[0], 4);
    tick();
    QCOMPARE(form->Text1->text(), "Pas 0: Disc 1 de torre 0 a torre 2");
}

void TestPlayback::startAfterTheEndStartsOver()
{
    moveBar(form->VScroll1, 2);
    clickStart();
    for (int i = 0; i < 4; ++i)
        tick();
    QVERIFY(!form->run().Timer1().isActive());
    QCOMPARE(puzzle().Altura[1], 2);

    clickStart();
    QVERIFY(form->run().Timer1().isActive());
    QCOMPARE(puzzle().Altura[0], 2);
    QCOMPARE(form->run().moves().k, 3);
    QCOMPARE(form->Text2->toPlainText().count('\n'), 5);
}

void TestPlayback::speedBarDuringPlaybackKeepsThePosition()
{
    clickStart();
    for (int i = 0; i < 3; ++i)
        tick();
    const PuzzleState before = puzzle();
    const QString step = form->Text1->text();

    QTest::keyClick(form->VScroll2, Qt::Key_Up);
    QCOMPARE(form->Label6->text(), "1.1");
    QCOMPARE(form->run().Timer1().interval(), 1100);
    moveBar(form->VScroll2, 1);
    QCOMPARE(form->Label6->text(), "0.1");
    QCOMPARE(form->run().Timer1().interval(), 100);
    QTest::keyClick(form->VScroll2, Qt::Key_Home);
    QCOMPARE(form->Label6->text(), "2.5");
    QCOMPARE(form->run().Timer1().interval(), 2500);

    QVERIFY(form->run().Timer1().isActive());
    QCOMPARE(form->run().Pas(), 3);
    QVERIFY(puzzle() == before);
    QCOMPARE(form->Text1->text(), step);
    tick();
    QCOMPARE(form->Text1->text(), "Pas 3: Disc 3 de torre 0 a torre 2");
}

void TestPlayback::speedBarAfterTheEndRestartsNothing()
{
    moveBar(form->VScroll1, 1);
    clickStart();
    tick();
    tick();
    QVERIFY(!form->run().Timer1().isActive());

    QTest::keyClick(form->VScroll2, Qt::Key_Down);
    QCOMPARE(form->Label6->text(), "0.9");
    QVERIFY(!form->run().Timer1().isActive());
    QCOMPARE(form->run().Pas(), 1);
    QCOMPARE(puzzle().Altura[1], 1);
    QCOMPARE(form->Text1->text(), "Pas 0: Disc 1 de torre 0 a torre 1");
}

void TestPlayback::realTimerPlaysTheSolutionOnItsOwn()
{
    moveBar(form->VScroll1, 3);
    moveBar(form->VScroll2, 1);
    clickStart();
    QCOMPARE(form->run().Timer1().interval(), 100);
    QVERIFY(eventually([&] { return form->run().Pas() > 0; }));
    QVERIFY(eventually([&] { return !form->run().Timer1().isActive(); }, std::chrono::seconds(10)));
    QCOMPARE(form->run().Pas(), 7);
    QCOMPARE(puzzle().Altura[1], 3);
    QCOMPARE(form->Text1->text(), "Pas 6: Disc 1 de torre 0 a torre 1");
}

void TestPlayback::programEndsAtOnceWithItsStatus_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("report");
    const QStringList ended = {"ended during playback", "0 moves after the end", "window gone"};
    // The probe reports "window gone" once the event loop has returned, which
    // an exit that skips the window's and the application's cleanup never does.
    QTest::newRow("Fi") << "button" << 0 << ended;
    QTest::newRow("Return on Fi") << "return" << 0 << ended;
    QTest::newRow("Enter on Fi") << "enter" << 0 << ended;
    QTest::newRow("closing the window") << "close" << 0 << ended;
    // A fault shows its message with playback stopped; closing the message
    // ends the program with a failure status.
    QTest::newRow("a fault, its message closed")
        << "fault" << 1
        << QStringList{"message box \"disc count 11 is not within 1..10\"", "the timer off",
                       "0 moves behind it", "1 boxes", "window gone"};
    // The same before the event loop runs, where there is no loop yet to end.
    QTest::newRow("a fault before the event loop runs")
        << "early-fault" << 1
        << QStringList{"message box \"disc count 11 is not within 1..10\"", "the timer off",
                       "1 boxes", "ended before playback, window gone"};
}

void TestPlayback::programEndsAtOnceWithItsStatus()
{
    QFETCH(QString, how);
    QFETCH(int, status);
    QFETCH(QStringList, report);
    QProcess probe;
    // The probe is built beside this test program.
    probe.start(QCoreApplication::applicationDirPath() + QStringLiteral("/" ENDPROGRAM_PROBE),
                {how});
    QVERIFY(probe.waitForFinished(30000));
    const QString output = QString::fromLocal8Bit(probe.readAllStandardOutput());
    const QString errors = QString::fromLocal8Bit(probe.readAllStandardError());
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    // Built with the sanitizers, the end is clean: nothing leaked, nothing
    // misused on the way out. Their exit status can be the fault's own 1.
    QVERIFY2(!errors.contains("Sanitizer"), qPrintable(errors));
    QVERIFY2(probe.exitCode() == status,
             qPrintable(QString("status %1: %2").arg(probe.exitCode()).arg(output)));
    for (const QString &part : report)
        QVERIFY2(output.contains(part), qPrintable(output));
}

QTEST_MAIN(TestPlayback)
#include "test_playback.moc"
