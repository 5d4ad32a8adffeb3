// What every art loader's canvas must be, for the fuzz targets of the loaders: within the
// bounds, its font and colours whole, and its first and last rows drawn, every pixel line,
// as the PNG and the window draw them, without reading past the cells or the font.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_machine.h"
#include "render/formats/art_canvas.h"
#include "render/text_render.h"

namespace ansiscope::fuzz {

// The first row and the last, every pixel line, as the PNG and the window draw them.
FUZZ_NO_COVERAGE inline void DrawSomeRows(const ArtCanvas& canvas, const Font& font) {
  const GlyphView glyphs = ArtGlyphs(canvas, font);
  const int height = ArtLineHeight(canvas);
  const size_t columns = static_cast<size_t>(canvas.columns);
  std::vector<uint8_t> block(columns * kVgaCellWidth * height);
  std::vector<uint8_t> line(columns * kVgaCellWidth);
  std::vector<uint8_t> packed(columns * 4);
  for (int row : {0, canvas.rows - 1}) {
    const Cell* cells = ArtRow(canvas, row);
    for (int width : {kGlyphWidth, kVgaCellWidth}) {
      const CellLook look = ArtLook(canvas, width);
      RenderCellRow(glyphs, cells, canvas.columns, look, block.data(), columns * width);
      for (int y = 0; y < height; ++y) {
        RenderCellLine(glyphs, cells, canvas.columns, y, look, line.data());
        if (width == kGlyphWidth) {
          RenderCellLinePacked(glyphs, cells, canvas.columns, y, look, packed.data());
        }
      }
    }
  }
  for (uint8_t pixel : block) FUZZ_CHECK(pixel < 16);
  if (canvas.true_colour()) {
    std::vector<Cell> scratch(columns);
    std::vector<uint8_t> rgb(columns * kVgaCellWidth * 3);
    for (int y = 0; y < height; ++y) {
      RenderArtLineRgb(canvas, glyphs, canvas.rows - 1, y, kVgaCellWidth, scratch.data(),
                       rgb.data());
    }
  }
}

FUZZ_NO_COVERAGE inline void CheckCanvas(const ArtCanvas& canvas) {
  FUZZ_CHECK(canvas.columns >= 1 && canvas.columns <= kArtMaxColumns);
  FUZZ_CHECK(canvas.rows >= 1 && canvas.rows <= kArtMaxRows);
  FUZZ_CHECK(canvas.cells.size() == static_cast<size_t>(canvas.columns) * canvas.rows);
  FUZZ_CHECK(canvas.cells.size() <= kArtMaxCells);
  FUZZ_CHECK(canvas.rgb.empty() || canvas.rgb.size() == 2 * canvas.cells.size());
  if (canvas.font_height == 0) {
    FUZZ_CHECK(canvas.font.empty());
  } else {
    FUZZ_CHECK(canvas.font_height <= kMaxGlyphHeight);
    FUZZ_CHECK(canvas.font_glyphs == 256 || canvas.font_glyphs == 512);
    FUZZ_CHECK(canvas.font.size() == static_cast<size_t>(canvas.font_glyphs) * canvas.font_height);
  }
}

// A font of every glyph drawn, for the loaders' files that bring none.
inline const Font& TestFont() {
  static const Font font = [] {
    Font f;
    for (int g = 0; g < 256; ++g) {
      for (int y = 0; y < kGlyphHeight; ++y) f.glyphs[g][y] = static_cast<uint8_t>(g ^ y * 37);
    }
    return f;
  }();
  return font;
}

}  // namespace ansiscope::fuzz
