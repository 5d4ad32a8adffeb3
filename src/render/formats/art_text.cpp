/*
 * Writes a canvas as lines of UTF-8 text, with SGR colour sequences when asked. ArtText finds the
 * last row worth printing with ArtTextRows and has AppendArtText write the rows up to it.
 * ShowsNothing decides for both what counts as empty, so the same colour mode must go to each.
 * ColoursOf turns a cell's attribute into the colours that AppendSgr writes.
 */
#include "render/formats/art_text.h"

#include <algorithm>

#include "render/cp437.h"
#include "render/sgr.h"

namespace ansiscope {

namespace {

// The colours a cell shows: foreground, background and blinking, as the canvas decides.
struct CellColours {
  int fg = 7;
  int bg = 0;
  bool blink = false;
  bool operator==(const CellColours&) const = default;
};

CellColours ColoursOf(const ArtCanvas& canvas, const Cell& cell) {
  CellColours c;
  // With 512 glyphs, foreground bit 3 picks the glyph set rather than a bright colour.
  c.fg = canvas.font_glyphs == 512 ? cell.Foreground() & 7 : cell.Foreground();
  c.bg = cell.Background(canvas.ice);
  c.blink = cell.Blinks(canvas.ice);
  return c;
}

// The foreground does not matter, as these three characters draw nothing. A space on blue is empty
// without colours but must be kept with them.
bool ShowsNothing(const ArtCanvas& canvas, const Cell& cell, ArtTextColours colours) {
  const bool blank_glyph = cell.ch == ' ' || cell.ch == 0 || cell.ch == 0xFF;
  return blank_glyph && (colours == ArtTextColours::kNone || ColoursOf(canvas, cell).bg == 0);
}

// Gives the parameters only; AppendSgr adds the escape and the final m. A foreground of AAh, 55h,
// 00h becomes "38;2;170;85;0".
void AppendRgb(std::string& out, const uint8_t rgb[3], bool background) {
  out += background ? "48;2;" : "38;2;";
  AppendNumber(out, rgb[0]);
  out.push_back(';');
  AppendNumber(out, rgb[1]);
  out.push_back(';');
  AppendNumber(out, rgb[2]);
}

// Each sequence begins with 0, a full reset, so blinking left on by the cell before is cleared
// without being tracked.
void AppendSgr(std::string& out, const ArtCanvas& canvas, const CellColours& c,
               ArtTextColours colours) {
  out += c.blink ? "\x1b[0;5;" : "\x1b[0;";
  if (colours == ArtTextColours::kTrue) {
    AppendRgb(out, canvas.palette[c.fg], false);
    out.push_back(';');
    AppendRgb(out, canvas.palette[c.bg], true);
  } else {
    AppendColour(out, TerminalColours::k16, c.fg, false);
    out.push_back(';');
    AppendColour(out, TerminalColours::k16, c.bg, true);
  }
  out.push_back('m');
}

}  // namespace

void AppendArtText(std::string& out, const ArtCanvas& canvas, int first, int count, int max_columns,
                   ArtTextColours colours) {
  const int from = std::clamp(first, 0, canvas.rows);
  // A negative first still counts: first -2 with count 5 gives rows 0 to 2. Using from as the
  // lower bound keeps the range from running backwards.
  const int to = std::clamp(first + std::max(count, 0), from, canvas.rows);
  const int width = std::clamp(max_columns, 0, canvas.columns);
  for (int r = from; r < to; ++r) {
    const Cell* row = ArtRow(canvas, r);
    int end = width;
    while (end > 0 && ShowsNothing(canvas, row[end - 1], colours)) --end;
    CellColours current;
    bool started = false;
    for (int c = 0; c < end; ++c) {
      if (colours != ArtTextColours::kNone) {
        const CellColours now = ColoursOf(canvas, row[c]);
        // A sequence is written only where the colours change. started forces one at the first
        // cell, even if its colours equal the defaults in current.
        if (!started || !(now == current)) AppendSgr(out, canvas, now, colours);
        current = now;
        started = true;
      }
      AppendCp437(out, row[c].ch);
    }
    if (started) out += "\x1b[0m";
    out.push_back('\n');
  }
}

// Looks at full rows, whatever width is printed later. A canvas with nothing to show gives 0, and
// ArtText is then an empty string.
int ArtTextRows(const ArtCanvas& canvas, ArtTextColours colours) {
  int rows = canvas.rows;
  auto empty = [&](int r) {
    const Cell* row = ArtRow(canvas, r);
    for (int c = 0; c < canvas.columns; ++c) {
      if (!ShowsNothing(canvas, row[c], colours)) return false;
    }
    return true;
  };
  while (rows > 0 && empty(rows - 1)) --rows;
  return rows;
}

std::string ArtText(const ArtCanvas& canvas, ArtTextColours colours) {
  std::string out;
  AppendArtText(out, canvas, 0, ArtTextRows(canvas, colours), canvas.columns, colours);
  return out;
}

}  // namespace ansiscope
