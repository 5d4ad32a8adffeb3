#include "render/text_render.h"

#include <algorithm>

namespace ansiscope {

namespace {

constexpr int kNoCursor = kGlyphHeight;

// Lines first to last (exclusive) of one cell, line y at out + (y - first) * stride; the
// ninth column, when there is one, after the eighth.
template <int kWidth>
inline void DrawCellLines(const Font& font, const Cell& cell, const CellLook& look,
                          int cursor_first, int first, int last, uint8_t* out, size_t stride) {
  const uint8_t* glyph = font.glyphs[cell.ch];
  const uint8_t bg = cell.Background(look.ice);
  const uint8_t fg = cell.Blinks(look.ice) && !look.blink_visible ? bg : cell.Foreground();
  const bool line_graphics = kWidth > kGlyphWidth && cell.ch >= 0xC0 && cell.ch <= 0xDF;
  for (int y = first; y < last; ++y) {
    uint8_t* line = out + static_cast<size_t>(y - first) * stride;
    if (y >= cursor_first && y <= kCursorLastLine) {
      std::fill(line, line + kWidth, cell.Foreground());
      continue;
    }
    const uint8_t bits = glyph[y];
    for (int x = 0; x < kGlyphWidth; ++x) line[x] = (bits & (0x80 >> x)) ? fg : bg;
    if constexpr (kWidth > kGlyphWidth)
      line[kGlyphWidth] = line_graphics && (bits & 0x01) ? fg : bg;
  }
}

void DrawCellOfWidth(const Font& font, const Cell& cell, const CellLook& look, int cursor_first,
                     int first, int last, uint8_t* out, size_t stride) {
  if (look.cell_width == kVgaCellWidth) {
    DrawCellLines<kVgaCellWidth>(font, cell, look, cursor_first, first, last, out, stride);
  } else {
    DrawCellLines<kGlyphWidth>(font, cell, look, cursor_first, first, last, out, stride);
  }
}

}  // namespace

void RenderTextCell(const Font& font, const Cell& cell, const CellLook& look, bool cursor_here,
                    uint8_t* out, size_t stride) {
  DrawCellOfWidth(font, cell, look, cursor_here ? kCursorFirstLine : kNoCursor, 0, kGlyphHeight,
                  out, stride);
}

void RenderCellRow(const Font& font, const Cell* cells, int count, const CellLook& look,
                   uint8_t* out, size_t stride) {
  for (int c = 0; c < count; ++c) {
    DrawCellOfWidth(font, cells[c], look, kNoCursor, 0, kGlyphHeight,
                    out + static_cast<size_t>(c) * look.cell_width, stride);
  }
}

void RenderCellLinePacked(const Font& font, const Cell* cells, int count, int y, uint8_t* out,
                          bool ice) {
  for (int c = 0; c < count; ++c) {
    const uint8_t bits = font.glyphs[cells[c].ch][y];
    const uint8_t fg = cells[c].Foreground();
    const uint8_t bg = cells[c].Background(ice);
    // The four pixel pairs a pair of glyph bits can give.
    const uint8_t pairs[4] = {
        static_cast<uint8_t>(bg << 4 | bg), static_cast<uint8_t>(bg << 4 | fg),
        static_cast<uint8_t>(fg << 4 | bg), static_cast<uint8_t>(fg << 4 | fg)};
    out[0] = pairs[bits >> 6];
    out[1] = pairs[(bits >> 4) & 3];
    out[2] = pairs[(bits >> 2) & 3];
    out[3] = pairs[bits & 3];
    out += 4;
  }
}

int StretchedHeight(int width, int height, bool text) {
  const int screen = width * 3 / 4;
  if (!text) return screen;
  return static_cast<int>(static_cast<long long>(height) * screen / kTextPixelHeight);
}

void RenderCellLine(const Font& font, const Cell* cells, int count, const CellLook& look, int y,
                    uint8_t* out) {
  for (int c = 0; c < count; ++c) {
    DrawCellOfWidth(font, cells[c], look, kNoCursor, y, y + 1,
                    out + static_cast<size_t>(c) * look.cell_width, 0);
  }
}

void RenderTextScreen(const Font& font, const ScreenSnapshot& screen, const CellLook& look,
                      bool cursor_visible, uint8_t* out) {
  const size_t stride = static_cast<size_t>(kColumns) * look.cell_width;
  for (int r = 0; r < kRows; ++r) {
    uint8_t* row_out = out + static_cast<size_t>(r) * kGlyphHeight * stride;
    for (int c = 0; c < kColumns; ++c) {
      const bool cursor_here = cursor_visible && screen.row == r + 1 && screen.column == c + 1;
      DrawCellOfWidth(font, screen.cells[r][c], look, cursor_here ? kCursorFirstLine : kNoCursor, 0,
                      kGlyphHeight, row_out + static_cast<size_t>(c) * look.cell_width, stride);
    }
  }
}

}  // namespace ansiscope
