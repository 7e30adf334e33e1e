#include "valuebar.h"

#include <QAccessibleWidget>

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
