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
// Enough rows above a band to fill deflate's 32 KB window (321 bytes a line at 80 columns).
constexpr size_t kPrimeCellRows = 7;

// The band's rows of cells: as many bytes as written at scale 1, whatever the scale.
int BandCellRows(int scale) {
  const int scaled = std::max(scale, 1);
  return std::max(1, static_cast<int>(kBandCellRows) / (scaled * scaled));
}

}  // namespace

uint64_t CanvasPngBandBytes(const TextMode& mode, int cell_width, int scale) {
  const uint64_t width = static_cast<uint64_t>(TextPixelWidth(mode, cell_width));
  const uint64_t scaled = static_cast<uint64_t>(std::max(scale, 1));
  const uint64_t lines =
      static_cast<uint64_t>(BandCellRows(scale)) * static_cast<uint64_t>(mode.char_height);
  return lines * scaled * (1 + (width * scaled + 1) / 2);
}

bool WriteCanvasPng(const OutputTarget& path, const Font& font, const Scrollback& scrollback,
                    const ScreenSnapshot& screen, const PictureLook& look, std::string* error) {
  const TextMode& mode = screen.mode;
  const int columns = mode.columns;
  const int cell_height = mode.char_height;
  const size_t cell_rows = DrawingRowsInUse(scrollback, screen, look.ice);
  const size_t drawn_rows = cell_rows == 0 ? 1 : cell_rows;
  const int width = TextPixelWidth(mode, look.cell_width);
  const uint64_t source_lines = drawn_rows * static_cast<uint64_t>(cell_height);
  const uint64_t screen_lines = static_cast<uint64_t>(TextPixelHeight(mode));
  const uint64_t lines = look.stretch ? source_lines *
                                            static_cast<uint64_t>(StretchedTextHeight(
                                                mode, width, static_cast<int>(screen_lines))) /
                                            screen_lines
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
  const CellLook cell_look{look.cell_width, true, look.ice, mode.double_width};
  GlyphView glyphs = GlyphsOf(font);
  glyphs.height = std::min(font.height, cell_height);
  OutputFile file;
  PngBandWriter png;
  // The cells' rows, in picture rows (stretched, the nearest whole number).
  const int shown_cell_height = static_cast<int>(
      (static_cast<uint64_t>(cell_height) * lines + source_lines / 2) / source_lines);
  bool ok = file.Open(path) &&
            png.Begin(&file, width, height, look.threads, 0, kPcPaletteRgb,
                      PngEncoding{look.png_level, TextCellPixels(mode, look.cell_width),
                                  shown_cell_height},
                      look.extras);
  const int band_lines = BandCellRows(look.extras.scale) * cell_height;
  const int prime_limit = static_cast<int>(kPrimeCellRows) * cell_height;
  for (int first = 0; ok && first < height; first += band_lines) {
    // Each band takes a copy of the cells it shows, so that it can be drawn on another core.
    const int count = std::min(band_lines, height - first);
    const int prime = std::min(prime_limit, first);
    const size_t top = static_cast<size_t>(source_line(first - prime) / cell_height);
    const size_t bottom = static_cast<size_t>(source_line(first + count - 1) / cell_height);
    std::vector<Cell> cells((bottom - top + 1) * static_cast<size_t>(columns));
    for (size_t i = 0; i < bottom - top + 1; ++i) {
      const size_t r = top + i;
      Cell* out = cells.data() + i * static_cast<size_t>(columns);
      if (r < scrollback.size()) {
        CopyRowCells(scrollback.row(r), scrollback.columns(), out, columns);
      } else {
        const Cell* row = screen.cells[static_cast<int>(r - scrollback.size())];
        std::copy(row, row + columns, out);
      }
    }
    auto fill = [&font, glyphs, cell_look, first, top, total_source, height, columns, cell_height,
                 stretch = look.stretch, cells = std::move(cells),
                 line_pixels = std::vector<uint8_t>(static_cast<size_t>(width))](
                    int y, uint8_t* packed) mutable {
      const int out_line = first + y;
      const int source = stretch ? StretchSourceRow(out_line, total_source, height) : out_line;
      const Cell* row = cells.data() + (static_cast<size_t>(source / cell_height) - top) * columns;
      const int glyph_line = source % cell_height;
      if (glyph_line >= glyphs.height) {
        // Below a shorter font's glyphs: the cells' backgrounds.
        std::fill(packed, packed + (line_pixels.size() + 1) / 2, 0);
        return;
      }
      if (cell_look.cell_width == kGlyphWidth) {
        RenderCellLinePacked(font, row, columns, glyph_line, packed, cell_look.ice,
                             cell_look.double_width);
        return;
      }
      RenderCellLine(glyphs, row, columns, glyph_line, cell_look, line_pixels.data());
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
