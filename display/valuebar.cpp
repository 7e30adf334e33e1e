#include "valuebar.h"

#include "focusmark.h"

#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QStyleHints>
#include <QStyleOptionSlider>

namespace {

// What assistive tools read of a bar: the value the user chose, between the
// values at its two ends, rather than the negated one the scroll bar keeps.
class ValueBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit ValueBarAccessible(ValueBar *bar)
        : QAccessibleWidget(bar, QAccessible::ScrollBar)
    { }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return QString::number(bar()->barValue());
        return QAccessibleWidget::text(t);
    }

    QVariant currentValue() const override { return bar()->barValue(); }
    // The bar keeps a value outside its range to the nearer end, as it does a
    // click or a key.
    void setCurrentValue(const QVariant &value) override { bar()->setBarValue(value.toInt()); }
    QVariant maximumValue() const override { return bar()->barTop(); }
    QVariant minimumValue() const override { return bar()->barBottom(); }
    QVariant minimumStepSize() const override { return bar()->singleStep(); }

private:
    ValueBar *bar() const { return static_cast<ValueBar *>(widget()); }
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
    QPainter painter(this);
    if (!drawsWindowsControls(style())) {
        paintFocusRing(painter, thumb(), palette());
    } else if (flashShown) {
        // A Windows scroll bar control shows its focus as a grey caret over the
        // thumb, inside its edge: a light face turns dark grey, a dark one
        // light grey. (A difference keeps the pixels opaque where an XOR of
        // the raster would not.)
        painter.setCompositionMode(QPainter::CompositionMode_Difference);
        painter.fillRect(thumb().adjusted(1, 1, -1, -1), QColor(128, 128, 128));
    }
}

void ValueBar::focusInEvent(QFocusEvent *event)
{
    flashShown = true;
    // The caret's whole cycle, shown and hidden; none where it does not blink.
    const int cycle = QGuiApplication::styleHints()->cursorFlashTime();
    if (drawsWindowsControls(style()) && cycle > 0)
        flashTimer.start(cycle / 2, this);
    QScrollBar::focusInEvent(event);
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
