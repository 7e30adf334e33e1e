#pragma once

class QByteArray;
class QFont;

// How far the text of a caption starts below the top of its box, in pixels:
// nothing where the face's ascent is its classic one, the line metrics (hhea)
// the layout was drawn with, and otherwise the difference rounded, a
// difference under a pixel left out (the same ascent, rounded differently).
// Liberation Sans Narrow 1.07.5 (Debian 13's fonts-liberation-sans-narrow)
// asks, with its USE_TYPO_METRICS flag, for its typographic ascent instead, a
// fifth of an em smaller (1491 units of 2048, not 1916), which without the
// gap puts every caption about 3 pixels higher, its ink on the top edge of
// the box; 1.07.4 (Debian 12's fonts-liberation) does not.
int captionTopGap(const QFont &font);

// The same from the face's own tables: HHEA and HEAD as the font holds them,
// PIXELSIZE its size and ASCENT the ascent, in pixels, that the font engine
// gives it. 0 when a table is too short or gives no units per em.
int captionTopGap(const QByteArray &hhea, const QByteArray &head, double pixelSize, double ascent);
