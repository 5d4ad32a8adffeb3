// The text screen as the adapter shows it: each cell a glyph of the mode's font (8, 14 or
// 16 lines), one colour number (0 to 15) per pixel. Every picture of text (window, PNG,
// canvas, GIF, web) draws its cells here, and so do the pictures of art files with their
// own fonts (8 dots wide, 1 to 32 lines, 256 or 512 glyphs).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/console.h"
#include "render/font.h"

namespace ansiscope {

// VGA text mode: 9-dot cells, 70 frames a second; characters blink every 16 frames
// (a period of 32), the cursor every 8 (a period of 16).
inline constexpr int kVgaCellWidth = 9;
inline constexpr int kVgaRefreshHz = 70;
inline constexpr int kBlinkHalfFrames = 16;
inline constexpr int kCursorHalfFrames = 8;
// The cursor of mode 3 covers scan lines 13 and 14 of the 16.
inline constexpr int kCursorFirstLine = 13;
inline constexpr int kCursorLastLine = 14;
// The VGA's character cells are at most 32 scan lines high.
inline constexpr int kMaxGlyphHeight = 32;

// The first of the cursor's two scan lines in cells of `height` lines: 13 of 16, 11 of 14,
// 6 of 8, as the BIOS sets them.
inline int CursorFirstLine(int height) {
  return height >= 14 ? height - 3 : height - 2;
}

// A text mode's picture: cells of cell_width dots (8, or 9), shown twice as wide in the
// 40-column modes, and char_height lines.
inline int TextCellPixels(const TextMode& mode, int cell_width) {
  return mode.double_width ? 2 * cell_width : cell_width;
}
inline int TextPixelWidth(const TextMode& mode, int cell_width) {
  return mode.columns * TextCellPixels(mode, cell_width);
}
inline int TextPixelHeight(const TextMode& mode) {
  return mode.rows * mode.char_height;
}

inline bool BlinkVisible(uint64_t frame) {
  return (frame / kBlinkHalfFrames) % 2 == 0;
}
inline bool CursorVisible(uint64_t frame) {
  return (frame / kCursorHalfFrames) % 2 == 0;
}

// How cells are shown: 8 dots wide, or 9 with the ninth column of the line-graphics codes
// C0h-DFh repeating their eighth (background otherwise); each dot twice as wide when
// double_width; in the hidden blink phase a blinking cell shows only its background.
// With ice, bit 7 of the attribute is the background's bright bit instead, and nothing
// blinks.
struct CellLook {
  int cell_width = kGlyphWidth;
  bool blink_visible = true;
  bool ice = false;
  bool double_width = false;
};

// Glyphs as the renderer reads them: count (256 or 512) glyphs of height lines (1 to 32),
// line y of glyph g at bits[g * stride + y] (stride 0: height), the high bit the leftmost
// pixel. With 512, foreground bit 3 picks the second 256 and the foreground has 8 colours.
struct GlyphView {
  const uint8_t* bits = nullptr;
  int height = kGlyphHeight;
  int count = 256;
  int stride = 0;
};
inline GlyphView GlyphsOf(const Font& font) {
  return {&font.glyphs[0][0], font.height, 256, kGlyphHeight};
}

// One cell into the font's lines of look.cell_width pixels (twice that when double),
// line y at out + y * stride. The cursor, when here, takes the cell's foreground colour
// even in the hidden blink phase.
void RenderTextCell(const Font& font, const Cell& cell, const CellLook& look, bool cursor_here,
                    uint8_t* out, size_t stride);

// A row of count cells, no cursor: the glyphs' lines of count * look.cell_width pixels
// (twice that when double).
void RenderCellRow(const Font& font, const Cell* cells, int count, const CellLook& look,
                   uint8_t* out, size_t stride);
void RenderCellRow(const GlyphView& glyphs, const Cell* cells, int count, const CellLook& look,
                   uint8_t* out, size_t stride);

// Pixel line y (0 to glyphs.height - 1) of a row of cells, one colour number a pixel:
// count * look.cell_width bytes into out (twice that when double).
void RenderCellLine(const GlyphView& glyphs, const Cell* cells, int count, int y,
                    const CellLook& look, uint8_t* out);

// Pixel line y of a row of 8-dot cells in the visible phase, as a 4-bit PNG row: two
// pixels a byte, the left one in the high nibble; count * 4 bytes into out (count * 8 when
// double). The second form takes the glyphs' own height and look.ice; look.cell_width
// must be 8.
void RenderCellLinePacked(const Font& font, const Cell* cells, int count, int y, uint8_t* out,
                          bool ice = false, bool double_width = false);
void RenderCellLinePacked(const GlyphView& glyphs, const Cell* cells, int count, int y,
                          const CellLook& look, uint8_t* out);

// Pictures at the PC's 4:3 shape. Graphics: a screen width*3/4 rows tall (640x480). Text:
// a screen of up to 132 columns fills the monitor at 4:3; wider art is shown at the shape
// of 80 of its columns, as that many screens side by side. A drawing taller than a screen
// (the canvas) keeps its screen's stretch. Each picture row shows the source row nearest
// its middle.
int StretchedGraphicsHeight(int width);
int StretchedTextHeight(const TextMode& mode, int width, int height);
inline int StretchSourceRow(int dest_row, int source_height, int dest_height) {
  return static_cast<int>((2LL * dest_row + 1) * source_height / (2LL * dest_height));
}

// The whole screen in its mode, TextPixelWidth(screen.mode, look.cell_width) by
// TextPixelHeight(screen.mode) pixels, row-major, with the mode's double width; the
// cursor at the snapshot's position when cursor_visible. The font's height is the mode's.
void RenderTextScreen(const Font& font, const ScreenSnapshot& screen, const CellLook& look,
                      bool cursor_visible, uint8_t* out);
// Pixel line y of RenderTextScreen's picture with no cursor, packed as RenderCellLinePacked
// packs a line, for the looks it packs: 8-dot cells in the visible blink phase (else false
// and nothing written). A picture made a line at a time needs no screen of pixels.
bool CanPackTextScreen(const CellLook& look);
void RenderTextScreenLinePacked(const Font& font, const ScreenSnapshot& screen,
                                const CellLook& look, int y, uint8_t* out);

// The pixels a rectangle covers, inclusive; empty until something is added.
struct PixelBox {
  int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
  bool empty() const { return right < left || bottom < top; }
  void Add(int l, int t, int r, int b) {
    left = std::min(left, l);
    top = std::min(top, t);
    right = std::max(right, r);
    bottom = std::max(bottom, b);
  }
};

// The text screen's cells on a live display's picture (the window's, the page's), each
// drawn again only when its look changed.
struct TextCells {
  // What each cell shows: glyph, attribute, phase, cursor; mode.rows x mode.columns.
  std::vector<uint32_t> keys;
  TextMode mode;
  TextCells() { Forget(); }
  // The picture underneath is new: every cell is drawn at the next Draw.
  void Forget();
  // The mode's rows (rows[0] to rows[mode.rows - 1]) into pixels (TextPixelWidth by
  // TextPixelHeight, the mode's double width), the cursor at cursor_row and cursor_column
  // (1-based; row 0: none). True when a cell in view blinks; changed, when given, takes
  // the pixels drawn again. Another mode than the last draws every cell.
  bool Draw(const Font& font, const Cell* const* rows, const TextMode& mode, const CellLook& look,
            int cursor_row, int cursor_column, uint8_t* pixels, PixelBox* changed = nullptr);
};

}  // namespace ansiscope
