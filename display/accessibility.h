#pragma once

#include <QAccessible>
#include <QAccessibleWidget>
#include <QList>
#include <QObject>
#include <QRect>
#include <QString>

class QWidget;

// What assistive tools (screen readers, through Qt's accessibility bridges)
// find in the window besides what Qt gives every widget: the window as a
// frame, text boxes that answer every text query, the scroll bars of the move
// log with their own names, and a status line that speaks each move wherever
// the keyboard focus is.

// A piece of a text between two offsets, the end excluded.
struct TextSegment
{
    int start = 0;
    int end = 0;
    friend bool operator==(const TextSegment &, const TextSegment &) = default;
};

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

// The text interface of a control that shows one short line of text which
// the user does not edit: no caret, no selection, and every character placed
// on lineRect(). Every query about a piece of the line is answered by
// textSegmentAt.
class ReadOnlyTextLine : public QAccessibleTextInterface
{
public:
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                         int *endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                             int *endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                            int *endOffset) const override;
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override { }
    void removeSelection(int) override { }
    void setSelection(int, int, int) override { }
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override { }
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int, int) override { }
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

protected:
    virtual QString lineText() const = 0;
    // Where the line lies on the screen.
    virtual QRect lineRect() const = 0;
};

// A scroll bar as assistive tools read it: its value through the value
// interface and as its value text, and as its text its name and value
// ("temps 0.9"), which is what a screen reader's review of the window reads
// for it, where a bare scroll bar is read by its kind and value alone.
class ScrollBarAccessible : public QAccessibleWidget,
                            public QAccessibleValueInterface,
                            public ReadOnlyTextLine
{
public:
    explicit ScrollBarAccessible(QWidget *bar)
        : QAccessibleWidget(bar, QAccessible::ScrollBar)
    { }

    void *interface_cast(QAccessible::InterfaceType type) override;
    QString text(QAccessible::Text t) const override;
    using ReadOnlyTextLine::text;

protected:
    QString lineText() const override;
    QRect lineRect() const override { return rect(); }
};

// Installs the interfaces above; the window calls it before it creates its
// controls.
void installWindowAccessibility();

// The window's status line: an object of the accessible tree, not painted,
// that holds the newest move. A screen reader speaks it as it changes, as it
// speaks a status bar's notification, without the keyboard focus moving to it.
class StepAnnouncer : public QObject
{
    Q_OBJECT

public:
    // The window the status line belongs to.
    explicit StepAnnouncer(QWidget *window);

    // Says `text` to assistive tools; an empty text only clears the line.
    void announce(const QString &text);
    const QString &text() const { return message; }
    QWidget *window() const;

    // The notification inside the status line, which carries the text.
    QObject *notification() const { return note; }

private:
    QString message;
    QObject *note = nullptr;
};
