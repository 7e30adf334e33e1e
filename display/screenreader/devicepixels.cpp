#include "screenreader/devicepixels.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace {

// How many of the screen's pixels one of the widget's pixels is, and the
// point both have in common: Qt scales a screen's contents from its top left
// corner, which keeps its place.
struct Scale
{
    qreal factor = 1;
    QPoint origin;
};

Scale scaleOf(const QWidget *widget)
{
    // Qt's Linux bridge hands on the window's pixels unscaled, which on X11
    // are not the screen's; Qt's Windows bridge scales them itself, and under
    // Wayland no tool has a place on the screen to compare them with.
    static const bool unscaledBridge = QGuiApplication::platformName() == QLatin1String("xcb");
    if (!unscaledBridge || !widget)
        return {};
    const QScreen *screen = widget->screen();
    if (!screen)
        return {};
    return {widget->devicePixelRatioF(), screen->geometry().topLeft()};
}

// The screen pixel that window pixel `coordinate`'s edge is drawn on.
int toScreen(int coordinate, int origin, qreal factor)
{
    return origin + static_cast<int>(std::floor((coordinate - origin) * factor + 0.5));
}

// The window pixel whose place on the screen, from its edge to the next
// one's, holds screen pixel `coordinate`: the last one whose edge is on it or
// before it.
int fromScreen(int coordinate, int origin, qreal factor)
{
    return origin + static_cast<int>(std::ceil((coordinate - origin + 0.5) / factor)) - 1;
}

} // namespace

QRect toScreenPixels(const QRect &rect, qreal factor, QPoint origin)
{
    if (factor == 1 || rect.isNull())
        return rect;
    // The right and bottom edges are those after the last pixel.
    const int left = toScreen(rect.left(), origin.x(), factor);
    const int top = toScreen(rect.top(), origin.y(), factor);
    const int right = toScreen(rect.left() + rect.width(), origin.x(), factor);
    const int bottom = toScreen(rect.top() + rect.height(), origin.y(), factor);
    return QRect(left, top, right - left, bottom - top);
}

QPoint fromScreenPixels(const QPoint &point, qreal factor, QPoint origin)
{
    if (factor == 1)
        return point;
    return QPoint(fromScreen(point.x(), origin.x(), factor),
                  fromScreen(point.y(), origin.y(), factor));
}

QRect toScreenPixels(const QRect &rect, const QWidget *widget)
{
    const Scale scale = scaleOf(widget);
    return toScreenPixels(rect, scale.factor, scale.origin);
}

QPoint fromScreenPixels(const QPoint &point, const QWidget *widget)
{
    const Scale scale = scaleOf(widget);
    return fromScreenPixels(point, scale.factor, scale.origin);
}

QRect screenRect(const QWidget *widget)
{
    if (!widget->isVisible())
        return QRect();
    return toScreenPixels(QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()), widget);
}
