#include "towerview.h"

#include "screenreader/devicepixels.h"
#include "screenreader/install.h"
#include "screenreader/textboxes.h"

#include <QAccessibleWidget>
#include <QFontMetrics>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// What assistive tools read of a tower box: a picture (a plain widget would be
// announced as a panel) whose description lists the discs it shows, worked out
// from the puzzle state whenever it is asked for. The same list is the box's
// text, which a screen reader's review of the window reads where the tower
// stands, under its caption, with no focus on the box.
class TowerAccessible : public QAccessibleWidget, public ReadOnlyTextLine
{
public:
    explicit TowerAccessible(TowerView *box)
        : QAccessibleWidget(box, QAccessible::Graphic)
        , shown(discs())
    { }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Description)
            return discs();
        return QAccessibleWidget::text(t);
    }

    // In the screen's pixels (devicepixels.h).
    QRect rect() const override { return screenRect(widget()); }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = true;
        return s;
    }

    // Tells listening tools what the list was and what it is now.
    void discsChanged()
    {
        const QString now = discs();
        if (now == shown)
            return;
        QAccessibleEvent described(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&described);
        QAccessibleTextUpdateEvent updated(this, 0, shown, now);
        shown = now;
        QAccessible::updateAccessibility(&updated);
    }

protected:
    QString lineText() const override { return discs(); }
    // The list is no drawing of the discs, only what they are: it reads as
    // one line along the top of the box, just under the tower's caption, so
    // that a review of the screen line by line reads the captions of the three
    // towers and then their discs.
    QRect lineRect() const override
    {
        const QWidget *box = widget();
        if (!box->isVisible())
            return QRect();
        const int height = std::min(box->height(), QFontMetrics(box->font()).height());
        return toScreenPixels(QRect(box->mapToGlobal(QPoint(0, 0)), QSize(box->width(), height)),
                              box);
    }

private:
    QString discs() const
    {
        const auto *box = static_cast<const TowerView *>(widget());
        return discListText(box->puzzle(), box->tower());
    }

    // The list as tools were last told it.
    QString shown;
};

} // namespace

QAccessibleInterface *accessibleTowerView(const QString &className, QObject *object)
{
    if (className != QLatin1String(TowerView::staticMetaObject.className()))
        return nullptr;
    auto *box = qobject_cast<TowerView *>(object);
    return box ? new TowerAccessible(box) : nullptr;
}

QString discListText(const PuzzleState &state, int tower)
{
    QStringList sizes;
    for (int j = 0; j < state.Altura[tower]; ++j)
        sizes << QString::number(state.Torres[tower][j]);
    return sizes.isEmpty() ? QStringLiteral("buida") : sizes.join(QStringLiteral(", "));
}

TowerView::TowerView(const PuzzleState &puzzle, int tower, QWidget *parent)
    : QWidget(parent)
    , state(puzzle)
    , towerNumber(tower)
    , telling(AnnouncementPace::WindowGap, [this] { tell(); })
{
    installAccessibility();
    // The paint covers every pixel, so Qt need not clear the box first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TowerView::redraw()
{
    update();
    // The description and the text follow the state by themselves; a
    // listening assistive tool is told when they have changed.
    if (!QAccessible::isActive())
        return;
    telling.offer();
}

void TowerView::tell()
{
    // The window's factory gives every tower box its own interface; another
    // one installed after it may not, and is then told nothing.
    if (auto *iface = dynamic_cast<TowerAccessible *>(QAccessible::queryAccessibleInterface(this)))
        iface->discsChanged();
}

void TowerView::setScale(double left, double top, double right, double bottom)
{
    scaleLeft = left;
    scaleTop = top;
    scaleRight = right;
    scaleBottom = bottom;
    update();
}

QRect TowerView::toDevicePixels(double x1, double y1, double x2, double y2) const
{
    // Each edge rounds to the nearest boundary of the screen's pixels, so bars
    // that share an edge in user units meet without a gap or an overlap, and
    // at a fractional device-pixel ratio (1.25 for 120 dots per inch) the
    // levels still differ in height by one screen pixel at most.
    const double ratio = devicePixelRatioF();
    const double columns = width() * ratio;
    const double rows = height() * ratio;
    const auto column = [this, columns](double x) {
        return static_cast<int>(std::lround((x - scaleLeft) / (scaleRight - scaleLeft) * columns));
    };
    const auto row = [this, rows](double y) {
        return static_cast<int>(std::lround((y - scaleTop) / (scaleBottom - scaleTop) * rows));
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

    // The discs are placed in device pixels. The engine keeps every height
    // and size within its limits; a state outside them is a fault of the
    // engine, not something to draw around.
    const qreal ratio = devicePixelRatioF();
    painter.scale(1 / ratio, 1 / ratio);
    const int height = state.Altura[towerNumber];
    Q_ASSERT(height >= 0 && height <= PuzzleState::MaxDiscs);
    for (int j = 0; j < height; ++j) {
        const int s = state.Torres[towerNumber][j];
        Q_ASSERT(s >= 1 && s <= PuzzleState::MaxDiscs);
        painter.fillRect(toDevicePixels(-s, j, s, j + 1), QColor(PaletteColours[s]));
    }
}
