// The PC's text modes as the host offers them: --text-mode's value, the modes a card could
// show (80x25 in its own cells, 80x43 and 80x50 with the 8-line font, 80x28 and 80x30,
// 40x25, the VESA 132-column modes), and general COLSxROWS[:HEIGHT] screens for art drawn
// wider than any card. One answer, for the options, the file's set-up and --info.
#pragma once

#include <string>

#include "pc/console.h"
#include "pc/gfx.h"

namespace ansiscope {

// --text-mode's value: auto (SAUCE, else the adapter's 80x25), or columns and rows with a
// character height (0: the preset's, else the adapter's).
struct TextModeRequest {
  bool automatic = true;
  int columns = kDefaultColumns;
  int rows = kDefaultRows;
  int height = 0;
  bool operator==(const TextModeRequest&) const = default;
};

// "auto" or COLSxROWS[:HEIGHT], columns 40-255, rows 25-255, height 8, 14 or 16; false
// with why set to the reason.
bool ParseTextModeRequest(const std::string& text, TextModeRequest* request, std::string* why);

// The lines of mode 3's cells on the adapter: 16 on a VGA, 14 on an EGA, 8 without either.
int AdapterCharHeight(Adapter adapter);
// The adapter's own 80x25.
TextMode AdapterTextMode(Adapter adapter);

// The mode asked for on the adapter: a preset the adapter could show, or a general screen.
// False with why set to one line when the adapter could not show it (a preset of a card it
// is not, or more than 25 rows without an EGA or VGA, which the program cannot read).
bool ResolveTextMode(const TextModeRequest& request, Adapter adapter, TextMode* mode,
                     std::string* why);

// "80x50:8": the columns, the rows and the character height.
std::string TextModeName(const TextMode& mode);

}  // namespace ansiscope
