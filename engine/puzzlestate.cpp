#include "puzzlestate.h"

#include <stdexcept>
#include <string>

namespace {

void requireTower(std::int16_t t, const char *what)
{
    if (!PuzzleState::isTower(t))
        throw std::out_of_range(std::string(what) + " tower " + std::to_string(t)
                                + " is not one of 0, 1, 2");
}

} // namespace

void PuzzleState::resetDiscs(std::int16_t n)
{
    if (n < 1 || n > MaxDiscs)
        throw std::out_of_range("disc count " + std::to_string(n) + " is not within 1.."
                                + std::to_string(MaxDiscs));

    Altura[0] = n;
    Altura[1] = 0;
    Altura[2] = 0;
    for (std::int16_t i = 0; i < n; ++i)
        Torres[0][i] = static_cast<std::int16_t>(n - i);
}

void PuzzleState::applyMove(std::int16_t d, std::int16_t a, std::int16_t b)
{
    if (d < 1 || d > MaxDiscs)
        throw std::out_of_range("disc size " + std::to_string(d) + " is not within 1.."
                                + std::to_string(MaxDiscs));
    requireTower(a, "source");
    requireTower(b, "destination");
    if (a == b)
        throw std::invalid_argument("a move must leave tower " + std::to_string(a));
    if (Altura[a] == 0)
        throw std::invalid_argument("tower " + std::to_string(a) + " has no disc to move");
    if (Altura[b] >= MaxDiscs)
        throw std::invalid_argument("tower " + std::to_string(b) + " is full");

    Altura[a] = static_cast<std::int16_t>(Altura[a] - 1);
    Torres[a][Altura[a]] = 0;
    Torres[b][Altura[b]] = d;
    Altura[b] = static_cast<std::int16_t>(Altura[b] + 1);
}
