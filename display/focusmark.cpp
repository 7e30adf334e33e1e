#include "focusmark.h"

#include <QPainter>
#include <QPalette>
#include <QStyle>

#include <cmath>

namespace {

// The relative luminance of a colour, and the contrast of two colours, as
// the accessibility guidelines (WCAG 2) define them.
double luminance(const QColor &colour)
{
    const auto linear = [](double c) {
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF())
        + 0.0722 * linear(colour.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The highlight colour, darkened on a light face or lightened on a dark one
// until it stands out from the face by 4.5 to 1: a focus mark needs 3 to 1,
// and a style's face shades a little either side of its button colour.
QColor ringColour(const QPalette &palette)
{
    const QColor face = palette.color(QPalette::Button);
    QColor colour = palette.color(QPalette::Highlight);
    const bool lightFace = luminance(face) > luminance(colour);
    for (int i = 0; i < 20 && contrast(colour, face) < 4.5; ++i)
        colour = lightFace ? colour.darker(115) : colour.lighter(115);
    return colour;
}

} // namespace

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
    painter.setPen(QPen(ringColour(palette), width));
    painter.setBrush(Qt::NoBrush);
    // One pixel in from the edge, where the style draws its outline, and the
    // pen's width wholly inside that.
    const qreal inset = 1 + width / 2;
    painter.drawRoundedRect(QRectF(area).adjusted(inset, inset, -inset, -inset), 2, 2);
    painter.restore();
}
