#include "valuebar.h"

#include "accessibility.h"
#include "focusmark.h"

#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleHints>
#include <QStyleOptionSlider>

#include <cmath>

namespace {

// What assistive tools read of a bar: the value the user chose, between the
// values at its two ends, rather than the negated one the scroll bar keeps.
class ValueBarAccessible : public ScrollBarAccessible
{
public:
    explicit ValueBarAccessible(ValueBar *bar)
        : ScrollBarAccessible(bar)
    { }

    QVariant currentValue() const override { return reported(bar()->barValue()); }
    // The bar keeps a value outside its range to the nearer end, as it does a
    // click or a key.
    void setCurrentValue(const QVariant &value) override
    {
        bar()->setBarValue(static_cast<int>(std::lround(value.toDouble() * divisor())));
    }
    QVariant maximumValue() const override { return reported(bar()->barTop()); }
    QVariant minimumValue() const override { return reported(bar()->barBottom()); }
    QVariant minimumStepSize() const override { return reported(bar()->singleStep()); }

    // Only the bar's own caption names it: the number captions beside it are
    // labels for it too, but a screen reader that joined them all into the
    // bar's name would say "10 1 4" before the bar.
    QList<QPair<QAccessibleInterface *, QAccessible::Relation>> relations(
        QAccessible::Relation match) const override
    {
        auto list = QAccessibleWidget::relations(match);
        list.removeIf([this](const auto &relation) {
            return relation.second == QAccessible::Label && relation.first
                && relation.first->text(QAccessible::Name) != text(QAccessible::Name);
        });
        return list;
    }

private:
    ValueBar *bar() const { return static_cast<ValueBar *>(widget()); }
    int divisor() const { return bar()->reportedDivisor(); }
    // A whole number stays one, so that the disc count reads "4", not "4.0".
    QVariant reported(int value) const
    {
        if (divisor() == 1)
            return value;
        return static_cast<double>(value) / divisor();
    }
};

QAccessibleInterface *accessibleValueBar(const QString &className, QObject *object)
{
    if (className != QLatin1String(ValueBar::staticMetaObject.className()))
        return nullptr;
    auto *bar = qobject_cast<ValueBar *>(object);
    return bar ? new ValueBarAccessible(bar) : nullptr;
}

} // namespace

ValueBar::ValueBar(QWidget *parent)
    : QScrollBar(Qt::Vertical, parent)
{
    // Once, before the first bar can be asked for its accessible interface.
    [[maybe_unused]] static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleValueBar);
        return true;
    }();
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
