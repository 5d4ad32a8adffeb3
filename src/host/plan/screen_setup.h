// The screen a file's run gets: the PC's text mode and the glyphs' code page, from
// --text-mode and --codepage, else from the file's SAUCE record (its font name, and a
// character file's width), else the adapter's 80x25 in code page 437; and what of the
// record cannot be honoured, in one line.
#pragma once

#include <string>

#include "host/options/options.h"
#include "render/font.h"
#include "render/formats/sauce.h"

namespace ansiscope {

// What a SAUCE font name says about the screen: the IBM fonts' rows and cells (IBM VGA,
// IBM VGA50, IBM EGA, IBM EGA43) and the code page after them ("IBM VGA 866").
struct SauceFont {
  bool known = false;   // one of the IBM fonts above
  int rows = 25;        // 25, 43 or 50
  int char_height = 0;  // 16, 14 or 8; 0 when unknown
  int codepage = 0;     // 0: none named
  const char* family = "";
};
SauceFont SauceFontOf(const std::string& font_name);

struct ScreenChoice {
  TextMode mode;
  std::string mode_why;  // "SAUCE font IBM VGA50", "--text-mode", "the adapter's 80x25"
  // Where the columns, the rows and the glyphs came from: "SAUCE", "option", or "default"
  // (for the rows "the screen").
  const char* columns_from = "default";
  const char* rows_from = "the screen";
  const char* font_from = "default";
  FontChoice font;
  std::string font_why;  // "SAUCE font IBM VGA 866", "--codepage", "" for the default
  // A font or code page asked for that cannot be shown, one line: "font Amiga Topaz 1+ is
  // not available: shown with IBM VGA"; empty when none.
  std::string note;
};

ScreenChoice DecideScreen(const HostOptions& options, const SauceRecord* sauce);

// The name of the built-in glyphs a mode shows: IBM VGA (16 lines), IBM EGA (14), IBM
// VGA50 or IBM EGA43 (8).
std::string DefaultFontName(const TextMode& mode);

}  // namespace ansiscope
