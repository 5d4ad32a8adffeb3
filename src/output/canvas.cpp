#include "output/canvas.h"

#include <algorithm>
#include <vector>

#include "output/png_writer.h"
#include "render/text_render.h"

namespace ansiscope {

namespace {

// 64 rows of cells: 1024 lines, about 330 KB to deflate in one piece; smaller bands cost
// size, since each starts its own deflate blocks.
constexpr size_t kBandCellRows = 64;
// Enough rows above a band to fill deflate's 32 KB window (321 bytes a line).
constexpr size_t kPrimeCellRows = 7;

bool RowIsBlank(const Cell (&row)[kColumns]) {
  for (const Cell& cell : row) {
    if (cell.ch != ' ' || cell.attr != kDefaultAttribute) return false;
  }
  return true;
}

}  // namespace

int ScreenRowsInUse(const ScreenSnapshot& screen) {
  int rows = kRows;
  while (rows > 0 && RowIsBlank(screen.cells[rows - 1])) --rows;
  return rows;
}

bool WriteCanvasPng(const OutputTarget& path, const Font& font, const Scrollback& scrollback,
                    const ScreenSnapshot& screen, const PictureLook& look, std::string* error) {
  const int screen_rows = ScreenRowsInUse(screen);
  const size_t cell_rows = scrollback.size() + static_cast<size_t>(screen_rows);
  const size_t drawn_rows = cell_rows == 0 ? 1 : cell_rows;
  const int width = kColumns * look.cell_width;
  const uint64_t source_lines = drawn_rows * kGlyphHeight;
  const uint64_t lines =
      look.stretch ? source_lines * static_cast<uint64_t>(width * 3 / 4) / kTextPixelHeight
                   : source_lines;
  if (lines > 0x7FFFFFFF) {
    *error = path.path + ": the drawing is too tall for a PNG";
    return false;
  }
  const int height = static_cast<int>(lines);
  const int total_source = static_cast<int>(source_lines);
  auto source_line = [&](int line) {
    return look.stretch ? StretchSourceRow(line, total_source, height) : line;
  };
  const CellLook cell_look{look.cell_width, true, look.ice};
  OutputFile file;
  PngBandWriter png;
  // The cells' rows, in picture rows (stretched, the nearest whole number).
  const int cell_height = static_cast<int>(
      (static_cast<uint64_t>(kGlyphHeight) * lines + source_lines / 2) / source_lines);
  bool ok = file.Open(path) &&
            png.Begin(&file, width, height, look.threads, 0, kPcPaletteRgb,
                      PngEncoding{look.png_level, look.cell_width, cell_height}, look.extras);
  const int band_lines = static_cast<int>(kBandCellRows) * kGlyphHeight;
  const int prime_limit = static_cast<int>(kPrimeCellRows) * kGlyphHeight;
  for (int first = 0; ok && first < height; first += band_lines) {
    // Each band takes a copy of the cells it shows, so that it can be drawn on another core.
    const int count = std::min(band_lines, height - first);
    const int prime = std::min(prime_limit, first);
    const size_t top = static_cast<size_t>(source_line(first - prime) / kGlyphHeight);
    const size_t bottom = static_cast<size_t>(source_line(first + count - 1) / kGlyphHeight);
    std::vector<CellRow> cells(bottom - top + 1);
    for (size_t i = 0; i < cells.size(); ++i) {
      const size_t r = top + i;
      const Cell* row =
          r < scrollback.size() ? scrollback.row(r).data() : screen.cells[r - scrollback.size()];
      std::copy(row, row + kColumns, cells[i].begin());
    }
    auto fill = [&font, cell_look, first, top, total_source, height, stretch = look.stretch,
                 cells = std::move(cells),
                 line_pixels = std::vector<uint8_t>(static_cast<size_t>(width))](
                    int y, uint8_t* packed) mutable {
      const int out_line = first + y;
      const int source = stretch ? StretchSourceRow(out_line, total_source, height) : out_line;
      const Cell* row = cells[static_cast<size_t>(source / kGlyphHeight) - top].data();
      const int glyph_line = source % kGlyphHeight;
      if (cell_look.cell_width == kGlyphWidth) {
        RenderCellLinePacked(font, row, kColumns, glyph_line, packed, cell_look.ice);
        return;
      }
      RenderCellLine(GlyphsOf(font), row, kColumns, glyph_line, cell_look, line_pixels.data());
      for (size_t x = 0; x < line_pixels.size(); x += 2) {
        const uint8_t lo = x + 1 < line_pixels.size() ? line_pixels[x + 1] : 0;
        packed[x / 2] = static_cast<uint8_t>(line_pixels[x] << 4 | lo);
      }
    };
    ok = png.WriteBand(count, prime, std::move(fill));
  }
  ok = ok && png.End() && file.Commit() && png.CommitThumbnail();
  if (!ok) *error = !png.error().empty() ? png.error() : file.error();
  return ok;
}

}  // namespace ansiscope
