// libFuzzer target for the puzzle engine: each input is a sequence of calls
// on one PuzzleState and one MoveTable with arbitrary arguments, many of them
// out of range. Every call is checked against what it must do: a bad call
// throws std::out_of_range or std::invalid_argument and changes nothing; a
// good one changes exactly what it should. Any other outcome aborts.

#include "movetable.h"
#include "puzzlestate.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Keeps the log from growing without end over long inputs; the start of a
// log is as good as any for the checks.
constexpr std::size_t LogLimit = 1 << 20;

[[noreturn]] void fail(const char *what)
{
    std::fprintf(stderr, "engine fault: %s\n", what);
    std::abort();
}

void require(bool condition, const char *what)
{
    if (!condition)
        fail(what);
}

// Mostly numbers near the valid ranges, where the limits are; sometimes any
// 16-bit value.
std::int16_t pick(FuzzedDataProvider &in)
{
    if (in.ConsumeBool())
        return in.ConsumeIntegralInRange<std::int16_t>(-2, 12);
    return in.ConsumeIntegral<std::int16_t>();
}

bool isTower(int t)
{
    return t >= 0 && t <= 2;
}

bool sameTable(const MoveTable &x, const MoveTable &y)
{
    return x.k == y.k && x.Moviments == y.Moviments && x.log == y.log;
}

// Runs a call that the rules say must be refused (`refuse`) or accepted, and
// returns whether it was accepted. A refusal must leave both objects as they
// were.
template <typename Call>
bool attempt(bool refuse, const PuzzleState &state, const MoveTable &table, Call &&call,
             const char *what)
{
    const PuzzleState stateBefore = state;
    const MoveTable tableBefore = table;
    try {
        call();
    } catch (const std::out_of_range &) {
        require(refuse, what);
        require(state == stateBefore && sameTable(table, tableBefore),
                "a refused call changed the state");
        return false;
    } catch (const std::invalid_argument &) {
        require(refuse, what);
        require(state == stateBefore && sameTable(table, tableBefore),
                "a refused call changed the state");
        return false;
    }
    require(!refuse, "a bad call was accepted");
    return true;
}

void resetDiscs(FuzzedDataProvider &in, PuzzleState &state, const MoveTable &table)
{
    const std::int16_t n = pick(in);
    const PuzzleState before = state;
    const bool bad = n < 1 || n > PuzzleState::MaxDiscs;
    if (!attempt(
            bad, state, table, [&] { state.resetDiscs(n); }, "a good reset was refused"))
        return;

    require(state.Altura[0] == n && state.Altura[1] == 0 && state.Altura[2] == 0, "reset heights");
    require(state.Altura[3] == before.Altura[3], "reset touched tower 3's height");
    for (int t = 0; t < PuzzleState::TowerSlots; ++t)
        for (int j = 0; j < PuzzleState::Levels; ++j) {
            const bool written = t == 0 && j < n;
            require(state.Torres[t][j] == (written ? n - j : before.Torres[t][j]),
                    written ? "reset put the wrong disc" : "reset touched another entry");
        }
}

void applyMove(std::int16_t d, std::int16_t a, std::int16_t b, PuzzleState &state,
               const MoveTable &table)
{
    const PuzzleState before = state;
    const bool bad = d < 1 || d > PuzzleState::MaxDiscs || !isTower(a) || !isTower(b) || a == b
        || state.Altura[a] == 0 || state.Altura[b] >= PuzzleState::MaxDiscs;
    if (!attempt(
            bad, state, table, [&] { state.applyMove(d, a, b); }, "a good move was refused"))
        return;

    PuzzleState expected = before;
    --expected.Altura[a];
    expected.Torres[a][expected.Altura[a]] = 0;
    expected.Torres[b][expected.Altura[b]] = d;
    ++expected.Altura[b];
    require(state == expected, "the move changed the wrong entries");
}

// The moves from `first` on carry n discs from tower `from` to tower `to`
// by the rules, starting from n discs on `from` and nothing elsewhere.
void requireSolution(const MoveTable &table, int first, int n, int from, int to)
{
    std::array<std::vector<int>, 3> towers;
    for (int size = n; size >= 1; --size)
        towers[static_cast<std::size_t>(from)].push_back(size);
    const int count = (1 << n) - 1;
    for (int m = first; m < first + count; ++m) {
        const Moviment &move = table.Moviments[static_cast<std::size_t>(m)];
        require(isTower(move.TorreIni) && isTower(move.TorreFin) && move.TorreIni != move.TorreFin,
                "a generated move names a wrong tower");
        auto &source = towers[static_cast<std::size_t>(move.TorreIni)];
        auto &target = towers[static_cast<std::size_t>(move.TorreFin)];
        require(!source.empty() && source.back() == move.Disc,
                "a generated move does not take the top disc");
        require(target.empty() || target.back() > move.Disc,
                "a generated move puts a disc on a smaller one");
        target.push_back(move.Disc);
        source.pop_back();
    }
    require(towers[static_cast<std::size_t>(to)].size() == static_cast<std::size_t>(n),
            "the generated moves do not end on the goal tower");
}

void telvo(FuzzedDataProvider &in, const PuzzleState &state, MoveTable &table)
{
    const std::int16_t n = pick(in);
    const std::int16_t a = pick(in);
    const std::int16_t b = pick(in);
    const std::int16_t c = pick(in);
    const MoveTable before = table;
    const bool towersOk = isTower(a) && isTower(b) && isTower(c) && a != b && a != c && b != c;
    const bool countOk = n >= 1 && n <= PuzzleState::MaxDiscs;
    const bool roomOk = countOk && table.k >= 0 && table.k <= MoveTable::Capacity - ((1 << n) - 1);
    const bool bad = !towersOk || !countOk || !roomOk;
    if (!attempt(
            bad, state, table, [&] { table.Telvo(n, a, b, c); }, "a good generation was refused"))
        return;

    const int first = before.k;
    const int count = (1 << n) - 1;
    require(table.k == first + count, "k did not grow by 2^n - 1");
    for (int m = 0; m < MoveTable::Capacity; ++m)
        if (m < first || m >= first + count)
            require(table.Moviments[static_cast<std::size_t>(m)]
                        == before.Moviments[static_cast<std::size_t>(m)],
                    "the generation wrote outside its records");
    requireSolution(table, first, n, a, b);

    std::string expected = before.log;
    for (int m = first; m < first + count; ++m) {
        const Moviment &move = table.Moviments[static_cast<std::size_t>(m)];
        expected += std::to_string(m) + "    " + std::to_string(move.Disc) + " de "
            + std::to_string(move.TorreIni) + " a " + std::to_string(move.TorreFin) + "\r\n";
    }
    require(table.log == expected, "the log lines do not match the records");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzedDataProvider in(data, size);
    PuzzleState state;
    MoveTable table;

    while (in.remaining_bytes() > 0) {
        switch (in.ConsumeIntegralInRange<int>(0, 6)) {
        case 0:
            resetDiscs(in, state, table);
            break;
        case 1: {
            const std::int16_t d = pick(in);
            const std::int16_t a = pick(in);
            const std::int16_t b = pick(in);
            applyMove(d, a, b, state, table);
            break;
        }
        case 2: {
            // The top disc of a tower, so that long runs of accepted moves
            // reach every kind of position.
            const std::int16_t a = in.ConsumeIntegralInRange<std::int16_t>(0, 2);
            const std::int16_t b = in.ConsumeIntegralInRange<std::int16_t>(0, 2);
            const std::int16_t d = state.Altura[a] > 0 ? state.Torres[a][state.Altura[a] - 1] : 1;
            applyMove(d, a, b, state, table);
            break;
        }
        case 3:
            telvo(in, state, table);
            break;
        case 4:
            table.startLog();
            require(table.log == MoveTable::LogHeader, "startLog left more than the header");
            break;
        case 5:
            // The run control sets k itself when it resets; any value must
            // be safe for the next generation, which refuses what has no room.
            table.k = in.ConsumeBool() ? in.ConsumeIntegralInRange<std::int16_t>(-1, 1024)
                                       : in.ConsumeIntegral<std::int16_t>();
            break;
        case 6: {
            // Play a recorded move, as the playback does.
            const int m = in.ConsumeIntegralInRange<int>(0, MoveTable::Capacity - 1);
            const Moviment move = table.Moviments[static_cast<std::size_t>(m)];
            applyMove(move.Disc, move.TorreIni, move.TorreFin, state, table);
            break;
        }
        }
        for (int t = 0; t < PuzzleState::TowerSlots; ++t)
            require(state.Altura[t] >= 0 && state.Altura[t] <= PuzzleState::MaxDiscs,
                    "a height left 0..10");
        require(state.Altura[3] == 0, "tower 3 holds a disc");
        if (table.log.size() > LogLimit)
            table.startLog();
    }
    return 0;
}
