#pragma once

#include <QPixmap>
#include <QProxyStyle>

// The application's style for one line edit, except that the edit's panel
// (its background and styled frame) is drawn once and then copied on every
// paint while the box's size, state and palette stay the same.
//
// The step line gets new text on every played move; drawing its antialiased
// rounded frame anew cost several times as much as the text and the three
// towers together. The line edit still paints its text itself each time.
class PanelCacheStyle : public QProxyStyle
{
    Q_OBJECT

public:
    // The style belongs to `owner` and is deleted with it.
    explicit PanelCacheStyle(QObject *owner);

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;

private:
    mutable QPixmap panel;
    mutable QSize panelSize;
    mutable State panelState = State_None;
    mutable int panelLineWidth = -1;
    mutable qint64 panelPalette = 0;
    mutable qreal panelRatio = 0;
};
