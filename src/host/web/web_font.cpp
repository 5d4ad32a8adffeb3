/*
 * Finds a compiled-in font table by height and code page and builds a Font from it once, so that
 * later requests for that table share one object.
 */
#include "host/web/web_font.h"

#include <cstring>
#include <memory>
#include <vector>

namespace ansiscope {

const Font& EmbeddedFont(const FontChoice& choice) {
  // One Font a table, made on first use and kept for the page's life.
  static std::vector<std::unique_ptr<Font>> fonts(static_cast<size_t>(kEmbeddedFontCount));
  int fallback = -1, found = -1;
  for (int i = 0; i < kEmbeddedFontCount; ++i) {
    const EmbeddedFontTable& table = kEmbeddedFonts[i];
    if (table.height == choice.height && table.codepage == choice.codepage) found = i;
    if (table.height == choice.height && table.codepage == 437) fallback = i;
    // For a height not met so far, the CP437 table of kGlyphHeight lines stands in; CP437 of the
    // right height, if it comes later, replaces it.
    if (fallback < 0 && table.height == kGlyphHeight && table.codepage == 437) fallback = i;
  }
  const int i = found >= 0 ? found : fallback;
  if (!fonts[i]) {
    auto font = std::make_unique<Font>();
    font->height = kEmbeddedFonts[i].height;
    std::memcpy(font->glyphs, kEmbeddedFonts[i].glyphs, sizeof font->glyphs);
    font->source = "the fonts built in";
    fonts[i] = std::move(font);
  }
  return *fonts[i];
}

}  // namespace ansiscope
