// XBin: a header with the size, then an optional palette, an optional font and the cells,
// raw or in runs.
#include <algorithm>
#include <cstring>
#include <string>

#include "render/formats/art_canvas.h"
#include "render/formats/art_loading.h"

namespace ansiscope {

namespace {

constexpr size_t kHeaderBytes = 11;  // "XBIN", Ctrl-Z, width, height, font height, flags
constexpr uint8_t kHasPalette = 0x01;
constexpr uint8_t kHasFont = 0x02;
constexpr uint8_t kCompressed = 0x04;
constexpr uint8_t kNonBlink = 0x08;
constexpr uint8_t k512Characters = 0x10;
constexpr size_t kPaletteBytes = 16 * 3;

// Runs of cells: a byte with the kind in bits 7-6 and the length less one in bits 5-0, then
// for kind 0 that many pairs, for 1 one character and that many attributes, for 2 one
// attribute and that many characters, for 3 one pair for the whole run. Runs go on over
// row ends; one past the picture's end stops there, data cut short stops where it ends.
void DecodeRuns(const uint8_t* in, size_t n, ArtCanvas* canvas) {
  Cell* cells = canvas->cells.data();
  const size_t total = canvas->cells.size();
  size_t at = 0;
  size_t cell = 0;
  while (at < n && cell < total) {
    const uint8_t head = in[at++];
    const size_t length = std::min<size_t>((head & 0x3F) + 1u, total - cell);
    switch (head >> 6) {
      case 0:
        for (size_t i = 0; i < length && n - at >= 2; ++i, at += 2) {
          cells[cell++] = Cell{in[at], in[at + 1]};
        }
        break;
      case 1: {
        if (at >= n) return;
        const uint8_t ch = in[at++];
        for (size_t i = 0; i < length && at < n; ++i) cells[cell++] = Cell{ch, in[at++]};
        break;
      }
      case 2: {
        if (at >= n) return;
        const uint8_t attr = in[at++];
        for (size_t i = 0; i < length && at < n; ++i) cells[cell++] = Cell{in[at++], attr};
        break;
      }
      default: {
        if (n - at < 2) return;
        const Cell both{in[at], in[at + 1]};
        at += 2;
        std::fill(cells + cell, cells + cell + length, both);
        cell += length;
        break;
      }
    }
  }
}

}  // namespace

bool LoadXBin(std::string_view file, const ArtSauce* /*sauce*/, IceColours ice, ArtCanvas* canvas,
              std::string* error) {
  const std::string_view data = ArtData(file);
  const uint8_t* bytes = art::Bytes(data);
  if (data.size() < kHeaderBytes)
    return art::Fail(canvas, error, "XBin", "cut short in its header");
  if (std::memcmp(bytes, "XBIN\x1A", 5) != 0) {
    return art::Fail(canvas, error, "XBin", "no XBIN signature");
  }
  const size_t columns = art::Le16(bytes + 5);
  const size_t rows = art::Le16(bytes + 7);
  const int font_height = bytes[9];
  const uint8_t flags = bytes[10];
  size_t at = kHeaderBytes;
  size_t palette_at = 0;
  if (flags & kHasPalette) {
    if (data.size() - at < kPaletteBytes) {
      return art::Fail(canvas, error, "XBin", "cut short in its palette");
    }
    palette_at = at;
    at += kPaletteBytes;
  }
  // Without a font of its own the picture takes the default 8x16 one whatever the height
  // byte says, and has one set of 256 glyphs whatever the 512-character flag says.
  size_t font_at = 0;
  int glyphs = 0;
  if (flags & kHasFont) {
    if (font_height < 1 || font_height > kMaxGlyphHeight) {
      return art::Fail(canvas, error, "XBin",
                       "a font " + std::to_string(font_height) + " lines high, not 1 to 32");
    }
    glyphs = (flags & k512Characters) ? 512 : 256;
    const size_t font_bytes = static_cast<size_t>(glyphs) * font_height;
    if (data.size() - at < font_bytes) {
      return art::Fail(canvas, error, "XBin", "cut short in its font");
    }
    font_at = at;
    at += font_bytes;
  }
  if (!art::StartCanvas("XBin", columns, rows, canvas, error)) return false;
  if (palette_at != 0) art::SetVgaPalette(bytes + palette_at, art::kIdentityOrder, canvas);
  if (font_at != 0) art::SetFont(bytes + font_at, glyphs, font_height, canvas);
  if (flags & kCompressed) {
    DecodeRuns(bytes + at, data.size() - at, canvas);
  } else {
    art::FillPairs(bytes + at, data.size() - at, 0, canvas);
  }
  art::DecideIce(ice, (flags & kNonBlink) != 0, "header", canvas);
  canvas->columns_from = canvas->rows_from = "header";
  return true;
}

}  // namespace ansiscope
