/*
 * Calls a function for offered changes, at least a set gap apart. An offer after the gap tells at
 * once; an earlier one is marked as waiting, and a timer tells it when the gap ends, however many
 * more came meanwhile. AnnouncementPace decides from the times it is handed, while PacedTelling
 * brings the clock, the timer and the function.
 */
#include "screenreader/pacedtelling.h"

#include <QObject>
#include <QTimer>

#include <algorithm>

namespace {

// A QTimer, precise: the gap is a figure a listener hears, and Qt's default
// coarse timers may fire up to 5 % late.
class QtTimer : public PacedTelling::Timer
{
public:
    QtTimer()
    {
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            if (timeout)
                timeout();
        });
    }

    void start(PacedTelling::Time delay, std::function<void()> function) override
    {
        timeout = std::move(function);
        timer.start(delay);
    }
    void stop() override { timer.stop(); }
    bool isActive() const override { return timer.isActive(); }

private:
    QTimer timer;
    std::function<void()> timeout;
};

// A steady clock, so setting the system's time neither stretches nor shortens a gap.
PacedTelling::Time steadyNow()
{
    return std::chrono::duration_cast<PacedTelling::Time>(
        std::chrono::steady_clock::now().time_since_epoch());
}

} // namespace

bool AnnouncementPace::offer(Time now)
{
    // The first offer passes at once. With a gap of 100 and the last telling at 1000, an offer at
    // 1040 waits until 1100.
    if (!lastSaid || now - *lastSaid >= minimumGap) {
        lastSaid = now;
        waiting = false;
        return true;
    }
    waiting = true;
    return false;
}

std::optional<AnnouncementPace::Time> AnnouncementPace::due() const
{
    if (!waiting)
        return std::nullopt;
    return *lastSaid + minimumGap;
}

bool AnnouncementPace::expire(Time now)
{
    if (!waiting || now < *due())
        return false;
    lastSaid = now;
    waiting = false;
    return true;
}

PacedTelling::PacedTelling(Time gap, std::function<void()> teller)
    : PacedTelling(gap, std::move(teller), steadyNow, std::make_unique<QtTimer>())
{ }

PacedTelling::PacedTelling(Time gap, std::function<void()> teller, Clock now,
                           std::unique_ptr<Timer> waiter)
    : pace(gap)
    , tell(std::move(teller))
    , clock(std::move(now))
    , timer(std::move(waiter))
{ }

PacedTelling::~PacedTelling() = default;

void PacedTelling::offer()
{
    // The pace notes the time before tell runs, so an offer made from within tell waits for the
    // next gap.
    if (pace.offer(clock()))
        tell();
    else
        tellWhenDue();
}

void PacedTelling::clear()
{
    pace.clear();
    timer->stop();
}

// Also the timer's callback: if it fires early, the rest of the gap is timed anew, and if nothing
// waits any more, it does nothing.
void PacedTelling::tellWhenDue()
{
    const Time now = clock();
    if (pace.expire(now)) {
        tell();
        return;
    }
    // The timer runs to the end of the gap; a change that comes while it
    // runs waits for the same end.
    if (const auto due = pace.due(); due && !timer->isActive())
        timer->start(std::max(*due - now, Time(1)), [this] { tellWhenDue(); });
}
