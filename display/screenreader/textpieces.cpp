#include "screenreader/textpieces.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber();
}

// Whether a sentence starts at `i`: the first character of the text, or the
// first one after a line end, or after ".", "!" or "?" and the spaces that
// follow them.
bool startsSentence(const QString &text, qsizetype i)
{
    if (i == 0)
        return true;
    if (isLineEnd(text[i - 1]))
        return true;
    if (text[i].isSpace())
        return false;
    qsizetype j = i - 1;
    if (!text[j].isSpace())
        return false;
    while (j > 0 && text[j].isSpace() && !isLineEnd(text[j]))
        --j;
    return text[j] == u'.' || text[j] == u'!' || text[j] == u'?';
}

bool startsWord(const QString &text, qsizetype i)
{
    return isWordCharacter(text[i]) && (i == 0 || !isWordCharacter(text[i - 1]));
}

// The piece from the last start at or before `at` to the next start after it.
template <typename StartsAt>
TextSegment pieceAround(const QString &text, qsizetype at, StartsAt startsAt)
{
    qsizetype start = at;
    while (start > 0 && !startsAt(text, start))
        --start;
    qsizetype end = at + 1;
    while (end < text.size() && !startsAt(text, end))
        ++end;
    return {static_cast<int>(start), static_cast<int>(end)};
}

int length(const QString &text)
{
    return static_cast<int>(text.size());
}

} // namespace

bool isLineEnd(QChar c)
{
    return c == u'\n' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
}

TextSegment textSegmentAt(const QString &text, const QList<int> &lineStarts, int offset,
                          QAccessible::TextBoundaryType type)
{
    const int size = length(text);
    if (offset < 0 || offset > size)
        return {-1, -1};
    if (type == QAccessible::CharBoundary) {
        if (offset == size)
            return {size, size};
        const bool pair = text[offset].isHighSurrogate() && offset + 1 < size
            && text[offset + 1].isLowSurrogate();
        return {offset, offset + (pair ? 2 : 1)};
    }
    if (type == QAccessible::NoBoundary)
        return {0, size};
    if (size == 0)
        return {0, 0};
    if (type == QAccessible::LineBoundary) {
        // The line that holds the offset; at the end of a text whose last
        // character ends a line, the empty line after it.
        const auto next = std::upper_bound(lineStarts.begin(), lineStarts.end(), offset);
        const int start = next == lineStarts.begin() ? 0 : std::min(*(next - 1), size);
        const int end = next == lineStarts.end() ? size : std::min(*next, size);
        return {start, end};
    }
    // A word, a sentence or a paragraph: the end of the text belongs to the
    // last piece.
    const qsizetype at = offset == size ? size - 1 : offset;
    switch (type) {
    case QAccessible::WordBoundary:
        return pieceAround(text, at, startsWord);
    case QAccessible::SentenceBoundary:
        return pieceAround(text, at, startsSentence);
    default: // a paragraph ends at a line end
        return pieceAround(
            text, at, [](const QString &t, qsizetype i) { return i == 0 || isLineEnd(t[i - 1]); });
    }
}

TextSegment textSegmentBefore(const QString &text, const QList<int> &lineStarts, int offset,
                              QAccessible::TextBoundaryType type)
{
    const TextSegment at = textSegmentAt(text, lineStarts, offset, type);
    if (at.start < 0)
        return at;
    // At the end of the text a character is empty, and the one before it is
    // the last one.
    if (at.start == 0)
        return {0, 0};
    TextSegment piece = textSegmentAt(text, lineStarts, at.start - 1, type);
    piece.end = std::min(piece.end, at.start);
    return piece;
}

TextSegment textSegmentAfter(const QString &text, const QList<int> &lineStarts, int offset,
                             QAccessible::TextBoundaryType type)
{
    const TextSegment at = textSegmentAt(text, lineStarts, offset, type);
    if (at.start < 0)
        return at;
    const int size = length(text);
    if (at.end >= size)
        return {size, size};
    return textSegmentAt(text, lineStarts, at.end, type);
}

QString textPiece(const QString &text, TextSegment piece, int *startOffset, int *endOffset)
{
    *startOffset = piece.start;
    *endOffset = piece.end;
    if (piece.start < 0)
        return QString();
    return text.mid(piece.start, piece.end - piece.start);
}

QString textBetween(const QString &text, int startOffset, int endOffset)
{
    const int start = std::clamp(startOffset, 0, length(text));
    const int end = endOffset < 0 ? length(text) : std::clamp(endOffset, start, length(text));
    return text.mid(start, end - start);
}

TextSegment attributeRun(int size, int offset)
{
    if (offset < 0 || offset > size)
        return {-1, -1};
    return {0, size};
}

TextSegment rangeToLookAt(TextSegment asked, int size)
{
    const int end = asked.end == -1 ? size : asked.end;
    if (end <= asked.start)
        return asked;
    // One offset before the text (or before the end, for a range wholly
    // before it) and one after it stand for all the others.
    const int start = std::max(asked.start, std::min(end, 0) - 1);
    const int last = asked.end == -1 ? -1 : std::min(end, std::max(size, start + 1));
    return {start, last};
}

int longestGraphemeCluster(const QString &text)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    qsizetype longest = 0;
    qsizetype from = 0;
    for (qsizetype at = graphemes.toNextBoundary(); at > 0; at = graphemes.toNextBoundary()) {
        longest = std::max(longest, at - from);
        from = at;
    }
    return static_cast<int>(longest);
}
