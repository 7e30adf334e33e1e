#include "screenreader/window.h"

#include "screenreader/devicepixels.h"
#include "screenreader/install.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QRegularExpression>
#include <QWidget>

namespace {

// The window: a frame, named by its title, whose last child is its status line.
class WindowAccessible : public QAccessibleWidget
{
public:
    WindowAccessible(QWidget *window, StepAnnouncer *statusLine)
        : QAccessibleWidget(window, QAccessible::Window)
        , announcer(statusLine)
    { }

    int childCount() const override { return QAccessibleWidget::childCount() + 1; }
    QAccessibleInterface *child(int index) const override
    {
        if (index == QAccessibleWidget::childCount())
            return QAccessible::queryAccessibleInterface(announcer);
        return QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (child && child->object() == announcer)
            return QAccessibleWidget::childCount();
        return QAccessibleWidget::indexOfChild(child);
    }
    // In the screen's pixels, as every control in it (devicepixels.h).
    QRect rect() const override { return screenRect(widget()); }

private:
    StepAnnouncer *announcer;
};

// Where the status line and its notification lie: on the step line, which
// shows the same text, so that a screen reader finds the status line on the
// screen and reads it when asked for the status bar.
QRect statusLineRect(const StepAnnouncer *announcer)
{
    const QWidget *place = announcer->place();
    return place ? screenRect(place) : QRect();
}

// The status line: named "Estat", it holds the notification.
class StatusBarAccessible : public QAccessibleObject
{
public:
    explicit StatusBarAccessible(StepAnnouncer *announcer)
        : QAccessibleObject(announcer)
    { }

    QAccessibleInterface *parent() const override
    {
        return QAccessible::queryAccessibleInterface(announcer()->window());
    }
    int childCount() const override { return 1; }
    QAccessibleInterface *child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(announcer()->notification())
                          : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && child->object() == announcer()->notification() ? 0 : -1;
    }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? QStringLiteral("Estat") : QString();
    }
    QAccessible::Role role() const override { return QAccessible::StatusBar; }
    QAccessible::State state() const override { return {}; }
    QRect rect() const override { return statusLineRect(announcer()); }

private:
    StepAnnouncer *announcer() const { return static_cast<StepAnnouncer *>(object()); }
};

class NotificationAccessible : public QAccessibleObject
{
public:
    NotificationAccessible(QObject *note, StepAnnouncer *statusLine)
        : QAccessibleObject(note)
        , announcer(statusLine)
    { }

    QAccessibleInterface *parent() const override
    {
        return QAccessible::queryAccessibleInterface(announcer);
    }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? announcer->text() : QString();
    }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override { return {}; }
    QRect rect() const override { return statusLineRect(announcer); }

private:
    StepAnnouncer *announcer;
};

} // namespace

QAccessibleInterface *accessibleWindowPart(const QString &className, QObject *object)
{
    if (className == QLatin1String(StepAnnouncer::staticMetaObject.className()))
        return new StatusBarAccessible(static_cast<StepAnnouncer *>(object));
    if (auto *announcer = qobject_cast<StepAnnouncer *>(object->parent()))
        if (announcer->notification() == object && className == QLatin1String("QObject"))
            return new NotificationAccessible(object, announcer);
    if (className == QLatin1String(object->metaObject()->className()))
        if (auto *window = qobject_cast<QWidget *>(object); window && window->isWindow())
            if (auto *announcer =
                    window->findChild<StepAnnouncer *>(QString(), Qt::FindDirectChildrenOnly))
                return new WindowAccessible(window, announcer);
    return nullptr;
}

QString spokenMove(const QString &stepLine)
{
    static const QRegularExpression move(
        QStringLiteral("^Pas \\d+: Disc (\\d+) de torre (\\d+) a torre (\\d+)$"));
    const QRegularExpressionMatch found = move.match(stepLine);
    if (!found.hasMatch())
        return stepLine;
    return QStringLiteral("Disc %1 de %2 a %3")
        .arg(found.captured(1), found.captured(2), found.captured(3));
}

StepAnnouncer::StepAnnouncer(QWidget *window)
    : QObject(window)
    , note(new QObject(this))
    , telling(Gap, [this] { speak(); })
{
    installAccessibility();
}

QWidget *StepAnnouncer::window() const
{
    return static_cast<QWidget *>(parent());
}

void StepAnnouncer::announce(const QString &text)
{
    if (text == message)
        return;
    message = text;
    spoken = spokenMove(text);
    if (!QAccessible::isActive())
        return;
    // The new name at once, so that the line always reads the newest move,
    // whenever it is spoken and whoever asks for it.
    QAccessibleEvent renamed(note, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
    if (spoken.isEmpty()) {
        telling.clear();
        return;
    }
    telling.offer();
}

void StepAnnouncer::speak()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
    // An announcement, which Qt's bridges hand on as AT-SPI's
    // Object:Announcement and as UI Automation's notification event: screen
    // readers speak it wherever the focus is, as it comes (Orca 48 says the
    // text alone). Polite, as a status bar's news is: nothing of ours is cut
    // short by it, since the pace leaves the move before the time to be said.
    QAccessibleAnnouncementEvent said(note, spoken);
    said.setPoliteness(QAccessible::AnnouncementPoliteness::Polite);
    QAccessible::updateAccessibility(&said);
#else
    // The notification shows, named with the newest move: what a screen
    // reader on the Linux accessibility bus speaks (Orca speaks a status
    // bar's notification as it shows, whatever has the focus).
    QAccessibleEvent shown(note, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
#ifdef Q_OS_WIN
    // Qt's UI Automation bridge raises a value change that carries a text as
    // a UI Automation notification, the newest one replacing any still being
    // spoken: what Windows screen readers speak wherever the focus is. (The
    // Linux bridge has no such path and would only warn of it.)
    QAccessibleValueChangeEvent changed(note, spoken);
    QAccessible::updateAccessibility(&changed);
#endif
#endif
}
