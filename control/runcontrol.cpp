#include "runcontrol.h"

#include "runview.h"

#include <QLocale>

#include <cstdlib>
#include <exception>
#include <stdexcept>
#include <string>

namespace {

constexpr int StartDiscs = 4;
constexpr int StartSpeed = 10; // one second per move
constexpr int MillisecondsPerSpeedUnit = 100;

} // namespace

QString speedText(int s)
{
    return QString::number(s / 10.0, 'g', QLocale::FloatingPointShortest);
}

QString stepText(int p, int d, int a, int b)
{
    return QStringLiteral("Pas %1: Disc %2 de torre %3 a torre %4").arg(p).arg(d).arg(a).arg(b);
}

RunControl::RunControl(RunView &window, QObject *parent)
    : QObject(parent)
    , view(window)
{
    // The default coarse timer lets 100 ms ticks drift by several milliseconds
    // either way, which shows as uneven playback.
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(1000);
    connect(&timer, &QTimer::timeout, this, [this] {
        // Qt keeps a repeating timer's phase: after a tick that came late,
        // the next is due sooner than a whole interval (a window held busy
        // 80 ms at 0.1 s a move played two moves 20 ms apart). A tick that
        // comes within half an interval of the last move is let go, so that
        // no two moves come in a burst; the move waits for the next tick.
        const auto now = std::chrono::steady_clock::now();
        if (lastMove && now - *lastMove < std::chrono::milliseconds(timer.interval() / 2))
            return;
        Timer1_Timer();
    });
}

template <typename Handler>
void RunControl::guarded(Handler &&handler)
{
    // Exceptions must not cross the event loop; a fault ends the program with
    // its message instead, the same way "Fi" ends it, with a failure status.
    try {
        handler();
    } catch (const std::exception &fault) {
        timer.stop();
        view.reportFault(QString::fromUtf8(fault.what()));
        view.endProgram(EXIT_FAILURE);
    }
}

void RunControl::Form_Load()
{
    guarded([this] {
        // The widest disc spans its box, and the band above the tallest stack
        // stays empty.
        for (int box = 0; box < PuzzleState::Towers; ++box)
            view.setPictureScale(box, -PuzzleState::MaxDiscs, PuzzleState::Levels,
                                 PuzzleState::MaxDiscs, 0);
        // Both calls may raise the bars' change handlers, which caption the bars
        // and reset; the reset below leaves the same window whatever they did.
        view.setDiscBar(PuzzleState::MaxDiscs, 1, StartDiscs);
        view.setSpeedValue(StartSpeed);
        Inicialitzar();
    });
}

void RunControl::Command1_Click(int index)
{
    guarded([this, index] {
        switch (index) {
        case 0:
            Inicialitzar();
            taula.Telvo(static_cast<std::int16_t>(view.discCount()), 0, 1, 2);
            // The log is built in the engine and shown once, complete.
            view.setLog(taula.log);
            timer.start();
            break;
        case 1:
            timer.stop();
            view.endProgram(EXIT_SUCCESS);
            break;
        default:
            break;
        }
    });
}

void RunControl::VScroll1_Change()
{
    guarded([this] {
        view.setDiscCaption(QString::number(view.discCount()));
        Inicialitzar();
    });
}

void RunControl::VScroll2_Change()
{
    guarded([this] {
        const int s = view.speedValue();
        view.setSpeedCaption(speedText(s));
        timer.setInterval(s * MillisecondsPerSpeedUnit);
    });
}

void RunControl::Timer1_Timer()
{
    guarded([this] {
        if (pas == taula.k) {
            timer.stop();
            return;
        }
        Moviment_Torres(pas);
        pas = static_cast<std::int16_t>(pas + 1);
        lastMove = std::chrono::steady_clock::now();
    });
}

void RunControl::stopPlayback()
{
    timer.stop();
}

void RunControl::playNextMoveAnIntervalFromNow()
{
    if (timer.isActive())
        timer.start();
}

void RunControl::Inicialitzar()
{
    timer.stop();
    pas = 0;
    lastMove.reset();
    const int n = view.discCount();
    view.setDiscCaption(QString::number(n));
    view.setSpeedCaption(speedText(view.speedValue()));
    view.setStepLine(QString());
    taula.startLog();
    view.setLog(taula.log);
    joc.resetDiscs(static_cast<std::int16_t>(n));
    view.drawTowers(1);
    taula.k = 0;
}

void RunControl::Moviment_Torres(std::int16_t p)
{
    if (p < 0 || p >= taula.k)
        throw std::out_of_range("move " + std::to_string(p) + " was never recorded");
    const Moviment &move = taula.Moviments[static_cast<std::size_t>(p)];
    view.setStepLine(stepText(p, move.Disc, move.TorreIni, move.TorreFin));
    joc.applyMove(move.Disc, move.TorreIni, move.TorreFin);
    // The third tower is as it was.
    view.drawTower(move.TorreIni);
    view.drawTower(move.TorreFin);
}
