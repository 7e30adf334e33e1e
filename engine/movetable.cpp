#include "movetable.h"

#include <stdexcept>

namespace {

// The log line of move m, disc d, from tower a to tower b.
void appendLogLine(std::string &log, int m, int d, int a, int b)
{
    log += std::to_string(m);
    log += "    ";
    log += std::to_string(d);
    log += " de ";
    log += std::to_string(a);
    log += " a ";
    log += std::to_string(b);
    log += "\r\n";
}

// Whether a, b and c are the towers 0, 1 and 2 in some order.
bool areTheThreeTowers(std::int16_t a, std::int16_t b, std::int16_t c)
{
    return PuzzleState::isTower(a) && PuzzleState::isTower(b) && PuzzleState::isTower(c) && a != b
        && a != c && b != c;
}

} // namespace

void MoveTable::startLog()
{
    log.assign(LogHeader);
}

void MoveTable::Telvo(std::int16_t n, std::int16_t TorreIni, std::int16_t TorreFin,
                      std::int16_t TorreAux)
{
    if (n < 1 || n > PuzzleState::MaxDiscs)
        throw std::out_of_range("disc count " + std::to_string(n) + " is not within 1.."
                                + std::to_string(PuzzleState::MaxDiscs));
    if (!areTheThreeTowers(TorreIni, TorreFin, TorreAux))
        throw std::invalid_argument("towers " + std::to_string(TorreIni) + ", "
                                    + std::to_string(TorreFin) + ", " + std::to_string(TorreAux)
                                    + " are not 0, 1 and 2");
    const int moves = (1 << n) - 1;
    if (k < 0 || k > Capacity - moves)
        throw std::out_of_range("the move table has no room for " + std::to_string(moves)
                                + " more moves after " + std::to_string(k));
    record(n, TorreIni, TorreFin, TorreAux);
}

void MoveTable::record(std::int16_t n, std::int16_t TorreIni, std::int16_t TorreFin,
                       std::int16_t TorreAux)
{
    if (n > 1)
        record(static_cast<std::int16_t>(n - 1), TorreIni, TorreAux, TorreFin);
    appendLogLine(log, k, n, TorreIni, TorreFin);
    Moviments[static_cast<std::size_t>(k)] = {n, TorreIni, TorreFin};
    k = static_cast<std::int16_t>(k + 1);
    if (n > 1)
        record(static_cast<std::int16_t>(n - 1), TorreAux, TorreFin, TorreIni);
}
