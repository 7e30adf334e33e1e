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

int toScreen(int coordinate, int origin, qreal factor)
{
    return origin + static_cast<int>(std::lround((coordinate - origin) * factor));
}

int fromScreen(int coordinate, int origin, qreal factor)
{
    return origin + static_cast<int>(std::floor((coordinate - origin) / factor));
}

} // namespace

QRect toScreenPixels(const QRect &rect, const QWidget *widget)
{
    const Scale scale = scaleOf(widget);
    if (scale.factor == 1 || rect.isNull())
        return rect;
    // The right and bottom edges are those after the last pixel.
    const int left = toScreen(rect.left(), scale.origin.x(), scale.factor);
    const int top = toScreen(rect.top(), scale.origin.y(), scale.factor);
    const int right = toScreen(rect.left() + rect.width(), scale.origin.x(), scale.factor);
    const int bottom = toScreen(rect.top() + rect.height(), scale.origin.y(), scale.factor);
    return QRect(left, top, right - left, bottom - top);
}

QPoint fromScreenPixels(const QPoint &point, const QWidget *widget)
{
    const Scale scale = scaleOf(widget);
    if (scale.factor == 1)
        return point;
    return QPoint(fromScreen(point.x(), scale.origin.x(), scale.factor),
                  fromScreen(point.y(), scale.origin.y(), scale.factor));
}

QRect screenRect(const QWidget *widget)
{
    if (!widget->isVisible())
        return QRect();
    return toScreenPixels(QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()), widget);
}
