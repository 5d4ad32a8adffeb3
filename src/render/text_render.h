// The text screen as pixels: each cell an 8x16 glyph, one colour number (0 to 15) per pixel.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pc/console.h"
#include "render/font.h"

namespace ansiscope {

inline constexpr int kTextPixelWidth = kColumns * kGlyphWidth;  // 640
inline constexpr int kTextPixelHeight = kRows * kGlyphHeight;   // 400
inline constexpr int kCellRowPixels = kTextPixelWidth * kGlyphHeight;

// Foreground = attribute AND 15, background = bits 4-6; a blinking cell is drawn in its
// visible phase.
inline uint8_t CellForeground(uint8_t attr) {
  return attr & 0x0F;
}
inline uint8_t CellBackground(uint8_t attr) {
  return (attr >> 4) & 0x07;
}

// One row of cells into 16 lines of pixels: line y starts at out + y * stride; each cell
// takes 8 pixels, so out needs count * 8 pixels per line.
void RenderCellRow(const Font& font, const Cell* cells, int count, uint8_t* out, size_t stride);

// Pixel line y (0 to 15) of one row of cells as a 4-bit PNG row: two pixels a byte, the
// left one in the high nibble; count * 4 bytes into out.
void RenderCellLinePacked(const Font& font, const Cell* cells, int count, int y, uint8_t* out);

// The whole screen into kTextPixelWidth x kTextPixelHeight pixels, row-major.
void RenderScreen(const Font& font, const ScreenSnapshot& screen, uint8_t* out);

}  // namespace ansiscope
