#include "render/text_render.h"

#include <algorithm>

namespace ansiscope {

namespace {

// What one cell shows: its glyph's lines and its colours; the shown foreground is the
// background in the hidden blink phase, the cursor keeps the cell's own.
struct Ink {
  const uint8_t* glyph;
  uint8_t fg;
  uint8_t cursor_fg;
  uint8_t bg;
};

// How attributes read, taken out of the look once a row (the pixels written could alias it).
struct AttrRule {
  bool ice;
  bool hide_blinking;
};

AttrRule RuleOf(const CellLook& look) {
  return {look.ice, !look.ice && !look.blink_visible};
}

// kText: the text screen's 256 glyphs of 16 lines, fixed at compile time.
template <bool kText>
inline Ink InkOf(const GlyphView& glyphs, const Cell& cell, AttrRule rule) {
  const bool banks = !kText && glyphs.count > 256;
  const size_t height = kText ? kGlyphHeight : static_cast<size_t>(glyphs.height);
  const size_t index = cell.ch + (banks && (cell.attr & 0x08) ? 256u : 0u);
  Ink ink;
  ink.glyph = glyphs.bits + index * height;
  ink.cursor_fg = banks ? cell.attr & 0x07 : cell.Foreground();
  ink.bg = cell.Background(rule.ice);
  ink.fg = rule.hide_blinking && cell.Blinks() ? ink.bg : ink.cursor_fg;
  return ink;
}

inline bool LineGraphics(const Cell& cell) {
  return cell.ch >= 0xC0 && cell.ch <= 0xDF;
}

// One pixel line of a glyph; the ninth column, when there is one, after the eighth.
template <int kWidth>
inline void DrawGlyphLine(uint8_t bits, uint8_t fg, uint8_t bg, bool line_graphics, uint8_t* line) {
  // Unrolled, the eight pixels are eight independent stores (about a third faster a cell).
#pragma GCC unroll 8
  for (int x = 0; x < kGlyphWidth; ++x) line[x] = (bits & (0x80 >> x)) ? fg : bg;
  if constexpr (kWidth > kGlyphWidth) line[kGlyphWidth] = line_graphics && (bits & 0x01) ? fg : bg;
}

template <int kWidth, bool kText>
inline void DrawCell(const GlyphView& glyphs, const Cell& cell, AttrRule rule, int cursor_first,
                     uint8_t* out, size_t stride) {
  const Ink ink = InkOf<kText>(glyphs, cell, rule);
  const int height = kText ? kGlyphHeight : glyphs.height;
  const bool line_graphics = kWidth > kGlyphWidth && LineGraphics(cell);
  for (int y = 0; y < height; ++y) {
    uint8_t* line = out + static_cast<size_t>(y) * stride;
    if (kText && y >= cursor_first && y <= kCursorLastLine) {
      std::fill(line, line + kWidth, ink.cursor_fg);
      continue;
    }
    DrawGlyphLine<kWidth>(ink.glyph[y], ink.fg, ink.bg, line_graphics, line);
  }
}

constexpr int kNoCursor = kGlyphHeight;

template <bool kText>
void DrawCellOfWidth(const GlyphView& glyphs, const Cell& cell, const CellLook& look,
                     int cursor_first, uint8_t* out, size_t stride) {
  if (look.cell_width == kVgaCellWidth) {
    DrawCell<kVgaCellWidth, kText>(glyphs, cell, RuleOf(look), cursor_first, out, stride);
  } else {
    DrawCell<kGlyphWidth, kText>(glyphs, cell, RuleOf(look), cursor_first, out, stride);
  }
}

template <int kWidth, bool kText>
void DrawRow(const GlyphView& glyphs, const Cell* cells, int count, AttrRule rule, size_t step,
             uint8_t* out, size_t stride) {
  for (int c = 0; c < count; ++c) {
    DrawCell<kWidth, kText>(glyphs, cells[c], rule, kNoCursor, out + static_cast<size_t>(c) * step,
                            stride);
  }
}

// The width chosen once a row.
template <bool kText>
void DrawRowOfWidth(const GlyphView& glyphs, const Cell* cells, int count, const CellLook& look,
                    uint8_t* out, size_t stride) {
  const size_t step = static_cast<size_t>(look.cell_width);
  if (look.cell_width == kVgaCellWidth) {
    DrawRow<kVgaCellWidth, kText>(glyphs, cells, count, RuleOf(look), step, out, stride);
  } else {
    DrawRow<kGlyphWidth, kText>(glyphs, cells, count, RuleOf(look), step, out, stride);
  }
}

template <int kWidth>
void DrawLine(const GlyphView& glyphs, const Cell* cells, int count, int y, AttrRule rule,
              uint8_t* out) {
  for (int c = 0; c < count; ++c) {
    const Ink ink = InkOf<false>(glyphs, cells[c], rule);
    DrawGlyphLine<kWidth>(ink.glyph[y], ink.fg, ink.bg,
                          kWidth > kGlyphWidth && LineGraphics(cells[c]),
                          out + static_cast<size_t>(c) * kWidth);
  }
}

template <bool kText>
void PackLine(const GlyphView& glyphs, const Cell* cells, int count, int y, AttrRule rule,
              uint8_t* out) {
  for (int c = 0; c < count; ++c) {
    const Ink ink = InkOf<kText>(glyphs, cells[c], rule);
    const uint8_t bits = ink.glyph[y];
    // The four pixel pairs a pair of glyph bits can give.
    const uint8_t pairs[4] = {
        static_cast<uint8_t>(ink.bg << 4 | ink.bg), static_cast<uint8_t>(ink.bg << 4 | ink.fg),
        static_cast<uint8_t>(ink.fg << 4 | ink.bg), static_cast<uint8_t>(ink.fg << 4 | ink.fg)};
    out[0] = pairs[bits >> 6];
    out[1] = pairs[(bits >> 4) & 3];
    out[2] = pairs[(bits >> 2) & 3];
    out[3] = pairs[bits & 3];
    out += 4;
  }
}

}  // namespace

void RenderTextCell(const Font& font, const Cell& cell, const CellLook& look, bool cursor_here,
                    uint8_t* out, size_t stride) {
  DrawCellOfWidth<true>(GlyphsOf(font), cell, look, cursor_here ? kCursorFirstLine : kNoCursor, out,
                        stride);
}

void RenderCellRow(const Font& font, const Cell* cells, int count, const CellLook& look,
                   uint8_t* out, size_t stride) {
  DrawRowOfWidth<true>(GlyphsOf(font), cells, count, look, out, stride);
}

void RenderCellRow(const GlyphView& glyphs, const Cell* cells, int count, const CellLook& look,
                   uint8_t* out, size_t stride) {
  DrawRowOfWidth<false>(glyphs, cells, count, look, out, stride);
}

void RenderCellLine(const GlyphView& glyphs, const Cell* cells, int count, int y,
                    const CellLook& look, uint8_t* out) {
  if (look.cell_width == kVgaCellWidth) {
    DrawLine<kVgaCellWidth>(glyphs, cells, count, y, RuleOf(look), out);
  } else {
    DrawLine<kGlyphWidth>(glyphs, cells, count, y, RuleOf(look), out);
  }
}

void RenderCellLinePacked(const Font& font, const Cell* cells, int count, int y, uint8_t* out,
                          bool ice) {
  PackLine<true>(GlyphsOf(font), cells, count, y, AttrRule{ice, false}, out);
}

void RenderCellLinePacked(const GlyphView& glyphs, const Cell* cells, int count, int y,
                          const CellLook& look, uint8_t* out) {
  PackLine<false>(glyphs, cells, count, y, AttrRule{look.ice, false}, out);
}

int StretchedHeight(int width, int height, bool text) {
  const int screen = width * 3 / 4;
  if (!text) return screen;
  return static_cast<int>(static_cast<long long>(height) * screen / kTextPixelHeight);
}

void RenderTextScreen(const Font& font, const ScreenSnapshot& screen, const CellLook& look,
                      bool cursor_visible, uint8_t* out) {
  const GlyphView glyphs = GlyphsOf(font);
  const size_t stride = static_cast<size_t>(kColumns) * look.cell_width;
  for (int r = 0; r < kRows; ++r) {
    uint8_t* row_out = out + static_cast<size_t>(r) * kGlyphHeight * stride;
    for (int c = 0; c < kColumns; ++c) {
      const bool cursor_here = cursor_visible && screen.row == r + 1 && screen.column == c + 1;
      DrawCellOfWidth<true>(glyphs, screen.cells[r][c], look,
                            cursor_here ? kCursorFirstLine : kNoCursor,
                            row_out + static_cast<size_t>(c) * look.cell_width, stride);
    }
  }
}

void TextCells::Forget() {
  std::fill(&keys[0][0], &keys[0][0] + kRows * kColumns, ~0u);
}

bool TextCells::Draw(const Font& font, const Cell* const (&rows)[kRows], const CellLook& look,
                     int cursor_row, int cursor_column, uint8_t* pixels, PixelBox* changed) {
  bool has_blink = false;
  const size_t stride = static_cast<size_t>(kColumns) * look.cell_width;
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      const Cell& cell = rows[r][c];
      const bool blinks = cell.Blinks(look.ice);
      has_blink = has_blink || blinks;
      const bool cursor_here = cursor_row == r + 1 && cursor_column == c + 1;
      const uint32_t key = cell.ch | (uint32_t{cell.attr} << 8) |
                           (blinks && !look.blink_visible ? 1u << 16 : 0) |
                           (cursor_here ? 1u << 17 : 0);
      if (keys[r][c] == key) continue;
      keys[r][c] = key;
      const int x = c * look.cell_width, y = r * kGlyphHeight;
      RenderTextCell(font, cell, look, cursor_here,
                     pixels + static_cast<size_t>(y) * stride + static_cast<size_t>(x), stride);
      if (changed) changed->Add(x, y, x + look.cell_width - 1, y + kGlyphHeight - 1);
    }
  }
  return has_blink;
}

}  // namespace ansiscope
