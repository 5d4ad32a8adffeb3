// The canvas of the BBS formats: cells written at a cursor, rows made as they are reached.
#include <algorithm>
#include <cstring>
#include <string>

#include "render/formats/art_loading.h"
#include "render/palette.h"

namespace ansiscope::art {

size_t StreamColumns(const ArtSauce* sauce) {
  // A width above kArtMaxColumns is not clamped but dropped for 80. The constructor repeats this
  // test so that columns_from says "SAUCE" only when the width was really taken from it.
  if (sauce && sauce->data_type == kSauceCharacter && sauce->width > 0 &&
      sauce->width <= kArtMaxColumns) {
    return sauce->width;
  }
  return 80;
}

const char* SauceIceFrom(const ArtSauce* sauce) {
  return sauce && (sauce->data_type == kSauceBinaryText || sauce->data_type == kSauceCharacter)
             ? "SAUCE"
             : nullptr;
}

bool SauceSaysIce(const ArtSauce* sauce) {
  return sauce && (sauce->data_type == kSauceBinaryText || sauce->data_type == kSauceCharacter) &&
         (sauce->flags & 0x01);
}

StreamCanvas::StreamCanvas(const ArtSauce* sauce, bool true_colour)
    : columns_(StreamColumns(sauce)), true_colour_(true_colour) {
  if (sauce && sauce->data_type == kSauceCharacter && sauce->width > 0 &&
      sauce->width <= kArtMaxColumns) {
    columns_from = "SAUCE";
  }
}

bool StreamCanvas::Reach(size_t* index) {
  // column is public, so a loader may have set it past the edge; it is pulled back to the last
  // column.
  if (column >= columns_) column = columns_ - 1;
  const size_t rows_now = cells_.size() / columns_;
  if (row >= rows_now) {
    if (row >= static_cast<size_t>(kArtMaxRows) || (row + 1) * columns_ > kArtMaxCells) {
      // The flag stays set, even through Clear: later writes may succeed, but Finish still fails.
      past_bounds_ = true;
      return false;
    }
    // Rows skipped by the cursor are made too: at 80 columns, a first write on row 3 makes 320
    // cells, the first 240 of them blank.
    cells_.resize((row + 1) * columns_, kArtBlank);
    if (true_colour_) rgb_.resize(2 * cells_.size(), 0);
  }
  rows_written_ = std::max(rows_written_, row + 1);
  *index = row * columns_ + column;
  return true;
}

void StreamCanvas::Put(uint8_t ch, uint8_t attr) {
  size_t i;
  if (Reach(&i)) cells_[i] = Cell{ch, attr};
  // Reach has already brought column below columns_, even when it fails, so testing for equality
  // is enough. Wrapping only moves the cursor: exactly 80 characters at 80 columns leave one row,
  // not two.
  if (++column == columns_) NewLine();
}

// Only for a canvas built with true_colour, as otherwise rgb_ is empty and has no entries to
// write.
void StreamCanvas::PutRgb(uint8_t ch, uint32_t foreground, uint32_t background) {
  size_t i;
  if (Reach(&i)) {
    cells_[i] = Cell{ch, 0x07};
    rgb_[2 * i] = foreground & 0xFFFFFF;
    rgb_[2 * i + 1] = background & 0xFFFFFF;
  }
  if (++column == columns_) NewLine();
}

void StreamCanvas::ClearToEnd(Cell blank) {
  size_t i;
  // Reach makes the cursor's row, so clearing a line counts it as written.
  if (!Reach(&i)) return;
  std::fill(cells_.begin() + static_cast<long>(i),
            cells_.begin() + static_cast<long>((row + 1) * columns_), blank);
}

void StreamCanvas::Clear() {
  cells_.clear();
  rgb_.clear();
  rows_written_ = 0;
  row = column = 0;
}

bool StreamCanvas::Finish(const char* format, ArtCanvas* canvas, std::string* error) {
  if (past_bounds_) {
    return Fail(canvas, error, format,
                "it writes past the " + std::to_string(kArtMaxRows) + " rows (" +
                    std::to_string(kArtMaxCells) + " cells) this viewer takes");
  }
  const size_t rows = std::max<size_t>(rows_written_, 1);
  *canvas = ArtCanvas();
  canvas->format = format;
  canvas->columns_from = columns_from;
  canvas->columns = static_cast<int>(columns_);
  canvas->rows = static_cast<int>(rows);
  // Makes the one blank row of a file that wrote nothing. The vectors are moved out afterwards, so
  // Finish is the last call on a drawing.
  cells_.resize(rows * columns_, kArtBlank);
  canvas->cells = std::move(cells_);
  if (true_colour_) {
    rgb_.resize(2 * canvas->cells.size(), 0);
    canvas->rgb = std::move(rgb_);
  }
  std::memcpy(canvas->palette, kPcPaletteRgb, sizeof canvas->palette);
  return true;
}

}  // namespace ansiscope::art
