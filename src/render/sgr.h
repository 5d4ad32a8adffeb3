// The PC colours as a terminal's SGR parameters: the one colour writer for the terminal's
// text and pictures and the plain print of the final screen.
#pragma once

#include <string>

namespace ansiscope {

enum class TerminalColours {
  k16,    // the 16 ANSI colours (SGR 30-37, 90-97, 40-47, 100-107)
  kTrue,  // 24-bit SGR with the exact PC palette
};

// PC colour number (blue = 1, green = 2, red = 4) to the ANSI colour index (red = 1, blue = 4).
inline int AnsiColourIndex(int pc_colour) {
  return ((pc_colour & 1) << 2) | (pc_colour & 2) | ((pc_colour & 4) >> 2);
}

// Appends the decimal digits of n (n >= 0).
void AppendNumber(std::string& out, int n);

// The SGR parameters of a PC colour (0 to 15) as foreground or background.
void AppendColour(std::string& out, TerminalColours colours, int colour, bool background);

}  // namespace ansiscope
