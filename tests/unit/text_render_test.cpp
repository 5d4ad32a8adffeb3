// The two renderings of a row of cells (one colour number a pixel, and packed for PNG rows)
// draw the same pixels, with blinking cells in their visible phase.
#include "render/text_render.h"

#include <gtest/gtest.h>

namespace ansiscope::testing {
namespace {

TEST(TextRender, PackedLinesMatchThePixelRow) {
  Font font;
  for (int g = 0; g < 256; ++g) {
    for (int y = 0; y < 16; ++y) font.glyphs[g][y] = static_cast<uint8_t>(g * 31 + y * 17);
  }
  Cell cells[kColumns];
  for (int c = 0; c < kColumns; ++c) {
    cells[c] = {static_cast<uint8_t>(c * 7 + 3), static_cast<uint8_t>(c * 37 + 0x80 * (c % 2))};
  }
  std::vector<uint8_t> pixels(kCellRowPixels);
  RenderCellRow(font, cells, kColumns, CellLook{}, pixels.data(), kTextPixelWidth);
  for (int y = 0; y < 16; ++y) {
    uint8_t packed[kColumns * 4];
    RenderCellLinePacked(font, cells, kColumns, y, packed);
    for (int x = 0; x < kTextPixelWidth; ++x) {
      const uint8_t from_packed = x % 2 == 0 ? packed[x / 2] >> 4 : packed[x / 2] & 0x0F;
      ASSERT_EQ(from_packed, pixels[y * kTextPixelWidth + x]) << "pixel " << x << "," << y;
    }
  }
  // A blinking cell (bit 7) keeps its background colour from bits 4-6 only.
  const Cell blink[1] = {{0xDB, 0xCE}};
  RenderCellRow(font, blink, 1, CellLook{}, pixels.data(), kTextPixelWidth);
  const uint8_t bits = font.glyphs[0xDB][0];
  for (int x = 0; x < 8; ++x) EXPECT_EQ(pixels[x], (bits & (0x80 >> x)) ? 14 : 4) << x;
}

}  // namespace
}  // namespace ansiscope::testing
