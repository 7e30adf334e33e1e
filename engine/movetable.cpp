#include "movetable.h"

#include <algorithm>
#include <stdexcept>

namespace {

// Longest log line: "1022    10 de 2 a 1\r\n" is 21 characters.
constexpr std::size_t MaxLineLength = 21;

// Writes value, 0 to 9999, in plain decimal; returns the end of what it wrote.
char *writeNumber(char *out, int value)
{
    if (value >= 10) {
        if (value >= 100) {
            if (value >= 1000)
                *out++ = static_cast<char>('0' + value / 1000);
            *out++ = static_cast<char>('0' + value / 100 % 10);
        }
        *out++ = static_cast<char>('0' + value / 10 % 10);
    }
    *out++ = static_cast<char>('0' + value % 10);
    return out;
}

char *writeText(char *out, std::string_view piece)
{
    return std::copy(piece.begin(), piece.end(), out);
}

// The log line of move m, disc d, from tower a to tower b.
char *writeLogLine(char *out, int m, int d, int a, int b)
{
    out = writeNumber(out, m);
    out = writeText(out, "    ");
    out = writeNumber(out, d);
    out = writeText(out, " de ");
    out = writeNumber(out, a);
    out = writeText(out, " a ");
    out = writeNumber(out, b);
    return writeText(out, "\r\n");
}

bool isTower(std::int16_t t)
{
    return t >= 0 && t <= 2;
}

} // namespace

void MoveTable::startLog()
{
    log.assign(LogHeader);
}

void MoveTable::Telvo(std::int16_t n, std::int16_t TorreIni, std::int16_t TorreFin,
                      std::int16_t TorreAux)
{
    if (n < 1 || n > 10)
        throw std::out_of_range("disc count " + std::to_string(n) + " is not within 1..10");
    if (!isTower(TorreIni) || !isTower(TorreFin) || !isTower(TorreAux) || TorreIni == TorreFin
        || TorreIni == TorreAux || TorreFin == TorreAux)
        throw std::invalid_argument("towers " + std::to_string(TorreIni) + ", "
                                    + std::to_string(TorreFin) + ", " + std::to_string(TorreAux)
                                    + " are not 0, 1 and 2");
    const int moves = (1 << n) - 1;
    if (k < 0 || k > Capacity - moves)
        throw std::out_of_range("the move table has no room for " + std::to_string(moves)
                                + " more moves after " + std::to_string(k));

    // A generation is one burst of lines: they are written straight into room
    // made for the longest lines, which is then cut back to what was written.
    const std::size_t start = log.size();
    log.resize(start + static_cast<std::size_t>(moves) * MaxLineLength);
    char *const begin = log.data() + start;
    const char *const end = record(begin, n, TorreIni, TorreFin, TorreAux);
    log.resize(start + static_cast<std::size_t>(end - begin));
}

char *MoveTable::record(char *out, std::int16_t n, std::int16_t TorreIni, std::int16_t TorreFin,
                        std::int16_t TorreAux)
{
    if (n > 1)
        out = record(out, static_cast<std::int16_t>(n - 1), TorreIni, TorreAux, TorreFin);
    out = writeLogLine(out, k, n, TorreIni, TorreFin);
    Moviments[static_cast<std::size_t>(k)] = {n, TorreIni, TorreFin};
    k = static_cast<std::int16_t>(k + 1);
    if (n > 1)
        out = record(out, static_cast<std::int16_t>(n - 1), TorreAux, TorreFin, TorreIni);
    return out;
}
