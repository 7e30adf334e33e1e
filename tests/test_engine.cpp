// The puzzle state and the move generator, without a window.

#include "movetable.h"
#include "puzzlestate.h"
#include "support.h"

#include <QTest>

#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The most discs the window offers: its disc-count bar runs from "1" to "10".
constexpr int MostDiscs = 10;

// Each line, the last one included, ends in CR LF, so results can be joined by plain concatenation
// and an empty list gives an empty string.
std::string withCrLf(const std::vector<std::string> &lines)
{
    std::string text;
    for (const std::string &line : lines)
        text += line + "\r\n";
    return text;
}

// The two lines that head the move log the window shows.
const std::string Header = withCrLf({"k  Disc  tIni  tFin", "------------------------"});

// A generation as the start button runs it: fresh log, then the whole stack
// from tower 0 to tower 1.
MoveTable solved(int n)
{
    // Starts from a new table on each call, so no test sees records or log text that another one
    // left. The cast to 16 bits loses nothing for the 1 to 10 discs passed here.
    MoveTable table;
    table.startLog();
    table.Telvo(static_cast<std::int16_t>(n), 0, 1, 2);
    return table;
}

} // namespace

// Qt Test runs the private slots one by one, and a slot with a partner of the same name ending in
// _data once for each row that the partner adds. The class has no fields: every test builds its
// own PuzzleState or MoveTable, so the tests pass or fail independently of their order. They fall
// into three groups, which check single operations, replay whole solutions, and demand that bad
// arguments throw and leave the object as it was.
class TestEngine : public QObject
{
    Q_OBJECT

private slots:
    void resetPutsAllDiscsOnTowerZero_data();
    void resetPutsAllDiscsOnTowerZero();
    void resetLeavesOtherEntriesAlone();
    void moveEmptiesThePlaceItLeavesAndKeepsTheRest();

    void solutionHasTheRightLengthAndLog_data();
    void solutionHasTheRightLengthAndLog();
    void logForTwoDiscsIsExact();
    void tableForThreeDiscsIsExact();
    void firstMiddleAndLastMovesFollowTheRecursion_data();
    void firstMiddleAndLastMovesFollowTheRecursion();
    void tenDiscsFillTheTableExactly();
    void generatingTwiceGivesTheSameTableAndLog();

    void replayingTheSolutionIsLegalAndEndsOnTowerOne_data();
    void replayingTheSolutionIsLegalAndEndsOnTowerOne();
    void entriesAboveTheHeightAreNeverRead();

    void badResetIsRefusedAndChangesNothing_data();
    void badResetIsRefusedAndChangesNothing();
    void badMoveIsRefusedAndChangesNothing_data();
    void badMoveIsRefusedAndChangesNothing();
    void badGenerationIsRefusedAndChangesNothing_data();
    void badGenerationIsRefusedAndChangesNothing();
    void generationTakesOnlyTheTowersZeroOneAndTwoInSomeOrder_data();
    void generationTakesOnlyTheTowersZeroOneAndTwoInSomeOrder();
};

void TestEngine::resetPutsAllDiscsOnTowerZero_data()
{
    QTest::addColumn<int>("n");
    for (int n = 1; n <= MostDiscs; ++n)
        QTest::addRow("%d discs", n) << n;
}

void TestEngine::resetPutsAllDiscsOnTowerZero()
{
    QFETCH(int, n);
    PuzzleState state;
    state.Altura[1] = 3; // left over from an earlier run
    state.Altura[2] = 2;
    state.resetDiscs(static_cast<std::int16_t>(n));

    QCOMPARE(state.Altura[0], n);
    QCOMPARE(state.Altura[1], 0);
    QCOMPARE(state.Altura[2], 0);
    // Level 0 is the bottom and holds the largest disc: for n = 3 the levels read 3, 2, 1.
    for (int i = 0; i < n; ++i)
        QCOMPARE(state.Torres[0][i], n - i);
    QCOMPARE(state.Torres[0][10], 0); // level 10 is never used
}

void TestEngine::resetLeavesOtherEntriesAlone()
{
    // The planted values lie just outside what a reset to two discs has to write: a level above
    // the new stack, a disc on another tower and the fourth height. They must survive, so after a
    // reset an entry at or above a tower's height may hold anything, and readers have to go by
    // Altura.
    PuzzleState state;
    state.Torres[0][5] = 7;
    state.Torres[1][0] = 9;
    state.Altura[3] = 4;
    state.resetDiscs(2);

    QCOMPARE(state.Torres[0][5], 7);
    QCOMPARE(state.Torres[1][0], 9);
    QCOMPARE(state.Altura[3], 4);
}

void TestEngine::moveEmptiesThePlaceItLeavesAndKeepsTheRest()
{
    PuzzleState state;
    state.resetDiscs(3);
    // After the reset tower 0 reads 3, 2, 1 from the bottom, so disc 1 leaves level 2 there and
    // lands on level 0 of the empty tower 2. The level it leaves must become 0, while the two
    // discs below stay put.
    state.applyMove(1, 0, 2);

    QCOMPARE(state.Altura[0], 2);
    QCOMPARE(state.Altura[2], 1);
    QCOMPARE(state.Torres[0][2], 0);
    QCOMPARE(state.Torres[0][1], 2);
    QCOMPARE(state.Torres[0][0], 3);
    QCOMPARE(state.Torres[2][0], 1);
}

void TestEngine::solutionHasTheRightLengthAndLog_data()
{
    QTest::addColumn<int>("n");
    // The lengths can be worked out by hand. The header takes 47 characters and a move 17, line
    // ends included, as long as its number and disc have one digit each: 47 + 17 = 64 for one
    // disc, 47 + 3 * 17 = 98 for two. Four discs have 15 moves, of which numbers 10 to 14 take one
    // digit more: 47 + 255 + 5 = 307.
    QTest::addColumn<int>("logLength");
    // The log's length for 1, 2, ... 10 discs: one row per entry, so the rows
    // never run past the table.
    const int lengths[] = {64, 98, 166, 307, 595, 1171, 2350, 4782, 9646, 19398};
    // Raising MostDiscs without adding a length here stops the build, so no disc count goes
    // untested unnoticed.
    static_assert(std::size(lengths) == MostDiscs);
    for (int n = 1; n <= static_cast<int>(std::size(lengths)); ++n)
        QTest::addRow("%d discs", n) << n << lengths[n - 1];
}

void TestEngine::solutionHasTheRightLengthAndLog()
{
    QFETCH(int, n);
    QFETCH(int, logLength);
    const MoveTable table = solved(n);

    QCOMPARE(table.k, (1 << n) - 1);
    QCOMPARE(static_cast<int>(table.log.size()), logLength);
    QVERIFY(table.log.starts_with(Header));

    // One line per move, each "m    d de a a b" for its record.
    std::string expected(Header);
    // The expected log is rebuilt from the records, so this shows that log and table agree, not
    // that either is right. The fixed lengths above and the literal logs and tables in the tests
    // below cover that.
    for (int m = 0; m < table.k; ++m) {
        const Moviment &move = table.Moviments[static_cast<std::size_t>(m)];
        expected += std::to_string(m) + "    " + std::to_string(move.Disc) + " de "
            + std::to_string(move.TorreIni) + " a " + std::to_string(move.TorreFin) + "\r\n";
    }
    QCOMPARE(table.log, expected);
}

void TestEngine::logForTwoDiscsIsExact()
{
    // Written out in full, so that an error which log and records share cannot hide.
    QCOMPARE(solved(2).log,
             withCrLf({"k  Disc  tIni  tFin", "------------------------", "0    1 de 0 a 2",
                       "1    2 de 0 a 1", "2    1 de 2 a 1"}));
    QCOMPARE(solved(1).log,
             withCrLf({"k  Disc  tIni  tFin", "------------------------", "0    1 de 0 a 1"}));
}

void TestEngine::tableForThreeDiscsIsExact()
{
    const MoveTable table = solved(3);
    // Each entry is disc, start tower, goal tower. The first three moves bring discs 1 and 2 to
    // tower 2, the fourth brings disc 3 to tower 1, and the last three put the two smaller discs
    // on top of it.
    const Moviment expected[] = {{1, 0, 1}, {2, 0, 2}, {1, 1, 2}, {3, 0, 1},
                                 {1, 2, 0}, {2, 2, 1}, {1, 0, 1}};
    QCOMPARE(table.k, 7);
    for (int i = 0; i < 7; ++i)
        QVERIFY2(table.Moviments[static_cast<std::size_t>(i)] == expected[i],
                 qPrintable(QString("move %1").arg(i)));
    QCOMPARE(table.Moviments[7], Moviment{}); // nothing written past the solution
}

void TestEngine::firstMiddleAndLastMovesFollowTheRecursion_data()
{
    QTest::addColumn<int>("n");
    for (int n = 1; n <= MostDiscs; ++n)
        QTest::addRow("%d discs", n) << n;
}

void TestEngine::firstMiddleAndLastMovesFollowTheRecursion()
{
    QFETCH(int, n);
    const MoveTable table = solved(n);
    const Moviment first = table.Moviments[0];
    // The largest disc moves once, after the n - 1 smaller ones have been cleared away in 2^(n-1)
    // - 1 moves, and counting from 0 that is also its index: 3 for three discs. For one disc it is
    // 0, and first, middle and last are the same record.
    const Moviment middle = table.Moviments[static_cast<std::size_t>((1 << (n - 1)) - 1)];
    const Moviment last = table.Moviments[static_cast<std::size_t>(table.k - 1)];

    // Goal and spare change places at each level of the recursion, so the parity of n decides
    // where disc 1 goes first: to tower 1 for three discs, to tower 2 for two.
    QCOMPARE(first, (Moviment{1, 0, static_cast<std::int16_t>(n % 2 == 0 ? 2 : 1)}));
    QCOMPARE(middle, (Moviment{static_cast<std::int16_t>(n), 0, 1}));
    // The start tower of the last move is left out because it varies with n: it is tower 0 for one
    // disc and tower 2 for two.
    QCOMPARE(last.Disc, 1);
    QCOMPARE(last.TorreFin, 1);
}

void TestEngine::tenDiscsFillTheTableExactly()
{
    const MoveTable table = solved(10);
    QCOMPARE(table.k, 1023);
    // Ten discs need 2^10 - 1 = 1023 records, exactly the capacity, so a larger disc count would
    // need a larger table too.
    QCOMPARE(table.k, MoveTable::Capacity);
    QVERIFY(table.log.ends_with("\r\n1021    2 de 0 a 1\r\n1022    1 de 2 a 1\r\n"));
}

void TestEngine::generatingTwiceGivesTheSameTableAndLog()
{
    MoveTable table = solved(5);
    const MoveTable once = table;
    // Longer first, then shorter: the old records stay behind k.
    table.startLog();
    table.k = 0;
    table.Telvo(7, 0, 1, 2);
    table.startLog();
    table.k = 0;
    table.Telvo(5, 0, 1, 2);

    QCOMPARE(table.k, once.k);
    QCOMPARE(table.log, once.log);
    // Only the first 31 records are compared. The seven-disc run wrote 127, and what it left from
    // index 31 on may differ from the first table.
    for (int i = 0; i < once.k; ++i)
        QCOMPARE(table.Moviments[static_cast<std::size_t>(i)],
                 once.Moviments[static_cast<std::size_t>(i)]);
}

void TestEngine::replayingTheSolutionIsLegalAndEndsOnTowerOne_data()
{
    QTest::addColumn<int>("n");
    for (int n = 1; n <= MostDiscs; ++n)
        QTest::addRow("%d discs", n) << n;
}

void TestEngine::replayingTheSolutionIsLegalAndEndsOnTowerOne()
{
    QFETCH(int, n);
    const MoveTable table = solved(n);
    PuzzleState state;
    state.resetDiscs(static_cast<std::int16_t>(n));

    for (int m = 0; m < table.k; ++m) {
        // The order of the checks matters: the height must be known to be above 0 before it is
        // used, less one, as an index. A failed QVERIFY or QCOMPARE leaves the function, so the
        // lines after it can rely on it.
        const Moviment &move = table.Moviments[static_cast<std::size_t>(m)];
        // The generator's move must be a legal one for the position it meets.
        QVERIFY(state.Altura[move.TorreIni] > 0);
        QCOMPARE(state.Torres[move.TorreIni][state.Altura[move.TorreIni] - 1], move.Disc);
        // An empty goal tower takes any disc, and has no top disc to compare with.
        if (state.Altura[move.TorreFin] > 0)
            QVERIFY(state.Torres[move.TorreFin][state.Altura[move.TorreFin] - 1] > move.Disc);
        state.applyMove(move.Disc, move.TorreIni, move.TorreFin);
        QVERIFY2(stacksAreLegal(state, n), qPrintable(QString("after move %1").arg(m)));
    }

    QCOMPARE(state.Altura[0], 0);
    QCOMPARE(state.Altura[1], n);
    QCOMPARE(state.Altura[2], 0);
    for (int j = 0; j < n; ++j)
        QCOMPARE(state.Torres[1][j], n - j);
}

void TestEngine::entriesAboveTheHeightAreNeverRead()
{
    // Stale sizes above every height must not change what a move does.
    PuzzleState clean;
    clean.resetDiscs(3);
    PuzzleState stale = clean;
    // Two loops, because tower 0 holds real discs on levels 0 to 2 and may be filled only from
    // level 3 up, while towers 1 and 2 are empty and are filled from the bottom. The 9 is no disc
    // of a three-disc game, so one that leaks into a stack shows.
    for (int t = 0; t < 4; ++t)
        for (int j = 3; j < static_cast<int>(std::size(stale.Torres[t])); ++j)
            stale.Torres[t][j] = 9;
    for (int t = 1; t < 3; ++t)
        for (int j = 0; j < 3; ++j)
            stale.Torres[t][j] = 9;

    const MoveTable table = solved(3);
    for (int m = 0; m < table.k; ++m) {
        const Moviment &move = table.Moviments[static_cast<std::size_t>(m)];
        clean.applyMove(move.Disc, move.TorreIni, move.TorreFin);
        stale.applyMove(move.Disc, move.TorreIni, move.TorreFin);
        for (int t = 0; t < 3; ++t) {
            QCOMPARE(stale.Altura[t], clean.Altura[t]);
            // Compared only below the height, since above it the two states differ on purpose.
            for (int j = 0; j < clean.Altura[t]; ++j)
                QCOMPARE(stale.Torres[t][j], clean.Torres[t][j]);
        }
    }
}

void TestEngine::badResetIsRefusedAndChangesNothing_data()
{
    QTest::addColumn<int>("n");
    // 0 and 11 are the nearest values outside the valid 1 to 10. All four fit in 16 bits, so the
    // cast in the test passes them on unchanged.
    QTest::newRow("no discs") << 0;
    QTest::newRow("one over the limit") << 11;
    QTest::newRow("negative") << -1;
    QTest::newRow("16-bit minimum") << -32768;
}

void TestEngine::badResetIsRefusedAndChangesNothing()
{
    QFETCH(int, n);
    PuzzleState state;
    // A filled state makes a partial reset visible, for instance heights cleared before the
    // argument is checked.
    state.resetDiscs(4);
    const PuzzleState before = state;
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, state.resetDiscs(static_cast<std::int16_t>(n)));
    QVERIFY(state == before);
}

void TestEngine::badMoveIsRefusedAndChangesNothing_data()
{
    QTest::addColumn<int>("d");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    // Each row has a single fault, measured against four discs on tower 0. Tower 3 is refused
    // although Altura and Torres have an entry with that index.
    QTest::newRow("from tower 3") << 1 << 3 << 1;
    QTest::newRow("to tower 3") << 1 << 0 << 3;
    QTest::newRow("from a negative tower") << 1 << -1 << 1;
    QTest::newRow("to a far tower") << 1 << 0 << 300;
    QTest::newRow("same tower") << 1 << 0 << 0;
    QTest::newRow("from an empty tower") << 1 << 1 << 2;
    QTest::newRow("disc 0") << 0 << 0 << 1;
    QTest::newRow("disc over the limit") << 11 << 0 << 1;
}

void TestEngine::badMoveIsRefusedAndChangesNothing()
{
    QFETCH(int, d);
    QFETCH(int, a);
    QFETCH(int, b);
    PuzzleState state;
    state.resetDiscs(4);
    const PuzzleState before = state;
    // std::logic_error is the base of both std::out_of_range and std::invalid_argument, so either
    // one satisfies this.
    QVERIFY_THROWS_EXCEPTION(std::logic_error,
                             state.applyMove(static_cast<std::int16_t>(d),
                                             static_cast<std::int16_t>(a),
                                             static_cast<std::int16_t>(b)));
    QVERIFY(state == before);
}

void TestEngine::badGenerationIsRefusedAndChangesNothing_data()
{
    QTest::addColumn<int>("k");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("spare");
    QTest::newRow("no discs") << 0 << 0 << 0 << 1 << 2;
    QTest::newRow("discs over the limit") << 0 << 11 << 0 << 1 << 2;
    QTest::newRow("tower 3") << 0 << 3 << 0 << 3 << 2;
    QTest::newRow("negative tower") << 0 << 3 << -1 << 1 << 2;
    QTest::newRow("same tower twice") << 0 << 3 << 0 << 1 << 1;
    // One disc needs 1 record and ten need 1023. On top of 1023 and of 1 already counted, both
    // come to 1024, one more than the table holds.
    QTest::newRow("table too full for one more") << 1023 << 1 << 0 << 1 << 2;
    QTest::newRow("table too full for the most discs") << 1 << 10 << 0 << 1 << 2;
    QTest::newRow("negative counter") << -1 << 1 << 0 << 1 << 2;
}

void TestEngine::badGenerationIsRefusedAndChangesNothing()
{
    QFETCH(int, k);
    QFETCH(int, n);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, spare);
    // The table already holds a solution, so a refused call that clears or overwrites log or
    // records before it throws would be noticed.
    MoveTable table = solved(2);
    table.k = static_cast<std::int16_t>(k);
    const MoveTable before = table;
    QVERIFY_THROWS_EXCEPTION(
        std::logic_error,
        table.Telvo(static_cast<std::int16_t>(n), static_cast<std::int16_t>(from),
                    static_cast<std::int16_t>(to), static_cast<std::int16_t>(spare)));
    QCOMPARE(table.k, before.k);
    QCOMPARE(table.log, before.log);
    QVERIFY(table.Moviments == before.Moviments);
}

void TestEngine::generationTakesOnlyTheTowersZeroOneAndTwoInSomeOrder_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("spare");
    QTest::addColumn<bool>("taken");
    // Every triple of tower numbers 0..2: only the six orders of 0, 1 and 2
    // name a start, a goal and a spare that are three different towers.
    for (int from = 0; from < 3; ++from)
        for (int to = 0; to < 3; ++to)
            for (int spare = 0; spare < 3; ++spare)
                QTest::addRow("Telvo(2, %d, %d, %d)", from, to, spare)
                    << from << to << spare << (from != to && from != spare && to != spare);
    // Numbers that are no tower, in each place beside two real ones.
    for (int far : {-1, 3, 4, -32768, 32767}) {
        // Only one argument is wrong in each of these rows, so a check missing for one position
        // cannot be covered by another.
        QTest::addRow("Telvo(2, %d, 1, 2)", far) << far << 1 << 2 << false;
        QTest::addRow("Telvo(2, 0, %d, 2)", far) << 0 << far << 2 << false;
        QTest::addRow("Telvo(2, 0, 1, %d)", far) << 0 << 1 << far << false;
    }
}

void TestEngine::generationTakesOnlyTheTowersZeroOneAndTwoInSomeOrder()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, spare);
    QFETCH(bool, taken);
    MoveTable table;
    table.startLog();
    const auto a = static_cast<std::int16_t>(from);
    const auto b = static_cast<std::int16_t>(to);
    const auto c = static_cast<std::int16_t>(spare);

    if (!taken) {
        const MoveTable before = table;
        // Stricter than the test before: a wrong choice of towers has to give
        // std::invalid_argument, not just some std::logic_error.
        QVERIFY_THROWS_EXCEPTION(std::invalid_argument, table.Telvo(2, a, b, c));
        QCOMPARE(table.k, 0);
        QCOMPARE(table.log, before.log);
        QVERIFY(table.Moviments == before.Moviments);
        return;
    }
    // Two discs: the small one to the spare, the large one to the goal, the
    // small one onto it.
    table.Telvo(2, a, b, c);
    QCOMPARE(table.k, 3);
    // For Telvo(2, 0, 1, 2) the records are {1, 0, 2}, {2, 0, 1} and {1, 2, 1}. The other five
    // orders give the same pattern with the towers renamed, so a tower number fixed in the
    // generator would fail here.
    QCOMPARE(table.Moviments[0], (Moviment{1, a, c}));
    QCOMPARE(table.Moviments[1], (Moviment{2, a, b}));
    QCOMPARE(table.Moviments[2], (Moviment{1, c, b}));
    QCOMPARE(table.log,
             Header
                 + withCrLf({QString("0    1 de %1 a %2").arg(from).arg(spare).toStdString(),
                             QString("1    2 de %1 a %2").arg(from).arg(to).toStdString(),
                             QString("2    1 de %1 a %2").arg(spare).arg(to).toStdString()}));
}

// Creates no application object, which is enough because nothing here needs a window or an event
// loop.
QTEST_APPLESS_MAIN(TestEngine)
#include "test_engine.moc"
