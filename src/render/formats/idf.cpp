// IDF: a header with the editor's window, the cells in runs, then the font and the palette.
#include <algorithm>
#include <string>

#include "render/formats/art_canvas.h"
#include "render/formats/art_loading.h"

namespace ansiscope {

namespace {

constexpr size_t kHeaderBytes = 12;  // version (04h "1.4"), x1, y1, x2, y2
constexpr uint8_t kSignature = 0x04;
constexpr size_t kFontBytes = 256 * kGlyphHeight;
constexpr size_t kPaletteBytes = 16 * 3;

// The cells as pairs, where the pair 01h 00h says that the next word is a count and the
// pair after it is repeated that many times. A run cut short ends the data.
template <typename Emit>
void WalkCells(const uint8_t* in, size_t n, Emit emit) {
  size_t at = 0;
  while (n - at >= 2) {
    if (in[at] == 0x01 && in[at + 1] == 0x00) {
      if (n - at < 6) return;
      emit(Cell{in[at + 4], in[at + 5]}, art::Le16(in + at + 2));
      at += 6;
    } else {
      emit(Cell{in[at], in[at + 1]}, size_t{1});
      at += 2;
    }
  }
}

}  // namespace

bool LoadIdf(std::string_view file, const ArtSauce* /*sauce*/, IceColours ice, ArtCanvas* canvas,
             std::string* error) {
  const std::string_view data = ArtData(file);
  const uint8_t* bytes = art::Bytes(data);
  if (data.size() < kHeaderBytes) return art::Fail(canvas, error, "IDF", "cut short in its header");
  if (bytes[0] != kSignature) return art::Fail(canvas, error, "IDF", "no IDF signature");
  const size_t x1 = art::Le16(bytes + 4);
  const size_t x2 = art::Le16(bytes + 8);
  if (x2 < x1) {
    return art::Fail(canvas, error, "IDF",
                     "a window from column " + std::to_string(x1) + " to " + std::to_string(x2));
  }
  // The font and the palette are the file's last bytes; a file without room for them
  // cannot say where its cells end.
  if (data.size() < kHeaderBytes + kFontBytes + kPaletteBytes) {
    return art::Fail(canvas, error, "IDF", "cut short: no room for its font and palette");
  }
  const size_t columns = x2 - x1 + 1;
  const uint8_t* cells_in = bytes + kHeaderBytes;
  const size_t cells_bytes = data.size() - kHeaderBytes - kFontBytes - kPaletteBytes;
  // The rows follow from the cells, not from the window's y2: the editor saves its whole
  // page. Counted first, so that the bounds hold before anything is allocated.
  size_t cell_count = 0;
  WalkCells(cells_in, cells_bytes, [&cell_count](Cell, size_t count) { cell_count += count; });
  if (!art::StartCanvas("IDF", columns, art::RowsFor(cell_count, columns), canvas, error)) {
    return false;
  }
  Cell* out = canvas->cells.data();
  size_t cell = 0;
  WalkCells(cells_in, cells_bytes, [out, &cell](Cell value, size_t count) {
    std::fill(out + cell, out + cell + count, value);
    cell += count;
  });
  art::SetFont(bytes + data.size() - kFontBytes - kPaletteBytes, 256, kGlyphHeight, canvas);
  art::SetVgaPalette(bytes + data.size() - kPaletteBytes, art::kIdentityOrder, canvas);
  // The editor's format has 16 background colours: bit 7 never blinks.
  art::DecideIce(ice, true, "the format", canvas);
  canvas->columns_from = "header";
  // The editor saves its whole page: the blank rows after the drawing are its padding.
  TrimArtRows(canvas);
  return true;
}

}  // namespace ansiscope
