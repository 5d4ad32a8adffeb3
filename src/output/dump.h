// The text screen as text: the --dump format and the plain print of the final screen.
#pragma once

#include <string>

#include "pc/console.h"

namespace ansiscope {

// What the display shows, for the dump's second line.
struct DisplayInfo {
  bool graphics = false;
  int width = 640;
  int height = 480;
};

std::string FormatDump(const ScreenSnapshot& screen, const DisplayInfo& display);

// The final screen's rows as UTF-8, trailing blank cells and rows left out; with
// colour, 16-colour SGR sequences and a reset at the end of each row.
std::string FormatScreenText(const ScreenSnapshot& screen, bool colour);

// SGR parameters for a PC attribute with the 16 ANSI colours ("0;5;94;41").
std::string SgrForAttribute(uint8_t attr);

}  // namespace ansiscope
