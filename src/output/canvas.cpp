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

bool WriteCanvasPng(const std::string& path, const Font& font, const Scrollback& scrollback,
                    const ScreenSnapshot& screen, std::string* error) {
  const int screen_rows = ScreenRowsInUse(screen);
  const size_t cell_rows = scrollback.size() + static_cast<size_t>(screen_rows);
  const size_t drawn_rows = cell_rows == 0 ? 1 : cell_rows;
  if (drawn_rows * kGlyphHeight > 0x7FFFFFFF) {
    *error = path + ": the drawing is too tall for a PNG";
    return false;
  }
  OutputFile file;
  PngBandWriter png;
  bool ok = file.Open(path) &&
            png.Begin(&file, kTextPixelWidth, static_cast<int>(drawn_rows * kGlyphHeight));
  for (size_t first = 0; ok && first < drawn_rows; first += kBandCellRows) {
    // Each band takes a copy of its cells, so that it can be drawn on another core.
    const size_t count = std::min(kBandCellRows, drawn_rows - first);
    const size_t prime = std::min(kPrimeCellRows, first);
    std::vector<CellRow> cells(prime + count);
    for (size_t i = 0; i < prime + count; ++i) {
      const size_t r = first - prime + i;
      const Cell* row =
          r < scrollback.size() ? scrollback.row(r).data() : screen.cells[r - scrollback.size()];
      std::copy(row, row + kColumns, cells[i].begin());
    }
    const int prime_lines = static_cast<int>(prime * kGlyphHeight);
    auto fill = [&font, prime_lines, cells = std::move(cells)](int y, uint8_t* packed) {
      const int line = y + prime_lines;
      RenderCellLinePacked(font, cells[line / kGlyphHeight].data(), kColumns, line % kGlyphHeight,
                           packed);
    };
    ok = png.WriteBand(static_cast<int>(count * kGlyphHeight), prime_lines, std::move(fill));
  }
  ok = ok && png.End() && file.Commit();
  if (!ok) *error = !png.error().empty() ? png.error() : file.error();
  return ok;
}

}  // namespace ansiscope
