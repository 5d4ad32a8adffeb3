/*
 * Turns a canvas into lines of text, with colour codes for 24-bit or 16-colour terminals or with
 * none. ArtText takes the number of rows from ArtTextRows and has AppendArtText write them. Both
 * judge cells by ShowsNothing, so the blank ends of lines and the blank rows at the bottom are cut
 * by one rule. The canvas is only read.
 */
#include "render/formats/art_text.h"

#include <algorithm>

#include "render/cp437.h"
#include "render/palette.h"
#include "render/sgr.h"

namespace ansiscope {

namespace {

// The colours a cell shows: foreground, background (colour numbers, or 0xRRGGBB on a
// true-colour canvas) and blinking, as the canvas decides.
struct CellColours {
  uint32_t fg = 7;
  uint32_t bg = 0;
  bool blink = false;
  bool operator==(const CellColours&) const = default;
};

CellColours ColoursOf(const ArtCanvas& canvas, size_t i) {
  const Cell& cell = canvas.cells[i];
  CellColours c;
  if (canvas.true_colour()) {
    // These are RGB values, not colour numbers, and must not be used to index the palette; blink
    // stays false.
    c.fg = canvas.rgb[2 * i];
    c.bg = canvas.rgb[2 * i + 1];
    return c;
  }
  // With 512 glyphs, foreground bit 3 picks the glyph set rather than a bright colour.
  c.fg = canvas.font_glyphs == 512 ? cell.Foreground() & 7 : cell.Foreground();
  c.bg = cell.Background(canvas.ice);
  c.blink = cell.Blinks(canvas.ice);
  return c;
}

bool ShowsNothing(const ArtCanvas& canvas, size_t i, ArtTextColours colours) {
  const Cell& cell = canvas.cells[i];
  const bool blank_glyph = cell.ch == ' ' || cell.ch == 0 || cell.ch == 0xFF;
  // Without colours a background cannot be seen, so a space on blue counts as nothing; with
  // colours it is kept.
  return blank_glyph && (colours == ArtTextColours::kNone || ArtCellShowsNothing(canvas, i));
}

// The nearest of the PC's 16 colours to an RGB one, for a terminal of 16 colours.
int NearestPcColour(uint32_t rgb) {
  int best = 0;
  // -1 marks that no colour was measured yet. A sum is at most 3 * 255 * 255 = 195,075, well
  // within a long.
  long best_distance = -1;
  for (int k = 0; k < 16; ++k) {
    long distance = 0;
    for (int j = 0; j < 3; ++j) {
      const long d = static_cast<long>((rgb >> (16 - 8 * j)) & 0xFF) - kPcPaletteRgb[k][j];
      distance += d * d;
    }
    // Strictly less, so of two equally near colours the lower number wins.
    if (best_distance < 0 || distance < best_distance) {
      best = k;
      best_distance = distance;
    }
  }
  return best;
}

// Writes parameters only; the caller adds the escape and the final m. 0xFF8000 as background gives
// 48;2;255;128;0.
void AppendRgb(std::string& out, uint32_t rgb, bool background) {
  out += background ? "48;2;" : "38;2;";
  AppendNumber(out, (rgb >> 16) & 0xFF);
  out.push_back(';');
  AppendNumber(out, (rgb >> 8) & 0xFF);
  out.push_back(';');
  AppendNumber(out, rgb & 0xFF);
}

uint32_t RgbOf(const uint8_t rgb[3]) {
  return uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2];
}

void AppendSgr(std::string& out, const ArtCanvas& canvas, const CellColours& c,
               ArtTextColours colours) {
  // Starting from a reset clears a blink left by the cell before; both colours are then set anew.
  out += c.blink ? "\x1b[0;5;" : "\x1b[0;";
  const bool own = canvas.true_colour();
  if (colours == ArtTextColours::kTrue) {
    AppendRgb(out, own ? c.fg : RgbOf(canvas.palette[c.fg]), false);
    out.push_back(';');
    AppendRgb(out, own ? c.bg : RgbOf(canvas.palette[c.bg]), true);
  } else {
    AppendColour(out, TerminalColours::k16, own ? NearestPcColour(c.fg) : static_cast<int>(c.fg),
                 false);
    out.push_back(';');
    AppendColour(out, TerminalColours::k16, own ? NearestPcColour(c.bg) : static_cast<int>(c.bg),
                 true);
  }
  out.push_back('m');
}

}  // namespace

void AppendArtText(std::string& out, const ArtCanvas& canvas, int first, int count, int max_columns,
                   ArtTextColours colours) {
  const int from = std::clamp(first, 0, canvas.rows);
  // A negative first uses up part of count: first -2 and count 5 write rows 0 to 2.
  const int to = std::clamp(first + std::max(count, 0), from, canvas.rows);
  const int width = std::clamp(max_columns, 0, canvas.columns);
  for (int r = from; r < to; ++r) {
    const Cell* row = ArtRow(canvas, r);
    const size_t first_cell = static_cast<size_t>(r) * static_cast<size_t>(canvas.columns);
    int end = width;
    while (end > 0 && ShowsNothing(canvas, first_cell + end - 1, colours)) --end;
    CellColours current;
    bool started = false;
    for (int c = 0; c < end; ++c) {
      if (colours != ArtTextColours::kNone) {
        const CellColours now = ColoursOf(canvas, first_cell + c);
        // started makes a line's first cell write its code even when its colours equal the
        // defaults in current.
        if (!started || !(now == current)) AppendSgr(out, canvas, now, colours);
        current = now;
        started = true;
      }
      AppendCp437(out, row[c].ch);
    }
    // Reset before the line break, so that a background does not run on into the next line.
    if (started) out += "\x1b[0m";
    out.push_back('\n');
  }
}

// Unlike ArtRowsInUse this can return 0, so ArtText gives an empty string for a blank canvas.
int ArtTextRows(const ArtCanvas& canvas, ArtTextColours colours) {
  int rows = canvas.rows;
  auto empty = [&](int r) {
    const size_t first = static_cast<size_t>(r) * static_cast<size_t>(canvas.columns);
    for (int c = 0; c < canvas.columns; ++c) {
      if (!ShowsNothing(canvas, first + c, colours)) return false;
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
