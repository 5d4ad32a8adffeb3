// Tundra: 18h "TUNDRA24", then characters and codes: 1 and a row and a column (32 bits
// each, big-endian, from 0) moves the cursor; 2, 4 and 6 draw the character after them in a
// new foreground, background or both (each 32 bits, 00RRGGBB). Every other byte is a
// character in the current colours.
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

#include "render/formats/art_canvas.h"
#include "render/formats/art_loading.h"
#include "render/palette.h"

namespace ansiscope {

namespace {

constexpr std::string_view kSignature("\x18TUNDRA24", 9);
constexpr uint8_t kPosition = 1;
constexpr uint8_t kForeground = 2;
constexpr uint8_t kBackground = 4;
constexpr uint8_t kBoth = 6;

uint32_t Be32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) << 24 | static_cast<uint32_t>(at[1]) << 16 |
         static_cast<uint32_t>(at[2]) << 8 | at[3];
}

uint32_t PcColour(int i) {
  return static_cast<uint32_t>(kPcPaletteRgb[i][0]) << 16 |
         static_cast<uint32_t>(kPcPaletteRgb[i][1]) << 8 | kPcPaletteRgb[i][2];
}

// A canvas whose colours are all among 16 goes back to attributes: the PC's numbers when
// they are the PC's colours, else a palette of its own with black first (the cells the file
// never wrote). Past 16 it keeps its 24-bit colours.
void FewerColours(ArtCanvas* canvas) {
  std::unordered_map<uint32_t, uint8_t> index;
  bool pc = true;
  index.emplace(0, 0);
  for (uint32_t rgb : canvas->rgb) {
    if (index.size() > 16) break;
    if (index.try_emplace(rgb, static_cast<uint8_t>(index.size())).second) {
      pc = pc && std::any_of(kPcPaletteRgb, kPcPaletteRgb + 16, [rgb](const uint8_t(&c)[3]) {
             return (uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2]) == rgb;
           });
    }
  }
  if (index.size() > 16) return;
  if (pc) {
    for (int i = 0; i < 16; ++i) index[PcColour(i)] = static_cast<uint8_t>(i);
  } else {
    for (const auto& [rgb, i] : index) {
      canvas->palette[i][0] = static_cast<uint8_t>(rgb >> 16);
      canvas->palette[i][1] = static_cast<uint8_t>(rgb >> 8);
      canvas->palette[i][2] = static_cast<uint8_t>(rgb);
    }
    canvas->own_palette = true;
  }
  for (size_t i = 0; i < canvas->cells.size(); ++i) {
    canvas->cells[i].attr =
        static_cast<uint8_t>(index[canvas->rgb[2 * i + 1]] << 4 | index[canvas->rgb[2 * i]]);
  }
  canvas->rgb.clear();
  canvas->rgb.shrink_to_fit();
}

}  // namespace

bool LoadTundra(std::string_view file, const ArtSauce* sauce, IceColours ice, ArtCanvas* canvas,
                std::string* error) {
  const std::string_view data = ArtData(file);
  if (data.substr(0, kSignature.size()) != kSignature) {
    return art::Fail(canvas, error, "Tundra", "no TUNDRA24 signature");
  }
  const uint8_t* bytes = art::Bytes(data);
  art::StreamCanvas out(sauce, true);
  uint32_t foreground = 0, background = 0;
  for (size_t at = kSignature.size(); at < data.size(); ++at) {
    const uint8_t code = bytes[at];
    const size_t left = data.size() - at - 1;
    if (code == kPosition) {
      if (left < 8) break;
      out.row = Be32(bytes + at + 1);
      out.column = Be32(bytes + at + 5);
      at += 8;
      continue;
    }
    if (code == kForeground || code == kBackground || code == kBoth) {
      const size_t length = code == kBoth ? 9 : 5;
      if (left < length) break;
      const uint8_t ch = bytes[at + 1];
      if (code != kBackground) foreground = Be32(bytes + at + 2);
      if (code == kBackground) background = Be32(bytes + at + 2);
      if (code == kBoth) background = Be32(bytes + at + 6);
      out.PutRgb(ch, foreground, background);
      at += length;
      continue;
    }
    out.PutRgb(code, foreground, background);
  }
  if (!out.Finish("Tundra", canvas, error)) return false;
  FewerColours(canvas);
  // Its backgrounds are colours of their own: nothing blinks.
  art::DecideIce(ice, true, "the format", canvas);
  TrimArtRows(canvas);
  return true;
}

}  // namespace ansiscope
