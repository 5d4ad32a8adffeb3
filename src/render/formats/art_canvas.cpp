/*
 * Sets up, fills, measures and draws the canvas that art files are turned into. LoadArt picks the
 * loader; the helpers in namespace art do the steps loaders share. StartCanvas replaces the whole
 * canvas, so it has to run before SetVgaPalette, FillPairs, SetFont and DecideIce, which only
 * change parts of it. The functions after LoadArt work on a filled canvas, where font_height 0
 * stands for the default font and a non-empty rgb overrides the cells' attributes.
 */
#include "render/formats/art_canvas.h"

#include <algorithm>
#include <cstring>

#include "render/formats/art_loading.h"
#include "render/palette.h"

namespace ansiscope {

namespace art {

// A const at namespace scope is local to its file unless already declared extern, so the
// declaration in art_loading.h has to be seen first.
const uint8_t kIdentityOrder[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// Returns false so that a caller can fail and empty the canvas in one return statement.
bool Fail(ArtCanvas* canvas, std::string* error, const char* format, const std::string& what) {
  *canvas = ArtCanvas();
  *error = std::string(format) + ": " + what;
  return false;
}

bool StartCanvas(const char* format, size_t columns, size_t rows, ArtCanvas* canvas,
                 std::string* error) {
  if (columns == 0 || rows == 0) {
    return Fail(
        canvas, error, format,
        "no picture (" + std::to_string(columns) + " columns, " + std::to_string(rows) + " rows)");
  }
  // Each side is bounded before the two are multiplied: at most 4096 * 100000 = 409,600,000, which
  // cannot overflow size_t and keeps the casts to int below exact.
  if (columns > static_cast<size_t>(kArtMaxColumns)) {
    return Fail(canvas, error, format,
                std::to_string(columns) + " columns, more than the " +
                    std::to_string(kArtMaxColumns) + " this viewer takes");
  }
  if (rows > static_cast<size_t>(kArtMaxRows)) {
    return Fail(canvas, error, format,
                std::to_string(rows) + " rows, more than the " + std::to_string(kArtMaxRows) +
                    " this viewer takes");
  }
  // Sides within their own bounds can still be too many cells together: at 4096 columns the limit
  // of 16,777,216 cells is reached at 4096 rows.
  if (columns * rows > kArtMaxCells) {
    return Fail(canvas, error, format,
                std::to_string(columns) + " x " + std::to_string(rows) + " cells, more than the " +
                    std::to_string(kArtMaxCells) + " this viewer takes");
  }
  *canvas = ArtCanvas();
  canvas->format = format;
  canvas->columns = static_cast<int>(columns);
  canvas->rows = static_cast<int>(rows);
  canvas->cells.assign(columns * rows, kArtBlank);
  // Filled even though own_palette stays false, so code that draws can index palette without
  // testing the flag.
  std::memcpy(canvas->palette, kPcPaletteRgb, sizeof canvas->palette);
  return true;
}

// rgb6 must reach the highest entry that order names: entry 63 would need 192 bytes.
void SetVgaPalette(const uint8_t* rgb6, const uint8_t order[16], ArtCanvas* canvas) {
  for (int i = 0; i < 16; ++i) {
    for (int k = 0; k < 3; ++k) {
      // 6 bits to 8, so that 63 is 255 and the PC's 2Ah is AAh.
      const uint8_t v = rgb6[order[i] * 3 + k] & 0x3F;
      // The top two bits are repeated at the bottom: 15h becomes 54h | 1 = 55h, and 0 stays 0.
      canvas->palette[i][k] = static_cast<uint8_t>(v << 2 | v >> 4);
    }
  }
  canvas->own_palette = true;
}

void FillPairs(const uint8_t* pairs, size_t bytes, size_t first, ArtCanvas* canvas) {
  // Without this the subtraction below would wrap round and let the loop write past the cells.
  if (first >= canvas->cells.size()) return;
  // An odd last byte is dropped: 7 bytes give 3 cells. Cells the data does not reach keep what
  // they held.
  const size_t count = std::min(bytes / 2, canvas->cells.size() - first);
  Cell* out = canvas->cells.data() + first;
  for (size_t i = 0; i < count; ++i) out[i] = Cell{pairs[2 * i], pairs[2 * i + 1]};
}

void SetFont(const uint8_t* bits, int glyphs, int height, ArtCanvas* canvas) {
  canvas->font_glyphs = glyphs;
  canvas->font_height = height;
  // The cast comes first so that the product is made in size_t; bits must hold that many bytes.
  canvas->font.assign(bits, bits + static_cast<size_t>(glyphs) * height);
}

// A forced setting wins over the file, and ice_from then names the option even where the file says
// the same.
void DecideIce(IceColours setting, bool file_says, const char* from, ArtCanvas* canvas) {
  if (setting != IceColours::kAuto) {
    canvas->ice = setting == IceColours::kOn;
    canvas->ice_from = "option";
    return;
  }
  canvas->ice = file_says;
  canvas->ice_from = from ? from : "default";
}

}  // namespace art

namespace {

constexpr size_t kSauceBytes = 128;
constexpr size_t kCommentHeaderBytes = 5;  // "COMNT"
constexpr size_t kCommentLineBytes = 64;

}  // namespace

// Works backwards from the end: the 128-byte record, then its comment block, then one Ctrl-Z. The
// result is a view into file, so it lives no longer than those bytes.
std::string_view ArtData(std::string_view file) {
  if (file.size() < kSauceBytes) return file;
  size_t end = file.size() - kSauceBytes;
  if (file.compare(end, 7, "SAUCE00") != 0) return file;
  // The count is read as unsigned, since a plain char may be signed and a count above 127 would
  // turn into a huge size_t.
  const size_t comment_lines = static_cast<uint8_t>(file[end + 104]);
  const size_t block = kCommentHeaderBytes + comment_lines * kCommentLineBytes;
  // Two comment lines make a block of 5 + 2 * 64 = 133 bytes. If that does not fit before the
  // record, or its tag is not there, only the record is cut and the bytes stay part of the art.
  if (comment_lines > 0 && end >= block && file.compare(end - block, 5, "COMNT") == 0) {
    end -= block;
  }
  // Reached only when a record was found; a file without one keeps a Ctrl-Z at its end.
  if (end > 0 && file[end - 1] == '\x1A') --end;
  return file.substr(0, end);
}

bool LoadArt(ArtFormat format, std::string_view file, const ArtSauce* sauce, IceColours ice,
             ArtCanvas* canvas, std::string* error) {
  switch (format) {
    case ArtFormat::kBin:
      return LoadBin(file, sauce, ice, canvas, error);
    case ArtFormat::kXBin:
      return LoadXBin(file, sauce, ice, canvas, error);
    case ArtFormat::kAdf:
      return LoadAdf(file, sauce, ice, canvas, error);
    case ArtFormat::kIdf:
      return LoadIdf(file, sauce, ice, canvas, error);
    case ArtFormat::kPcBoard:
      return LoadPcBoard(file, sauce, ice, canvas, error);
    case ArtFormat::kAvatar:
      return LoadAvatar(file, sauce, ice, canvas, error);
    case ArtFormat::kTundra:
      return LoadTundra(file, sauce, ice, canvas, error);
    case ArtFormat::kNone:
    case ArtFormat::kPack:
      break;
  }
  return art::Fail(canvas, error, "art", "not an art format drawn on a canvas");
}

// With the file's own font the view points into canvas.font, so the canvas must outlive it and its
// font must not be replaced meanwhile.
GlyphView ArtGlyphs(const ArtCanvas& canvas, const Font& default_font) {
  if (canvas.font_height == 0) return GlyphsOf(default_font);
  return {canvas.font.data(), canvas.font_height, canvas.font_glyphs};
}

int ArtLineHeight(const ArtCanvas& canvas) {
  return canvas.font_height == 0 ? kGlyphHeight : canvas.font_height;
}

CellLook ArtLook(const ArtCanvas& canvas, int cell_width) {
  CellLook look;
  look.cell_width = cell_width;
  look.ice = canvas.ice;
  return look;
}

bool ArtCellShowsNothing(const ArtCanvas& canvas, size_t i) {
  const Cell& cell = canvas.cells[i];
  if (!canvas.true_colour()) return cell.ShowsNothing(canvas.ice);
  // The attribute is ignored here; rgb[2 * i + 1] is the cell's background, and 0 is black.
  return (cell.ch == ' ' || cell.ch == 0 || cell.ch == 0xFF) && canvas.rgb[2 * i + 1] == 0;
}

int ArtRowsInUse(const ArtCanvas& canvas) {
  const size_t columns = static_cast<size_t>(std::max(canvas.columns, 0));
  // Counts up from the bottom and stops at the first row that shows something, so blank rows
  // higher up stay.
  int rows = canvas.rows;
  auto blank = [&](int r) {
    const size_t first = static_cast<size_t>(r) * columns;
    for (size_t i = first; i < first + columns; ++i) {
      if (!ArtCellShowsNothing(canvas, i)) return false;
    }
    return true;
  };
  while (rows > 1 && blank(rows - 1)) --rows;
  return rows;
}

void TrimArtRows(ArtCanvas* canvas) {
  const int rows = ArtRowsInUse(*canvas);
  if (rows == canvas->rows) return;
  const size_t cells = static_cast<size_t>(rows) * static_cast<size_t>(canvas->columns);
  canvas->cells.resize(cells);
  // rgb holds two entries a cell and has to shrink with cells: 80 columns cut to 10 rows leave 800
  // cells and 1600 colours.
  if (canvas->true_colour()) canvas->rgb.resize(2 * cells);
  canvas->rows = rows;
}

// out serves as both scratch and result, so it must hold the full 3 * columns * cell_width bytes
// before the call.
void RenderArtLineRgb(const ArtCanvas& canvas, const GlyphView& glyphs, int row, int y,
                      int cell_width, Cell* cells, uint8_t* out) {
  const int columns = canvas.columns;
  const Cell* in = ArtRow(canvas, row);
  // Each glyph's shape in colour 15 on 0, then every pixel in its cell's own colours.
  for (int c = 0; c < columns; ++c) cells[c] = Cell{in[c].ch, 0x0F};
  CellLook look;
  look.cell_width = cell_width;
  const size_t width = static_cast<size_t>(columns) * static_cast<size_t>(cell_width);
  uint8_t* shape = out + 2 * width;  // the line's last third, read before it is written
  RenderCellLine(glyphs, cells, columns, y, look, shape);
  const uint32_t* colours = canvas.rgb.data() + 2 * static_cast<size_t>(row) * columns;
  // x must run upwards. Pixel x reads out[2 * width + x] and then writes up to out[3 * x + 2],
  // which never reaches a shape byte still to be read. With width 8, the last pixel reads out[23]
  // and then writes out[21] to out[23].
  for (size_t x = 0; x < width; ++x) {
    const size_t cell = x / static_cast<size_t>(cell_width);
    const uint32_t rgb = colours[2 * cell + (shape[x] != 0 ? 0 : 1)];
    out[3 * x] = static_cast<uint8_t>(rgb >> 16);
    out[3 * x + 1] = static_cast<uint8_t>(rgb >> 8);
    out[3 * x + 2] = static_cast<uint8_t>(rgb);
  }
}

}  // namespace ansiscope
