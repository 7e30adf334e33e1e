#include "movetable.h"

#include <charconv>
#include <stdexcept>

namespace {

// Longest log line: "1022    10 de 2 a 1\r\n" is 21 characters.
constexpr std::size_t MaxLineLength = 24;

char *writeNumber(char *out, int value)
{
    return std::to_chars(out, out + 8, value).ptr;
}

char *writeText(char *out, std::string_view text)
{
    return out + text.copy(out, text.size());
}

void appendLogLine(std::string &log, int m, int d, int a, int b)
{
    char line[MaxLineLength];
    char *out = writeNumber(line, m);
    out = writeText(out, "    ");
    out = writeNumber(out, d);
    out = writeText(out, " de ");
    out = writeNumber(out, a);
    out = writeText(out, " a ");
    out = writeNumber(out, b);
    out = writeText(out, "\r\n");
    log.append(line, out);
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

    // A generation is one burst of appends; reserve once so the log grows in a
    // single allocation.
    log.reserve(log.size() + static_cast<std::size_t>(moves) * MaxLineLength);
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
