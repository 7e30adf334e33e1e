#include "firstframe.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace {

// The settling time before the idle window is measured: the first frame may
// leave posted work behind (a second layout pass, the caret's first blink).
constexpr int SettleMs = 1000;

std::int64_t monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t processCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

// VmHWM of /proc/self/status: the most memory the process has had resident.
long peakResidentKb()
{
    // A file of /proc has no size, so it is read to its end in one go.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

int idleArgument(const QStringList &arguments)
{
    const qsizetype at = arguments.indexOf(QStringLiteral("--idle-ms"));
    if (at < 0 || at + 1 >= arguments.size())
        return 0;
    return arguments.at(at + 1).toInt();
}

class FrameWatch : public QObject
{
public:
    FrameWatch(QWidget &window, int idleTime)
        : watched(window)
        , idleMs(idleTime)
    { }

protected:
    bool eventFilter(QObject *object, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        if (counting)
            ++paints;
        if (object == &watched && !framePainted) {
            framePainted = true;
            // The window is painted first, its children next and the frame is
            // flushed last, all within the one event being handled; a queued
            // call runs once that event is done.
            QMetaObject::invokeMethod(
                this, [this] { frameDone(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void frameDone()
    {
        const std::int64_t frame = monotonicNs();
        std::printf("frame-ns %lld\npeak-rss-kb %ld\n", static_cast<long long>(frame),
                    peakResidentKb());
        std::fflush(stdout);
        if (idleMs <= 0) {
            QCoreApplication::exit(0);
            return;
        }
        QTimer::singleShot(SettleMs, this, [this] {
            counting = true;
            idleStart = processCpuNs();
            QTimer::singleShot(idleMs, this, [this] { idleDone(); });
        });
    }

    void idleDone()
    {
        const std::int64_t used = processCpuNs() - idleStart;
        std::printf("idle-cpu-ns %lld\nidle-paints %d\n", static_cast<long long>(used), paints);
        std::fflush(stdout);
        QCoreApplication::exit(0);
    }

    QWidget &watched;
    const int idleMs;
    bool framePainted = false;
    bool counting = false;
    int paints = 0;
    std::int64_t idleStart = 0;
};

} // namespace

int showAndReport(QApplication &app, QWidget &window)
{
    FrameWatch watch(window, idleArgument(QCoreApplication::arguments()));
    app.installEventFilter(&watch);
    window.show();
    return app.exec();
}
