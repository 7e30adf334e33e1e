#pragma once

#include <QObject>
#include <QString>

class QAccessibleInterface;
class QWidget;

// The window's status line: an object of the accessible tree, not painted,
// that holds the newest move. A screen reader speaks it as it changes, as it
// speaks a status bar's notification, without the keyboard focus moving to it.
class StepAnnouncer : public QObject
{
    Q_OBJECT

public:
    // The window the status line belongs to.
    explicit StepAnnouncer(QWidget *window);

    // Says `text` to assistive tools; an empty text only clears the line.
    void announce(const QString &text);
    const QString &text() const { return message; }
    QWidget *window() const;

    // The notification inside the status line, which carries the text.
    QObject *notification() const { return note; }

private:
    QString message;
    QObject *note = nullptr;
};

// The interface of the window that holds a StepAnnouncer (a frame named by
// its title, whose last child is its status line), of its status line and of
// the line's notification; none for any other object.
QAccessibleInterface *accessibleWindowPart(const QString &className, QObject *object);
