/*
 * Holds the steps the binary art loaders share, the choice of a loader, and the helpers that tell
 * drawing code how to show a finished canvas. DetectArtFormat names the format and LoadArt passes
 * the file to its loader. A loader such as LoadBin cuts the SAUCE block with ArtData, calls
 * StartCanvas, then adds the palette, font, cells and iCE setting that apply. StartCanvas has to
 * come before those, because it replaces the whole canvas. Errors leave through art::Fail, which
 * empties the canvas again.
 */
#include "render/formats/art_canvas.h"

#include <algorithm>
#include <cstring>

#include "render/formats/art_loading.h"
#include "render/palette.h"

namespace ansiscope {

namespace art {

const uint8_t kIdentityOrder[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

bool Fail(ArtCanvas* canvas, std::string* error, const char* format, const std::string& what) {
  *canvas = ArtCanvas();
  *error = std::string(format) + ": " + what;
  return false;
}

bool StartCanvas(const char* format, size_t columns, size_t rows, ArtCanvas* canvas,
                 std::string* error) {
  // A file with no cells arrives here as 0 rows from RowsFor and is refused, so a canvas that was
  // started has at least one cell.
  if (columns == 0 || rows == 0) {
    return Fail(
        canvas, error, format,
        "no picture (" + std::to_string(columns) + " columns, " + std::to_string(rows) + " rows)");
  }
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
  // Both sides are already bounded, so the product cannot overflow. This limit still matters: 4096
  // x 5000 passes the two checks above but makes 20480000 cells, over the 16777216 allowed.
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
  // The PC's colours hold unless SetVgaPalette replaces them later.
  std::memcpy(canvas->palette, kPcPaletteRgb, sizeof canvas->palette);
  return true;
}

// rgb6 must reach the highest entry that order names. With ADF's order, colour 6 is entry 20,
// bytes 60 to 62, and entry 63 needs all 192 bytes.
void SetVgaPalette(const uint8_t* rgb6, const uint8_t order[16], ArtCanvas* canvas) {
  for (int i = 0; i < 16; ++i) {
    for (int k = 0; k < 3; ++k) {
      // 6 bits to 8, so that 63 is 255 and the PC's 2Ah is AAh.
      const uint8_t v = rgb6[order[i] * 3 + k] & 0x3F;
      // The top two bits are repeated at the bottom: 2Ah gives A8h | 02h.
      canvas->palette[i][k] = static_cast<uint8_t>(v << 2 | v >> 4);
    }
  }
  canvas->own_palette = true;
}

// An odd last byte and pairs beyond the canvas are dropped, and cells without a pair stay as they
// were. The early return also keeps the subtraction below from wrapping.
void FillPairs(const uint8_t* pairs, size_t bytes, size_t first, ArtCanvas* canvas) {
  if (first >= canvas->cells.size()) return;
  const size_t count = std::min(bytes / 2, canvas->cells.size() - first);
  Cell* out = canvas->cells.data() + first;
  for (size_t i = 0; i < count; ++i) out[i] = Cell{pairs[2 * i], pairs[2 * i + 1]};
}

// bits must hold glyphs x height bytes. A height other than 0 is what makes ArtGlyphs and
// ArtLineHeight use this font instead of the default.
void SetFont(const uint8_t* bits, int glyphs, int height, ArtCanvas* canvas) {
  canvas->font_glyphs = glyphs;
  canvas->font_height = height;
  canvas->font.assign(bits, bits + static_cast<size_t>(glyphs) * height);
}

bool DecideIce(IceColours setting, bool file_says) {
  return setting == IceColours::kAuto ? file_says : setting == IceColours::kOn;
}

}  // namespace art

namespace {

constexpr size_t kSauceBytes = 128;
constexpr size_t kCommentHeaderBytes = 5;  // "COMNT"
constexpr size_t kCommentLineBytes = 64;

// extension must be given in lower case with its dot, as only the name's letters are folded. A
// file called just ".bin" does not match, since something must stand before the extension.
bool HasExtension(std::string_view name, std::string_view extension) {
  const size_t slash = name.find_last_of('/');
  const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  if (base.size() <= extension.size()) return false;
  const std::string_view tail = base.substr(base.size() - extension.size());
  return std::equal(tail.begin(), tail.end(), extension.begin(), [](char a, char b) {
    return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
  });
}

}  // namespace

// The result is a view into file, not a copy. With 4000 bytes of cells, a Ctrl-Z, two comment
// lines and the record, 4262 bytes in all, end goes from 4134 to 4001 to 4000.
std::string_view ArtData(std::string_view file) {
  if (file.size() < kSauceBytes) return file;
  size_t end = file.size() - kSauceBytes;
  if (file.compare(end, 7, "SAUCE00") != 0) return file;
  const size_t comment_lines = static_cast<uint8_t>(file[end + 104]);
  const size_t block = kCommentHeaderBytes + comment_lines * kCommentLineBytes;
  // The count is believed only if the comment mark stands where it says; otherwise only the record
  // is cut. Testing end >= block first keeps the offset from wrapping.
  if (comment_lines > 0 && end >= block && file.compare(end - block, 5, "COMNT") == 0) {
    end -= block;
  }
  if (end > 0 && file[end - 1] == '\x1A') --end;
  return file.substr(0, end);
}

ArtFormat DetectArtFormat(std::string_view file_name, const ArtSauce* sauce,
                          std::string_view head) {
  // The length is explicit, and a head shorter than five bytes, the empty default included, cannot
  // match.
  if (head.substr(0, 5) == std::string_view("XBIN\x1A", 5)) return ArtFormat::kXBin;
  if (sauce && sauce->data_type == 5) return ArtFormat::kBin;
  if (sauce && sauce->data_type == 6) return ArtFormat::kXBin;
  if (HasExtension(file_name, ".bin")) return ArtFormat::kBin;
  if (HasExtension(file_name, ".xb") || HasExtension(file_name, ".xbin")) return ArtFormat::kXBin;
  if (HasExtension(file_name, ".adf")) return ArtFormat::kAdf;
  if (HasExtension(file_name, ".idf")) return ArtFormat::kIdf;
  return ArtFormat::kNone;
}

const char* ArtFormatName(ArtFormat format) {
  switch (format) {
    case ArtFormat::kBin:
      return "BIN";
    case ArtFormat::kXBin:
      return "XBin";
    case ArtFormat::kAdf:
      return "ADF";
    case ArtFormat::kIdf:
      return "IDF";
    case ArtFormat::kNone:
      break;
  }
  return "text";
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
    case ArtFormat::kNone:
      break;
  }
  return art::Fail(canvas, error, "art", "not a binary art format");
}

// The view may point into canvas.font, so the canvas too must outlive it and keep its font
// unchanged.
GlyphView ArtGlyphs(const ArtCanvas& canvas, const Font& default_font) {
  if (canvas.font_height == 0) return GlyphsOf(default_font);
  return {canvas.font.data(), canvas.font_height, canvas.font_glyphs};
}

// Uses the same test as ArtGlyphs; the two must agree, or rows would be spaced for a different
// font than the one drawn.
int ArtLineHeight(const ArtCanvas& canvas) {
  return canvas.font_height == 0 ? kGlyphHeight : canvas.font_height;
}

CellLook ArtLook(const ArtCanvas& canvas, int cell_width) {
  CellLook look;
  look.cell_width = cell_width;
  look.ice = canvas.ice;
  return look;
}

}  // namespace ansiscope
