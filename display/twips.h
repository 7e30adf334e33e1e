#pragma once

// The window is laid out in twips, 1,440 to the inch. Qt's logical inch is 96
// logical pixels at every screen density (the device-pixel ratio carries the
// density), so a twip is 1/15 of a logical pixel: the window keeps its size in
// inches on every screen, and so do its fonts, which are given in points.
inline constexpr int TwipsPerPixel = 15;

// The window's client area, in twips.
inline constexpr int ClientWidthTwips = 9168;
inline constexpr int ClientHeightTwips = 4164;

// The pixel boundary nearest to a distance of `twips` from the client area's
// edge. A twip count is never half-way between two pixels, since 15 is odd.
constexpr int twipsToPixels(int twips)
{
    return (twips + TwipsPerPixel / 2) / TwipsPerPixel;
}
