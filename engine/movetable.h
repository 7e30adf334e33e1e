#pragma once

#include "puzzlestate.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// One recorded move: disc Disc leaves tower TorreIni for tower TorreFin.
struct Moviment
{
    std::int16_t Disc = 0;
    std::int16_t TorreIni = 0;
    std::int16_t TorreFin = 0;

    friend bool operator==(const Moviment &, const Moviment &) = default;
};

// The solution of the puzzle: the moves in playing order and the move log that
// lists them for the user, one numbered line per move.
struct MoveTable
{
    // 2^MaxDiscs - 1 = 1023: the solution for the largest disc count fills the
    // table exactly.
    static constexpr int Capacity = (1 << PuzzleState::MaxDiscs) - 1;

    // The two lines that head the move log, each ended by CR LF.
    static constexpr std::string_view LogHeader = "k  Disc  tIni  tFin\r\n"
                                                  "------------------------\r\n";

    // Records from an earlier, longer solution stay behind k and are never read.
    std::array<Moviment, Capacity> Moviments{};
    // Moves recorded since the log was last started: the index of the next record.
    std::int16_t k = 0;
    // The move log: the header, then "m    d de a a b" + CR LF per move.
    std::string log;

    // Cuts the log back to its two header lines. Leaves k and the table alone.
    void startLog();

    // Appends the moves that carry n discs from tower TorreIni to tower TorreFin,
    // with TorreAux as spare, to the table and the log, counting each in k.
    // Throws std::out_of_range or std::invalid_argument, changing nothing, for
    // n outside 1..MaxDiscs, towers that are not 0, 1 and 2 in some order, or a table
    // that has no room for the 2^n - 1 moves.
    void Telvo(std::int16_t n, std::int16_t TorreIni, std::int16_t TorreFin, std::int16_t TorreAux);

private:
    // The recursion of Telvo, once its arguments have been checked.
    void record(std::int16_t n, std::int16_t TorreIni, std::int16_t TorreFin,
                std::int16_t TorreAux);
};
