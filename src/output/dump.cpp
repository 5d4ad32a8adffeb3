/*
 * Writes a text screen out as strings in two forms: a full dump with the characters and attributes
 * in separate grids, and a trimmed print with optional SGR colours. Both pass characters through
 * AppendCp437.
 */
#include "output/dump.h"

#include <cstdio>
#include <vector>

#include "render/cp437.h"
#include "render/sgr.h"

namespace ansiscope {

std::string FormatDump(const ScreenSnapshot& screen, const DisplayInfo& display) {
  std::string out;
  out.reserve(8 * 1024);
  char line[64];
  out += "ansiscope-dump 1\n";
  if (display.graphics) {
    std::snprintf(line, sizeof line, "display graphics %dx%d\n", display.width, display.height);
    out += line;
  } else {
    out += "display text\n";
  }
  std::snprintf(line, sizeof line, "cursor %d %d\nattribute %02X\nsize %d %d\n", screen.column,
                screen.row, screen.attr, screen.columns(), screen.rows());
  out += line;
  // Nothing is trimmed here, so the rows of text and of attributes below match cell for cell.
  for (int r = 0; r < screen.rows(); ++r) {
    const Cell* row = screen.cells[r];
    for (int c = 0; c < screen.columns(); ++c) AppendCp437(out, row[c].ch);
    out += '\n';
  }
  static const char kHex[] = "0123456789ABCDEF";
  for (int r = 0; r < screen.rows(); ++r) {
    const Cell* row = screen.cells[r];
    for (int c = 0; c < screen.columns(); ++c) {
      // Two hex digits a cell, high nibble first: 80 columns make 160 digits.
      out += kHex[row[c].attr >> 4];
      out += kHex[row[c].attr & 15];
    }
    out += '\n';
  }
  return out;
}

// The leading 0 clears what the previous attribute set, blink included. For C9h, blink adds 5,
// foreground 9 gives 94 and background 4 gives 41.
std::string SgrForAttribute(uint8_t attr) {
  const Cell cell{0, attr};
  std::string sgr = cell.Blinks() ? "0;5;" : "0;";
  AppendColour(sgr, TerminalColours::k16, cell.Foreground(), false);
  sgr += ';';
  AppendColour(sgr, TerminalColours::k16, cell.Background(), true);
  return sgr;
}

namespace {

bool Blank(const Cell& cell, bool colour) {
  // With colour on, a space on a coloured background still shows, so it is not blank.
  bool blank_glyph = cell.ch == ' ' || cell.ch == 0 || cell.ch == 0xFF;
  return blank_glyph && (!colour || cell.Background() == 0);
}

}  // namespace

std::string FormatScreenText(const ScreenSnapshot& screen, bool colour) {
  std::vector<std::string> rows(static_cast<size_t>(screen.rows()));
  int last_row = -1;
  for (int r = 0; r < screen.rows(); ++r) {
    int end = screen.columns();
    while (end > 0 && Blank(screen.cells[r][end - 1], colour)) --end;
    // A blank row stays an empty string; it is printed as a bare newline if a later row shows
    // something.
    if (end == 0) continue;
    last_row = r;
    // No attribute equals -1, so the first cell of a coloured row always gets its sequence.
    int current = -1;
    for (int c = 0; c < end; ++c) {
      const Cell& cell = screen.cells[r][c];
      if (colour && cell.attr != current) {
        rows[r] += "\x1b[" + SgrForAttribute(cell.attr) + "m";
        current = cell.attr;
      }
      AppendCp437(rows[r], cell.ch);
    }
    if (colour) rows[r] += "\x1b[0m";
  }
  std::string out;
  for (int r = 0; r <= last_row; ++r) out += rows[r] + "\n";
  return out;
}

}  // namespace ansiscope
