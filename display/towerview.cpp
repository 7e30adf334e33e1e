#include "towerview.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

TowerView::TowerView(const PuzzleState &puzzle, int tower, QWidget *parent)
    : QWidget(parent)
    , state(puzzle)
    , towerNumber(tower)
{
    // The paint covers every pixel, so Qt need not clear the box first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TowerView::setScale(double left, double top, double right, double bottom)
{
    scaleLeft = left;
    scaleTop = top;
    scaleRight = right;
    scaleBottom = bottom;
    update();
}

QRect TowerView::toPixels(double x1, double y1, double x2, double y2) const
{
    // Each edge rounds to the nearest pixel boundary, so bars that share an
    // edge in user units meet without a gap or an overlap.
    const auto column = [this](double x) {
        return static_cast<int>(std::lround((x - scaleLeft) / (scaleRight - scaleLeft) * width()));
    };
    const auto row = [this](double y) {
        return static_cast<int>(std::lround((y - scaleTop) / (scaleBottom - scaleTop) * height()));
    };
    const int left = std::min(column(x1), column(x2));
    const int right = std::max(column(x1), column(x2));
    const int top = std::min(row(y1), row(y2));
    const int bottom = std::max(row(y1), row(y2));
    return QRect(left, top, right - left, bottom - top);
}

void TowerView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(TowerBackground));

    const int height = std::clamp<int>(state.Altura[towerNumber], 0, PuzzleState::MaxDiscs);
    for (int j = 0; j < height; ++j) {
        const int s = state.Torres[towerNumber][j];
        if (s < 1 || s > PuzzleState::MaxDiscs)
            continue; // not a disc: nothing to draw
        painter.fillRect(toPixels(-s, j, s, j + 1), QColor(PaletteColours[s]));
    }
}
