// BIN, a dump of text-mode memory, and ADF, the same behind a palette and a font.
#include <string>

#include "render/formats/art_canvas.h"
#include "render/formats/art_loading.h"

namespace ansiscope {

namespace {

// ADF: a version byte, 64 VGA DAC entries, an 8x16 font of 256 glyphs, then the cells.
constexpr size_t kAdfPaletteAt = 1;
constexpr size_t kAdfFontAt = kAdfPaletteAt + 64 * 3;
constexpr size_t kAdfDataAt = kAdfFontAt + 256 * kGlyphHeight;
constexpr size_t kAdfColumns = 80;
// The 16 colours are the EGA's places among the 64 DAC entries.
constexpr uint8_t kAdfColourEntries[16] = {0, 1, 2, 3, 4, 5, 20, 7, 56, 57, 58, 59, 60, 61, 62, 63};

}  // namespace

bool LoadBin(std::string_view file, const ArtSauce* sauce, IceColours ice, ArtCanvas* canvas,
             std::string* error) {
  const std::string_view data = ArtData(file);
  // SAUCE gives a BinaryText's width as half its columns in the file type (0: not given).
  size_t columns = kBinDefaultColumns;
  if (sauce && sauce->data_type == kSauceBinaryText && sauce->file_type > 0) {
    columns = 2u * sauce->file_type;
  }
  // A byte left over at the end is half a cell, and is dropped.
  const size_t pairs = data.size() / 2;
  if (!art::StartCanvas("BIN", columns, art::RowsFor(pairs, columns), canvas, error)) {
    return false;
  }
  art::FillPairs(art::Bytes(data), data.size(), 0, canvas);
  art::DecideIce(ice, art::SauceSaysIce(sauce), art::SauceIceFrom(sauce), canvas);
  if (sauce && sauce->data_type == kSauceBinaryText && sauce->file_type > 0) {
    canvas->columns_from = "SAUCE";
  }
  return true;
}

bool LoadAdf(std::string_view file, const ArtSauce* /*sauce*/, IceColours ice, ArtCanvas* canvas,
             std::string* error) {
  const std::string_view data = ArtData(file);
  if (data.size() < kAdfDataAt) {
    return art::Fail(canvas, error, "ADF",
                     "cut short in its palette and font (" + std::to_string(data.size()) +
                         " bytes of the " + std::to_string(kAdfDataAt) + " before its picture)");
  }
  const size_t pairs = (data.size() - kAdfDataAt) / 2;
  if (!art::StartCanvas("ADF", kAdfColumns, art::RowsFor(pairs, kAdfColumns), canvas, error)) {
    return false;
  }
  const uint8_t* bytes = art::Bytes(data);
  art::SetVgaPalette(bytes + kAdfPaletteAt, kAdfColourEntries, canvas);
  art::SetFont(bytes + kAdfFontAt, 256, kGlyphHeight, canvas);
  art::FillPairs(bytes + kAdfDataAt, data.size() - kAdfDataAt, 0, canvas);
  // The format has 16 background colours: bit 7 never blinks.
  art::DecideIce(ice, true, "the format", canvas);
  canvas->columns_from = "the format";
  return true;
}

}  // namespace ansiscope
