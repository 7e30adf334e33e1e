#include "waylandframe.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QWidget>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>
#include <qpa/qplatformwindow.h>

#include <wayland-client-core.h>
#include <xdg-shell-client-protocol.h>

namespace {

// The hints in the compositor's units: Qt's native pixels on Wayland, the
// surface coordinates the window geometry is given in. A zero maximum means
// "no maximum".
struct SizeHints
{
    QSize minimum, maximum;
    bool operator==(const SizeHints &) const = default;
};

SizeHints hintsWithMargins(const QPlatformWindow &window, const QMargins &margins)
{
    const QSize minimum = window.windowMinimumSize().grownBy(margins);
    QSize maximum = window.windowMaximumSize();
    // QWINDOWSIZE_MAX, Qt's "unbounded", goes to the compositor as 0.
    maximum.setWidth(
        maximum.width() >= QWINDOWSIZE_MAX
            ? 0
            : qMax(minimum.width(), maximum.width() + margins.left() + margins.right()));
    maximum.setHeight(
        maximum.height() >= QWINDOWSIZE_MAX
            ? 0
            : qMax(minimum.height(), maximum.height() + margins.top() + margins.bottom()));
    return {minimum.expandedTo(QSize(0, 0)), maximum};
}

// Watches the window: the title bar Qt draws can come and go after the window
// is shown (a compositor that offers server-side decorations answers after the
// first frame), and the hints follow it. Each frame the window paints is
// preceded by an expose or an update request; hints sent then take effect with
// that frame's commit.
// A QObject of its own (Q_OBJECT), so that findChild tells it from the
// window's other children.
class SizeHintsWithFrame : public QObject
{
    Q_OBJECT

public:
    explicit SizeHintsWithFrame(QWindow *watchedWindow)
        : QObject(watchedWindow)
        , window(watchedWindow)
    {
        window->installEventFilter(this);
        update();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != window)
            return false;
        if (event->type() == QEvent::Expose || event->type() == QEvent::UpdateRequest)
            update();
        else if (event->type() == QEvent::Resize)
            holdFixedSize();
        // A hidden window loses its toplevel; the next one starts with Qt's
        // own hints again.
        else if (event->type() == QEvent::Hide)
            hintedToplevel = nullptr;
        return false;
    }

private:
    void update()
    {
        QPlatformWindow *platformWindow = window->handle();
        QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
        if (!platformWindow || !native)
            return;
        auto *toplevel = static_cast<xdg_toplevel *>(
            native->nativeResourceForWindow(QByteArrayLiteral("xdg_toplevel"), window));
        if (!toplevel)
            return;
        holdFixedSize();
        // What Qt itself sent for this toplevel: the hints without the frame.
        if (toplevel != hintedToplevel) {
            hintedToplevel = toplevel;
            sent = hintsWithMargins(*platformWindow, QMargins());
        }
        // Qt's title bar and borders are the frame margins it reports; with
        // the compositor's decorations, or none, they are zero.
        const SizeHints wanted = hintsWithMargins(*platformWindow, platformWindow->frameMargins());
        if (wanted == sent)
            return;
        xdg_toplevel_set_min_size(toplevel, wanted.minimum.width(), wanted.minimum.height());
        xdg_toplevel_set_max_size(toplevel, wanted.maximum.width(), wanted.maximum.height());
        sent = wanted;
    }

    // A window of a fixed size (minimum = maximum) is given that size again
    // when it has been resized to another. Qt 6.8 does so when the title bar
    // changes hands after the first frame: given the compositor's configure of
    // the old window geometry, the client area alone, it takes its new frame
    // margins off it (611 x 278 becomes 605 x 245) whatever the window's
    // minimum; Qt 6.4 keeps the size. At once, so that no frame is committed
    // at the other size.
    void holdFixedSize()
    {
        const QSize fixed = window->minimumSize();
        if (fixed == window->maximumSize() && window->size() != fixed)
            window->resize(fixed);
    }

    QWindow *window;
    xdg_toplevel *hintedToplevel = nullptr;
    SizeHints sent;
};

} // namespace

void keepWaylandSizeHintsWithFrame(QWidget *window)
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return;
    watchSizeHintsWithFrame(window->windowHandle());
}

bool watchSizeHintsWithFrame(QWindow *window)
{
    if (!window || window->findChild<SizeHintsWithFrame *>(QString(), Qt::FindDirectChildrenOnly))
        return false;
    new SizeHintsWithFrame(window);
    return true;
}

#include "waylandframe.moc"
