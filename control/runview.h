#pragma once

#include <QString>

#include <string_view>

// What the run logic needs from the window: the values of the two bars, the
// texts it writes, the tower drawing, and the end of the program. The window
// implements it; tests put a fake in its place.
class RunView
{
public:
    virtual ~RunView() = default;

    // The disc-count bar VScroll1 (1..10) and the speed bar VScroll2 (1..25).
    virtual int discCount() const = 0;
    virtual int speedValue() const = 0;
    // Gives VScroll1 its range, top end first, and moves it; either may raise
    // the bar's change handler.
    virtual void setDiscBar(int top, int bottom, int value) = 0;
    virtual void setSpeedValue(int value) = 0;

    // Gives picture box `box` the coordinates of its edges.
    virtual void setPictureScale(int box, double left, double top, double right, double bottom) = 0;
    // Redraws all three towers from the puzzle state; `index` is the number of
    // the box that asked, which the drawing does not need.
    virtual void drawTowers(int index) = 0;
    // Redraws the box of tower `tower` alone, after a move that changed it.
    virtual void drawTower(int tower) = 0;

    virtual void setDiscCaption(const QString &text) = 0;  // Label5
    virtual void setSpeedCaption(const QString &text) = 0; // Label6
    virtual void setStepLine(const QString &text) = 0;     // Text1
    virtual void setLog(std::string_view text) = 0;        // Text2

    // Ends the program at once with exit status `status`: 0 for "Fi", 1 after
    // a fault.
    virtual void endProgram(int status) = 0;
    // Shows the user the fault that stopped a handler; returns once the user
    // has seen it.
    virtual void reportFault(const QString &message) = 0;
};
