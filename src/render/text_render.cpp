/*
 * Draws text cells as colour numbers, either one byte a pixel or packed two pixels to a byte. Each
 * path resolves a cell to a glyph and colours through InkOf, then writes glyph lines with the
 * cell's shape and, where possible, the 16-line font layout fixed as template arguments, so that
 * the inner loops hold no such choices. The packed paths know only 8-dot cells without a cursor or
 * a hidden blink phase, which is why CanPackTextScreen comes before them. TextCells sits on top of
 * the cell renderer and redraws only the cells whose key has changed since its last Draw.
 */
#include "render/text_render.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <type_traits>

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

// With ice on nothing blinks, so the hidden phase matters only when ice is off.
AttrRule RuleOf(const CellLook& look) {
  return {look.ice, !look.ice && !look.blink_visible};
}

// kFixed: a Font's 256 glyphs of 16 lines, 16 bytes apart, fixed at compile time.
template <bool kFixed>
inline Ink InkOf(const GlyphView& glyphs, const Cell& cell, AttrRule rule) {
  // With more than 256 glyphs, attribute bit 3 picks the second bank and the foreground keeps only
  // its low three bits. Character 41h with attribute 0Ah is then glyph 141h in colour 2; with one
  // bank it is glyph 41h in colour 10.
  const bool banks = !kFixed && glyphs.count > 256;
  // A stride of 0 means that the glyphs lie end to end, one byte a line.
  const size_t stride = kFixed          ? kGlyphHeight
                        : glyphs.stride ? static_cast<size_t>(glyphs.stride)
                                        : static_cast<size_t>(glyphs.height);
  const size_t index = cell.ch + (banks && (cell.attr & 0x08) ? 256u : 0u);
  Ink ink;
  ink.glyph = glyphs.bits + index * stride;
  ink.cursor_fg = banks ? cell.attr & 0x07 : cell.Foreground();
  ink.bg = cell.Background(rule.ice);
  // Blinks() can go without the ice setting because hide_blinking is already false under ice.
  ink.fg = rule.hide_blinking && cell.Blinks() ? ink.bg : ink.cursor_fg;
  return ink;
}

// In 9-dot cells the characters C0h to DFh repeat their eighth dot in the ninth column, so that
// horizontal lines join from cell to cell; other characters get background there.
inline bool LineGraphics(const Cell& cell) {
  return cell.ch >= 0xC0 && cell.ch <= 0xDF;
}

// One pixel line of a glyph, each dot kScale pixels wide; the ninth column, when there is
// one, after the eighth.
template <int kDots, int kScale>
inline void DrawGlyphLine(uint8_t bits, uint8_t fg, uint8_t bg, bool line_graphics, uint8_t* line) {
  // Unrolled, the eight pixels are eight independent stores (about a third faster a cell).
#pragma GCC unroll 8
  for (int x = 0; x < kGlyphWidth; ++x) {
    const uint8_t colour = (bits & (0x80 >> x)) ? fg : bg;
    for (int s = 0; s < kScale; ++s) line[x * kScale + s] = colour;
  }
  if constexpr (kDots > kGlyphWidth) {
    const uint8_t ninth = line_graphics && (bits & 0x01) ? fg : bg;
    for (int s = 0; s < kScale; ++s) line[kGlyphWidth * kScale + s] = ninth;
  }
}

// The cursor's lines in a cell: none when cursor_first is kNoCursor.
constexpr int kNoCursor = kMaxGlyphHeight + 2;

// Writes height lines of kDots * kScale bytes, stride bytes apart. Cursor lines replace the
// glyph's lines over the whole width, the ninth column included, and use cursor_fg so that the
// cursor stays visible while a blinking character is hidden. kNoCursor lies beyond the tallest
// glyph, so y never reaches it and no separate flag is needed.
template <int kDots, int kScale, bool kFixed>
inline void DrawCell(const GlyphView& glyphs, const Cell& cell, AttrRule rule, int cursor_first,
                     uint8_t* out, size_t stride) {
  constexpr int kWidth = kDots * kScale;
  const Ink ink = InkOf<kFixed>(glyphs, cell, rule);
  const int height = kFixed ? kGlyphHeight : glyphs.height;
  const bool line_graphics = kDots > kGlyphWidth && LineGraphics(cell);
  for (int y = 0; y < height; ++y) {
    uint8_t* line = out + static_cast<size_t>(y) * stride;
    if (y >= cursor_first && y <= cursor_first + 1) {
      std::fill(line, line + kWidth, ink.cursor_fg);
      continue;
    }
    DrawGlyphLine<kDots, kScale>(ink.glyph[y], ink.fg, ink.bg, line_graphics, line);
  }
}

// Calls draw(dots, scale) with the cell's shape as compile-time constants.
template <typename Draw>
inline void WithCellShape(const CellLook& look, Draw&& draw) {
  using Nine = std::integral_constant<int, kVgaCellWidth>;
  using Eight = std::integral_constant<int, kGlyphWidth>;
  using One = std::integral_constant<int, 1>;
  using Two = std::integral_constant<int, 2>;
  // Anything but the VGA width is drawn as 8 dots, while CellPixels steps by cell_width itself.
  // The width must therefore be 8 or 9, or neighbouring cells would overlap or leave gaps.
  const bool nine = look.cell_width == kVgaCellWidth;
  if (look.double_width) {
    nine ? draw(Nine{}, Two{}) : draw(Eight{}, Two{});
  } else {
    nine ? draw(Nine{}, One{}) : draw(Eight{}, One{});
  }
}

// Bytes from one cell to the next in unpacked output: a doubled 9-dot cell takes 18.
inline int CellPixels(const CellLook& look) {
  return look.double_width ? 2 * look.cell_width : look.cell_width;
}

template <bool kFixed>
void DrawCellOfShape(const GlyphView& glyphs, const Cell& cell, const CellLook& look,
                     int cursor_first, uint8_t* out, size_t stride) {
  // dots and scale arrive as integral constants, so calling them gives values that can serve as
  // template arguments.
  WithCellShape(look, [&](auto dots, auto scale) {
    DrawCell<dots(), scale(), kFixed>(glyphs, cell, RuleOf(look), cursor_first, out, stride);
  });
}

// The shape chosen once a row.
template <bool kFixed>
void DrawRowOfShape(const GlyphView& glyphs, const Cell* cells, int count, const CellLook& look,
                    uint8_t* out, size_t stride) {
  const size_t step = static_cast<size_t>(CellPixels(look));
  const AttrRule rule = RuleOf(look);
  WithCellShape(look, [&](auto dots, auto scale) {
    for (int c = 0; c < count; ++c) {
      DrawCell<dots(), scale(), kFixed>(glyphs, cells[c], rule, kNoCursor,
                                        out + static_cast<size_t>(c) * step, stride);
    }
  });
}

// Draws line y alone, without a cursor. y is not checked against the glyph height, so it must lie
// within it.
template <int kDots, int kScale>
void DrawLine(const GlyphView& glyphs, const Cell* cells, int count, int y, AttrRule rule,
              uint8_t* out) {
  for (int c = 0; c < count; ++c) {
    const Ink ink = InkOf<false>(glyphs, cells[c], rule);
    DrawGlyphLine<kDots, kScale>(ink.glyph[y], ink.fg, ink.bg,
                                 kDots > kGlyphWidth && LineGraphics(cells[c]),
                                 out + static_cast<size_t>(c) * kDots * kScale);
  }
}

// The nibbles of a packed line that a glyph line's dots cover: for 8 pixels, 4 bytes
// (pixel 2k in the high nibble of byte k), as a little-endian word; for doubled dots,
// 8 bytes (one a dot).
constexpr auto kDotNibbles = [] {
  // Glyph line C1h has dots 0, 1 and 7 set: F0h and 0Fh fill byte 0, and 0Fh goes to byte 3,
  // giving 0F0000FFh.
  std::array<uint32_t, 256> masks{};
  for (int bits = 0; bits < 256; ++bits) {
    for (int x = 0; x < kGlyphWidth; ++x) {
      if (bits & (0x80 >> x)) masks[bits] |= (x % 2 == 0 ? 0xF0u : 0x0Fu) << (8 * (x / 2));
    }
  }
  return masks;
}();
constexpr auto kDoubledDotNibbles = [] {
  // A doubled dot covers both nibbles of its byte, so C1h gives FF0000000000FFFFh.
  std::array<uint64_t, 256> masks{};
  for (int bits = 0; bits < 256; ++bits) {
    for (int x = 0; x < kGlyphWidth; ++x) {
      if (bits & (0x80 >> x)) masks[bits] |= uint64_t{0xFF} << (8 * x);
    }
  }
  return masks;
}();

// Each cell's line as whole words: the dots' nibbles of the foreground, the others of the
// background.
// A cell like the one before it (runs of blanks, mostly) takes the word already made.
template <bool kFixed, bool kDouble>
void PackLine(const GlyphView& glyphs, const Cell* cells, int count, int y, AttrRule rule,
              uint8_t* out) {
  using Word = std::conditional_t<kDouble, uint64_t, uint32_t>;
  Word word = 0;
  for (int c = 0; c < count; ++c) {
    // Glyphs, line and rule stay the same for the whole call, so equal cells give equal words. The
    // word is kept after any byte swap and can be copied as it stands. The test for c > 0 keeps
    // the first cell from reading before the row.
    if (c > 0 && cells[c] == cells[c - 1]) {
      std::memcpy(out, &word, sizeof word);
      out += sizeof word;
      continue;
    }
    const Ink ink = InkOf<kFixed>(glyphs, cells[c], rule);
    const uint8_t bits = ink.glyph[y];
    if constexpr (kDouble) {
      const uint64_t dots = kDoubledDotNibbles[bits];
      // The same mix as for single dots below, with sixteen nibbles instead of eight.
      word = (dots & (ink.fg * 0x1111111111111111ull)) | (~dots & (ink.bg * 0x1111111111111111ull));
      if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    } else {
      const uint32_t dots = kDotNibbles[bits];
      // Multiplying by 11111111h repeats a colour in all eight nibbles, which needs colours of 0
      // to 15. With foreground 14, background 1 and only the first dot set, the mask F0h gives
      // 111111E1h, stored as the bytes E1 11 11 11.
      word = (dots & (ink.fg * 0x11111111u)) | (~dots & (ink.bg * 0x11111111u));
      // The masks assume that the low byte comes first in memory; the swap gives big-endian
      // machines the same pixel order.
      if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap32(word);
    }
    std::memcpy(out, &word, sizeof word);
    out += sizeof word;
  }
}

// A Font's glyphs drawn by the fixed path when they are 16 lines high.
template <typename Draw>
inline void WithFontPath(const GlyphView& glyphs, Draw&& draw) {
  // The height is tested as it stands in the view, after any cut by the caller. A 16-line font cut
  // to 8 lines thus takes the general path, which obeys glyphs.height.
  if (glyphs.height == kGlyphHeight) {
    draw(std::true_type{});
  } else {
    draw(std::false_type{});
  }
}

}  // namespace

// The cursor's place follows from the font's own height, and as many lines are written as the font
// has, so out needs room for all of them.
void RenderTextCell(const Font& font, const Cell& cell, const CellLook& look, bool cursor_here,
                    uint8_t* out, size_t stride) {
  const GlyphView glyphs = GlyphsOf(font);
  const int cursor_first = cursor_here ? CursorFirstLine(glyphs.height) : kNoCursor;
  WithFontPath(glyphs, [&](auto fixed) {
    DrawCellOfShape<fixed()>(glyphs, cell, look, cursor_first, out, stride);
  });
}

void RenderCellRow(const Font& font, const Cell* cells, int count, const CellLook& look,
                   uint8_t* out, size_t stride) {
  const GlyphView glyphs = GlyphsOf(font);
  WithFontPath(glyphs, [&](auto fixed) {
    DrawRowOfShape<fixed()>(glyphs, cells, count, look, out, stride);
  });
}

// A view may have its own stride or a second bank, which the fixed path ignores, so even 16-line
// glyphs take the general one here.
void RenderCellRow(const GlyphView& glyphs, const Cell* cells, int count, const CellLook& look,
                   uint8_t* out, size_t stride) {
  DrawRowOfShape<false>(glyphs, cells, count, look, out, stride);
}

void RenderCellLine(const GlyphView& glyphs, const Cell* cells, int count, int y,
                    const CellLook& look, uint8_t* out) {
  WithCellShape(look, [&](auto dots, auto scale) {
    DrawLine<dots(), scale()>(glyphs, cells, count, y, RuleOf(look), out);
  });
}

// Blinking cells are drawn in their visible phase. A cell takes 4 bytes, or 8 when doubled, so 80
// cells fill 320 or 640 bytes.
void RenderCellLinePacked(const Font& font, const Cell* cells, int count, int y, uint8_t* out,
                          bool ice, bool double_width) {
  const GlyphView glyphs = GlyphsOf(font);
  const AttrRule rule{ice, false};
  WithFontPath(glyphs, [&](auto fixed) {
    if (double_width) {
      PackLine<fixed(), true>(glyphs, cells, count, y, rule, out);
    } else {
      PackLine<fixed(), false>(glyphs, cells, count, y, rule, out);
    }
  });
}

// Only ice and double_width are read from the look; its cell width and blink phase have no effect.
void RenderCellLinePacked(const GlyphView& glyphs, const Cell* cells, int count, int y,
                          const CellLook& look, uint8_t* out) {
  const AttrRule rule{look.ice, false};
  if (look.double_width) {
    PackLine<false, true>(glyphs, cells, count, y, rule, out);
  } else {
    PackLine<false, false>(glyphs, cells, count, y, rule, out);
  }
}

int StretchedGraphicsHeight(int width) {
  return width * 3 / 4;
}

// Scales height by the ratio that brings one monitor's width of columns to 4:3. With 160 columns
// over 1280 pixels, 80 of them span 640 and call for 480 lines; if the screen has 400, a height of
// 800 becomes 960. A mode without a size leaves the height alone.
int StretchedTextHeight(const TextMode& mode, int width, int height) {
  const int screen_height = TextPixelHeight(mode);
  if (mode.columns <= 0 || screen_height <= 0) return height;
  // The width of the columns that fill the monitor: all of them up to 132, else 80.
  const int monitor_columns = mode.columns <= 132 ? mode.columns : kDefaultColumns;
  const int64_t monitor_width = static_cast<int64_t>(width) * monitor_columns / mode.columns;
  return static_cast<int>(static_cast<int64_t>(height) * (monitor_width * 3 / 4) / screen_height);
}

void RenderTextScreen(const Font& font, const ScreenSnapshot& screen, const CellLook& look,
                      bool cursor_visible, uint8_t* out) {
  const TextMode& mode = screen.mode;
  GlyphView glyphs = GlyphsOf(font);
  // Taller glyphs are cut so that a row cannot draw into the next one. With shorter glyphs the
  // lines below them are not written, so out must already hold colour 0 there.
  glyphs.height = std::min(font.height, mode.char_height);
  CellLook shown = look;
  // The screen's mode decides on doubling, whatever the look says.
  shown.double_width = mode.double_width;
  const int cell_pixels = CellPixels(shown);
  const size_t stride = static_cast<size_t>(mode.columns) * cell_pixels;
  const int cursor_first = CursorFirstLine(glyphs.height);
  WithFontPath(glyphs, [&](auto fixed) {
    for (int r = 0; r < mode.rows; ++r) {
      uint8_t* row_out = out + static_cast<size_t>(r) * mode.char_height * stride;
      const Cell* cells = screen.cells[r];
      for (int c = 0; c < mode.columns; ++c) {
        // The snapshot counts the cursor's row and column from 1, the loops from 0.
        const bool cursor_here = cursor_visible && screen.row == r + 1 && screen.column == c + 1;
        DrawCellOfShape<fixed()>(glyphs, cells[c], shown, cursor_here ? cursor_first : kNoCursor,
                                 row_out + static_cast<size_t>(c) * cell_pixels, stride);
      }
    }
  });
}

// Packed lines have no ninth column and cannot hide blinking characters, so both must be unneeded.
// The cursor is not part of this test, and the packed renderers do not draw it.
bool CanPackTextScreen(const CellLook& look) {
  return look.cell_width == kGlyphWidth && look.blink_visible;
}

void RenderTextScreenLinePacked(const Font& font, const ScreenSnapshot& screen,
                                const CellLook& look, int y, uint8_t* out) {
  const TextMode& mode = screen.mode;
  GlyphView glyphs = GlyphsOf(font);
  glyphs.height = std::min(font.height, mode.char_height);
  const int line = y % mode.char_height;
  if (line >= glyphs.height) {
    // Below the font's lines: what RenderTextScreen leaves, colour 0.
    std::fill(out, out + static_cast<size_t>(mode.columns) * (mode.double_width ? 8 : 4), 0);
    return;
  }
  const Cell* cells = screen.cells[y / mode.char_height];
  const AttrRule rule{look.ice, false};
  WithFontPath(glyphs, [&](auto fixed) {
    if (mode.double_width) {
      PackLine<fixed(), true>(glyphs, cells, mode.columns, line, rule, out);
    } else {
      PackLine<fixed(), false>(glyphs, cells, mode.columns, line, rule, out);
    }
  });
}

// Keys use bits 0 to 17 only, so ~0u matches no cell and the next Draw paints every one.
void TextCells::Forget() {
  keys.assign(static_cast<size_t>(mode.columns) * static_cast<size_t>(mode.rows), ~0u);
}

// Relies on pixels still holding what the previous call drew. The keys do not record the buffer,
// font, cell width or ice setting, so a change to one of those needs Forget() first, or unchanged
// cells keep their old look. Returns whether a cell on the screen blinks.
bool TextCells::Draw(const Font& font, const Cell* const* rows, const TextMode& shown_mode,
                     const CellLook& cell_look, int cursor_row, int cursor_column, uint8_t* pixels,
                     PixelBox* changed) {
  if (shown_mode != mode) {
    mode = shown_mode;
    Forget();
  }
  CellLook look = cell_look;
  look.double_width = mode.double_width;
  const int cell_pixels = TextCellPixels(mode, look.cell_width);
  const int cell_height = mode.char_height;
  // Glyphs taller than the cells would draw past them: cut to the cells.
  Font cut;
  // The uncut font is used in place; a copy is made only when its height has to change.
  const Font* glyphs = &font;
  if (font.height > cell_height) {
    cut = font;
    cut.height = cell_height;
    glyphs = &cut;
  }
  bool has_blink = false;
  const size_t stride = static_cast<size_t>(mode.columns) * cell_pixels;
  for (int r = 0; r < mode.rows; ++r) {
    uint32_t* row_keys = keys.data() + static_cast<size_t>(r) * mode.columns;
    for (int c = 0; c < mode.columns; ++c) {
      const Cell& cell = rows[r][c];
      const bool blinks = cell.Blinks(look.ice);
      // Counted before the key test, so that blinking cells which need no redraw still show in the
      // result.
      has_blink = has_blink || blinks;
      const bool cursor_here = cursor_row == r + 1 && cursor_column == c + 1;
      // Holds the character, the attribute, whether blinking hides the character now, and the
      // cursor. A blinking 41h with attribute 87h is 08741h when visible and 18741h when hidden,
      // so a phase change redraws it, while steady cells keep their key.
      const uint32_t key = cell.ch | (uint32_t{cell.attr} << 8) |
                           (blinks && !look.blink_visible ? 1u << 16 : 0) |
                           (cursor_here ? 1u << 17 : 0);
      if (row_keys[c] == key) continue;
      row_keys[c] = key;
      const int x = c * cell_pixels, y = r * cell_height;
      RenderTextCell(*glyphs, cell, look, cursor_here,
                     pixels + static_cast<size_t>(y) * stride + static_cast<size_t>(x), stride);
      // The box takes inclusive corners, hence the - 1, and spans the full cell even if the font
      // is shorter.
      if (changed) changed->Add(x, y, x + cell_pixels - 1, y + cell_height - 1);
    }
  }
  return has_blink;
}

}  // namespace ansiscope
