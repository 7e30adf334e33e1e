#include "screenreader/bars.h"

#include "screenreader/devicepixels.h"
#include "valuebar.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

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

QRect ScrollBarAccessible::rect() const
{
    return screenRect(widget());
}

QString ScrollBarAccessible::lineText() const
{
    return text(QAccessible::Name) + u' ' + text(QAccessible::Value);
}

std::optional<int> barValueFor(double toolValue, int divisor, int bottom, int top)
{
    if (std::isnan(toolValue))
        return std::nullopt;
    // Kept within the bar before it is rounded to a whole value, which a
    // double far outside the range of int would not survive.
    const double scaled = std::clamp(toolValue * divisor, double(bottom), double(top));
    return static_cast<int>(std::lround(scaled));
}

namespace {

// A value as a number, or NaN for one that is none.
double toolValue(const QVariant &value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok ? number : std::nan("");
}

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
        if (const auto chosen =
                barValueFor(toolValue(value), divisor(), bar()->barBottom(), bar()->barTop()))
            bar()->setBarValue(*chosen);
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
    void setCurrentValue(const QVariant &value) override
    {
        if (const auto chosen =
                barValueFor(toolValue(value), 1, bar()->minimum(), bar()->maximum()))
            bar()->setValue(*chosen);
    }
    QVariant maximumValue() const override { return bar()->maximum(); }
    QVariant minimumValue() const override { return bar()->minimum(); }
    QVariant minimumStepSize() const override { return bar()->singleStep(); }

private:
    QScrollBar *bar() const { return static_cast<QScrollBar *>(widget()); }
    QAbstractScrollArea *area;
};

} // namespace

QAccessibleInterface *accessibleBar(const QString &className, QObject *object)
{
    if (className == QLatin1String(ValueBar::staticMetaObject.className())) {
        auto *bar = qobject_cast<ValueBar *>(object);
        return bar ? new ValueBarAccessible(bar) : nullptr;
    }
    if (className == QLatin1String("QScrollBar")) {
        // Qt keeps a scroll area's bars in a frame of their own inside the area.
        auto *bar = qobject_cast<QScrollBar *>(object);
        QWidget *frame = bar ? bar->parentWidget() : nullptr;
        auto *area = frame ? qobject_cast<QAbstractScrollArea *>(frame->parentWidget()) : nullptr;
        if (area && (area->verticalScrollBar() == bar || area->horizontalScrollBar() == bar))
            return new AreaScrollBarAccessible(bar, area);
    }
    return nullptr;
}
