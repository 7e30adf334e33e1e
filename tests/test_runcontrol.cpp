// The run logic behind a fake window: reset, load, commands, bars and ticks,
// with the order in which the window is told things.

#include "runcontrol.h"
#include "runview.h"
#include "support.h"

#include <QElapsedTimer>
#include <QLocale>
#include <QTest>
#include <QThread>

#include <optional>
#include <stdexcept>

namespace {

// Records what the run tells the window, as a real window would show it.
class FakeView : public RunView
{
public:
    RunControl *run = nullptr;
    int discs = 1; // the bars' values before the run first sets them
    int speed = 20;
    int discTop = 0;
    int discBottom = 0;
    QString discCaption, speedCaption, stepLine;
    std::string log;
    QList<QList<double>> scales{3};
    QStringList calls;         // every call, in order
    QList<bool> timerOnAtCall; // whether the timer ran when each call came
    int redraws = 0;           // of all three towers
    std::optional<int> kAtRedraw;
    QStringList faults;
    std::optional<int> endStatus;
    bool drawingFails = false;            // drawTowers throws, as a failing paint would
    const QElapsedTimer *clock = nullptr; // when set, the step line's times
    QList<qint64> stepLineAt;             // (ms), by it

    int discCount() const override { return discs; }
    int speedValue() const override { return speed; }
    void setDiscBar(int top, int bottom, int value) override
    {
        note("setDiscBar");
        discTop = top;
        discBottom = bottom;
        // Like a real bar, a new value raises the change handler.
        if (std::exchange(discs, value) != value)
            run->VScroll1_Change();
    }
    void setSpeedValue(int value) override
    {
        note("setSpeedValue");
        if (std::exchange(speed, value) != value)
            run->VScroll2_Change();
    }
    void setPictureScale(int box, double left, double top, double right, double bottom) override
    {
        note("setPictureScale");
        scales[box] = {left, top, right, bottom};
    }
    void drawTowers(int index) override
    {
        note(QStringLiteral("drawTowers %1").arg(index));
        ++redraws;
        kAtRedraw = run->moves().k;
        if (drawingFails)
            throw std::runtime_error("the towers could not be drawn");
    }
    void drawTower(int tower) override
    {
        note(QStringLiteral("drawTower %1").arg(tower));
        if (drawingFails)
            throw std::runtime_error("the towers could not be drawn");
    }
    void setDiscCaption(const QString &text) override
    {
        note("setDiscCaption");
        discCaption = text;
    }
    void setSpeedCaption(const QString &text) override
    {
        note("setSpeedCaption");
        speedCaption = text;
    }
    void setStepLine(const QString &text) override
    {
        note("setStepLine");
        stepLine = text;
        if (clock)
            stepLineAt << clock->elapsed();
    }
    void setLog(std::string_view text) override
    {
        note("setLog");
        log = text;
    }
    void endProgram(int status) override
    {
        note(QStringLiteral("endProgram %1").arg(status));
        endStatus = status;
    }
    void reportFault(const QString &message) override
    {
        note("reportFault");
        faults << message;
    }

private:
    void note(const QString &call)
    {
        calls << call;
        timerOnAtCall << run->Timer1().isActive();
    }
};

// A run behind a fake window, loaded as the program starts.
struct Fixture
{
    FakeView view;
    RunControl run{view};

    Fixture()
    {
        view.run = &run;
        run.Form_Load();
        view.calls.clear();
        view.timerOnAtCall.clear();
        view.redraws = 0;
    }
};

// Makes `locale` the default for as long as it lives, then puts the earlier one back.
class DefaultLocale
{
public:
    explicit DefaultLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    ~DefaultLocale() { QLocale::setDefault(before); }
    DefaultLocale(const DefaultLocale &) = delete;
    DefaultLocale &operator=(const DefaultLocale &) = delete;

private:
    const QLocale before;
};

const std::string Header = "k  Disc  tIni  tFin\r\n------------------------\r\n";

} // namespace

class TestRunControl : public QObject
{
    Q_OBJECT

private slots:
    void loadLeavesTheRunReady();
    void speedTextIsShortestWithAPoint_data();
    void speedTextIsShortestWithAPoint();
    void speedBarSetsCaptionAndInterval_data();
    void speedBarSetsCaptionAndInterval();
    void speedCaptionKeepsItsPointInEveryLocale_data();
    void speedCaptionKeepsItsPointInEveryLocale();
    void resetStopsTheTimerFirstAndClearsTheCounterLast();
    void startGeneratesShowsTheLogOnceAndStartsTheTimer();
    void tickPlaysEachMoveThenOnlyStopsTheTimer();
    void noTwoMovesComeWithinHalfAnIntervalAfterALateTick();
    void afterAPauseTheNextMoveComesAWholeIntervalLater();
    void endCommandStopsTheTimerAndEndsTheProgram();
    void stopPlaybackLeavesThePositionAsItIs();
    void otherButtonIndicesDoNothing();
    void faultInAHandlerIsReportedWithTheTimerOff_data();
    void faultInAHandlerIsReportedWithTheTimerOff();
};

void TestRunControl::loadLeavesTheRunReady()
{
    Fixture f;
    for (const QList<double> &scale : f.view.scales)
        QCOMPARE(scale, (QList<double>{-10, 11, 10, 0}));
    QCOMPARE(f.view.discTop, 10);
    QCOMPARE(f.view.discBottom, 1);
    QCOMPARE(f.view.discs, 4);
    QCOMPARE(f.view.speed, 10);
    QCOMPARE(f.view.discCaption, "4");
    QCOMPARE(f.view.speedCaption, "1");
    QCOMPARE(f.view.stepLine, "");
    QCOMPARE(f.view.log, Header);
    QVERIFY(!f.run.Timer1().isActive());
    QCOMPARE(f.run.Timer1().interval(), 1000);
    QCOMPARE(f.run.Timer1().timerType(), Qt::PreciseTimer);
    QCOMPARE(f.run.moves().k, 0);
    QCOMPARE(f.run.Pas(), 0);
    QCOMPARE(f.run.puzzle().Altura[0], 4);
    QCOMPARE(f.run.puzzle().Altura[1], 0);
    QCOMPARE(f.run.puzzle().Altura[2], 0);
    QVERIFY(f.view.faults.isEmpty());
}

void TestRunControl::speedTextIsShortestWithAPoint_data()
{
    QTest::addColumn<int>("s");
    QTest::addColumn<QString>("text");
    const char *texts[] = {"0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9",
                           "1",   "1.1", "1.2", "1.3", "1.4", "1.5", "1.6", "1.7", "1.8",
                           "1.9", "2",   "2.1", "2.2", "2.3", "2.4", "2.5"};
    for (int s = 1; s <= 25; ++s)
        QTest::addRow("%d", s) << s << QString(texts[s - 1]);
}

void TestRunControl::speedTextIsShortestWithAPoint()
{
    QFETCH(int, s);
    QFETCH(QString, text);
    QCOMPARE(speedText(s), text);
}

void TestRunControl::speedBarSetsCaptionAndInterval_data()
{
    QTest::addColumn<int>("s");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("interval");
    QTest::newRow("fastest") << 1 << "0.1" << 100;
    QTest::newRow("three tenths") << 3 << "0.3" << 300;
    QTest::newRow("one second") << 10 << "1" << 1000;
    QTest::newRow("slowest") << 25 << "2.5" << 2500;
}

void TestRunControl::speedBarSetsCaptionAndInterval()
{
    QFETCH(int, s);
    QFETCH(QString, caption);
    QFETCH(int, interval);
    Fixture f;
    f.view.speed = s;
    f.run.VScroll2_Change();
    QCOMPARE(f.view.speedCaption, caption);
    QCOMPARE(f.run.Timer1().interval(), interval);
    QVERIFY(!f.run.Timer1().isActive()); // the speed never starts playback
    QCOMPARE(f.view.redraws, 0);
}

void TestRunControl::speedCaptionKeepsItsPointInEveryLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<int>("s");
    QTest::addColumn<QString>("caption");
    // The users of these texts write a decimal comma; the captions keep the
    // point of the range labels "0.1" and "2.5" beside them.
    const QLocale catalan(QLocale::Catalan, QLocale::Spain);
    const QLocale german(QLocale::German, QLocale::Germany);
    QTest::newRow("Catalan, fastest") << catalan << 1 << "0.1";
    QTest::newRow("Catalan, slowest") << catalan << 25 << "2.5";
    QTest::newRow("German, one and a half seconds") << german << 15 << "1.5";
}

void TestRunControl::speedCaptionKeepsItsPointInEveryLocale()
{
    QFETCH(QLocale, locale);
    QFETCH(int, s);
    QFETCH(QString, caption);
    QCOMPARE(locale.toString(0.5), "0,5"); // the locale really writes a comma

    const DefaultLocale inForce(locale);
    Fixture f;
    f.view.speed = s;
    f.run.VScroll2_Change();
    QCOMPARE(f.view.speedCaption, caption);
    QCOMPARE(speedText(s), caption);
}

void TestRunControl::resetStopsTheTimerFirstAndClearsTheCounterLast()
{
    Fixture f;
    f.run.Command1_Click(0);
    for (int i = 0; i < 3; ++i)
        f.run.Timer1_Timer();
    QVERIFY(f.run.Timer1().isActive());
    f.view.calls.clear();
    f.view.timerOnAtCall.clear();

    f.view.discs = 2;
    f.run.Inicialitzar();

    QCOMPARE(f.view.calls,
             (QStringList{"setDiscCaption", "setSpeedCaption", "setStepLine", "setLog",
                          "drawTowers 1"}));
    QVERIFY(!f.view.timerOnAtCall.contains(true));
    QCOMPARE(f.view.kAtRedraw, 15); // the old count is cleared only after the redraw
    QCOMPARE(f.run.moves().k, 0);
    QCOMPARE(f.run.Pas(), 0);
    QCOMPARE(f.view.discCaption, "2");
    QCOMPARE(f.view.stepLine, "");
    QCOMPARE(f.view.log, Header);
    QCOMPARE(f.run.puzzle().Altura[0], 2);
    QCOMPARE(f.run.puzzle().Torres[0][0], 2);
    QCOMPARE(f.run.puzzle().Torres[0][1], 1);
}

void TestRunControl::startGeneratesShowsTheLogOnceAndStartsTheTimer()
{
    Fixture f;
    f.run.Command1_Click(0);

    // One reset, then the finished log shown once; the towers wait for a tick.
    QCOMPARE(f.view.calls,
             (QStringList{"setDiscCaption", "setSpeedCaption", "setStepLine", "setLog",
                          "drawTowers 1", "setLog"}));
    QCOMPARE(f.run.moves().k, 15);
    QCOMPARE(f.view.log, f.run.moves().log);
    QCOMPARE(f.view.log.size(), 307u);
    QVERIFY(f.run.Timer1().isActive());
    QCOMPARE(f.run.Timer1().interval(), 1000);
    QCOMPARE(f.run.puzzle().Altura[0], 4);
}

void TestRunControl::tickPlaysEachMoveThenOnlyStopsTheTimer()
{
    Fixture f;
    f.view.discs = 2;
    f.run.Command1_Click(0);
    const QString steps[] = {"Pas 0: Disc 1 de torre 0 a torre 2",
                             "Pas 1: Disc 2 de torre 0 a torre 1",
                             "Pas 2: Disc 1 de torre 2 a torre 1"};
    // Each move redraws the two towers it changes, and not the third.
    const QStringList drawn[] = {{"drawTower 0", "drawTower 2"},
                                 {"drawTower 0", "drawTower 1"},
                                 {"drawTower 2", "drawTower 1"}};
    for (int p = 0; p < 3; ++p) {
        f.view.calls.clear();
        f.run.Timer1_Timer();
        QCOMPARE(f.view.stepLine, steps[p]);
        QCOMPARE(f.view.calls, QStringList{"setStepLine"} + drawn[p]);
        QCOMPARE(f.run.Pas(), p + 1);
        QVERIFY(f.run.Timer1().isActive());
    }

    f.view.calls.clear();
    f.run.Timer1_Timer();
    QVERIFY(!f.run.Timer1().isActive());
    QVERIFY(f.view.calls.isEmpty()); // the last tick changes nothing it shows
    QCOMPARE(f.run.Pas(), 3);
    QCOMPARE(f.run.puzzle().Altura[1], 2);
}

// A timer that keeps its phase answers a tick that came 80 ms late with the
// next 20 ms after it: two moves in a burst, as a browser tab brought back
// into view showed. At 0.1 s a move, no two moves may come within 50 ms.
void TestRunControl::noTwoMovesComeWithinHalfAnIntervalAfterALateTick()
{
    Fixture f;
    QElapsedTimer clock;
    f.view.discs = 10;
    f.view.speed = 1;
    f.run.VScroll2_Change();
    clock.start();
    f.view.clock = &clock;
    f.run.Command1_Click(0);
    f.view.stepLineAt.clear(); // the reset's empty step line
    QVERIFY(eventually([&] { return f.view.stepLineAt.size() >= 1; }));
    // The window busy until the second move is 80 ms late.
    const qint64 first = f.view.stepLineAt[0];
    while (clock.elapsed() < first + 180)
        QThread::msleep(1);
    QVERIFY(eventually([&] { return f.view.stepLineAt.size() >= 4; }));
    for (int move = 1; move < 4; ++move)
        QVERIFY2(f.view.stepLineAt[move] - f.view.stepLineAt[move - 1] >= 50,
                 qPrintable(QStringLiteral("move %1 came %2 ms after the one before")
                                .arg(move)
                                .arg(f.view.stepLineAt[move] - f.view.stepLineAt[move - 1])));
}

// A browser tab brought back into view: the next move a whole interval from
// then, whatever the timer had left; a stopped playback stays stopped.
void TestRunControl::afterAPauseTheNextMoveComesAWholeIntervalLater()
{
    Fixture f;
    f.view.speed = 25;
    f.run.VScroll2_Change();
    f.run.playNextMoveAnIntervalFromNow();
    QVERIFY(!f.run.Timer1().isActive());
    f.run.Command1_Click(0);
    QTest::qWait(600);
    QVERIFY(f.run.Timer1().remainingTime() < 2000);
    f.run.playNextMoveAnIntervalFromNow();
    QVERIFY(f.run.Timer1().isActive());
    QVERIFY2(f.run.Timer1().remainingTime() > 2400,
             qPrintable(QString::number(f.run.Timer1().remainingTime())));
}

void TestRunControl::endCommandStopsTheTimerAndEndsTheProgram()
{
    Fixture f;
    f.run.Command1_Click(0);
    f.run.Timer1_Timer();
    f.run.Command1_Click(1);
    QCOMPARE(f.view.calls.last(), "endProgram 0");
    QCOMPARE(f.view.endStatus, 0);
    QVERIFY(!f.run.Timer1().isActive());
    QCOMPARE(f.view.timerOnAtCall.last(), false); // stopped before the window goes
}

void TestRunControl::stopPlaybackLeavesThePositionAsItIs()
{
    Fixture f;
    f.run.Command1_Click(0);
    f.run.Timer1_Timer();
    f.view.calls.clear();
    f.run.stopPlayback();
    QVERIFY(!f.run.Timer1().isActive());
    QVERIFY(f.view.calls.isEmpty());
    QCOMPARE(f.run.Pas(), 1);
    QCOMPARE(f.run.moves().k, 15);
    QCOMPARE(f.view.stepLine, "Pas 0: Disc 1 de torre 0 a torre 2");
    // A tick played by hand still plays the next move.
    f.run.Timer1_Timer();
    QCOMPARE(f.run.Pas(), 2);
}

void TestRunControl::otherButtonIndicesDoNothing()
{
    Fixture f;
    for (int index : {-1, 2, 99})
        f.run.Command1_Click(index);
    QVERIFY(f.view.calls.isEmpty());
    QVERIFY(!f.run.Timer1().isActive());
}

void TestRunControl::faultInAHandlerIsReportedWithTheTimerOff_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("message");
    // No real bar goes past 10; a count it could never give must end the run
    // with a message rather than write past the towers. The reset it starts
    // has already stopped the timer when the fault comes.
    QTest::newRow("disc count no bar gives") << "disc count"
                                             << "11";
    // A fault in the middle of a tick comes with the timer still running.
    QTest::newRow("drawing during a tick") << "drawing"
                                           << "drawn";
}

void TestRunControl::faultInAHandlerIsReportedWithTheTimerOff()
{
    QFETCH(QString, fault);
    QFETCH(QString, message);
    Fixture f;
    f.run.Command1_Click(0);
    f.run.Timer1_Timer();
    QVERIFY(f.run.Timer1().isActive());

    if (fault == "disc count") {
        f.view.discs = 11;
        f.run.VScroll1_Change();
    } else {
        f.view.drawingFails = true;
        f.run.Timer1_Timer();
    }
    QCOMPARE(f.view.faults.size(), 1);
    QVERIFY2(f.view.faults.first().contains(message), qPrintable(f.view.faults.first()));
    // The message box keeps the event loop running: a timer still on behind it
    // would raise fault after fault. Once it has been seen, the program ends
    // the way "Fi" ends it, with a failure status.
    QCOMPARE(f.view.calls.mid(f.view.calls.size() - 2),
             (QStringList{"reportFault", "endProgram 1"}));
    QCOMPARE(f.view.timerOnAtCall.mid(f.view.timerOnAtCall.size() - 2),
             (QList<bool>{false, false}));
    QCOMPARE(f.view.endStatus, 1);
    QVERIFY(!f.run.Timer1().isActive());

    f.run.Command1_Click(0);
    QCOMPARE(f.view.faults.size(), 2);
}

QTEST_GUILESS_MAIN(TestRunControl)
#include "test_runcontrol.moc"
