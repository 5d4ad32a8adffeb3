/*
 * Sends an art canvas to the terminal as a column of images, each no taller than a screenful.
 * ArtPixelScale picks the whole factor, and WriteArtPixels then steps down the scaled picture. For
 * each part it has RenderArtLines draw at 1x just the canvas lines the part touches, points a
 * PixelPicture at that buffer and leaves scaling and encoding to AppendPixelImage. The buffers are
 * reused from part to part, so a part's bytes must be complete before the next is rendered.
 */
#include "host/terminal/terminal_pixel_art.h"

#include <algorithm>

#include "host/terminal/terminal_pixels.h"
#include "render/sgr.h"
#include "render/text_render.h"

namespace ansiscope {

namespace {

void AppendMove(std::string& out, int n, char direction) {
  // A count of 0 must send nothing, since terminals take 0 in these sequences as 1.
  if (n <= 0) return;
  out += "\x1b[";
  AppendNumber(out, n);
  out.push_back(direction);
}

// Lines [first, last) of the canvas's picture at 1x: colour numbers, or 24-bit RGB.
void RenderArtLines(const ArtCanvas& canvas, const GlyphView& glyphs, const CellLook& look,
                    int first, int last, std::vector<Cell>& cells, std::vector<uint8_t>& out) {
  const int line_height = ArtLineHeight(canvas);
  const size_t width = static_cast<size_t>(canvas.columns) * look.cell_width;
  const size_t line_bytes = canvas.true_colour() ? 3 * width : width;
  out.resize(line_bytes * static_cast<size_t>(last - first));
  cells.resize(static_cast<size_t>(canvas.columns));
  for (int line = first; line < last; ++line) {
    uint8_t* to = out.data() + static_cast<size_t>(line - first) * line_bytes;
    const int row = line / line_height;
    if (canvas.true_colour()) {
      RenderArtLineRgb(canvas, glyphs, row, line % line_height, look.cell_width, cells.data(), to);
    } else {
      RenderCellLine(glyphs, ArtRow(canvas, row), canvas.columns, line % line_height, look, to);
    }
  }
}

}  // namespace

int ArtPixelScale(const PixelTerminal& t, const ArtCanvas& canvas, int cell_width, int columns,
                  std::string* why) {
  const int width = canvas.columns * cell_width;
  int room = columns * t.cell_width_px;
  if (t.max_width_px > 0) room = std::min(room, t.max_width_px);
  // Whole division rounds down: 80 columns of 8 dots are 640 across, so 2000 pixels of room give
  // scale 3 and 600 give 0, which sets *why.
  const int scale = width > 0 ? std::clamp(room / width, 0, 16) : 0;
  if (scale == 0) {
    *why = "the terminal's " + std::to_string(room) + " pixels across are too few for the " +
           std::to_string(width) + " of the " + canvas.format + " picture: it shows text";
  }
  return scale;
}

bool WriteArtPixels(const PixelTerminal& t, const ArtCanvas& canvas, const Font& font,
                    int cell_width, int scale, int rows,
                    const std::function<bool(const std::string&)>& write) {
  const int cell_h = t.cell_height_px;
  // Nothing to draw counts as success, because false means that write asked to stop.
  if (scale <= 0 || cell_h <= 0 || canvas.columns <= 0) return true;
  // A part: the terminal's rows but the one the cursor lands on below it, within the
  // terminal's tallest image.
  int part_rows = std::max(rows - 1, 1);
  // With cells 16 high and images of at most 200 pixels, a part is 200 / 16 = 12 rows; it stays at
  // 1 even when a cell is taller than the limit, so the loop advances.
  if (t.max_height_px > 0) part_rows = std::clamp(t.max_height_px / cell_h, 1, part_rows);
  const GlyphView glyphs = ArtGlyphs(canvas, font);
  const CellLook look = ArtLook(canvas, cell_width);
  const int width = canvas.columns * cell_width;
  const int height = canvas.rows * ArtLineHeight(canvas);
  const int64_t scaled_height = int64_t{height} * scale;
  std::vector<Cell> cells;
  std::vector<uint8_t> lines;
  PixelScratch scratch;
  std::string bytes;
  for (int64_t top = 0; top < scaled_height; top += int64_t{part_rows} * cell_h) {
    const int64_t bottom = std::min(scaled_height, top + int64_t{part_rows} * cell_h);
    const int first = static_cast<int>(top / scale);
    const int last = static_cast<int>((bottom - 1) / scale + 1);
    RenderArtLines(canvas, glyphs, look, first, last, cells, lines);
    PixelPicture picture;
    picture.width = width;
    picture.height = last - first;
    picture.palette = canvas.palette;
    (canvas.true_colour() ? picture.rgb : picture.pixels) = lines.data();
    const int part = static_cast<int>((bottom - top + cell_h - 1) / cell_h);
    // Room for the part and the line below it, then its image from its first cell.
    bytes = "\r";
    // The line feeds scroll the terminal if needed before the cursor is saved; scrolling after
    // that would leave the saved position off the image's first cell.
    bytes.append(static_cast<size_t>(part), '\n');
    AppendMove(bytes, part, 'A');
    bytes += "\0337";
    // The picture handed over starts at line first, so top and bottom are made relative to it: 368
    // becomes 368 - 366 = 2. Id 0 gives kitty images no id, so later parts do not replace earlier
    // ones.
    const int offset = first * scale;
    AppendPixelImage(bytes, t.target, picture, scale, static_cast<int>(top) - offset,
                     static_cast<int>(bottom) - offset, 0, scratch, "\0338");
    bytes += "\0338";
    AppendMove(bytes, part, 'B');
    if (!write(bytes)) return false;
  }
  return true;
}

}  // namespace ansiscope
