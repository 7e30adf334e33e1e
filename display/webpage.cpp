#include "webpage.h"

#include "form1.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QAccessibleValueInterface>
#include <QEvent>
#include <QFontDatabase>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <private/qguiapplication_p.h>
#include <private/qthread_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <emscripten/html5.h>
#include <emscripten/val.h>

#include <string>

using emscripten::val;

namespace {

// The faces of the window's texts, put into the program (cmake/web.cmake).
constexpr const char *PageFonts[] = {":/fonts/LiberationSansNarrow-Regular.ttf",
                                     ":/fonts/LiberationSansNarrow-Bold.ttf"};

std::string utf8(const QString &text)
{
    return text.toStdString();
}

val document()
{
    return val::global("document");
}

// The page's element by its id; undefined when the page has none.
val pageElement(const char *id)
{
    return document().call<val>("getElementById", std::string(id));
}

// The shadow root Qt draws its screen in, inside the page's #screen; null
// until Qt has made it.
val qtShadowRoot()
{
    const val host =
        document().call<val>("querySelector", std::string("#screen #qt-shadow-container"));
    if (host.isNull() || host.isUndefined())
        return val::null();
    return host["shadowRoot"];
}

bool isElement(const val &element)
{
    return !element.isNull() && !element.isUndefined();
}

// The id Qt gives the page's element of an accessible object: its
// identifier, or the object names (else class names) from the application
// down to it, joined by dots.
QString accessibleId(QAccessibleInterface *accessible)
{
    QString id = accessible->text(QAccessible::Identifier);
    if (!id.isEmpty())
        return id;
    for (; accessible; accessible = accessible->parent()) {
        if (!id.isEmpty())
            id.prepend(u'.');
        if (QObject *object = accessible->object())
            id.prepend(object->objectName().isEmpty()
                           ? QString::fromLatin1(object->metaObject()->className())
                           : object->objectName());
    }
    return id;
}

// Qt's element in the page for a control; null when there is none yet.
val controlElement(QObject *control)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
    const val root = qtShadowRoot();
    if (!accessible || !isElement(root))
        return val::null();
    return root.call<val>("getElementById", utf8(accessibleId(accessible)));
}

void setAttribute(const val &element, const char *name, const QString &value)
{
    element.call<void>("setAttribute", std::string(name), utf8(value));
}

class WindowInPage : public QObject
{
public:
    explicit WindowInPage(QWidget *window)
        : QObject(window)
        , window(window)
    {
        instance = this;
        window->setWindowFlag(Qt::FramelessWindowHint);
        window->installEventFilter(this);
        starting = window->focusWidget();
        synchronising.setSingleShot(true);
        connect(&synchronising, &QTimer::timeout, this, [this] { synchronise(); });
        previousHandler = QAccessible::installUpdateHandler(&WindowInPage::accessibilityUpdate);
    }

    ~WindowInPage() override
    {
        QAccessible::installUpdateHandler(previousHandler);
        instance = nullptr;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == window && event->type() == QEvent::Show && !shown) {
            shown = true;
            window->move(0, 0);
            // Once Qt has put the window in the page.
            QTimer::singleShot(0, this, [this] { startInPage(); });
        }
        if (watched == window && event->type() == QEvent::DevicePixelRatioChange)
            QTimer::singleShot(0, this, [this] { fitCanvas(); });
        // The window is hidden only as the program ends (Fi): the page says
        // so, and the focus, which the window had, goes to what it says.
        if (watched == window && event->type() == QEvent::Hide && !event->spontaneous() && shown) {
            document()["documentElement"]["classList"].call<void>("add",
                                                                  std::string("telvo-ended"));
            const val ended = pageElement("ended");
            if (isElement(ended))
                ended.call<void>("focus");
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void startInPage()
    {
        const val root = qtShadowRoot();
        if (!isElement(root))
            return;
        // Qt's page keeps its accessible copies of the window's controls
        // until a hidden "Enable Screen Reader" button is pressed; the page
        // presses it at once, as a screen reader's user would have to find it.
        const val enable =
            root.call<val>("querySelector", std::string(".hidden-visually-read-by-screen-reader"));
        if (isElement(enable))
            enable.call<void>("click");
        // Qt's page never counts its screen-reader support as active, so the
        // widgets' own tellings, the window's moves among them, would go
        // nowhere (QAccessible::isActive() stays false; Qt 6.8.2, no report
        // of it found).
        if (QPlatformAccessibility *accessibility =
                QGuiApplicationPrivate::platformIntegration()->accessibility())
            accessibility->setActive(true);
        canvas = root.call<val>("querySelector", std::string("canvas"));
        if (isElement(canvas)) {
            setAttribute(canvas, "role", QStringLiteral("application"));
            setAttribute(canvas, "aria-label", window->windowTitle());
        }
        fitCanvas();
        window->activateWindow();
        if (isElement(canvas))
            canvas.call<void>("focus");
        // Qt's page gives the focus to the window's first button as it
        // shows the window (Qt 6.8.2, no report of it found): the window
        // starts on the control it chose itself ("Pasos"), as on the desktop.
        if (starting)
            starting->setFocus(Qt::OtherFocusReason);
        // A tab out of view runs its timers once a second at most, and shows
        // nothing: back in view, the moves go on an interval apart from then,
        // where the timer due meanwhile brought two at once.
        emscripten_set_visibilitychange_callback(this, false, &WindowInPage::visibilityChanged);
        synchronise();
        if (QWidget *focused = window->focusWidget())
            followFocus(focused);
    }

    // Qt sizes the canvas's pixels to the window at the page's device-pixel
    // ratio, rounded up (764 x 348 for 611 x 278 at 1.25), but leaves its CSS
    // size to its height and aspect, 610.3 CSS pixels wide there: the browser
    // would squeeze each row of the picture by a pixel, blurring it (Qt
    // 6.8.2, no report of it found). Each
    // canvas pixel is one device pixel again at the canvas's own CSS size.
    static bool visibilityChanged(int, const EmscriptenVisibilityChangeEvent *event, void *page)
    {
        auto *self = static_cast<WindowInPage *>(page);
        if (!event->hidden)
            if (auto *form = qobject_cast<Form1 *>(self->window.data()))
                form->run().playNextMoveAnIntervalFromNow();
        return false;
    }

    void fitCanvas()
    {
        if (!isElement(canvas))
            return;
        const double ratio = val::global("devicePixelRatio").as<double>();
        if (ratio <= 0)
            return;
        val style = canvas["style"];
        style.set("width", std::to_string(canvas["width"].as<double>() / ratio) + "px");
        style.set("height", std::to_string(canvas["height"].as<double>() / ratio) + "px");
    }

    // The page's copies of the controls carry what Qt leaves out of them: the
    // bars' names and values (Chromium reads no text of a scroll bar), the
    // text fields' names and texts, the towers' discs.
    void synchronise()
    {
        const QList<QWidget *> controls = window->findChildren<QWidget *>();
        for (QWidget *control : controls) {
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
            if (!accessible)
                continue;
            val element = controlElement(control);
            if (!isElement(element))
                continue;
            const QString name = accessible->text(QAccessible::Name);
            switch (accessible->role()) {
            case QAccessible::ScrollBar:
                if (QAccessibleValueInterface *value = accessible->valueInterface()) {
                    setAttribute(element, "aria-label", name);
                    setAttribute(element, "aria-valuemin", value->minimumValue().toString());
                    setAttribute(element, "aria-valuemax", value->maximumValue().toString());
                    setAttribute(element, "aria-valuenow", value->currentValue().toString());
                    setAttribute(element, "aria-valuetext", barValueText(value));
                }
                break;
            case QAccessible::EditableText:
                setAttribute(element, "aria-label", name);
                setAttribute(element, "readonly", QStringLiteral("true"));
                element.set("value", utf8(accessible->text(QAccessible::Value)));
                break;
            default:
                if (control->inherits("TowerView")) {
                    setAttribute(element, "role", QStringLiteral("img"));
                    const QString discs = accessible->text(QAccessible::Description);
                    setAttribute(element, "aria-label",
                                 discs.isEmpty() ? name : name + QStringLiteral(": ") + discs);
                }
                break;
            }
        }
    }

    // The bar's value as the window shows it beside the bar: seconds with
    // one decimal for the speed bar ("1.0", "0.1"), the disc count as it is.
    static QString barValueText(QAccessibleValueInterface *value)
    {
        const QVariant current = value->currentValue();
        if (current.typeId() == QMetaType::Double)
            return QString::number(current.toDouble(), 'f', 1);
        return current.toString();
    }

    void followFocus(QObject *object)
    {
        if (!isElement(canvas))
            return;
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(object);
        if (!accessible || !isElement(controlElement(object)))
            return;
        setAttribute(canvas, "aria-activedescendant", accessibleId(accessible));
    }

    void tell(const QString &message)
    {
        val live = pageElement("telvo-moves");
        if (isElement(live))
            live.set("textContent", utf8(message));
    }

    static void accessibilityUpdate(QAccessibleEvent *event)
    {
        // Whoever had the events before, Qt's page unless another handler
        // was installed, first.
        if (instance && instance->previousHandler)
            instance->previousHandler(event);
        else if (QPlatformAccessibility *accessibility =
                     QGuiApplicationPrivate::platformIntegration()->accessibility())
            accessibility->notifyAccessibilityUpdate(event);
        if (!instance || !instance->shown)
            return;
        switch (event->type()) {
        case QAccessible::Announcement:
            instance->tell(static_cast<QAccessibleAnnouncementEvent *>(event)->message());
            break;
        case QAccessible::Focus:
            instance->followFocus(event->object());
            break;
        default:
            break;
        }
        if (!instance->synchronising.isActive())
            instance->synchronising.start(0);
    }

    static inline WindowInPage *instance = nullptr;
    QPointer<QWidget> window;
    // The control the window starts on, before Qt's page moves the focus.
    QPointer<QWidget> starting;
    QAccessible::UpdateHandler previousHandler = nullptr;
    QTimer synchronising;
    val canvas = val::null();
    bool shown = false;
};

} // namespace

// Qt built without its thread feature, as the page's Qt is (no cross-origin
// isolation asked of the web host), declares QThread::loopLevel() but leaves
// it out of QtCore (qthread.cpp defines it only with threads); the window
// asks for it as the program ends (Qt 6.8.2, no report of it found). The
// same count as Qt's own.
int QThread::loopLevel() const
{
    Q_D(const QThread);
    return static_cast<int>(d->data->eventLoops.size());
}

void addPageFonts()
{
    for (const char *font : PageFonts)
        QFontDatabase::addApplicationFont(QString::fromLatin1(font));
}

void fitWindowToPage(QWidget *window)
{
    new WindowInPage(window);
}
