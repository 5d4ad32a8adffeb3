// The loaders' shared steps: bounds, the SAUCE cut, palettes, cell pairs. Internal to
// render/formats.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "render/formats/art_canvas.h"

namespace ansiscope::art {

inline const uint8_t* Bytes(std::string_view data) {
  return reinterpret_cast<const uint8_t*>(data.data());
}
inline uint16_t Le16(const uint8_t* at) {
  return static_cast<uint16_t>(at[0] | at[1] << 8);
}

// Clears the canvas and sets error to "FORMAT: what"; false.
bool Fail(ArtCanvas* canvas, std::string* error, const char* format, const std::string& what);

// A canvas of columns x rows blank cells, after the bounds; false with error set.
bool StartCanvas(const char* format, size_t columns, size_t rows, ArtCanvas* canvas,
                 std::string* error);

// The rows that count cells fill at columns a row, the last one perhaps in part.
inline size_t RowsFor(size_t cells, size_t columns) {
  return (cells + columns - 1) / columns;
}

// Colours 0 to 15 from a table of 6-bit VGA DAC triplets: colour i is entry order[i].
void SetVgaPalette(const uint8_t* rgb6, const uint8_t order[16], ArtCanvas* canvas);
extern const uint8_t kIdentityOrder[16];

// Character/attribute pairs into the canvas from cell first on, as many as both hold.
void FillPairs(const uint8_t* pairs, size_t bytes, size_t first, ArtCanvas* canvas);

// A font of glyphs x height bytes, copied in.
void SetFont(const uint8_t* bits, int glyphs, int height, ArtCanvas* canvas);

bool DecideIce(IceColours setting, bool file_says);

}  // namespace ansiscope::art
