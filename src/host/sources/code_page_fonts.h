// The code pages' fonts that console-data has, as ansiscope reads them: which code page
// and height each file holds. Kept apart from the loader so that the page, which has the
// fonts compiled in, answers the same.
#pragma once

#include <span>
#include <string>

namespace ansiscope {

inline constexpr const char* kConsoleFontDir = "/usr/share/consolefonts";

// A code page's font in console-data: its file under kConsoleFontDir, a PSF font in the
// code page's own order or a DOS code page file (.cp) with fonts of 16, 14 and 8 lines.
struct CodePageFont {
  int codepage;
  int height;
  const char* file;
};
// Every one ansiscope reads, besides CP437's own in the VGA BIOS.
std::span<const CodePageFont> ConsoleDataFonts();
// Whether glyphs of the code page and height are there to be had: 437 at 8, 14 and 16
// lines, the others as console-data has them.
bool CodePageHasFont(int codepage, int height);
// "437, 737, 850, 857, 865, 866": the code pages with a font of some height.
std::string CodePagesWithFonts();
// The console-data file of the code page and height; null when there is none (and for
// 437, whose fonts are the VGA BIOS's).
const CodePageFont* FindCodePageFont(int codepage, int height);

}  // namespace ansiscope
