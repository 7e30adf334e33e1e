#include "captiongap.h"

#include <QByteArray>
#include <QFont>
#include <QRawFont>
#include <QtEndian>

int captionTopGap(const QFont &font)
{
    const QRawFont raw = QRawFont::fromFont(font);
    return captionTopGap(raw.fontTable("hhea"), raw.fontTable("head"), raw.pixelSize(),
                         raw.ascent());
}

int captionTopGap(const QByteArray &hhea, const QByteArray &head, double pixelSize, double ascent)
{
    // hhea: the ascender at byte 4; head: the units per em at byte 18.
    if (hhea.size() < 6 || head.size() < 20)
        return 0;
    const int unitsPerEm = qFromBigEndian<quint16>(head.constData() + 18);
    if (unitsPerEm <= 0)
        return 0;
    const double classic = qFromBigEndian<qint16>(hhea.constData() + 4) * pixelSize / unitsPerEm;
    const double gap = classic - ascent;
    // Within a pixel the two are the same ascent, rounded differently.
    return gap >= 1 ? qRound(gap) : 0;
}
