#pragma once

#include <QPoint>
#include <QRect>

class QWidget;

// Places on the screen as assistive tools take them. On X11 a screen reader
// takes the X server's pixels, where Qt's accessibility bridge hands on the
// window's own, unscaled ones: at a scale of 1.25 every place would be 0.8
// times where it is drawn. These turn a place in the window's pixels (global,
// as QWidget::mapToGlobal gives it) into the screen's and back; elsewhere,
// where the bridge scales them itself or the window's pixels are the
// screen's, they leave it as it is.

// `rect`, global in `widget`'s pixels, in the screen's pixels: each edge at
// the screen pixel it is drawn on.
QRect toScreenPixels(const QRect &rect, const QWidget *widget);

// The point `point` of the screen, in `widget`'s global pixels.
QPoint fromScreenPixels(const QPoint &point, const QWidget *widget);

// The same for a screen whose pixels are `factor` times the window's, both
// sharing the point `origin`: each edge goes to the screen pixel it is drawn
// on, and each screen pixel back to the window pixel drawn over it.
QRect toScreenPixels(const QRect &rect, qreal factor, QPoint origin);
QPoint fromScreenPixels(const QPoint &point, qreal factor, QPoint origin);

// Where `widget` lies on the screen, in the screen's pixels, as
// QAccessibleWidget::rect() gives it in the window's: none while it is hidden.
QRect screenRect(const QWidget *widget);
