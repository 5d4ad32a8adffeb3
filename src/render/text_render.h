// The text screen as the adapter shows it: each cell a glyph of the 8x16 font, one colour
// number (0 to 15) per pixel. Every picture of text (window, PNG, canvas, GIF, web) draws
// its cells here, and so do the pictures of art files with their own fonts (8 dots wide,
// 1 to 32 lines, 256 or 512 glyphs).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "pc/console.h"
#include "render/font.h"

namespace ansiscope {

inline constexpr int kTextPixelWidth = kColumns * kGlyphWidth;  // 640
inline constexpr int kTextPixelHeight = kRows * kGlyphHeight;   // 400
inline constexpr int kCellRowPixels = kTextPixelWidth * kGlyphHeight;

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

inline bool BlinkVisible(uint64_t frame) {
  return (frame / kBlinkHalfFrames) % 2 == 0;
}
inline bool CursorVisible(uint64_t frame) {
  return (frame / kCursorHalfFrames) % 2 == 0;
}

// How cells are shown: 8 dots wide, or 9 with the ninth column of the line-graphics codes
// C0h-DFh repeating their eighth (background otherwise); in the hidden blink phase a
// blinking cell shows only its background. With ice, bit 7 of the attribute is the
// background's bright bit instead, and nothing blinks.
struct CellLook {
  int cell_width = kGlyphWidth;
  bool blink_visible = true;
  bool ice = false;
};

// Glyphs as the renderer reads them: count (256 or 512) glyphs of height lines (1 to 32),
// line y of glyph g at bits[g * height + y], the high bit the leftmost pixel. With 512,
// foreground bit 3 picks the second 256 and the foreground has 8 colours.
struct GlyphView {
  const uint8_t* bits = nullptr;
  int height = kGlyphHeight;
  int count = 256;
};
inline GlyphView GlyphsOf(const Font& font) {
  return {&font.glyphs[0][0], kGlyphHeight, 256};
}

// One cell into 16 lines of look.cell_width pixels, line y at out + y * stride. The cursor,
// when here, takes the cell's foreground colour even in the hidden blink phase.
void RenderTextCell(const Font& font, const Cell& cell, const CellLook& look, bool cursor_here,
                    uint8_t* out, size_t stride);

// A row of count cells, no cursor: 16 lines (glyphs.height lines) of count *
// look.cell_width pixels.
void RenderCellRow(const Font& font, const Cell* cells, int count, const CellLook& look,
                   uint8_t* out, size_t stride);
void RenderCellRow(const GlyphView& glyphs, const Cell* cells, int count, const CellLook& look,
                   uint8_t* out, size_t stride);

// Pixel line y (0 to glyphs.height - 1) of a row of cells, one colour number a pixel:
// count * look.cell_width bytes into out.
void RenderCellLine(const GlyphView& glyphs, const Cell* cells, int count, int y,
                    const CellLook& look, uint8_t* out);

// Pixel line y (0 to 15) of a row of 8-dot cells in the visible phase, as a 4-bit PNG row:
// two pixels a byte, the left one in the high nibble; count * 4 bytes into out. The second
// form takes the glyphs' own height and look.ice; look.cell_width must be 8.
void RenderCellLinePacked(const Font& font, const Cell* cells, int count, int y, uint8_t* out,
                          bool ice = false);
void RenderCellLinePacked(const GlyphView& glyphs, const Cell* cells, int count, int y,
                          const CellLook& look, uint8_t* out);

// Pictures at the PC's 4:3 shape: a screen width*3/4 rows tall (640x480, 720x540); a
// drawing of text taller than a screen keeps the text screen's stretch (400 rows to that).
// Each picture row shows the source row nearest its middle.
int StretchedHeight(int width, int height, bool text);
inline int StretchSourceRow(int dest_row, int source_height, int dest_height) {
  return static_cast<int>((2LL * dest_row + 1) * source_height / (2LL * dest_height));
}

// The whole screen, 80 * look.cell_width by 400 pixels, row-major; the cursor at the
// snapshot's position when cursor_visible.
void RenderTextScreen(const Font& font, const ScreenSnapshot& screen, const CellLook& look,
                      bool cursor_visible, uint8_t* out);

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
  uint32_t keys[kRows][kColumns];  // what each cell shows: glyph, attribute, phase, cursor
  TextCells() { Forget(); }
  // The picture underneath is new: every cell is drawn at the next Draw.
  void Forget();
  // The 25 rows into pixels (80 * look.cell_width by 400), the cursor at cursor_row and
  // cursor_column (1-based; row 0: none). True when a cell in view blinks; changed, when
  // given, takes the pixels drawn again.
  bool Draw(const Font& font, const Cell* const (&rows)[kRows], const CellLook& look,
            int cursor_row, int cursor_column, uint8_t* pixels, PixelBox* changed = nullptr);
};

}  // namespace ansiscope
