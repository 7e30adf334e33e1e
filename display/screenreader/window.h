#pragma once

#include "screenreader/pacedtelling.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QAccessibleInterface;
class QWidget;

// What the status line speaks of a step line's text: a move "Pas 4: Disc 1 de
// torre 2 a torre 1" as its disc and its two towers, "Disc 1 de 2 a 1", which
// a screen reader says at its default rate in under 1.8 s, where the step
// line's words take up to 4 s. Any other text is spoken as it is.
QString spokenMove(const QString &stepLine);

// The window's status line: an object of the accessible tree, not painted,
// that holds the newest move. A screen reader speaks it as it changes, as it
// speaks a status bar's notification, without the keyboard focus moving to it.
class StepAnnouncer : public QObject
{
    Q_OBJECT

public:
    // The window the status line belongs to.
    explicit StepAnnouncer(QWidget *window);

    // At most one move is spoken in each gap (AnnouncementPace::WindowGap).
    // At the slowest speed, 2.5 s a move, that is every move, as it is played;
    // faster, the newest at the end of each gap, and the last always.
    static constexpr AnnouncementPace::Time Gap = AnnouncementPace::WindowGap;

    // Says the step line's `text` to assistive tools, at the pace of
    // AnnouncementPace: the line reads its spoken form (spokenMove) at once,
    // and it is spoken now or as soon as the gap since the text spoken before
    // has passed. An empty text only clears the line.
    void announce(const QString &text);
    // What the status line says of the step line's text last announced.
    const QString &text() const { return spoken; }
    QWidget *window() const;

    // The status line lies on the screen where `place` is: the step line,
    // which shows the same text. Until then it has no place on the screen.
    void setPlace(QWidget *place) { shownIn = place; }
    QWidget *place() const { return shownIn; }

    // The notification inside the status line, which carries the text.
    QObject *notification() const { return note; }

private:
    // What screen readers speak: an announcement on Qt 6.8 and later, the
    // notification showing before.
    void speak();

    QString message;
    QString spoken;
    QObject *note = nullptr;
    QPointer<QWidget> shownIn;
    PacedTelling telling;
};

// The interface of the window that holds a StepAnnouncer (a frame named by
// its title, whose last child is its status line), of its status line and of
// the line's notification; none for any other object.
QAccessibleInterface *accessibleWindowPart(const QString &className, QObject *object);
