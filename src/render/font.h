// The 8x16 CP437 font for pictures and the window, loaded at run time from the system.
#pragma once

#include <cstdint>
#include <string>

namespace ansiscope {

inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 16;

// One glyph per CP437 byte; in each of the 16 lines the high bit is the leftmost pixel.
struct Font {
  uint8_t glyphs[256][kGlyphHeight] = {};
  std::string source;  // where the glyphs came from, for messages
};

inline constexpr const char* kVgaBiosPath = "/usr/share/vgabios/vgabios.bin";
inline constexpr const char* kConsoleFontPath = "/usr/share/consolefonts/default8x16.psf.gz";

// The user's font when font_path is set, else the VGA BIOS tables, else the console font.
// False with error set to one line (what failed, or which package to install).
bool LoadFont(const std::string& font_path, Font* font, std::string* error);
// The same with the two system places given.
bool LoadFontFrom(const std::string& font_path, const std::string& vga_bios_path,
                  const std::string& console_font_path, Font* font, std::string* error);

// The parsers behind LoadFont, on a file's bytes (a .gz file is already inflated).
// The 8x16 table inside a VGA BIOS image, found by the signature of its 'A' glyph.
bool FindVgaFontTable(const std::string& image, Font* font);
// PSF1 or PSF2 with 8x16 glyphs; a Unicode table, when present, places each CP437 byte.
bool ParsePsfFont(const std::string& data, Font* font, std::string* error);
// A PSF font, or a raw table of 256 glyphs of 16 bytes.
bool ParseFontFile(const std::string& data, Font* font, std::string* error);

}  // namespace ansiscope
