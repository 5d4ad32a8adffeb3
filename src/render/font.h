// The 8x16 CP437 font for pictures and the window, and the parsers of the files it comes
// from (the host reads them from the system at run time).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace ansiscope {

inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 16;

// One glyph per byte of its code page (CP437 unless said otherwise), `height` lines of it
// used (8, 14 or 16); in each line the high bit is the leftmost pixel.
struct Font {
  int height = kGlyphHeight;
  uint8_t glyphs[256][kGlyphHeight] = {};
  std::string source;  // where the glyphs came from, for messages
};

// Where a picture gets its font when it needs one: the font, or null with error set to one
// line. The host loads it once, on the first call.
using FontSource = std::function<const Font*(std::string* error)>;

// The parsers, on a file's bytes (a .gz file is already inflated).
// The 8x16 table inside a VGA BIOS image, found by the signature of its 'A' glyph.
bool FindVgaFontTable(const std::string& image, Font* font);
// PSF1 or PSF2 with 8x16 glyphs; a Unicode table, when present, places each CP437 byte.
bool ParsePsfFont(const std::string& data, Font* font, std::string* error);
// A PSF font, or a raw table of 256 glyphs of 16 bytes.
bool ParseFontFile(const std::string& data, Font* font, std::string* error);

}  // namespace ansiscope
