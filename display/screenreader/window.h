#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <optional>

class QAccessibleInterface;
class QTimer;
class QWidget;

// When the status line speaks. A screen reader stops what it is saying to say
// the next thing, so a line that changes faster than speech would be heard as
// fragments. A text is said at once when the one before was said at least
// `gap` before; otherwise it waits until then, and a newer text that comes in
// the meantime takes its place. The newest text is always said in the end,
// and no two are said less than `gap` apart.
class AnnouncementPace
{
public:
    using Time = std::chrono::milliseconds;

    explicit AnnouncementPace(Time gap)
        : minimumGap(gap)
    { }

    // A new text at `now`: true to say it now, false when it waits for due().
    bool offer(Time now);
    // When the waiting text is to be said; none when no text waits.
    std::optional<Time> due() const;
    // At `now`: true when the waiting text is to be said now, and it counts
    // as said.
    bool expire(Time now);
    // No text waits any more.
    void clear() { waiting = false; }

    Time gap() const { return minimumGap; }

private:
    Time minimumGap;
    std::optional<Time> lastSaid;
    bool waiting = false;
};

// The window's status line: an object of the accessible tree, not painted,
// that holds the newest move. A screen reader speaks it as it changes, as it
// speaks a status bar's notification, without the keyboard focus moving to it.
class StepAnnouncer : public QObject
{
    Q_OBJECT

public:
    // The window the status line belongs to.
    explicit StepAnnouncer(QWidget *window);

    // At most one move a second is spoken. At the window's own pace, one move
    // a second, that is every move, as it is played; faster, the newest each
    // second. A screen reader at a fast rate says a move in about a second;
    // at Orca's default rate it takes about three, and the next one spoken
    // still cuts it short.
    static constexpr AnnouncementPace::Time Gap{1000};

    // Says `text` to assistive tools, at the pace of AnnouncementPace: the
    // line reads `text` at once, and is spoken now or as soon as the gap since
    // the text spoken before has passed. An empty text only clears the line.
    void announce(const QString &text);
    const QString &text() const { return message; }
    QWidget *window() const;

    // The status line lies on the screen where `place` is: the step line,
    // which shows the same text. Until then it has no place on the screen.
    void setPlace(QWidget *place) { shownIn = place; }
    QWidget *place() const { return shownIn; }

    // The notification inside the status line, which carries the text.
    QObject *notification() const { return note; }

private:
    // The notification shows, which is what screen readers speak.
    void speak();
    void speakWhenDue();

    QString message;
    QObject *note = nullptr;
    QPointer<QWidget> shownIn;
    AnnouncementPace pace{Gap};
    QElapsedTimer clock;
    QTimer *waiting = nullptr;
};

// The interface of the window that holds a StepAnnouncer (a frame named by
// its title, whose last child is its status line), of its status line and of
// the line's notification; none for any other object.
QAccessibleInterface *accessibleWindowPart(const QString &className, QObject *object);
