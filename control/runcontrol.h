#pragma once

#include "movetable.h"
#include "puzzlestate.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <optional>

class RunView;

// The text that shows speed value s (tenths of a second per move) in seconds,
// in its shortest form with a decimal point: "0.1", "1", "2.5".
QString speedText(int s);

// The step line for move p, disc d, from tower a to tower b.
QString stepText(int p, int d, int a, int b);

// The run of the puzzle: reset, start-up, the commands, the two bars and the
// timer-driven playback. It holds the puzzle state, the move table and the
// playback timer, and reaches the window only through RunView.
//
// Every handler is one event of the window's event thread, run to completion.
// A fault escaping a handler is shown through RunView::reportFault, and the
// program then ends through RunView::endProgram, as "Fi" ends it, with status 1.
class RunControl : public QObject
{
    Q_OBJECT

public:
    explicit RunControl(RunView &window, QObject *parent = nullptr);

    // The window's load handler: coordinate systems, default disc count (4) and
    // speed (10), and the first reset.
    void Form_Load();
    // Click of button `index` of the Command1 group: 0 "Inici", 1 "Fi".
    void Command1_Click(int index);
    // Change or scroll of the disc-count bar.
    void VScroll1_Change();
    // Change or scroll of the speed bar.
    void VScroll2_Change();
    // One tick of the playback timer.
    void Timer1_Timer();
    // Switches the playback timer off and leaves everything else as it is: no
    // further move is played, whatever the timer had pending. The window calls
    // it as it closes; the benchmark, to play moves by hand.
    void stopPlayback();
    // Puts the next move a whole interval from now, when the playback runs:
    // after a spell in which the window could not be shown (a browser tab out
    // of view), it goes on from where it is, without the moves that fell due
    // meanwhile coming at once.
    void playNextMoveAnIntervalFromNow();

    // Brings the window back to the start for the chosen disc count.
    void Inicialitzar();
    // Plays move p of the table: step line, puzzle state, and a redraw of the
    // two towers it changed.
    void Moviment_Torres(std::int16_t p);

    const PuzzleState &puzzle() const { return joc; }
    const MoveTable &moves() const { return taula; }
    std::int16_t Pas() const { return pas; }
    const QTimer &Timer1() const { return timer; }

private:
    template <typename Handler>
    void guarded(Handler &&handler);

    RunView &view;
    PuzzleState joc;
    MoveTable taula;
    // Moves played since the last reset: the index of the next move to play.
    std::int16_t pas = 0;
    QTimer timer;
    // When the last move was played, since the last reset.
    std::optional<std::chrono::steady_clock::time_point> lastMove;
};
