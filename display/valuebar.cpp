#include "valuebar.h"

ValueBar::ValueBar(QWidget *parent)
    : QScrollBar(Qt::Vertical, parent)
{
    setSingleStep(1);
    setPageStep(1);
}

void ValueBar::setBarRange(int top, int bottom)
{
    Q_ASSERT(top > bottom);
    setRange(-top, -bottom);
}
