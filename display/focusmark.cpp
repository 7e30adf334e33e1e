#include "focusmark.h"

#include <QPainter>
#include <QPalette>
#include <QStyle>

bool drawsWindowsControls(const QStyle *style)
{
    // The themed Windows style is built on the classic one.
    return style && style->inherits("QWindowsStyle");
}

void paintFocusRing(QPainter &painter, const QRect &area, const QPalette &palette)
{
    constexpr qreal width = 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette.color(QPalette::Highlight), width));
    painter.setBrush(Qt::NoBrush);
    // One pixel in from the edge, where the style draws its outline, and the
    // pen's width wholly inside that.
    const qreal inset = 1 + width / 2;
    painter.drawRoundedRect(QRectF(area).adjusted(inset, inset, -inset, -inset), 2, 2);
    painter.restore();
}
