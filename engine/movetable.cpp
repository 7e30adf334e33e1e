#include "movetable.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <stdexcept>

namespace {

// Longest log line: "1022    10 de 2 a 1\r\n" is 21 characters.
constexpr std::size_t MaxLineLength = 24;

// One log line, built in place without allocating.
class LogLine
{
public:
    LogLine &number(int value)
    {
        end = std::to_chars(end, std::end(line), value).ptr;
        return *this;
    }
    LogLine &text(std::string_view piece)
    {
        end = std::copy(piece.begin(), piece.end(), end);
        return *this;
    }
    std::string_view view() const { return {line, static_cast<std::size_t>(end - line)}; }

private:
    char line[MaxLineLength];
    char *end = line;
};

void appendLogLine(std::string &log, int m, int d, int a, int b)
{
    LogLine line;
    line.number(m).text("    ").number(d).text(" de ").number(a).text(" a ").number(b).text("\r\n");
    log.append(line.view());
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
