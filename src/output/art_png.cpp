/*
 * Turns a canvas of character cells into a PNG, cut into bands of whole cell rows. WriteArtPng
 * refuses bad geometry before it opens the file, then hands each band to the PNG writer with a
 * callback that renders one pixel line on request. Each callback has its own buffers, so bands
 * share only the canvas, which they read and do not change. The first failure ends the loop, and
 * the file is committed only once the encoder has ended well.
 */
#include "output/art_png.h"

#include <algorithm>
#include <vector>

#include "output/output_file.h"
#include "output/png_writer.h"
#include "render/text_render.h"

namespace ansiscope {

namespace {

// About the bytes of the text canvas's bands (1024 lines of 321): smaller bands cost size,
// since each starts its own deflate blocks.
constexpr size_t kBandBytes = 330000;
// Enough lines above a band to fill deflate's window.
constexpr size_t kDeflateWindowBytes = 32768;

// The rows of cells in a band: about kBandBytes as written, whatever the scale.
size_t BandCellRows(size_t line_bytes, int line_height, int scale) {
  const size_t scaled = static_cast<size_t>(std::max(scale, 1));
  // The scale counts twice, for wider lines and for repeated ones. 80 columns of 8 by 16 dots in
  // 16 colours take 321 bytes a line, so 330000 / 5136 gives 64 rows, and scale 2 gives 16. The
  // floor of one row keeps the band loop moving when a single row is over the target.
  return std::max<size_t>(
      1, kBandBytes / (line_bytes * static_cast<size_t>(line_height) * scaled * scaled));
}

// A line of colour numbers, two a byte, the left one in the high nibble.
void PackPixels(const uint8_t* pixels, size_t width, uint8_t* packed) {
  size_t x = 0;
  for (; x + 1 < width; x += 2) {
    *packed++ = static_cast<uint8_t>(pixels[x] << 4 | (pixels[x + 1] & 0x0F));
  }
  // An odd width, such as 81 columns of 9 dots, leaves its last pixel alone in the high nibble
  // with the low one zero.
  if (x < width) *packed = static_cast<uint8_t>(pixels[x] << 4);
}

}  // namespace

uint64_t ArtPngBandBytes(const ArtCanvas& canvas, int cell_width, int scale) {
  const size_t width =
      static_cast<size_t>(std::max(canvas.columns, 0)) * static_cast<size_t>(cell_width);
  // The 1 is the PNG filter byte that starts each line; below 24-bit colour two pixels share a
  // byte, rounded up.
  const size_t line_bytes = 1 + (canvas.true_colour() ? 3 * width : (width + 1) / 2);
  const int line_height = ArtLineHeight(canvas);
  const uint64_t scaled = static_cast<uint64_t>(std::max(scale, 1));
  // Each line scale times as wide and scale times over.
  return BandCellRows(line_bytes, line_height, scale) * static_cast<uint64_t>(line_height) *
         line_bytes * scaled * scaled;
}

bool WriteArtPng(const OutputTarget& path, const ArtCanvas& canvas, const Font& default_font,
                 int cell_width, std::string* error, unsigned threads, int png_level,
                 const PngExtras& extras) {
  if (cell_width != kGlyphWidth && cell_width != kVgaCellWidth) {
    *error = path.path + ": cells are 8 or 9 dots wide, not " + std::to_string(cell_width);
    return false;
  }
  const int line_height = ArtLineHeight(canvas);
  const size_t columns = static_cast<size_t>(std::max(canvas.columns, 0));
  const size_t rows = static_cast<size_t>(std::max(canvas.rows, 0));
  const size_t width = columns * static_cast<size_t>(cell_width);
  const size_t height = rows * static_cast<size_t>(line_height);
  if (columns == 0 || rows == 0 || canvas.cells.size() != columns * rows) {
    *error = path.path + ": the picture is empty";
    return false;
  }
  const uint64_t scale = static_cast<uint64_t>(std::max(extras.scale, 1));
  // PNG sides are limited to 31 bits; passing this test also keeps the casts to int below in
  // range.
  if (width * scale > 0x7FFFFFFF || height * scale > 0x7FFFFFFF) {
    *error = path.path + ": the picture is too large for a PNG";
    return false;
  }
  const GlyphView glyphs = ArtGlyphs(canvas, default_font);
  const CellLook look = ArtLook(canvas, cell_width);
  const bool true_colour = canvas.true_colour();
  const size_t line_bytes = 1 + (true_colour ? 3 * width : (width + 1) / 2);
  const size_t band_cell_rows = BandCellRows(line_bytes, line_height, extras.scale);
  // Rounded up so that the lines cover the whole window: at 321 bytes a line, 103 lines.
  const size_t prime_lines_wanted = (kDeflateWindowBytes + line_bytes - 1) / line_bytes;

  OutputFile file;
  PngBandWriter png;
  bool ok = file.Open(path) &&
            png.Begin(&file, static_cast<int>(width), static_cast<int>(height), threads, 0,
                      canvas.palette, PngEncoding{png_level, cell_width, line_height, true_colour},
                      extras);
  for (size_t first = 0; ok && first < rows; first += band_cell_rows) {
    const size_t count = std::min(band_cell_rows, rows - first);
    const size_t first_line = first * static_cast<size_t>(line_height);
    // The first band has nothing above it, so it gets no priming lines.
    const size_t prime_lines = std::min(prime_lines_wanted, first_line);
    // The canvas outlives the writer, whose workers are joined before this returns.
    auto fill = [&canvas, glyphs, look, line_height, first_line, columns, true_colour,
                 pixels = std::vector<uint8_t>(),
                 scratch = std::vector<Cell>()](int y, uint8_t* packed) mutable {
      // y counts from the band's first line and is negative for the priming lines above it, hence
      // the signed sum.
      const size_t line = static_cast<size_t>(static_cast<long>(first_line) + y);
      const int row = static_cast<int>(line / line_height);
      const Cell* cells = ArtRow(canvas, row);
      const int glyph_line = static_cast<int>(line % line_height);
      const int cells_across = static_cast<int>(columns);
      if (true_colour) {
        scratch.resize(columns);
        RenderArtLineRgb(canvas, glyphs, row, glyph_line, look.cell_width, scratch.data(), packed);
        return;
      }
      if (look.cell_width == kGlyphWidth) {
        RenderCellLinePacked(glyphs, cells, cells_across, glyph_line, look, packed);
        return;
      }
      // Nine-dot cells do not end on byte boundaries in every column, so the line is drawn one
      // byte a pixel and packed afterwards.
      pixels.resize(columns * kVgaCellWidth);
      RenderCellLine(glyphs, cells, cells_across, glyph_line, look, pixels.data());
      PackPixels(pixels.data(), pixels.size(), packed);
    };
    ok = png.WriteBand(static_cast<int>(count * line_height), static_cast<int>(prime_lines),
                       std::move(fill));
  }
  // Each step runs only if those before it succeeded, so the thumbnail is committed after the
  // picture itself.
  ok = ok && png.End() && file.Commit() && png.CommitThumbnail();
  if (!ok) *error = !png.error().empty() ? png.error() : file.error();
  return ok;
}

}  // namespace ansiscope
