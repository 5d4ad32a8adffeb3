// The CP437 (or another code page's) glyphs of 8, 14 or 16 lines for pictures and the
// window, and the parsers of the files they come from (the host reads them from the system
// at run time).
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

// The glyphs a run draws: cells of `height` lines (8, 14 or 16) in code page `codepage`.
struct FontChoice {
  int height = kGlyphHeight;
  int codepage = 437;
  bool operator==(const FontChoice&) const = default;
};

// Where a picture gets its font when it needs one: the font, or null with error set to one
// line. The host loads it once, on the first call.
using FontSource = std::function<const Font*(std::string* error)>;

// The parsers, on a file's bytes (a .gz file is already inflated).
// The table of `height` lines (8, 14 or 16) inside a VGA BIOS image, found by the
// signature of its 'A' glyph.
bool FindVgaFontTable(const std::string& image, Font* font, int height = kGlyphHeight);
// PSF1 or PSF2 with glyphs 8 dots wide and 8, 14 or 16 lines high. by_unicode: a Unicode
// table, when present, places each CP437 byte (a font of another layout shown as CP437);
// else the glyphs stand in the file's order (a code page's own font).
bool ParsePsfFont(const std::string& data, Font* font, std::string* error, bool by_unicode = true);
// A PSF font, or a raw table of 256 glyphs of 8, 14 or 16 bytes (2048, 3584 or 4096 bytes).
bool ParseFontFile(const std::string& data, Font* font, std::string* error);
// The font of `height` lines in a DOS code page file (a .cp of console-data: one code
// page's entry of a CPI file, its fonts of 16, 14 and 8 lines).
bool ParseCodePageFile(const std::string& data, int height, Font* font, std::string* error);

}  // namespace ansiscope
