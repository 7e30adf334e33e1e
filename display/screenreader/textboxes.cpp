#include "screenreader/textboxes.h"

#include "screenreader/devicepixels.h"
#include "screenreader/textpieces.h"

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

// Qt's accessibility interfaces count in int, QString in qsizetype.
int length(const QString &text)
{
    return static_cast<int>(text.size());
}

} // namespace

QString textAttributes(int size, int offset, int *startOffset, int *endOffset)
{
    const TextSegment run = attributeRun(size, offset);
    *startOffset = run.start;
    *endOffset = run.end;
    return run.start < 0 ? QString() : QStringLiteral("language:ca");
}

QString ReadOnlyTextLine::text(int startOffset, int endOffset) const
{
    return textBetween(lineText(), startOffset, endOffset);
}

int ReadOnlyTextLine::characterCount() const
{
    return length(lineText());
}

QString ReadOnlyTextLine::textAtOffset(int offset, QAccessible::TextBoundaryType type,
                                       int *startOffset, int *endOffset) const
{
    const QString all = lineText();
    // The list {0} makes the text a single line that starts at offset 0. The text is read once, so
    // that the offsets are found in and cut from the same string.
    return textPiece(all, textSegmentAt(all, {0}, offset, type), startOffset, endOffset);
}

QString ReadOnlyTextLine::textBeforeOffset(int offset, QAccessible::TextBoundaryType type,
                                           int *startOffset, int *endOffset) const
{
    const QString all = lineText();
    return textPiece(all, textSegmentBefore(all, {0}, offset, type), startOffset, endOffset);
}

QString ReadOnlyTextLine::textAfterOffset(int offset, QAccessible::TextBoundaryType type,
                                          int *startOffset, int *endOffset) const
{
    const QString all = lineText();
    return textPiece(all, textSegmentAfter(all, {0}, offset, type), startOffset, endOffset);
}

// A read-only line has no selection, so an empty range comes back whatever index is asked for.
void ReadOnlyTextLine::selection(int, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
}

QRect ReadOnlyTextLine::characterRect(int offset) const
{
    // The offset just after the last character, where a caret could stand, has no character and so
    // no place.
    if (offset < 0 || offset >= characterCount())
        return QRect();
    return lineRect();
}

int ReadOnlyTextLine::offsetAtPoint(const QPoint &point) const
{
    // All characters share the line's rectangle, so a point within it cannot tell them apart and
    // gives the first.
    return lineRect().contains(point) ? 0 : -1;
}

QString ReadOnlyTextLine::attributes(int offset, int *startOffset, int *endOffset) const
{
    return textAttributes(characterCount(), offset, startOffset, endOffset);
}

namespace {

// A text box as assistive tools read it: its text, the caret and the
// selection, each character's place on the screen, and edits. Every query
// about a piece of the text is answered by textSegmentAt, so that none can
// fail to end, the end of the text included.
class TextBoxAccessible : public QAccessibleWidget,
                          public QAccessibleTextInterface,
                          public QAccessibleEditableTextInterface
{
public:
    TextBoxAccessible(QWidget *box, bool manyLines)
        : QAccessibleWidget(box, QAccessible::EditableText)
        , multiLine(manyLines)
    { }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // Each interface is a separate base at its own address within the object. The result
        // travels as a void pointer, so the cast to the exact base must be made here, or the
        // caller would use the wrong address.
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // Asked anew each time, so a box that is switched to read-only or back is reported
        // rightly.
        s.readOnly = readOnly();
        s.editable = !readOnly();
        s.selectableText = true;
        s.multiLine = multiLine;
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        // The whole text is the box's value; its name and description stay with Qt.
        if (t == QAccessible::Value)
            return content();
        return QAccessibleWidget::text(t);
    }

    // The box and each character in the screen's pixels (devicepixels.h).
    QRect rect() const override { return screenRect(widget()); }

    // QAccessibleTextInterface
    QString text(int startOffset, int endOffset) const override
    {
        return textBetween(content(), startOffset, endOffset);
    }
    int characterCount() const override { return length(content()); }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                         int *endOffset) const override
    {
        const QString all = content();
        return textPiece(all, textSegmentAt(all, startsFor(type), resolved(offset), type),
                         startOffset, endOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                             int *endOffset) const override
    {
        const QString all = content();
        return textPiece(all, textSegmentBefore(all, startsFor(type), resolved(offset), type),
                         startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                            int *endOffset) const override
    {
        const QString all = content();
        return textPiece(all, textSegmentAfter(all, startsFor(type), resolved(offset), type),
                         startOffset, endOffset);
    }

    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        // One run of the box's own font over the whole text.
        return textAttributes(characterCount(), offset, startOffset, endOffset);
    }

    int offsetAtPoint(const QPoint &point) const override
    {
        // Tries the characters one by one and gives the first whose place holds the point, or -1
        // if none does. Each try measures the text again, which suits a short line; the many-line
        // box has its own way.
        const int size = characterCount();
        for (int i = 0; i < size; ++i)
            if (characterRect(i).contains(point))
                return i;
        return -1;
    }

    // QAccessibleEditableTextInterface
    void deleteText(int startOffset, int endOffset) override
    {
        // Deleting replaces a range with nothing and inserting replaces an empty range, so both
        // keep to the read-only check and the limits of replaceText.
        replaceText(startOffset, endOffset, QString());
    }
    void insertText(int offset, const QString &text) override { replaceText(offset, offset, text); }

protected:
    // Its length is the character count and its indexes are the offsets of every query, so a
    // subclass must give the text with the same positions its caret and selection use.
    virtual QString content() const = 0;
    virtual QList<int> lineStarts() const = 0;
    virtual bool readOnly() const = 0;

    // Only lines need the layout's line starts, which take a walk over every
    // paragraph to find.
    QList<int> startsFor(QAccessible::TextBoundaryType type) const
    {
        return type == QAccessible::LineBoundary ? lineStarts() : QList<int>{0};
    }

    // -2 stands for the caret, as Qt's own text interfaces take it.
    int resolved(int offset) const { return offset == -2 ? cursorPosition() : offset; }

private:
    const bool multiLine;
};

// The step line and any other single-line box.
class LineEditAccessible : public TextBoxAccessible
{
public:
    explicit LineEditAccessible(QLineEdit *edit)
        : TextBoxAccessible(edit, false)
    { }

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        // A line edit has at most one selection, so any index but 0 gives the empty range set
        // above.
        if (selectionIndex == 0 && edit()->hasSelectedText()) {
            *startOffset = edit()->selectionStart();
            *endOffset = edit()->selectionEnd();
        }
    }
    int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override
    {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex == 0)
            edit()->deselect();
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex != 0)
            return;
        const int size = characterCount();
        // The ends are limited separately and may be in reverse order: 5 and 2 give a length of
        // -3, which QLineEdit takes as a selection made backwards, with the caret at 2.
        const int start = std::clamp(startOffset, 0, size);
        const int end = std::clamp(endOffset, 0, size);
        edit()->setSelection(start, end - start);
    }
    int cursorPosition() const override { return edit()->cursorPosition(); }
    void setCursorPosition(int position) override { edit()->setCursorPosition(position); }

    QRect characterRect(int offset) const override
    {
        const QString all = content();
        if (offset < 0 || offset >= length(all))
            return QRect();
        // The text starts 2 pixels into the box's contents and is not
        // scrolled while it fits, which a step line always does.
        QStyleOptionFrame option;
        option.initFrom(edit());
        option.rect = edit()->contentsRect();
        option.lineWidth = edit()->hasFrame()
            ? edit()->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit())
            : 0;
        const QRect contents = edit()
                                   ->style()
                                   ->subElementRect(QStyle::SE_LineEditContents, &option, edit())
                                   .marginsRemoved(edit()->textMargins());
        const QFontMetrics metrics(edit()->font());
        const int left = contents.left() + 2 + leftEdges(all)[offset];
        const int width = metrics.horizontalAdvance(all.mid(offset, 1));
        const int top = contents.top() + (contents.height() - metrics.height()) / 2;
        return toScreenPixels(
            QRect(edit()->mapToGlobal(QPoint(left, top)), QSize(width, metrics.height())), edit());
    }

    // A line edit scrolls to keep its caret in view, so moving the caret there brings the text
    // into sight.
    void scrollToSubstring(int startIndex, int) override { edit()->setCursorPosition(startIndex); }

    void replaceText(int startOffset, int endOffset, const QString &text) override
    {
        if (readOnly())
            return;
        QString all = content();
        const int start = std::clamp(startOffset, 0, length(all));
        // The end is kept from falling before the start, so a reversed range counts as empty: 7
        // and 3 in a text of ten characters insert at 7 and remove nothing.
        const int end = std::clamp(endOffset, start, length(all));
        all.replace(start, end - start, text);
        // setText leaves the caret at the end of the text, so the caret is placed after it, behind
        // what was inserted. Putting "xy" for offsets 2 to 5 of "abcdefgh" gives "abxyfgh" with
        // the caret at 4. It signals textChanged, but not textEdited.
        edit()->setText(all);
        edit()->setCursorPosition(start + length(text));
    }

protected:
    QString content() const override { return edit()->text(); }
    QList<int> lineStarts() const override { return {0}; }

    // Where each character of the text starts, from the text's left edge, as
    // the box lays the text out; worked out once per text and font, since a
    // client asks for every character in turn (offsetAtPoint, and Qt's
    // GetRangeExtents). The text is walked once, cluster by cluster: the
    // layout places a grapheme boundary at least 16 characters after the
    // last one it placed (each such question walks the line, so asking it at
    // every boundary would cost the square of the length), and the
    // boundaries between are placed from there by the width of the few
    // characters between. A character inside a cluster starts where its
    // cluster does: measuring the text up to each one cost the square of the
    // cluster's length (51 s for one cluster of 16,384 characters).
    const QList<int> &leftEdges(const QString &all) const
    {
        if (!all.isSharedWith(measuredText) || edit()->font() != measuredFont || edges.isEmpty()) {
            QTextLayout layout(all, edit()->font());
            QTextOption option;
            option.setWrapMode(QTextOption::NoWrap);
            layout.setTextOption(option);
            layout.beginLayout();
            QTextLine line = layout.createLine();
            layout.endLayout();
            const QFontMetricsF metrics(edit()->font());
            QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, all);
            edges.clear();
            edges.reserve(all.size() + 1);
            int from = 0;
            qreal fromX = 0;
            edges.append(0);
            while (graphemes.toNextBoundary() > 0) {
                const int boundary = static_cast<int>(graphemes.position());
                qreal x = 0;
                if (boundary - from >= 16 && line.isValid()) {
                    x = line.cursorToX(boundary);
                    from = boundary;
                    fromX = x;
                } else {
                    x = fromX + metrics.horizontalAdvance(all.mid(from, boundary - from));
                }
                // The characters after the cluster's first start with it.
                while (edges.size() < boundary)
                    edges.append(edges.constLast());
                edges.append(qRound(x));
            }
            while (edges.size() <= all.size())
                edges.append(edges.constLast());
            measuredText = all;
            measuredFont = edit()->font();
        }
        return edges;
    }
    bool readOnly() const override { return edit()->isReadOnly(); }

private:
    QLineEdit *edit() const { return static_cast<QLineEdit *>(widget()); }

    mutable QString measuredText;
    mutable QFont measuredFont;
    mutable QList<int> edges;
};

// The move log: many lines, laid out and wrapped by its document. Its only
// children are its two scroll bars.
class PlainTextEditAccessible : public TextBoxAccessible
{
public:
    explicit PlainTextEditAccessible(QPlainTextEdit *edit)
        : TextBoxAccessible(edit, true)
    { }

    // Both bars count even while they are hidden, so a child's index does not change as the log
    // grows.
    int childCount() const override { return static_cast<int>(bars().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const QList<QScrollBar *> list = bars();
        if (index < 0 || index >= list.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(list[index]);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        // An object that is not a scroll bar casts to null, which is not in the list, so the
        // answer is -1.
        return static_cast<int>(bars().indexOf(qobject_cast<QScrollBar *>(child->object())));
    }

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
        // textCursor() gives a copy. Reading it is enough here, but a change to it reaches the box
        // only through setTextCursor, as in the methods below.
        const QTextCursor cursor = edit()->textCursor();
        if (selectionIndex == 0 && cursor.hasSelection()) {
            *startOffset = cursor.selectionStart();
            *endOffset = cursor.selectionEnd();
        }
    }
    int selectionCount() const override { return edit()->textCursor().hasSelection() ? 1 : 0; }
    void addSelection(int startOffset, int endOffset) override
    {
        setSelection(0, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override
    {
        if (selectionIndex != 0)
            return;
        QTextCursor cursor = edit()->textCursor();
        // Drops the selection and leaves the caret where it was.
        cursor.clearSelection();
        edit()->setTextCursor(cursor);
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex != 0)
            return;
        QTextCursor cursor = edit()->textCursor();
        // The first call sets the anchor and the caret, the second moves the caret alone. A start
        // of 8 and an end of 3 leave the caret at 3, and the selection is then read back as 3 to
        // 8.
        cursor.setPosition(clamped(startOffset));
        cursor.setPosition(clamped(endOffset), QTextCursor::KeepAnchor);
        edit()->setTextCursor(cursor);
    }
    int cursorPosition() const override { return edit()->textCursor().position(); }
    void setCursorPosition(int position) override
    {
        QTextCursor cursor = edit()->textCursor();
        // QTextCursor does not move to a position outside the document, so the offset is brought
        // to the nearest end first.
        cursor.setPosition(clamped(position));
        edit()->setTextCursor(cursor);
    }

    // The character's place on its line, as its paragraph's layout has it:
    // where the caret would stand before it, as wide as the character and as
    // high as the line.
    QRect characterRect(int offset) const override
    {
        // The document counts the end of its last paragraph as one more
        // character than its text has.
        const QTextDocument *document = edit()->document();
        // For "ab" and "cd" on two lines the text has 5 characters and the document counts 6, so
        // offsets 0 to 4 have a place.
        if (offset < 0 || offset >= document->characterCount() - 1)
            return QRect();
        const QTextBlock block = document->findBlock(offset);
        const QTextLayout *layout = block.layout();
        // The layout counts from its paragraph's start: offset 4 of those two lines lies in the
        // paragraph at 3 and is position 1 there.
        const int inBlock = offset - block.position();
        const QTextLine line = layout ? layout->lineForTextPosition(inBlock) : QTextLine();
        // A paragraph that is not laid out has no line to give. This must come before
        // paragraphOrigin, which reads the paragraph's first line without a check.
        if (!line.isValid())
            return QRect();
        const QPointF start = paragraphOrigin(block);
        const QPoint topLeft(qRound(start.x() + line.cursorToX(inBlock)),
                             qRound(start.y() + line.y()));
        const QChar c = document->characterAt(offset);
        // A line end takes no width, so no point falls within it and offsetAtPoint does not find
        // it by its place.
        const int width = isLineEnd(c) ? 0 : QFontMetrics(edit()->font()).horizontalAdvance(c);
        return toScreenPixels(
            QRect(edit()->viewport()->mapToGlobal(topLeft), QSize(width, qRound(line.height()))),
            edit());
    }

    int offsetAtPoint(const QPoint &point) const override
    {
        // The point comes in the screen's pixels and must be turned into the window's before Qt
        // can map it into the viewport. A point over a scroll bar or the frame lies outside the
        // viewport and gives -1.
        const QPoint local = edit()->viewport()->mapFromGlobal(fromScreenPixels(point, edit()));
        if (!edit()->viewport()->rect().contains(local))
            return -1;
        // The caret position nearest the point is after the character under
        // it when the point is in the character's right half, and characters'
        // places, rounded to whole pixels, may share a column: the character
        // is the one, of those around that position, whose place holds the
        // point nearest its middle.
        const int nearest = edit()->cursorForPosition(local).position();
        // Stays the answer when no place holds the point, as to the right of a line's end or below
        // the last line.
        int found = nearest;
        int distance = std::numeric_limits<int>::max();
        // With characters 10 pixels wide and no scaling, a point at column 27 lies in character 2,
        // at 20 to 29, but the nearest caret position is 3; trying 2, 3 and 4 finds 2. Offsets
        // beyond either end of the text get an empty rectangle, which holds no point.
        for (const int offset : {nearest - 1, nearest, nearest + 1}) {
            const QRect place = characterRect(offset);
            if (place.contains(point) && std::abs(place.center().x() - point.x()) < distance) {
                found = offset;
                distance = std::abs(place.center().x() - point.x());
            }
        }
        return found;
    }

    void scrollToSubstring(int startIndex, int) override
    {
        // The view follows the caret, so the user's caret moves too and any selection is dropped.
        setCursorPosition(startIndex);
        edit()->ensureCursorVisible();
    }

    void replaceText(int startOffset, int endOffset, const QString &text) override
    {
        if (readOnly())
            return;
        // A cursor of its own does the edit, so the range need not become the user's selection
        // first. insertText replaces whatever lies between the two positions, in either order, and
        // turns line feeds into new paragraphs.
        QTextCursor cursor(edit()->document());
        cursor.setPosition(clamped(startOffset));
        cursor.setPosition(clamped(endOffset), QTextCursor::KeepAnchor);
        cursor.insertText(text);
    }

protected:
    QString content() const override { return edit()->toPlainText(); }

    // Where each laid-out line starts; a paragraph not laid out yet counts as
    // one line.
    QList<int> lineStarts() const override
    {
        // The starts come out in ascending order, as the paragraphs and their lines are walked
        // from the top. A paragraph at 10 whose second line begins 40 characters in adds 10 and
        // 50.
        QList<int> starts;
        for (QTextBlock block = edit()->document()->begin(); block.isValid();
             block = block.next()) {
            const QTextLayout *layout = block.layout();
            const int lines = layout ? layout->lineCount() : 0;
            if (lines == 0)
                starts << block.position();
            for (int i = 0; i < lines; ++i)
                starts << block.position() + layout->lineAt(i).textStart();
        }
        return starts;
    }
    bool readOnly() const override { return edit()->isReadOnly(); }

private:
    QPlainTextEdit *edit() const { return static_cast<QPlainTextEdit *>(widget()); }

    // Where the paragraph's layout starts in the viewport. The box finds it
    // by walking from its first visible paragraph, so it is worked out once a
    // paragraph, with the caret's place at the paragraph's start, and kept
    // while the text, its scrolling and its width stay as they were.
    QPointF paragraphOrigin(const QTextBlock &block) const
    {
        // Everything the kept place depends on goes into the key; something new that moves the
        // text within the viewport would have to be added to it.
        const Origin key{block.blockNumber(),
                         edit()->document()->revision(),
                         edit()->verticalScrollBar()->value(),
                         edit()->horizontalScrollBar()->value(),
                         edit()->viewport()->width(),
                         QPointF()};
        if (!(key == origin)) {
            const QTextLine first = block.layout()->lineAt(0);
            // The caret's rectangle is in the viewport's coordinates, and taking off the caret's
            // place within the layout leaves the layout's own corner. With the caret's top at 32
            // and the first line at 0 the origin is 32, so a line at 16 in the layout is drawn at
            // 48.
            const QRect caret = edit()->cursorRect(QTextCursor(block));
            // This overwrites the old place with the key's empty one, so the new place must be set
            // after it.
            origin = key;
            origin.place = QPointF(caret.left() - first.cursorToX(0), caret.top() - first.y());
        }
        return origin.place;
    }
    struct Origin
    {
        // No paragraph has the number -1, so the first query does not match and works out a place.
        int block = -1;
        int revision = -1;
        int vertical = 0;
        int horizontal = 0;
        int width = 0;
        QPointF place;
        bool operator==(const Origin &other) const
        {
            // The place is left out, being the result and not part of the key; a fresh key has
            // none yet and would otherwise not match.
            return block == other.block && revision == other.revision && vertical == other.vertical
                && horizontal == other.horizontal && width == other.width;
        }
    };
    // Mutable because the queries that fill it are const. It holds one paragraph, which is enough
    // when a tool asks for the characters of a line one after another.
    mutable Origin origin;

    QList<QScrollBar *> bars() const
    {
        // This order is the children's numbering: 0 is the vertical bar and 1 the horizontal one,
        // in child and indexOfChild alike.
        return {edit()->verticalScrollBar(), edit()->horizontalScrollBar()};
    }
    // The end of the text itself is allowed, as a caret may stand there. Each call builds the
    // whole text to count it.
    int clamped(int offset) const { return std::clamp(offset, 0, characterCount()); }
};

} // namespace

// Gives a new interface, which passes to the caller, or null for a class it does not know, so that
// the next factory can be asked.
QAccessibleInterface *accessibleTextBox(const QString &className, QObject *object)
{
    if (className == QLatin1String("QLineEdit"))
        if (auto *edit = qobject_cast<QLineEdit *>(object))
            return new LineEditAccessible(edit);
    if (className == QLatin1String("QPlainTextEdit"))
        if (auto *edit = qobject_cast<QPlainTextEdit *>(object))
            return new PlainTextEditAccessible(edit);
    return nullptr;
}
