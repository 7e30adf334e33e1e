// torres-bench: what the program costs and how well it keeps time, each figure
// against an anchor measured in the same run, with a goal for the ratio.
//
//   torres-bench           the full run, as quoted in the README
//   torres-bench --quick   few repetitions, to show the bench still works
//
// Exit status: 0 when every goal is met, 1 when a goal is missed, 2 when a
// figure could not be measured at all.

#include "firstframe.h"
#include "form1.h"
#include "movetable.h"
#include "towerview.h"
#include "valuebar.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct Repetitions
{
    int startRuns;       // "Inici" presses, and as many anchors
    int generationRuns;  // batches of generations
    int generationBatch; // generations per batch
    int moveRuns;        // moves played, and as many bare repaints
    int ticks;           // timer ticks observed
    int processRuns;     // starts of each whole process
    int idleRuns;        // idle windows watched
};

constexpr Repetitions Full{41, 51, 200, 1023, 100, 31, 3};
constexpr Repetitions Quick{5, 7, 50, 100, 20, 3, 1};

constexpr int IdleMs = 5000;
constexpr int TickMs = 100;

// A figure that cannot be taken: a crashed process, a missing frame.
struct MeasurementError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

std::int64_t processCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

std::int64_t monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double median(std::vector<double> values)
{
    if (values.empty())
        throw MeasurementError("no samples");
    std::sort(values.begin(), values.end());
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// The CPU time of one call, in microseconds.
double cpuMicroseconds(const std::function<void()> &work)
{
    const std::int64_t before = processCpuNs();
    work();
    return static_cast<double>(processCpuNs() - before) / 1000.0;
}

// Lets the window handle what the last call left for it, repaints included.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

// A figure with a goal passes or fails it; one without a goal is shown for
// information.
enum class Verdict { Pass, Fail, Info };

Verdict meets(bool met)
{
    return met ? Verdict::Pass : Verdict::Fail;
}

struct Row
{
    std::string figure;
    std::string program;
    std::string anchor;
    std::string ratio;
    std::string goal;
    Verdict verdict;
};

std::string format(const char *pattern, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

Row ratioRow(std::string figure, double program, double anchor, const char *unit,
             std::optional<double> goalRatio)
{
    const double ratio = program / anchor;
    const std::string pattern = std::string("%.4g ") + unit;
    return {std::move(figure),
            format(pattern.c_str(), program),
            format(pattern.c_str(), anchor),
            format("%.2f x", ratio),
            goalRatio ? format("<= %.4g x", *goalRatio) : "-",
            goalRatio ? meets(ratio <= *goalRatio) : Verdict::Info};
}

// --- in the bench's own process, on one real window -----------------------

// Ready with 10 discs: log at its header, timer off.
void readyForTen(Form1 &form)
{
    form.VScroll1->setBarValue(10);
    form.run().VScroll1_Change();
    settle();
}

Row measureStart(Form1 &form, const Repetitions &reps)
{
    readyForTen(form);
    form.run().Command1_Click(0);
    form.run().stopPlayback();
    const std::string &log = form.run().moves().log;
    const QString finished = QString::fromLatin1(log.data(), static_cast<qsizetype>(log.size()));
    if (finished.size() != 19398)
        throw MeasurementError("the log for 10 discs has " + std::to_string(finished.size())
                               + " characters");

    std::vector<double> program;
    std::vector<double> anchor;
    for (int run = 0; run < reps.startRuns; ++run) {
        readyForTen(form);
        program.push_back(cpuMicroseconds([&] { form.run().Command1_Click(0); }));
        form.run().stopPlayback();
        readyForTen(form);
        anchor.push_back(cpuMicroseconds([&] { form.Text2->setPlainText(finished); }));
    }
    settle();
    return ratioRow("start, 10 discs (CPU)", median(program), median(anchor), "us", 1.5);
}

// The anchor of the generation: the recursion alone, into an array.
std::array<Moviment, MoveTable::Capacity> bareMoves;

[[gnu::noinline]] void bareRecursion(std::int16_t n, std::int16_t from, std::int16_t to,
                                     std::int16_t spare, int &k)
{
    if (n > 1)
        bareRecursion(static_cast<std::int16_t>(n - 1), from, spare, to, k);
    bareMoves[static_cast<std::size_t>(k++)] = {n, from, to};
    if (n > 1)
        bareRecursion(static_cast<std::int16_t>(n - 1), spare, to, from, k);
}

volatile std::size_t generationSink;

Row measureGeneration(const Repetitions &reps)
{
    MoveTable table;
    std::vector<double> program;
    std::vector<double> anchor;
    const double batch = reps.generationBatch;
    for (int run = 0; run < reps.generationRuns; ++run) {
        program.push_back(cpuMicroseconds([&] {
                              for (int i = 0; i < reps.generationBatch; ++i) {
                                  table.startLog();
                                  table.k = 0;
                                  table.Telvo(10, 0, 1, 2);
                                  generationSink = table.log.size();
                              }
                          })
                          / batch);
        anchor.push_back(cpuMicroseconds([&] {
                             for (int i = 0; i < reps.generationBatch; ++i) {
                                 int k = 0;
                                 bareRecursion(10, 0, 1, 2, k);
                                 generationSink =
                                     static_cast<std::size_t>(k + bareMoves[1022].Disc);
                             }
                         })
                         / batch);
    }
    if (table.k != 1023 || table.log.size() != 19398 || bareMoves[511].Disc != 10)
        throw MeasurementError("the generation did not produce the solution for 10 discs");
    // For information: the whole generation happens inside one press of
    // "Inici", whose own figure above carries the goal.
    return ratioRow("generation, Telvo(10, 0, 1, 2)", median(program), median(anchor), "us",
                    std::nullopt);
}

// Counts the paint events the tower boxes receive, to make sure both sides of
// the one-move figure really repaint, and repaint the same boxes.
class PaintCount : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

Row measureMove(Form1 &form, const Repetitions &reps)
{
    // The anchor repaints the two boxes that move p changes, as the move does.
    const auto repaintBoxes = [&form](int p) {
        const Moviment &move = form.run().moves().Moviments[static_cast<std::size_t>(p)];
        form.Picture1[static_cast<std::size_t>(move.TorreIni)]->update();
        form.Picture1[static_cast<std::size_t>(move.TorreFin)]->update();
        settle();
    };

    PaintCount count;
    for (TowerView *box : form.Picture1)
        box->installEventFilter(&count);
    readyForTen(form);
    form.run().Command1_Click(0);
    form.run().stopPlayback();
    settle();
    count.paints = 0;
    form.run().Moviment_Torres(0);
    settle();
    const int moved = count.paints;
    repaintBoxes(0);
    const int bare = count.paints - moved;
    for (TowerView *box : form.Picture1)
        box->removeEventFilter(&count);
    if (moved != 2 || bare != 2)
        throw MeasurementError("one move painted " + std::to_string(moved)
                               + " boxes and the bare repaint " + std::to_string(bare));

    std::vector<double> program;
    std::vector<double> anchor;
    for (int run = 0; run < reps.moveRuns; ++run) {
        const int p = run % 1023;
        if (p == 0) {
            form.run().Command1_Click(0);
            form.run().stopPlayback();
            settle();
        }
        program.push_back(cpuMicroseconds([&] {
            form.run().Moviment_Torres(static_cast<std::int16_t>(p));
            settle();
        }));
        anchor.push_back(cpuMicroseconds([&] { repaintBoxes(p); }));
    }
    // For information: what a move costs beyond the repaint it asks for. What a
    // user feels is the playback as a whole, below.
    return ratioRow("one move, Moviment_Torres (CPU)", median(program), median(anchor), "us",
                    std::nullopt);
}

// The moments of the ticks of one playback at the fastest speed, from the
// start of the timer, and the CPU time the process spent meanwhile.
struct Playback
{
    std::vector<std::int64_t> at;
    std::int64_t cpuNs = 0;

    double totalMs() const { return static_cast<double>(at.back() - at.front()) / 1e6; }
    double cpuShare() const { return static_cast<double>(cpuNs) / 1e6 / totalMs() * 100; }
};

Playback play(Form1 &form, int ticks)
{
    // The fastest speed and enough discs that every observed tick plays a move.
    form.VScroll1->setBarValue(7);
    form.VScroll2->setBarValue(1);
    settle();
    if (form.run().Timer1().interval() != TickMs)
        throw MeasurementError("speed 1 did not give 100 ms ticks");

    Playback run;
    run.at.reserve(static_cast<std::size_t>(ticks) + 1);
    std::int64_t cpuAtStart = 0;
    std::int64_t cpuAtEnd = 0;
    QEventLoop loop;
    const QMetaObject::Connection watch =
        QObject::connect(&form.run().Timer1(), &QTimer::timeout, &loop, [&] {
            run.at.push_back(monotonicNs());
            if (static_cast<int>(run.at.size()) > ticks) {
                cpuAtEnd = processCpuNs();
                loop.quit();
            }
        });
    QTimer::singleShot(ticks * TickMs * 2 + 5000, &loop, [&] { loop.quit(); });
    form.Command1[0]->click();
    // The timer has just been started; from here on the process does nothing
    // but play moves, repaint and wait.
    run.at.push_back(monotonicNs());
    cpuAtStart = processCpuNs();
    loop.exec();
    QObject::disconnect(watch);
    form.run().VScroll1_Change();
    if (static_cast<int>(run.at.size()) != ticks + 1)
        throw MeasurementError("only " + std::to_string(run.at.size() - 1) + " of "
                               + std::to_string(ticks) + " ticks arrived");
    run.cpuNs = cpuAtEnd - cpuAtStart;
    return run;
}

// What a screen reader's question for the place of a range costs over the
// whole 10-disc log: Qt's bridge answers it by asking the log for the place of
// every character in turn and joining them. The anchor is one tick at the
// fastest speed, which the question holds up while it runs.
Row measureRangePlace(Form1 &form, const Repetitions &reps)
{
    readyForTen(form);
    form.run().Command1_Click(0);
    form.run().stopPlayback();
    settle();
    QAccessibleInterface *log = QAccessible::queryAccessibleInterface(form.Text2);
    QAccessibleTextInterface *text = log ? log->textInterface() : nullptr;
    if (!text || text->characterCount() != 18373)
        throw MeasurementError("the 10-disc log has no text of 18373 characters to ask about");
    std::vector<double> program;
    QRect whole;
    for (int run = 0; run < reps.startRuns; ++run)
        program.push_back(cpuMicroseconds([&] {
                              const int count = text->characterCount();
                              whole = text->characterRect(0);
                              for (int i = 1; i <= count; ++i)
                                  whole |= text->characterRect(i);
                          })
                          / 1000.0);
    if (whole.isEmpty())
        throw MeasurementError("the 10-disc log has no place on the screen");
    return ratioRow("whole 10-disc log's place (CPU)", median(program), TickMs, "ms", 0.25);
}

// The playback at a pixel ratio of 1; its row heads the playback rows.
constexpr const char *PlaybackFigure = "playback at 0.1 s per move (CPU)";

Row playbackRow(const std::string &figure, const Playback &run, int ticks)
{
    const double share = run.cpuShare();
    return {figure,
            format("%.1f ms", static_cast<double>(run.cpuNs) / 1e6) + " in " + std::to_string(ticks)
                + " ticks",
            format("%g ms", run.totalMs()),
            format("%.2f %%", share),
            "<= 1 %",
            meets(share <= 1)};
}

std::vector<Row> measureTicks(Form1 &form, const Repetitions &reps)
{
    const Playback run = play(form, reps.ticks);
    const std::vector<std::int64_t> &at = run.at;
    double sumDeviation = 0;
    double worst = 0;
    for (std::size_t i = 1; i < at.size(); ++i) {
        const double spacing = static_cast<double>(at[i] - at[i - 1]) / 1e6;
        const double deviation = std::abs(spacing - TickMs);
        sumDeviation += deviation;
        worst = std::max(worst, deviation);
    }
    const double meanDeviation = sumDeviation / reps.ticks;
    const double ideal = static_cast<double>(reps.ticks) * TickMs;
    const double total = run.totalMs();
    const double drift = (total - ideal) / ideal * 100;
    const std::string ticks = std::to_string(reps.ticks) + " ticks";
    return {
        playbackRow(PlaybackFigure, run, reps.ticks),
        {"tick spacing, mean |deviation|", format("%.3f ms", meanDeviation),
         format("%g ms", TickMs), "-", "<= 1 ms", meets(meanDeviation <= 1)},
        {"tick spacing, worst |deviation|", format("%.3f ms", worst), format("%g ms", TickMs), "-",
         "<= 3 ms", meets(worst <= 3)},
        {"tick spacing, total drift", format("%.3f ms", total) + " / " + ticks,
         format("%g ms", ideal), format("%+.3f %%", drift), "<= 0.2 %",
         meets(std::abs(drift) <= 0.2)},
    };
}

// The scale factor of a 120 dots per inch desktop, the density the window's
// layout in twips was made for.
constexpr const char *DenseScale = "1.25";

// In a process of its own, started with Qt scaling the window by DenseScale:
// one playback, reported on standard output.
int playbackProbe(int ticks)
{
    Form1 form;
    form.show();
    settle();
    const Playback run = play(form, ticks);
    std::printf("pixel-ratio %g\ncpu-ns %lld\ntotal-ns %lld\n", form.devicePixelRatioF(),
                static_cast<long long>(run.cpuNs),
                static_cast<long long>(run.at.back() - run.at.front()));
    return 0;
}

Row measureDensePlayback(const Repetitions &reps)
{
    QProcess process;
    process.setProgram(QCoreApplication::applicationFilePath());
    process.setArguments({QStringLiteral("--playback-probe"), QString::number(reps.ticks)});
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(DenseScale));
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start();
    if (!process.waitForFinished(reps.ticks * TickMs * 2 + 60'000)
        || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw MeasurementError("the playback probe did not finish cleanly: "
                               + process.errorString().toStdString());
    double ratio = 0;
    Playback run;
    std::int64_t totalNs = 0;
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> pair = line.split(' ');
        if (pair.size() != 2)
            continue;
        if (pair[0] == "pixel-ratio")
            ratio = pair[1].toDouble();
        else if (pair[0] == "cpu-ns")
            run.cpuNs = pair[1].toLongLong();
        else if (pair[0] == "total-ns")
            totalNs = pair[1].toLongLong();
    }
    if (std::abs(ratio - std::stod(DenseScale)) > 1e-9 || totalNs <= 0)
        throw MeasurementError("the playback probe ran at a pixel ratio of " + std::to_string(ratio)
                               + ", not " + DenseScale);
    run.at = {0, totalNs};
    return playbackRow(std::string("playback, pixel ratio ") + DenseScale + " (CPU)", run,
                       reps.ticks);
}

// --- whole processes ---------------------------------------------------------

struct ProcessReport
{
    double startMs = 0;
    double peakKb = 0;
    double idleMs = 0;
    int idlePaints = 0;
};

ProcessReport runProcess(const QString &name, const QStringList &arguments)
{
    const QString path = QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
    QProcess process;
    process.setProgram(path);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const std::int64_t started = monotonicNs();
    process.start();
    if (!process.waitForFinished(60'000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        throw MeasurementError(name.toStdString()
                               + " did not finish cleanly: " + process.errorString().toStdString());

    ProcessReport report;
    bool framed = false;
    const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> pair = line.split(' ');
        if (pair.size() != 2)
            continue;
        if (pair[0] == "frame-ns") {
            report.startMs = static_cast<double>(pair[1].toLongLong() - started) / 1e6;
            framed = true;
        } else if (pair[0] == "peak-rss-kb") {
            report.peakKb = pair[1].toDouble();
        } else if (pair[0] == "idle-cpu-ns") {
            report.idleMs = pair[1].toDouble() / 1e6;
        } else if (pair[0] == "idle-paints") {
            report.idlePaints = pair[1].toInt();
        }
    }
    if (!framed || report.peakKb <= 0)
        throw MeasurementError(name.toStdString() + " reported no first frame");
    return report;
}

// The start-up and memory figures, each process started afresh. The anchors
// are windows of the program's size: one that shows a single label, and so
// loads the system's fonts as the program does, for the start-up; an empty one
// for the memory, which shows what text and controls bring in.
std::vector<Row> measureProcesses(const Repetitions &reps)
{
    const QString programName = QStringLiteral("torres-startup-probe");
    const QString labelName = QStringLiteral("torres-label-window");
    const QString emptyName = QStringLiteral("torres-empty-window");
    // One start of each to warm the file cache.
    runProcess(programName, {});
    runProcess(labelName, {});
    runProcess(emptyName, {});

    std::vector<double> programStart, labelStart, programPeak, emptyPeak;
    for (int run = 0; run < reps.processRuns; ++run) {
        const ProcessReport program = runProcess(programName, {});
        const ProcessReport label = runProcess(labelName, {});
        const ProcessReport empty = runProcess(emptyName, {});
        programStart.push_back(program.startMs);
        labelStart.push_back(label.startMs);
        programPeak.push_back(program.peakKb / 1024);
        emptyPeak.push_back(empty.peakKb / 1024);
    }

    std::vector<double> idle;
    int paints = 0;
    for (int run = 0; run < reps.idleRuns; ++run) {
        const ProcessReport report =
            runProcess(programName, {QStringLiteral("--idle-ms"), QString::number(IdleMs)});
        idle.push_back(report.idleMs);
        paints = report.idlePaints;
    }
    const double idleMs = median(idle);

    return {
        ratioRow("start-up to first frame (wall)", median(programStart), median(labelStart), "ms",
                 1.15),
        ratioRow("memory, peak resident", median(programPeak), median(emptyPeak), "MiB", 1.25),
        {"idle, CPU over 5 s",
         format("%.1f ms", idleMs) + " (" + std::to_string(paints) + " paints)", "-", "-",
         "<= 20 ms", meets(idleMs <= 20)},
    };
}

void printTable(const std::vector<Row> &rows)
{
    const char *pattern = "| %-32s | %-26s | %-12s | %-9s | %-10s | %-4s |\n";
    std::printf(pattern, "figure", "program", "anchor", "ratio", "goal", "");
    std::printf("|%s|%s|%s|%s|%s|%s|\n", std::string(34, '-').c_str(), std::string(28, '-').c_str(),
                std::string(14, '-').c_str(), std::string(11, '-').c_str(),
                std::string(12, '-').c_str(), std::string(6, '-').c_str());
    for (const Row &row : rows)
        std::printf(pattern, row.figure.c_str(), row.program.c_str(), row.anchor.c_str(),
                    row.ratio.c_str(), row.goal.c_str(),
                    row.verdict == Verdict::Pass       ? "PASS"
                        : row.verdict == Verdict::Fail ? "FAIL"
                                                       : "-");
}

} // namespace

int main(int argc, char *argv[])
{
    // Headless unless told otherwise; the probes inherit the same platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.contains(QStringLiteral("--help"))) {
        std::printf("usage: torres-bench [--quick]\n");
        return 0;
    }
    const bool quick = arguments.contains(QStringLiteral("--quick"));
    const Repetitions &reps = quick ? Quick : Full;
    const qsizetype probe = arguments.indexOf(QStringLiteral("--playback-probe"));
    if (probe > 0 && probe + 1 < arguments.size()) {
        try {
            return playbackProbe(arguments[probe + 1].toInt());
        } catch (const std::exception &fault) {
            std::fprintf(stderr, "torres-bench: %s\n", fault.what());
            return 2;
        }
    }

    std::vector<Row> rows;
    try {
        {
            Form1 form;
            form.show();
            settle();
            rows.push_back(measureStart(form, reps));
            rows.push_back(measureGeneration(reps));
            rows.push_back(measureMove(form, reps));
            rows.push_back(measureRangePlace(form, reps));
            for (Row &row : measureTicks(form, reps))
                rows.push_back(std::move(row));
        }
        // The playback at DenseScale goes under the one at a ratio of 1.
        const auto playback = std::find_if(
            rows.begin(), rows.end(), [](const Row &row) { return row.figure == PlaybackFigure; });
        if (playback == rows.end())
            throw MeasurementError("no playback row to set the dense playback under");
        rows.insert(playback + 1, measureDensePlayback(reps));
        for (Row &row : measureProcesses(reps))
            rows.push_back(std::move(row));
    } catch (const std::exception &fault) {
        printTable(rows);
        std::fprintf(stderr, "torres-bench: %s\n", fault.what());
        return 2;
    }

    std::printf("torres-bench, %s run, platform %s; medians of repeated runs\n\n",
                quick ? "quick" : "full", QGuiApplication::platformName().toUtf8().constData());
    printTable(rows);
    const bool allMet = std::none_of(rows.begin(), rows.end(),
                                     [](const Row &row) { return row.verdict == Verdict::Fail; });
    std::printf("\n%s\n", allMet ? "every goal met" : "a goal was missed");
    return allMet ? 0 : 1;
}
