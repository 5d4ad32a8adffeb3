/*
 * Builds one Font from the compiled-in table on first use and never frees it, so references stay
 * valid until exit.
 */
#include "host/web/web_font.h"

#include <cstring>

namespace ansiscope {

const Font& EmbeddedFont() {
  static const Font* font = [] {
    auto* f = new Font;
    std::memcpy(f->glyphs, kEmbeddedVgaFont, sizeof f->glyphs);
    f->source = "the VGA BIOS tables built in";
    return f;
  }();
  return *font;
}

}  // namespace ansiscope
