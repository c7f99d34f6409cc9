// The drawing styles of the content pack. Each picture or sheet frame of the manifest names a
// style with art= and the style's parameters; the card sheets have a style of their own.
#pragma once

#include <string>

#include "tools/content/Canvas.h"
#include "tools/content/ContentManifest.h"

namespace content {

// Draws an image or frame entry onto a canvas of the entry's size. False (with a reason) for
// an unknown style.
bool DrawArt(const Entry& e, Canvas& c, Fonts& f, std::string& error);

// Draws a card sheet: 13 x 5 cells of cellW x cellH. Card byte c sits at column
// (c mod 16) - 1, row c / 16; row 4 holds the big joker (column 0), the small joker (1), the
// face-down back (2) and the selection shade (3). Colour index 0 diamonds, 1 clubs, 2 hearts,
// 3 spades.
void DrawCardSheet(Canvas& c, Fonts& f, int cellW, int cellH);

}  // namespace content
