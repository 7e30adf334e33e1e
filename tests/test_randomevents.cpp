// Long random sequences of everything a user can do to the window, from fixed
// seeds: "Inici" clicked or pressed with Space, Return or Enter, clicks on the
// arrows and the troughs of both bars, drags of their thumbs, keys and the
// wheel on them, ticks of the playback timer, and typing and pasting into the
// step line and the move log. After every single
// event the window must still show one consistent run.
//
// A failure names the seed and the event index. Run that seed alone with
//   test_randomevents randomEventsKeepTheWindowConsistent:"seed <seed>"

#include "form1.h"
#include "support.h"
#include "towerview.h"
#include "valuebar.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr int EventsPerSeed = 12'500;
constexpr int Seeds = 8; // 100,000 events in all
// The drawing is checked by rendering the boxes, which costs more than the
// other checks; every so many events is enough to catch a box that lags.
constexpr int DrawingCheckEvery = 61;

struct Move
{
    int disc, from, to;
};

// The solution worked out here on its own, to hold the program's against.
std::vector<Move> solution(int n)
{
    std::vector<Move> moves;
    const auto carry = [&moves](auto &self, int discs, int from, int to, int spare) -> void {
        if (discs == 0)
            return;
        self(self, discs - 1, from, spare, to);
        moves.push_back({discs, from, to});
        self(self, discs - 1, spare, to, from);
    };
    carry(carry, n, 0, 1, 2);
    return moves;
}

// The move log as the window shows it, with "\n" line ends.
QString logText(const std::vector<Move> &moves, int count)
{
    QString text = QStringLiteral("k  Disc  tIni  tFin\n------------------------\n");
    for (int m = 0; m < count; ++m) {
        const Move &move = moves[static_cast<std::size_t>(m)];
        text += QStringLiteral("%1    %2 de %3 a %4\n")
                    .arg(m)
                    .arg(move.disc)
                    .arg(move.from)
                    .arg(move.to);
    }
    return text;
}

// The same log as the engine keeps it, with CR LF line ends.
std::string engineText(QString shown)
{
    return shown.replace(QLatin1Char('\n'), QStringLiteral("\r\n")).toStdString();
}

QString stepLine(int p, const Move &move)
{
    return QStringLiteral("Pas %1: Disc %2 de torre %3 a torre %4")
        .arg(p)
        .arg(move.disc)
        .arg(move.from)
        .arg(move.to);
}

QString secondsText(int s)
{
    return s % 10 == 0 ? QString::number(s / 10) : QStringLiteral("%1.%2").arg(s / 10).arg(s % 10);
}

// Types text key by key, as a keyboard would send it; a line end is the
// Return key.
void typeInto(QWidget *box, const QString &text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char('\r'))
            continue;
        if (c == QLatin1Char('\n'))
            QTest::keyClick(box, Qt::Key_Return);
        else if (c == QLatin1Char('\t'))
            QTest::keyClick(box, Qt::Key_Tab);
        else
            QTest::sendKeyEvent(QTest::Click, box, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// What the window must show, kept by this test from the events alone.
struct Expected
{
    int discs = 4;
    int speed = 10;
    int k = 0;   // moves generated since the last reset
    int pas = 0; // moves played since the last reset
    bool timerOn = false;
    // Typing leaves the step line and the log to the user until the program
    // next writes them: the step line at the next move or reset, the log at
    // the next reset.
    bool stepLineTyped = false;
    bool logTyped = false;
    std::array<std::vector<int>, 3> towers; // sizes, bottom first

    void reset()
    {
        k = 0;
        pas = 0;
        timerOn = false;
        stepLineTyped = false;
        logTyped = false;
        for (auto &tower : towers)
            tower.clear();
        for (int size = discs; size >= 1; --size)
            towers[0].push_back(size);
    }
};

enum class Action {
    ClickInici,
    KeyOnInici,
    ClickArrow,
    ClickTrough,
    DragThumb,
    MiddleClickTrough,
    BarKey,
    Wheel,
    Ticks,
    RunToTheEnd,
    Type,
    EditKey,
    Paste,
};

struct Weighted
{
    Action action;
    int weight;
};

// The random actions and how often each is drawn, one a line.
// clang-format off
constexpr Weighted Actions[] = {
    {Action::ClickInici, 4},
    {Action::KeyOnInici, 2},
    {Action::ClickArrow, 10},
    {Action::ClickTrough, 6},
    {Action::DragThumb, 2},
    {Action::MiddleClickTrough, 2},
    {Action::BarKey, 4},
    {Action::Wheel, 2},
    {Action::Ticks, 30},
    {Action::RunToTheEnd, 1},
    {Action::Type, 6},
    {Action::EditKey, 4},
    {Action::Paste, 4},
};
// clang-format on

class Session
{
public:
    Session(Form1 &window, std::uint32_t seed)
        : form(window)
        , rng(seed)
    { }

    // Runs events until `count` have been checked; returns the first fault
    // found, with the event index, or an empty text.
    QString run(int count);

private:
    // The generator's raw output is fixed by the standard, so the same seed
    // gives the same events with every library.
    int below(int n) { return static_cast<int>(rng() % static_cast<std::uint32_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }
    Action pickAction();
    ValueBar *pickBar() { return below(2) == 0 ? form.VScroll1 : form.VScroll2; }
    QWidget *pickTextBox()
    {
        return below(2) == 0 ? static_cast<QWidget *>(form.Text1) : form.Text2;
    }
    QString randomText(int maxLength);

    // Each step is one event, checked on its own.
    bool step(const char *what);
    void afterBarEvent(ValueBar *bar, int before);
    void afterTextEvent(QWidget *box);
    void tick();
    QString check() const;
    QString checkDrawing() const;

    Form1 &form;
    std::mt19937 rng;
    Expected expected;
    std::array<std::vector<Move>, 11> solutions;
    // The whole log for each disc count, as the window and as the engine
    // write it.
    std::array<QString, 11> shownLogs;
    std::array<std::string, 11> engineLogs;
    int index = 0;
    int limit = 0;
    QString fault;
};

Action Session::pickAction()
{
    int total = 0;
    for (const Weighted &entry : Actions)
        total += entry.weight;
    int roll = below(total);
    for (const Weighted &entry : Actions) {
        if (roll < entry.weight)
            return entry.action;
        roll -= entry.weight;
    }
    return Action::Ticks;
}

QString Session::randomText(int maxLength)
{
    static const QString alphabet = QStringLiteral(
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,:;-_#()'\"\\/"
        "\u00e0\u00e7\u00e9\u00ed\u00f2\u00fa\u00b7\u20ac");
    QString text;
    const int length = below(maxLength + 1);
    for (int i = 0; i < length; ++i) {
        const int roll = below(40);
        if (roll == 0)
            text += QStringLiteral("\r\n");
        else if (roll == 1)
            text += QLatin1Char('\n');
        else if (roll == 2)
            text += QLatin1Char('\t');
        else
            text += alphabet.at(below(static_cast<int>(alphabet.size())));
    }
    return text;
}

bool Session::step(const char *what)
{
    if (!fault.isEmpty())
        return false;
    QString problem = check();
    if (problem.isEmpty() && index % DrawingCheckEvery == 0)
        problem = checkDrawing();
    if (!problem.isEmpty())
        fault = QStringLiteral("event %1 (%2): %3").arg(index).arg(what, problem);
    ++index;
    return fault.isEmpty() && index < limit;
}

// A bar event leaves the other bar alone; a change of the disc count resets,
// a change of the speed only captions it and sets the timer.
void Session::afterBarEvent(ValueBar *bar, int before)
{
    if (bar->barValue() == before)
        return;
    if (bar == form.VScroll1) {
        expected.discs = bar->barValue();
        expected.reset();
    } else {
        expected.speed = bar->barValue();
    }
}

void Session::afterTextEvent(QWidget *box)
{
    if (box == form.Text1)
        expected.stepLineTyped = true;
    else
        expected.logTyped = true;
}

void Session::tick()
{
    form.run().Timer1_Timer();
    if (expected.pas == expected.k) {
        expected.timerOn = false;
        return;
    }
    const Move &move =
        solutions[static_cast<std::size_t>(expected.discs)][static_cast<std::size_t>(expected.pas)];
    auto &from = expected.towers[static_cast<std::size_t>(move.from)];
    auto &to = expected.towers[static_cast<std::size_t>(move.to)];
    if (!from.empty()) { // else check() reports the impossible move
        to.push_back(from.back());
        from.pop_back();
    }
    ++expected.pas;
    expected.stepLineTyped = false;
}

QString Session::check() const
{
    const RunControl &run = form.run();
    const PuzzleState &puzzle = run.puzzle();
    const MoveTable &moves = run.moves();
    const int n = form.VScroll1->barValue();
    const int s = form.VScroll2->barValue();

    if (n < 1 || n > 10)
        return QStringLiteral("disc count %1 outside 1..10").arg(n);
    if (s < 1 || s > 25)
        return QStringLiteral("speed %1 outside 1..25").arg(s);
    if (n != expected.discs)
        return QStringLiteral("disc count %1, expected %2").arg(n).arg(expected.discs);
    if (s != expected.speed)
        return QStringLiteral("speed %1, expected %2").arg(s).arg(expected.speed);
    if (form.Label5->text() != QString::number(n))
        return QStringLiteral("Label5 shows \"%1\" for %2 discs").arg(form.Label5->text()).arg(n);
    if (form.Label6->text() != secondsText(s))
        return QStringLiteral("Label6 shows \"%1\" for speed %2").arg(form.Label6->text()).arg(s);
    if (run.Timer1().interval() != s * 100)
        return QStringLiteral("timer interval %1 ms for speed %2")
            .arg(run.Timer1().interval())
            .arg(s);

    // The position: a legal one, and the one the moves played so far lead to.
    int discs = 0;
    for (int t = 0; t < 3; ++t) {
        const int height = puzzle.Altura[t];
        if (height < 0 || height > 10)
            return QStringLiteral("tower %1 is %2 high").arg(t).arg(height);
        discs += height;
        for (int j = 1; j < height; ++j)
            if (puzzle.Torres[t][j] >= puzzle.Torres[t][j - 1])
                return QStringLiteral("tower %1 has %2 on %3 at level %4")
                    .arg(t)
                    .arg(puzzle.Torres[t][j])
                    .arg(puzzle.Torres[t][j - 1])
                    .arg(j);
        const auto &want = expected.towers[static_cast<std::size_t>(t)];
        bool same = static_cast<int>(want.size()) == height;
        for (int j = 0; same && j < height; ++j)
            same = puzzle.Torres[t][j] == want[static_cast<std::size_t>(j)];
        if (!same)
            return QStringLiteral("tower %1 is not as %2 moves leave it").arg(t).arg(expected.pas);
    }
    if (discs != n || !stacksAreLegal(puzzle, n))
        return QStringLiteral("the towers hold %1 discs, not %2").arg(discs).arg(n);
    if (puzzle.Altura[3] != 0)
        return QStringLiteral("tower 3 holds %1 discs").arg(puzzle.Altura[3]);

    // The counters and the timer: Ready, Playing, or Finished.
    const int k = moves.k;
    const int pas = run.Pas();
    const bool timerOn = run.Timer1().isActive();
    if (k != 0 && k != (1 << n) - 1)
        return QStringLiteral("k is %1 for %2 discs").arg(k).arg(n);
    if (pas < 0 || pas > k)
        return QStringLiteral("Pas is %1 with k %2").arg(pas).arg(k);
    if (k != expected.k || pas != expected.pas)
        return QStringLiteral("k %1 and Pas %2, expected %3 and %4")
            .arg(k)
            .arg(pas)
            .arg(expected.k)
            .arg(expected.pas);
    if (timerOn != expected.timerOn)
        return QStringLiteral("timer %1 at Pas %2 of %3")
            .arg(timerOn ? "on" : "off")
            .arg(pas)
            .arg(k);
    // Off only when Ready (nothing generated) or Finished (everything played).
    if (!timerOn && k != 0 && pas != k)
        return QStringLiteral("timer off half-way, at Pas %1 of %2").arg(pas).arg(k);
    if (k == 0 && (timerOn || pas != 0))
        return QStringLiteral("playing with nothing generated");

    // The move table and the log hold exactly the k generated moves.
    const std::vector<Move> &solution = solutions[static_cast<std::size_t>(n)];
    for (int m = 0; m < k; ++m) {
        const Moviment &record = moves.Moviments[static_cast<std::size_t>(m)];
        const Move &move = solution[static_cast<std::size_t>(m)];
        if (record.Disc != move.disc || record.TorreIni != move.from || record.TorreFin != move.to)
            return QStringLiteral("record %1 is not the solution's move").arg(m);
    }
    // k is 0 or the whole solution, so the log is the header or all of it.
    static const QString header = logText({}, 0);
    const QString &log = k == 0 ? header : shownLogs[static_cast<std::size_t>(n)];
    static const std::string engineHeader = engineText(header);
    const std::string &engineLog = k == 0 ? engineHeader : engineLogs[static_cast<std::size_t>(n)];
    if (moves.log != engineLog)
        return QStringLiteral("the engine's log is not the header and %1 moves").arg(k);
    if (!expected.logTyped && form.Text2->toPlainText() != log)
        return QStringLiteral("Text2 is not the header and %1 moves").arg(k);

    // The step line names the move played last, or nothing before the first.
    if (!expected.stepLineTyped) {
        const QString want =
            pas == 0 ? QString() : stepLine(pas - 1, solution[static_cast<std::size_t>(pas - 1)]);
        if (form.Text1->text() != want)
            return QStringLiteral("Text1 shows \"%1\", expected \"%2\"")
                .arg(form.Text1->text(), want);
    }
    return QString();
}

// Each box, rendered now, shows its tower: the disc's colour in the middle
// of every occupied level and the ground above them.
QString Session::checkDrawing() const
{
    const PuzzleState &puzzle = form.run().puzzle();
    for (int t = 0; t < 3; ++t) {
        TowerView *box = form.Picture1[static_cast<std::size_t>(t)];
        const QImage image = box->grab().toImage();
        const double level = image.height() / 11.0;
        for (int j = 0; j < 11; ++j) {
            const int y = static_cast<int>(image.height() - (j + 0.5) * level);
            const QRgb want =
                j < puzzle.Altura[t] ? PaletteColours[puzzle.Torres[t][j]] : TowerBackground;
            const QRgb seen = image.pixel(image.width() / 2, y) & RGB_MASK;
            if (seen != (want & RGB_MASK))
                return QStringLiteral("Picture1(%1) level %2 shows #%3, not #%4")
                    .arg(t)
                    .arg(j)
                    .arg(seen, 6, 16, QLatin1Char('0'))
                    .arg(want & RGB_MASK, 6, 16, QLatin1Char('0'));
        }
    }
    return QString();
}

QString Session::run(int count)
{
    for (std::size_t n = 1; n <= 10; ++n) {
        solutions[n] = solution(static_cast<int>(n));
        shownLogs[n] = logText(solutions[n], static_cast<int>(solutions[n].size()));
        engineLogs[n] = engineText(shownLogs[n]);
    }
    // The window may have been used by an earlier seed; start from a reset.
    expected.discs = form.VScroll1->barValue();
    expected.speed = form.VScroll2->barValue();
    form.run().Inicialitzar();
    expected.reset();
    limit = count;
    if (!step("reset"))
        return fault;

    for (;;) {
        switch (pickAction()) {
        case Action::ClickInici:
            QTest::mouseClick(form.Command1[0], Qt::LeftButton);
            expected.reset();
            expected.k = (1 << expected.discs) - 1;
            expected.timerOn = true;
            if (!step("Inici"))
                return fault;
            break;

        case Action::KeyOnInici: {
            static constexpr Qt::Key keys[] = {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter};
            const Qt::Key key = keys[below(3)];
            QTest::keyClick(form.Command1[0], key,
                            key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
            expected.reset();
            expected.k = (1 << expected.discs) - 1;
            expected.timerOn = true;
            if (!step("key on Inici"))
                return fault;
            break;
        }

        case Action::ClickArrow: {
            ValueBar *bar = pickBar();
            const bool up = below(2) == 0;
            const int before = bar->barValue();
            const QRect arrow =
                scrollBarPart(bar, up ? QStyle::SC_ScrollBarSubLine : QStyle::SC_ScrollBarAddLine);
            QTest::mouseClick(bar, Qt::LeftButton, {}, arrow.center());
            // The top arrow raises the value by one, the bottom one lowers it.
            const int want = std::clamp(before + (up ? 1 : -1), bar->barBottom(), bar->barTop());
            if (bar->barValue() != want && fault.isEmpty())
                fault = QStringLiteral("event %1: the %2 arrow took %3 from %4 to %5")
                            .arg(index)
                            .arg(up ? "top" : "bottom")
                            .arg(bar == form.VScroll1 ? "VScroll1" : "VScroll2")
                            .arg(before)
                            .arg(bar->barValue());
            afterBarEvent(bar, before);
            if (!step("arrow click"))
                return fault;
            break;
        }

        case Action::ClickTrough: {
            ValueBar *bar = pickBar();
            const QRect trough = scrollBarPart(
                bar, below(2) == 0 ? QStyle::SC_ScrollBarSubPage : QStyle::SC_ScrollBarAddPage);
            if (trough.isEmpty())
                break; // the thumb is at that end
            const int before = bar->barValue();
            QTest::mouseClick(bar, Qt::LeftButton, {}, trough.center());
            if (std::abs(bar->barValue() - before) > 1 && fault.isEmpty())
                fault = QStringLiteral("event %1: a trough click moved the bar from %2 to %3")
                            .arg(index)
                            .arg(before)
                            .arg(bar->barValue());
            afterBarEvent(bar, before);
            if (!step("trough click"))
                return fault;
            break;
        }

        case Action::DragThumb: {
            ValueBar *bar = pickBar();
            const QPoint grip = scrollBarPart(bar, QStyle::SC_ScrollBarSlider).center();
            int before = bar->barValue();
            QTest::mousePress(bar, Qt::LeftButton, {}, grip);
            afterBarEvent(bar, before);
            if (!step("thumb press"))
                return fault;
            const int moves = 1 + below(8);
            QPoint to = grip;
            for (int i = 0; i < moves; ++i) {
                // Anywhere along the bar and a little beyond its ends; now and
                // then far off to the side, where the thumb snaps back.
                const int x = chance(10) ? bar->width() * 8 : below(bar->width());
                to = QPoint(x, below(bar->height() + 40) - 20);
                before = bar->barValue();
                QTest::mouseMove(bar, to);
                afterBarEvent(bar, before);
                if (!step("thumb drag"))
                    return fault;
            }
            before = bar->barValue();
            QTest::mouseRelease(bar, Qt::LeftButton, {}, to);
            afterBarEvent(bar, before);
            if (!step("thumb release"))
                return fault;
            break;
        }

        case Action::MiddleClickTrough: {
            // Most styles jump the thumb to a middle click.
            ValueBar *bar = pickBar();
            const int before = bar->barValue();
            QTest::mouseClick(bar, Qt::MiddleButton, {},
                              QPoint(bar->width() / 2, below(bar->height())));
            afterBarEvent(bar, before);
            if (!step("middle click"))
                return fault;
            break;
        }

        case Action::BarKey: {
            static constexpr Qt::Key keys[] = {Qt::Key_Up,       Qt::Key_Down, Qt::Key_PageUp,
                                               Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End};
            ValueBar *bar = pickBar();
            const Qt::Key key = keys[below(6)];
            const int before = bar->barValue();
            QTest::keyClick(bar, key);
            if (key == Qt::Key_Up || key == Qt::Key_Down) {
                const int want = std::clamp(before + (key == Qt::Key_Up ? 1 : -1), bar->barBottom(),
                                            bar->barTop());
                if (bar->barValue() != want && fault.isEmpty())
                    fault = QStringLiteral("event %1: a %2 key took the bar from %3 to %4")
                                .arg(index)
                                .arg(key == Qt::Key_Up ? "Up" : "Down")
                                .arg(before)
                                .arg(bar->barValue());
            }
            afterBarEvent(bar, before);
            if (!step("bar key"))
                return fault;
            break;
        }

        case Action::Wheel: {
            ValueBar *bar = pickBar();
            const int before = bar->barValue();
            const QPointF at(bar->width() / 2.0, bar->height() / 2.0);
            const int notches = below(2) == 0 ? 1 : -1;
            QWheelEvent wheel(at, bar->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
                              Qt::NoButton, chance(20) ? Qt::ControlModifier : Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(bar, &wheel);
            afterBarEvent(bar, before);
            if (!step("wheel"))
                return fault;
            break;
        }

        case Action::Ticks: {
            const int ticks = 1 + below(40);
            for (int i = 0; i < ticks; ++i) {
                tick();
                if (!step("tick"))
                    return fault;
            }
            break;
        }

        case Action::RunToTheEnd:
            // Ticks until the timer stops, as a user who waits would see.
            while (form.run().Timer1().isActive()) {
                tick();
                if (!step("tick"))
                    return fault;
            }
            break;

        case Action::Type: {
            QWidget *box = pickTextBox();
            typeInto(box, randomText(12));
            afterTextEvent(box);
            if (!step("typing"))
                return fault;
            break;
        }

        case Action::EditKey: {
            static const QKeySequence::StandardKey edits[] = {QKeySequence::SelectAll,
                                                              QKeySequence::Delete,
                                                              QKeySequence::Undo,
                                                              QKeySequence::Redo,
                                                              QKeySequence::Cut,
                                                              QKeySequence::Copy,
                                                              QKeySequence::MoveToStartOfDocument,
                                                              QKeySequence::MoveToEndOfDocument};
            static constexpr Qt::Key keys[] = {Qt::Key_Backspace, Qt::Key_Return, Qt::Key_Delete,
                                               Qt::Key_Left, Qt::Key_End};
            QWidget *box = pickTextBox();
            if (below(2) == 0)
                QTest::keySequence(box,
                                   QKeySequence(edits[below(static_cast<int>(std::size(edits)))]));
            else
                QTest::keyClick(box, keys[below(static_cast<int>(std::size(keys)))]);
            afterTextEvent(box);
            if (!step("editing key"))
                return fault;
            break;
        }

        case Action::Paste: {
            QWidget *box = pickTextBox();
            QGuiApplication::clipboard()->setText(randomText(300));
            QTest::keySequence(box, QKeySequence(QKeySequence::Paste));
            afterTextEvent(box);
            if (!step("paste"))
                return fault;
            break;
        }
        }
    }
}

} // namespace

class TestRandomEvents : public QObject
{
    Q_OBJECT

private slots:
    void randomEventsKeepTheWindowConsistent_data();
    void randomEventsKeepTheWindowConsistent();
};

void TestRandomEvents::randomEventsKeepTheWindowConsistent_data()
{
    QTest::addColumn<std::uint32_t>("seed");
    for (std::uint32_t seed = 1; seed <= Seeds; ++seed)
        QTest::addRow("seed %u", seed) << seed;
}

void TestRandomEvents::randomEventsKeepTheWindowConsistent()
{
    QFETCH(std::uint32_t, seed);
    Form1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Ticks come from this test alone: the window's own timer must not fire
    // in between and play a move the test does not know of.
    form.run().Inicialitzar();

    const QString fault = Session(form, seed).run(EventsPerSeed);
    QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("seed %1, %2").arg(seed).arg(fault)));
}

QTEST_MAIN(TestRandomEvents)
#include "test_randomevents.moc"
