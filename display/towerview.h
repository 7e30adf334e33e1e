#pragma once

#include "puzzlestate.h"
#include "screenreader/pacedtelling.h"

#include <QRect>
#include <QRgb>
#include <QString>
#include <QWidget>

class QAccessibleInterface;

// The standard 16-colour palette of the classic text modes; a disc of size s
// takes entry s.
inline constexpr QRgb PaletteColours[16] = {
    qRgb(0, 0, 0),       qRgb(0, 0, 128),   qRgb(0, 128, 0),   qRgb(0, 128, 128),
    qRgb(128, 0, 0),     qRgb(128, 0, 128), qRgb(128, 128, 0), qRgb(192, 192, 192),
    qRgb(128, 128, 128), qRgb(0, 0, 255),   qRgb(0, 255, 0),   qRgb(0, 255, 255),
    qRgb(255, 0, 0),     qRgb(255, 0, 255), qRgb(255, 255, 0), qRgb(255, 255, 255),
};

inline constexpr QRgb TowerBackground = qRgb(225, 225, 225);

// The discs on tower t, bottom up, as a screen reader says them: "4, 3, 2, 1",
// or "buida" (empty) when the tower holds none.
QString discListText(const PuzzleState &state, int tower);

// The interface assistive tools read of a TowerView of the class `className`
// (installAccessibility installs it); none for any other object.
QAccessibleInterface *accessibleTowerView(const QString &className, QObject *object);

// A picture box that shows one tower of the puzzle as centred coloured bars,
// bottom up, on a light grey ground. It reads the puzzle state on every paint
// and keeps nothing between paints; it trusts the state to be one the engine
// keeps (a height of 0 to 10, sizes of 1 to 10 below it). To assistive tools it is a graphic whose
// accessible description lists the tower's discs.
class TowerView : public QWidget
{
    Q_OBJECT

public:
    TowerView(const PuzzleState &puzzle, int tower, QWidget *parent = nullptr);

    // Gives the box a user coordinate system by the values at its edges. A disc
    // of size s at level j is the box from (-s, j) to (s, j + 1).
    void setScale(double left, double top, double right, double bottom);

    // The screen's own (device) pixels that the user rectangle from (x1, y1)
    // to (x2, y2) covers, counted from the box's top left corner.
    QRect toDevicePixels(double x1, double y1, double x2, double y2) const;

    int tower() const { return towerNumber; }
    const PuzzleState &puzzle() const { return state; }

    // Repaints the box and tells assistive tools that its description may have
    // changed; call it after every change of the state. They are told at the
    // pace the window's status line speaks at (AnnouncementPace::WindowGap): a
    // screen reader that is sent more than it can take in drops what it is
    // sent, the moves the status line speaks among it. A change within the gap
    // is told at its end, the newest list then, so the tools always end with
    // the discs the box shows.
    void redraw();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void tell();

    const PuzzleState &state;
    const int towerNumber;
    PacedTelling telling;
    double scaleLeft = 0;
    double scaleTop = 0;
    double scaleRight = 1;
    double scaleBottom = 1;
};
