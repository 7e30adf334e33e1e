#pragma once

#include <cstdint>

// Which disc lies where on the three towers.
//
// Towers are numbered 0 (start), 1 (goal) and 2 (spare); the tables have room
// for a fourth tower number, 3, which never holds a disc. Disc sizes run from
// 1 (smallest) to 10 (largest); 0 marks an empty place.
struct PuzzleState
{
    static constexpr int TowerSlots = 4; // tower numbers 0..3
    static constexpr int Levels = 11;    // one more than the tallest stack
    static constexpr int MaxDiscs = 10;
    static constexpr int Towers = 3; // towers that are ever used

    // Whether t names one of the towers that are used: 0, 1 or 2.
    static constexpr bool isTower(int t) { return t >= 0 && t < Towers; }

    // Torres[t][j]: size of the disc at level j (0 = bottom) of tower t. Only
    // levels below Altura[t] carry meaning; entries above keep whatever an
    // earlier run left there.
    std::int16_t Torres[TowerSlots][Levels] = {};
    // Altura[t]: how many discs tower t holds.
    std::int16_t Altura[TowerSlots] = {};

    // Puts discs n..1 on tower 0 (largest at the bottom) and empties towers 1
    // and 2. Throws std::out_of_range, changing nothing, unless 1 <= n <= MaxDiscs.
    void resetDiscs(std::int16_t n);

    // Moves disc d from the top of tower a to the top of tower b. It trusts that
    // d is the top disc of a and smaller than the top of b, as the generator's
    // moves always are. Throws std::out_of_range or std::invalid_argument,
    // changing nothing, for a size outside 1..MaxDiscs, a tower outside 0..2, equal
    // towers, an empty tower a or a full tower b.
    void applyMove(std::int16_t d, std::int16_t a, std::int16_t b);

    friend bool operator==(const PuzzleState &, const PuzzleState &) = default;
};
