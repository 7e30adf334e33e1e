#include "screenreader/window.h"

#include "screenreader/install.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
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

private:
    StepAnnouncer *announcer;
};

// The status line and its notification take no room on the screen: the
// window shows the same text in its step line, which is where a review of
// the screen finds it.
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

StepAnnouncer::StepAnnouncer(QWidget *window)
    : QObject(window)
    , note(new QObject(this))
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
    if (!QAccessible::isActive())
        return;
    // The new name first, so that a tool that keeps names sees it; then the
    // notification shows, which is what a screen reader on the Linux
    // accessibility bus speaks (Orca speaks a status bar's notification as it
    // shows, whatever has the focus).
    QAccessibleEvent renamed(note, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
    if (message.isEmpty())
        return;
    QAccessibleEvent shown(note, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
#ifdef Q_OS_WIN
    // Qt's UI Automation bridge raises a value change that carries a text as
    // a UI Automation notification, the newest one replacing any still being
    // spoken: what Windows screen readers speak wherever the focus is. (The
    // Linux bridge has no such path and would only warn of it.)
    QAccessibleValueChangeEvent changed(note, message);
    QAccessible::updateAccessibility(&changed);
#endif
}
