#pragma once

#include <QAccessible>
#include <QRect>
#include <QString>

class QObject;

// The text interfaces of the window's controls. Qt's own text interfaces of a
// line edit never end a query at the end of its line; these answer every query
// about a piece of the text through textSegmentAt (textpieces.h), so that none
// can fail to end, the end of the text included.

// The attributes of the run around `offset` in a text of `size` characters,
// as Qt's bridges hand them on ("name:value;..."): one run over the whole
// text, in Catalan, the language of every text of the window ("language:ca",
// the attribute a screen reader picks its voice by, AT-SPI's and
// IAccessible2's "language"); none for an offset outside the text.
QString textAttributes(int size, int offset, int *startOffset, int *endOffset);

// The text interface of a control that shows one short line of text which
// the user does not edit: no caret, no selection, and every character placed
// on lineRect().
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

// The interface of a text box (QLineEdit, such as the step line, or
// QPlainTextEdit, such as the move log) of the class `className`: its text,
// caret, selection, each character's place on the screen, and edits; none for
// any other object.
QAccessibleInterface *accessibleTextBox(const QString &className, QObject *object);
