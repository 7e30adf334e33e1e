#pragma once

#include <QAccessible>
#include <QChar>
#include <QList>
#include <QString>

// The pieces of a text that assistive tools ask for (characters, words,
// sentences, lines, paragraphs), worked out from the text alone, so that every
// text interface of the window answers them alike and none needs a widget.

// A piece of a text between two offsets, the end excluded.
struct TextSegment
{
    int start = 0;
    int end = 0;
    friend bool operator==(const TextSegment &, const TextSegment &) = default;
};

// Whether `c` ends a line: a line feed or a paragraph or line separator.
bool isLineEnd(QChar c);

// The character, word, sentence, line or whole text around `offset`, as
// assistive tools ask for it. A word runs from its first letter or digit to
// the first letter or digit of the next one; a sentence from its first
// character after the end of the one before (". ", "! ", "? " or a line end)
// to the first character of the next; a line from a start in `lineStarts`
// (sorted, the first one 0) to the next. At the end of the text a character is
// empty and every other piece is the last one. Answers in one pass over the
// text, whatever the offset.
TextSegment textSegmentAt(const QString &text, const QList<int> &lineStarts, int offset,
                          QAccessible::TextBoundaryType type);

// The piece of the same kind just before the one around `offset`, and just
// after it; an empty piece at the start or the end of the text.
TextSegment textSegmentBefore(const QString &text, const QList<int> &lineStarts, int offset,
                              QAccessible::TextBoundaryType type);
TextSegment textSegmentAfter(const QString &text, const QList<int> &lineStarts, int offset,
                             QAccessible::TextBoundaryType type);

// The text of `piece`, whose offsets go to startOffset and endOffset as a text
// interface gives them; an empty text for a piece outside the text (-1, -1).
QString textPiece(const QString &text, TextSegment piece, int *startOffset, int *endOffset);

// The text from startOffset to endOffset, both kept within the text; a
// negative end stands for the end of the text.
QString textBetween(const QString &text, int startOffset, int endOffset);

// The run of like attributes around `offset` in a text of `size` characters
// set in one font: the whole text, or (-1, -1) for an offset outside it.
TextSegment attributeRun(int size, int offset);

// The offsets to look at for the place of every character from asked.start to
// asked.end, both included (an end of -1 standing for the end of the text), in
// a text of `size` characters: the same range with the offsets outside the
// text cut to one on each side, which have no place and add nothing, so that
// a range from -2^31 or to 2^31 - 1 takes no longer than the text. A range
// that ends before it starts is left as it is.
TextSegment rangeToLookAt(TextSegment asked, int size);

// The most UTF-16 code units one grapheme cluster (what a reader takes for
// one character) may have in a text from the bus: twice the 31 code points of
// a character and the 30 marks of Unicode's stream-safe text format (UAX
// #15), with room for the longest emoji sequences Unicode lists (a family of
// four with skin tones: 19 units). Qt shapes and places a cluster as one
// piece, in a time that grows faster than its length.
inline constexpr int longestClusterFromTheBus = 64;

// The length, in UTF-16 code units, of the longest grapheme cluster of
// `text`; in one pass over it.
int longestGraphemeCluster(const QString &text);
