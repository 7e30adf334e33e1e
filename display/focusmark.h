#pragma once

class QPainter;
class QPalette;
class QRect;
class QStyle;

// How the window's controls show the keyboard focus where the style does not
// show it clearly enough: the bars mark their thumb, the buttons their face.

// Whether the style draws Windows' own controls (the classic Windows style and
// the themed one). There a focused scroll bar flashes a grey block on its
// thumb, as a Windows scroll bar control does, and a button keeps the style's
// dotted focus rectangle.
bool drawsWindowsControls(const QStyle *style);

// The mark of the other styles: a ring of the palette's highlight colour, two
// pixels wide, just inside the edge of `area`.
void paintFocusRing(QPainter &painter, const QRect &area, const QPalette &palette);
