// The loaders' shared steps: bounds, the SAUCE cut, palettes, cell pairs. Internal to
// render/formats.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// iCE colours as the setting decides, else as the file says (from: where it says it; null
// when it says nothing, and blinking is the default).
void DecideIce(IceColours setting, bool file_says, const char* from, ArtCanvas* canvas);
// Where a BBS file's or a BIN's SAUCE speaks of iCE: "SAUCE" for a Character or BinaryText
// record, else null.
const char* SauceIceFrom(const ArtSauce* sauce);

// The width a BBS file is drawn at: SAUCE's TInfo1 for a Character record, else 80.
size_t StreamColumns(const ArtSauce* sauce);
// SAUCE's iCE flag, defined for Character and BinaryText records.
bool SauceSaysIce(const ArtSauce* sauce);

// A canvas drawn by a stream of characters and codes, as a terminal draws them: a cursor,
// lines wrapped at the width, rows added as the cursor writes them, within the bounds.
class StreamCanvas {
 public:
  // SAUCE's width (TInfo1) or 80 columns.
  StreamCanvas(const ArtSauce* sauce, bool true_colour);
  size_t columns() const { return columns_; }
  // The character at the cursor, which moves on (to the next line after the last column).
  void Put(uint8_t ch, uint8_t attr);
  void PutRgb(uint8_t ch, uint32_t foreground, uint32_t background);
  // The rest of the cursor's line as the cell given; the cursor stays.
  void ClearToEnd(Cell blank);
  // Every row gone, the cursor at the top left.
  void Clear();
  void NewLine() {
    ++row;
    column = 0;
  }
  void Tab() { column = std::min(columns_ - 1, (column / 8 + 1) * 8); }
  // The canvas, as many rows high as rows were written (at least one); false with error set
  // when the file wrote past the bounds.
  bool Finish(const char* format, ArtCanvas* canvas, std::string* error);

  size_t row = 0;
  size_t column = 0;
  const char* columns_from = "default";

 private:
  // The index of the cell at the cursor, its row made; false past the bounds.
  bool Reach(size_t* index);

  size_t columns_;
  bool true_colour_;
  std::vector<Cell> cells_;
  std::vector<uint32_t> rgb_;
  size_t rows_written_ = 0;
  bool past_bounds_ = false;
};

}  // namespace ansiscope::art
