#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// When the window tells assistive tools something. A screen reader stops what
// it is saying to say the next thing, so a line that changes faster than
// speech would be heard as fragments. A text is said at once when the one
// before was said at least `gap` before; otherwise it waits until then, and a
// newer text that comes in the meantime takes its place. The newest text is
// always said in the end, and no two are said less than `gap` apart.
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
// ran has passed, and otherwise at the end of that gap, when `teller` reads
// whatever is newest then. A change is never left untold.
class PacedTelling
{
public:
    using Time = AnnouncementPace::Time;
    // The time now, counted from any fixed moment.
    using Clock = std::function<Time()>;

    // A one-shot timer: start() calls the function it was given once, `delay`
    // from now, unless stop() or another start() comes first.
    class Timer
    {
    public:
        virtual ~Timer() = default;
        virtual void start(Time delay, std::function<void()> timeout) = 0;
        virtual void stop() = 0;
        virtual bool isActive() const = 0;
    };

    // With the system's steady clock and a precise Qt timer: what the window
    // uses.
    PacedTelling(Time gap, std::function<void()> teller);
    // With the clock and the timer given (a test's own).
    PacedTelling(Time gap, std::function<void()> teller, Clock clock, std::unique_ptr<Timer> timer);
    ~PacedTelling();
    PacedTelling(const PacedTelling &) = delete;
    PacedTelling &operator=(const PacedTelling &) = delete;

    // Something new to tell.
    void offer();
    // Nothing waits to be told any more (the gap still counts from the last
    // telling).
    void clear();
    // True while a change waits for the end of the gap.
    bool waiting() const { return timer->isActive(); }

private:
    void tellWhenDue();

    AnnouncementPace pace;
    std::function<void()> tell;
    Clock clock;
    std::unique_ptr<Timer> timer;
};
