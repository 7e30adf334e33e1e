#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

class QAccessibleInterface;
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

    // The gap between two tellings of the window to assistive tools, the
    // status line's moves and each tower's discs alike. The longest move the
    // status line speaks ("Disc 7 de 0 a 1.") takes 1.79 s at Orca's default
    // rate (espeak-ng at 175 words a minute), so a move spoken is heard whole
    // before the next one is said; at the slowest speed, 2.5 s a move, every
    // move is spoken.
    static constexpr Time WindowGap{2000};

private:
    Time minimumGap;
    std::optional<Time> lastSaid;
    bool waiting = false;
};

// Something the window tells assistive tools, at the pace of AnnouncementPace:
// after each change, offer() runs `teller` at once when the gap since it last
// ran has passed, and otherwise once it has, when `teller` reads whatever is
// newest then. A change is never left untold.
class PacedTelling
{
public:
    PacedTelling(AnnouncementPace::Time gap, std::function<void()> teller);

    // Something new to tell.
    void offer();
    // Nothing waits to be told any more (the gap still counts from the last
    // telling).
    void clear();
    // True while a change waits for the end of the gap.
    bool waiting() const { return timer.isActive(); }

private:
    void tellWhenDue();

    AnnouncementPace pace;
    QElapsedTimer clock;
    QTimer timer;
    std::function<void()> tell;
};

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
