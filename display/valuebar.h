#pragma once

#include <QBasicTimer>
#include <QScrollBar>

// A vertical scroll bar whose top end carries the larger value, as a gauge
// reads: the top arrow, a click above the thumb, the wheel turned up and the
// Up key all raise the value.
//
// QScrollBar::setInvertedAppearance only moves the thumb, so the arrows and
// page clicks would then go the wrong way; the bar keeps the negated value
// inside instead, whose minimum is at the top. Read and set the value the user
// sees with barValue() and setBarValue(); valueChanged() still signals every
// change, while dragging too. Assistive tools are given the user's value and
// range too, through the bar's accessible value interface, in the units the
// window's caption shows it in (see setReportedDivisor).
//
// While it has the keyboard focus the bar marks its thumb in the manner of the
// style: under a Windows style a grey block flashes on it at the caret's
// rate (steady where the user has turned blinking off), hidden while a mouse
// button is held on the bar, as on a Windows scroll bar control; under the
// others a ring of the highlight colour surrounds it, once the focus came
// with the keyboard.
class ValueBar : public QScrollBar
{
    Q_OBJECT

public:
    explicit ValueBar(QWidget *parent = nullptr);

    // The value at the top end must be above the one at the bottom end.
    void setBarRange(int top, int bottom);
    int barTop() const { return -minimum(); }
    int barBottom() const { return -maximum(); }

    int barValue() const { return -value(); }
    void setBarValue(int value) { setValue(-value); }

    // Assistive tools read the value, its range and its step divided by
    // `divisor`: 10 gives the tenths of a second the speed bar keeps in
    // seconds. A value they set is multiplied back and rounded.
    void setReportedDivisor(int divisor) { toolDivisor = divisor; }
    int reportedDivisor() const { return toolDivisor; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRect thumb() const;
    // Shows the Windows block and starts its flashing afresh.
    void startFlashing();

    QBasicTimer flashTimer;
    bool flashShown = false;
    bool buttonHeld = false;
    int toolDivisor = 1;
};
