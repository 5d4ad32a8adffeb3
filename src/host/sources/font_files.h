// The fonts of pictures and the window as the system keeps them: the user's file, the VGA
// BIOS tables of Debian's vgabios package (CP437 in 8, 14 and 16 lines), and the code
// pages' console fonts of console-data.
#pragma once

#include <memory>
#include <string>

#include "host/sources/code_page_fonts.h"
#include "render/font.h"

namespace ansiscope {

inline constexpr const char* kVgaBiosPath = "/usr/share/vgabios/vgabios.bin";
inline constexpr const char* kConsoleFontPath = "/usr/share/consolefonts/default8x16.psf.gz";

// The glyphs of the choice: the user's font when font_path is set (its height must be the
// choice's), else code page 437 from the VGA BIOS tables (for 16 lines the console font
// when the image is missing), else the code page's console-data font. False with error set
// to one line (what failed, or which package to install).
bool LoadFontFor(const FontChoice& choice, const std::string& font_path, Font* font,
                 std::string* error);
// The same with the system places given.
bool LoadFontFrom(const FontChoice& choice, const std::string& font_path,
                  const std::string& vga_bios_path, const std::string& console_font_dir, Font* font,
                  std::string* error);
// The 16-line CP437 font (or the user's): LoadFontFor({16, 437}, font_path).
bool LoadFont(const std::string& font_path, Font* font, std::string* error);

// Reads the user's font file for its height alone: false with error set to one line.
bool ProbeFontFile(const std::string& font_path, int* height, std::string* error);

// The fonts of a process's runs, each loaded once on its first use and shared by runs side
// by side; the user's --font, if any, stands for every choice.
class FontLibrary {
 public:
  explicit FontLibrary(std::string font_path);
  ~FontLibrary();
  FontLibrary(const FontLibrary&) = delete;
  FontLibrary& operator=(const FontLibrary&) = delete;
  // The font of the choice, or null with error set to one line.
  const Font* Get(const FontChoice& choice, std::string* error);
  const std::string& font_path() const { return font_path_; }

 private:
  struct Loaded;
  std::string font_path_;
  std::unique_ptr<Loaded> loaded_;
};

// A source of the choice's font from the library, which it keeps alive.
FontSource FontSourceFor(std::shared_ptr<FontLibrary> library, const FontChoice& choice);
// A library of its own with the 16-line CP437 font (or the user's).
FontSource MakeFontSource(std::string font_path);

}  // namespace ansiscope
