// The font of pictures and the window as the system keeps it: the user's file, the VGA BIOS
// tables of Debian's vgabios package, or the console font of console-data.
#pragma once

#include <string>

#include "render/font.h"

namespace ansiscope {

inline constexpr const char* kVgaBiosPath = "/usr/share/vgabios/vgabios.bin";
inline constexpr const char* kConsoleFontPath = "/usr/share/consolefonts/default8x16.psf.gz";

// The user's font when font_path is set, else the VGA BIOS tables, else the console font.
// False with error set to one line (what failed, or which package to install).
bool LoadFont(const std::string& font_path, Font* font, std::string* error);
// The same with the two system places given.
bool LoadFontFrom(const std::string& font_path, const std::string& vga_bios_path,
                  const std::string& console_font_path, Font* font, std::string* error);

// LoadFont(font_path) on the first call, its result (or its error) on every later one.
FontSource MakeFontSource(std::string font_path);

}  // namespace ansiscope
