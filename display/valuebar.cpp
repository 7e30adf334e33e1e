#include "valuebar.h"

#include "focusmark.h"
#include "screenreader/install.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <QStyleOptionSlider>

#include <cmath>

ValueBar::ValueBar(QWidget *parent)
    : QScrollBar(Qt::Vertical, parent)
{
    installAccessibility();
    setSingleStep(1);
    setPageStep(1);
}

void ValueBar::setBarRange(int top, int bottom)
{
    Q_ASSERT(top > bottom);
    setRange(-top, -bottom);
}

QRect ValueBar::thumb() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
}

void ValueBar::paintEvent(QPaintEvent *event)
{
    QScrollBar::paintEvent(event);
    if (!hasFocus())
        return;
    if (!drawsWindowsControls(style())) {
        // The ring marks a focus the keyboard moved, as on the buttons; a
        // click with the mouse shows where the pointer is already.
        if (window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
            QPainter painter(this);
            paintFocusRing(painter, thumb(), palette());
        }
    } else if (flashShown && !buttonHeld) {
        QPainter painter(this);
        // A Windows scroll bar control shows its focus as a grey caret over the
        // thumb, inside its edge: a light face turns dark grey, a dark one
        // light grey. (A difference keeps the pixels opaque where an XOR of
        // the raster would not.)
        painter.setCompositionMode(QPainter::CompositionMode_Difference);
        painter.fillRect(thumb().adjusted(1, 1, -1, -1), QColor(128, 128, 128));
    }
}

void ValueBar::startFlashing()
{
    flashShown = true;
    // The caret's whole cycle, shown and hidden; none where it does not blink.
    const int cycle = QGuiApplication::styleHints()->cursorFlashTime();
    if (drawsWindowsControls(style()) && cycle > 0)
        flashTimer.start(cycle / 2, this);
}

void ValueBar::focusInEvent(QFocusEvent *event)
{
    // A click gives the focus before the press arrives; a release that went
    // elsewhere leaves no block hidden.
    buttonHeld = false;
    startFlashing();
    QScrollBar::focusInEvent(event);
}

void ValueBar::mousePressEvent(QMouseEvent *event)
{
    // A Windows scroll bar control hides its caret while a button is down on
    // it, and shows it again when the last one is released.
    buttonHeld = true;
    QScrollBar::mousePressEvent(event);
    update();
}

void ValueBar::mouseReleaseEvent(QMouseEvent *event)
{
    QScrollBar::mouseReleaseEvent(event);
    if (event->buttons() != Qt::NoButton)
        return;
    buttonHeld = false;
    if (hasFocus())
        startFlashing();
    update();
}

void ValueBar::focusOutEvent(QFocusEvent *event)
{
    flashTimer.stop();
    flashShown = false;
    QScrollBar::focusOutEvent(event);
}

void ValueBar::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != flashTimer.timerId()) {
        QScrollBar::timerEvent(event);
        return;
    }
    flashShown = !flashShown;
    update(thumb());
}
