#pragma once

#include "screenreader/textboxes.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QRect>
#include <QString>

#include <optional>

class QObject;
class QWidget;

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
    // In the screen's pixels (devicepixels.h).
    QRect rect() const override;
    using ReadOnlyTextLine::text;

protected:
    QString lineText() const override;
    QRect lineRect() const override { return rect(); }
};

// The value a bar takes when an assistive tool sets it to `toolValue` in its
// own units (the bar's value divided by `divisor`): the nearest whole value,
// kept between `bottom` and `top` however far outside it lies (infinities
// too); none for a value that is not a number, which leaves the bar as it was.
std::optional<int> barValueFor(double toolValue, int divisor, int bottom, int top);

// The interface of a bar of the class `className`: a ValueBar (the window's
// disc and speed bars) in the user's values, or a scroll bar of a text box as
// a child of the box; none for any other object.
QAccessibleInterface *accessibleBar(const QString &className, QObject *object);
