/*
 * Writes colour parameters only, without the escape sequence around them, so a caller can join
 * several.
 */
#include "render/sgr.h"

#include "render/palette.h"

namespace ansiscope {

void AppendNumber(std::string& out, int n) {
  char digits[12];
  int len = 0;
  // Digits come out lowest first and are reversed below; testing at the end lets 0 write one
  // digit.
  do {
    digits[len++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0);
  while (len > 0) out.push_back(digits[--len]);
}

void AppendColour(std::string& out, TerminalColours colours, int colour, bool background) {
  if (colours == TerminalColours::kTrue) {
    out += background ? "48;2;" : "38;2;";
    AppendNumber(out, kPcPaletteRgb[colour][0]);
    out.push_back(';');
    AppendNumber(out, kPcPaletteRgb[colour][1]);
    out.push_back(';');
    AppendNumber(out, kPcPaletteRgb[colour][2]);
  } else {
    // Text backgrounds are 0 to 7; pictures also use the bright ones (SGR 100-107).
    int base = background ? (colour & 8 ? 100 : 40) : (colour & 8 ? 90 : 30);
    // Colour 12 has bit 8 set and 4 below it, ANSI index 1: 91 as foreground, 101 as background.
    AppendNumber(out, base + AnsiColourIndex(colour & 7));
  }
}

}  // namespace ansiscope
