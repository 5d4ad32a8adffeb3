#include "render/text_render.h"

namespace ansiscope {

void RenderCellRow(const Font& font, const Cell* cells, int count, uint8_t* out, size_t stride) {
  for (int c = 0; c < count; ++c) {
    const uint8_t* glyph = font.glyphs[cells[c].ch];
    const uint8_t fg = CellForeground(cells[c].attr);
    const uint8_t bg = CellBackground(cells[c].attr);
    uint8_t* cell_out = out + static_cast<size_t>(c) * kGlyphWidth;
    for (int y = 0; y < kGlyphHeight; ++y) {
      uint8_t* line = cell_out + static_cast<size_t>(y) * stride;
      const uint8_t bits = glyph[y];
      for (int x = 0; x < kGlyphWidth; ++x) line[x] = (bits & (0x80 >> x)) ? fg : bg;
    }
  }
}

void RenderCellLinePacked(const Font& font, const Cell* cells, int count, int y, uint8_t* out) {
  for (int c = 0; c < count; ++c) {
    const uint8_t bits = font.glyphs[cells[c].ch][y];
    const uint8_t fg = CellForeground(cells[c].attr);
    const uint8_t bg = CellBackground(cells[c].attr);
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

void RenderScreen(const Font& font, const ScreenSnapshot& screen, uint8_t* out) {
  for (int r = 0; r < kRows; ++r) {
    RenderCellRow(font, screen.cells[r], kColumns, out + static_cast<size_t>(r) * kCellRowPixels,
                  kTextPixelWidth);
  }
}

}  // namespace ansiscope
