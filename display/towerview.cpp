#include "towerview.h"

#include "accessibility.h"

#include <QAccessibleWidget>
#include <QPainter>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// The discs that count on a tower: the levels below its height that hold a
// disc size, the same ones the paint draws.
int levelsShown(const PuzzleState &state, int tower)
{
    return std::clamp<int>(state.Altura[tower], 0, PuzzleState::MaxDiscs);
}

bool isDisc(int s)
{
    return s >= 1 && s <= PuzzleState::MaxDiscs;
}

// What assistive tools read of a tower box: a picture (a plain widget would be
// announced as a panel) whose description lists the discs it shows, worked out
// from the puzzle state whenever it is asked for. The same list is the box's
// text, which a screen reader's review of the window reads where the tower
// stands, under its caption, with no focus on the box.
class TowerAccessible : public QAccessibleWidget, public QAccessibleTextInterface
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

    // QAccessibleTextInterface: a read-only line without a caret.
    QString text(int startOffset, int endOffset) const override
    {
        const QString all = discs();
        const auto size = static_cast<int>(all.size());
        const int start = std::clamp(startOffset, 0, size);
        const int end = endOffset < 0 ? size : std::clamp(endOffset, start, size);
        return all.mid(start, end - start);
    }
    int characterCount() const override { return static_cast<int>(discs().size()); }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                         int *endOffset) const override
    {
        const QString all = discs();
        return textPiece(all, textSegmentAt(all, {0}, offset, type), startOffset, endOffset);
    }
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                             int *endOffset) const override
    {
        const QString all = discs();
        return textPiece(all, textSegmentBefore(all, {0}, offset, type), startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int *startOffset,
                            int *endOffset) const override
    {
        const QString all = discs();
        return textPiece(all, textSegmentAfter(all, {0}, offset, type), startOffset, endOffset);
    }
    void selection(int, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override { }
    void removeSelection(int) override { }
    void setSelection(int, int, int) override { }
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override { }
    // Every character lies on the whole box: the list is no drawing of the
    // discs, only what they are.
    QRect characterRect(int offset) const override
    {
        if (offset < 0 || offset >= characterCount())
            return QRect();
        return rect();
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        return rect().contains(point) ? 0 : -1;
    }
    void scrollToSubstring(int, int) override { }
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        const int size = characterCount();
        const bool inside = offset >= 0 && offset <= size;
        *startOffset = inside ? 0 : -1;
        *endOffset = inside ? size : -1;
        return QString();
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

QAccessibleInterface *accessibleTowerView(const QString &className, QObject *object)
{
    if (className != QLatin1String(TowerView::staticMetaObject.className()))
        return nullptr;
    auto *box = qobject_cast<TowerView *>(object);
    return box ? new TowerAccessible(box) : nullptr;
}

} // namespace

QString discListText(const PuzzleState &state, int tower)
{
    QStringList sizes;
    for (int j = 0; j < levelsShown(state, tower); ++j) {
        const int s = state.Torres[tower][j];
        if (isDisc(s))
            sizes << QString::number(s);
    }
    return sizes.isEmpty() ? QStringLiteral("buida") : sizes.join(QStringLiteral(", "));
}

TowerView::TowerView(const PuzzleState &puzzle, int tower, QWidget *parent)
    : QWidget(parent)
    , state(puzzle)
    , towerNumber(tower)
{
    // Once, before the first box can be asked for its accessible interface.
    [[maybe_unused]] static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleTowerView);
        return true;
    }();
    // The paint covers every pixel, so Qt need not clear the box first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TowerView::redraw()
{
    update();
    // The description and the text follow the state by themselves; a
    // listening assistive tool is told when they have changed.
    if (QAccessible::isActive())
        static_cast<TowerAccessible *>(QAccessible::queryAccessibleInterface(this))->discsChanged();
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

    // The discs are placed in device pixels.
    const qreal ratio = devicePixelRatioF();
    painter.scale(1 / ratio, 1 / ratio);
    for (int j = 0; j < levelsShown(state, towerNumber); ++j) {
        const int s = state.Torres[towerNumber][j];
        if (!isDisc(s))
            continue; // not a disc: nothing to draw
        painter.fillRect(toDevicePixels(-s, j, s, j + 1), QColor(PaletteColours[s]));
    }
}
