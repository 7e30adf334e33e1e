#include "panelcachestyle.h"

#include <QPainter>
#include <QStyleOptionFrame>

PanelCacheStyle::PanelCacheStyle(QObject *owner)
{
    setParent(owner);
}

void PanelCacheStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
                                    QPainter *painter, const QWidget *widget) const
{
    const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
    if (element != PE_PanelLineEdit || !frame) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }

    const qreal ratio = painter->device()->devicePixelRatioF();
    if (panel.isNull() || panelSize != frame->rect.size() || panelState != frame->state
        || panelLineWidth != frame->lineWidth || panelPalette != frame->palette.cacheKey()
        || panelRatio != ratio) {
        QStyleOptionFrame atOrigin = *frame;
        atOrigin.rect.moveTo(0, 0);
        panel = QPixmap(frame->rect.size() * ratio);
        panel.setDevicePixelRatio(ratio);
        panel.fill(Qt::transparent);
        QPainter panelPainter(&panel);
        QProxyStyle::drawPrimitive(element, &atOrigin, &panelPainter, widget);
        panelSize = frame->rect.size();
        panelState = frame->state;
        panelLineWidth = frame->lineWidth;
        panelPalette = frame->palette.cacheKey();
        panelRatio = ratio;
    }
    painter->drawPixmap(frame->rect.topLeft(), panel);
}
