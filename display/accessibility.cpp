#include "accessibility.h"

#include <QAbstractScrollArea>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <algorithm>

namespace {

bool isWordCharacter(QChar c)
{
    return c.isLetterOrNumber();
}

bool isLineEnd(QChar c)
{
    return c == u'\n' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator;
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

QString ReadOnlyTextLine::text(int startOffset, int endOffset) const
{
    const QString all = lineText();
    const int start = std::clamp(startOffset, 0, length(all));
    const int end = endOffset < 0 ? length(all) : std::clamp(endOffset, start, length(all));
    return all.mid(start, end - start);
}

int ReadOnlyTextLine::characterCount() const
{
    return length(lineText());
}

QString ReadOnlyTextLine::textAtOffset(int offset, QAccessible::TextBoundaryType type,
                                       int *startOffset, int *endOffset) const
{
    const QString all = lineText();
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

void ReadOnlyTextLine::selection(int, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
}

QRect ReadOnlyTextLine::characterRect(int offset) const
{
    if (offset < 0 || offset >= characterCount())
        return QRect();
    return lineRect();
}

int ReadOnlyTextLine::offsetAtPoint(const QPoint &point) const
{
    return lineRect().contains(point) ? 0 : -1;
}

QString ReadOnlyTextLine::attributes(int offset, int *startOffset, int *endOffset) const
{
    const int size = characterCount();
    const bool inside = offset >= 0 && offset <= size;
    *startOffset = inside ? 0 : -1;
    *endOffset = inside ? size : -1;
    return QString();
}

void *ScrollBarAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::ValueInterface)
        return static_cast<QAccessibleValueInterface *>(this);
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QString ScrollBarAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return currentValue().toString();
    return QAccessibleWidget::text(t);
}

QString ScrollBarAccessible::lineText() const
{
    return text(QAccessible::Name) + u' ' + text(QAccessible::Value);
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
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = readOnly();
        s.editable = !readOnly();
        s.selectableText = true;
        s.multiLine = multiLine;
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return content();
        return QAccessibleWidget::text(t);
    }

    // QAccessibleTextInterface
    QString text(int startOffset, int endOffset) const override
    {
        const QString all = content();
        const int start = std::clamp(startOffset, 0, length(all));
        const int end = endOffset < 0 ? length(all) : std::clamp(endOffset, start, length(all));
        return all.mid(start, end - start);
    }
    int characterCount() const override { return length(content()); }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                         int *endOffset) const override
    {
        const QString all = content();
        return textPiece(all, textSegmentAt(all, lineStarts(), resolved(offset), type), startOffset,
                         endOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                             int *endOffset) const override
    {
        const QString all = content();
        return textPiece(all, textSegmentBefore(all, lineStarts(), resolved(offset), type),
                         startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                            int *endOffset) const override
    {
        const QString all = content();
        return textPiece(all, textSegmentAfter(all, lineStarts(), resolved(offset), type),
                         startOffset, endOffset);
    }

    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        // One run of the box's own font over the whole text.
        const int size = characterCount();
        if (offset < 0 || offset > size) {
            *startOffset = *endOffset = -1;
            return QString();
        }
        *startOffset = 0;
        *endOffset = size;
        return QString();
    }

    int offsetAtPoint(const QPoint &point) const override
    {
        const int size = characterCount();
        for (int i = 0; i < size; ++i)
            if (characterRect(i).contains(point))
                return i;
        return -1;
    }

    // QAccessibleEditableTextInterface
    void deleteText(int startOffset, int endOffset) override
    {
        replaceText(startOffset, endOffset, QString());
    }
    void insertText(int offset, const QString &text) override { replaceText(offset, offset, text); }

protected:
    virtual QString content() const = 0;
    virtual QList<int> lineStarts() const = 0;
    virtual bool readOnly() const = 0;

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
        const int left = contents.left() + 2 + metrics.horizontalAdvance(all.left(offset));
        const int width = metrics.horizontalAdvance(all.mid(offset, 1));
        const int top = contents.top() + (contents.height() - metrics.height()) / 2;
        return QRect(edit()->mapToGlobal(QPoint(left, top)), QSize(width, metrics.height()));
    }

    void scrollToSubstring(int startIndex, int) override { edit()->setCursorPosition(startIndex); }

    void replaceText(int startOffset, int endOffset, const QString &text) override
    {
        if (readOnly())
            return;
        QString all = content();
        const int start = std::clamp(startOffset, 0, length(all));
        const int end = std::clamp(endOffset, start, length(all));
        all.replace(start, end - start, text);
        edit()->setText(all);
        edit()->setCursorPosition(start + length(text));
    }

protected:
    QString content() const override { return edit()->text(); }
    QList<int> lineStarts() const override { return {0}; }
    bool readOnly() const override { return edit()->isReadOnly(); }

private:
    QLineEdit *edit() const { return static_cast<QLineEdit *>(widget()); }
};

// The move log: many lines, laid out and wrapped by its document. Its only
// children are its two scroll bars.
class PlainTextEditAccessible : public TextBoxAccessible
{
public:
    explicit PlainTextEditAccessible(QPlainTextEdit *edit)
        : TextBoxAccessible(edit, true)
    { }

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
        return static_cast<int>(bars().indexOf(qobject_cast<QScrollBar *>(child->object())));
    }

    void selection(int selectionIndex, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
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
        cursor.clearSelection();
        edit()->setTextCursor(cursor);
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override
    {
        if (selectionIndex != 0)
            return;
        QTextCursor cursor = edit()->textCursor();
        cursor.setPosition(clamped(startOffset));
        cursor.setPosition(clamped(endOffset), QTextCursor::KeepAnchor);
        edit()->setTextCursor(cursor);
    }
    int cursorPosition() const override { return edit()->textCursor().position(); }
    void setCursorPosition(int position) override
    {
        QTextCursor cursor = edit()->textCursor();
        cursor.setPosition(clamped(position));
        edit()->setTextCursor(cursor);
    }

    QRect characterRect(int offset) const override
    {
        const QString all = content();
        if (offset < 0 || offset >= length(all))
            return QRect();
        QTextCursor cursor(edit()->document());
        cursor.setPosition(offset);
        const QRect caret = edit()->cursorRect(cursor);
        const QFontMetrics metrics(edit()->font());
        const int width = isLineEnd(all[offset]) ? 0 : metrics.horizontalAdvance(all[offset]);
        return QRect(edit()->viewport()->mapToGlobal(caret.topLeft()),
                     QSize(width, caret.height()));
    }

    int offsetAtPoint(const QPoint &point) const override
    {
        const QPoint local = edit()->viewport()->mapFromGlobal(point);
        if (!edit()->viewport()->rect().contains(local))
            return -1;
        return edit()->cursorForPosition(local).position();
    }

    void scrollToSubstring(int startIndex, int) override
    {
        setCursorPosition(startIndex);
        edit()->ensureCursorVisible();
    }

    void replaceText(int startOffset, int endOffset, const QString &text) override
    {
        if (readOnly())
            return;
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
    QList<QScrollBar *> bars() const
    {
        return {edit()->verticalScrollBar(), edit()->horizontalScrollBar()};
    }
    int clamped(int offset) const { return std::clamp(offset, 0, characterCount()); }
};

// A scroll bar of a text box: a child of the box itself in the tree, rather
// than of the frame Qt keeps it in.
class AreaScrollBarAccessible : public ScrollBarAccessible
{
public:
    AreaScrollBarAccessible(QScrollBar *bar, QAbstractScrollArea *owner)
        : ScrollBarAccessible(bar)
        , area(owner)
    { }

    QAccessibleInterface *parent() const override
    {
        return QAccessible::queryAccessibleInterface(area);
    }

    QVariant currentValue() const override { return bar()->value(); }
    void setCurrentValue(const QVariant &value) override { bar()->setValue(value.toInt()); }
    QVariant maximumValue() const override { return bar()->maximum(); }
    QVariant minimumValue() const override { return bar()->minimum(); }
    QVariant minimumStepSize() const override { return bar()->singleStep(); }

private:
    QScrollBar *bar() const { return static_cast<QScrollBar *>(widget()); }
    QAbstractScrollArea *area;
};

// The window: a frame, named by its title, whose last child is its status line.
class WindowAccessible : public QAccessibleWidget
{
public:
    WindowAccessible(QWidget *window, StepAnnouncer *statusLine)
        : QAccessibleWidget(window, QAccessible::Window)
        , announcer(statusLine)
    { }

    int childCount() const override { return QAccessibleWidget::childCount() + 1; }
    QAccessibleInterface *child(int index) const override
    {
        if (index == QAccessibleWidget::childCount())
            return QAccessible::queryAccessibleInterface(announcer);
        return QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (child && child->object() == announcer)
            return QAccessibleWidget::childCount();
        return QAccessibleWidget::indexOfChild(child);
    }

private:
    StepAnnouncer *announcer;
};

// The status line and its notification take no room on the screen: the
// window shows the same text in its step line, which is where a review of
// the screen finds it.
class StatusBarAccessible : public QAccessibleObject
{
public:
    explicit StatusBarAccessible(StepAnnouncer *announcer)
        : QAccessibleObject(announcer)
    { }

    QAccessibleInterface *parent() const override
    {
        return QAccessible::queryAccessibleInterface(announcer()->window());
    }
    int childCount() const override { return 1; }
    QAccessibleInterface *child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(announcer()->notification())
                          : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return child && child->object() == announcer()->notification() ? 0 : -1;
    }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? QStringLiteral("Estat") : QString();
    }
    QAccessible::Role role() const override { return QAccessible::StatusBar; }
    QAccessible::State state() const override { return {}; }

private:
    StepAnnouncer *announcer() const { return static_cast<StepAnnouncer *>(object()); }
};

class NotificationAccessible : public QAccessibleObject
{
public:
    NotificationAccessible(QObject *note, StepAnnouncer *statusLine)
        : QAccessibleObject(note)
        , announcer(statusLine)
    { }

    QAccessibleInterface *parent() const override
    {
        return QAccessible::queryAccessibleInterface(announcer);
    }
    int childCount() const override { return 0; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        return t == QAccessible::Name ? announcer->text() : QString();
    }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override { return {}; }

private:
    StepAnnouncer *announcer;
};

QAccessibleInterface *accessibleWindowPart(const QString &className, QObject *object)
{
    if (className == QLatin1String("QLineEdit"))
        if (auto *edit = qobject_cast<QLineEdit *>(object))
            return new LineEditAccessible(edit);
    if (className == QLatin1String("QPlainTextEdit"))
        if (auto *edit = qobject_cast<QPlainTextEdit *>(object))
            return new PlainTextEditAccessible(edit);
    if (className == QLatin1String("QScrollBar")) {
        // Qt keeps a scroll area's bars in a frame of their own inside the area.
        auto *bar = qobject_cast<QScrollBar *>(object);
        QWidget *frame = bar ? bar->parentWidget() : nullptr;
        auto *area = frame ? qobject_cast<QAbstractScrollArea *>(frame->parentWidget()) : nullptr;
        if (area && (area->verticalScrollBar() == bar || area->horizontalScrollBar() == bar))
            return new AreaScrollBarAccessible(bar, area);
        return nullptr;
    }
    if (className == QLatin1String(StepAnnouncer::staticMetaObject.className()))
        return new StatusBarAccessible(static_cast<StepAnnouncer *>(object));
    if (auto *announcer = qobject_cast<StepAnnouncer *>(object->parent()))
        if (announcer->notification() == object && className == QLatin1String("QObject"))
            return new NotificationAccessible(object, announcer);
    if (className == QLatin1String(object->metaObject()->className()))
        if (auto *window = qobject_cast<QWidget *>(object); window && window->isWindow())
            if (auto *announcer =
                    window->findChild<StepAnnouncer *>(QString(), Qt::FindDirectChildrenOnly))
                return new WindowAccessible(window, announcer);
    return nullptr;
}

} // namespace

void installWindowAccessibility()
{
    [[maybe_unused]] static const bool installed = [] {
        QAccessible::installFactory(accessibleWindowPart);
        return true;
    }();
}

StepAnnouncer::StepAnnouncer(QWidget *window)
    : QObject(window)
    , note(new QObject(this))
{
    installWindowAccessibility();
}

QWidget *StepAnnouncer::window() const
{
    return static_cast<QWidget *>(parent());
}

void StepAnnouncer::announce(const QString &text)
{
    if (text == message)
        return;
    message = text;
    if (!QAccessible::isActive())
        return;
    // The new name first, so that a tool that keeps names sees it; then the
    // notification shows, which is what a screen reader on the Linux
    // accessibility bus speaks (Orca speaks a status bar's notification as it
    // shows, whatever has the focus).
    QAccessibleEvent renamed(note, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&renamed);
    if (message.isEmpty())
        return;
    QAccessibleEvent shown(note, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
#ifdef Q_OS_WIN
    // Qt's UI Automation bridge raises a value change that carries a text as
    // a UI Automation notification, the newest one replacing any still being
    // spoken: what Windows screen readers speak wherever the focus is. (The
    // Linux bridge has no such path and would only warn of it.)
    QAccessibleValueChangeEvent changed(note, message);
    QAccessible::updateAccessibility(&changed);
#endif
}
