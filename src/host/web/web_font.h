// The fonts of the page's pictures: the VGA BIOS's CP437 tables of 8, 14 and 16 lines and
// console-data's code pages, compiled in at build time from the files the native host
// reads at run time (/usr/share/vgabios/vgabios.bin, /usr/share/consolefonts).
#pragma once

#include <cstdint>

#include "render/font.h"

namespace ansiscope {

struct EmbeddedFontTable {
  int codepage;
  int height;
  uint8_t glyphs[256][kGlyphHeight];
};
extern const EmbeddedFontTable kEmbeddedFonts[];
extern const int kEmbeddedFontCount;

// The compiled-in font of the choice as the renderer's Font; CP437 of the height when the
// choice has none (the set-up says so first).
const Font& EmbeddedFont(const FontChoice& choice = FontChoice{});

}  // namespace ansiscope
