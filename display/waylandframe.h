#pragma once

class QWidget;
class QWindow;

// On a Wayland desktop whose compositor draws no title bar, Qt draws its own
// around the window, but tells the compositor the window's minimum and maximum
// size without it, so a fixed-size window looks resizable and its size hints
// disagree with the window geometry Qt gives. This corrects the hints of a shown
// top-level window for as long as it lives: its minimum and maximum, each with
// the title bar and borders Qt draws. Elsewhere (X11, Windows, a compositor that
// draws the title bar) it changes nothing.
void keepWaylandSizeHintsWithFrame(QWidget *window);

// What keepWaylandSizeHintsWithFrame does on Wayland, on any platform: makes
// the one watcher of WINDOW's hints, a direct child of it, unless it has one.
// Returns whether this call made it. Elsewhere than on Wayland the watcher
// finds no xdg_toplevel and sends nothing.
bool watchSizeHintsWithFrame(QWindow *window);
