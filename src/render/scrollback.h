// The rows that scrolled off the top of the text screen, kept for whole-drawing pictures
// and for the displays that let the user see them again. Only the host sees them; the
// program's screen is unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "pc/console.h"

namespace ansiscope {

// 160 bytes a row of 80 columns: the bound keeps the scrollback under about 40 MB; rows
// wider than 80 columns are kept in proportion fewer.
inline constexpr size_t kScrollbackMaxRows = 250000;

class Scrollback final : public ScrollSink {
 public:
  explicit Scrollback(size_t max_rows = kScrollbackMaxRows) : max_rows_(max_rows) {}
  // The first row after a Clear sets the width; later rows of another width are cut or
  // padded to it (the screen's width is fixed before the program starts).
  void OnRowScrolledOff(const Cell* row, int columns) override;

  size_t size() const { return count_; }
  int columns() const { return columns_; }
  // 0 is the oldest kept; columns() cells.
  const Cell* row(size_t i) const {
    size_t at = head_ + i;
    if (at >= bound_) at -= bound_;
    return blocks_[at / kBlockRows].get() + (at % kBlockRows) * static_cast<size_t>(columns_);
  }
  uint64_t dropped() const { return dropped_; }  // oldest rows beyond the bound
  // Whether the next row would write over the oldest one (or be dropped).
  bool full() const { return columns_ != 0 && count_ >= bound_; }
  void Clear();

 private:
  // A ring of rows in blocks allocated as it grows up to the bound, then written over from
  // its oldest row: a row costs one copy, and growing moves no row already kept.
  static constexpr size_t kBlockRows = 1024;
  size_t max_rows_;   // at 80 columns
  size_t bound_ = 0;  // at the rows' width
  int columns_ = 0;   // 0: no row yet
  std::vector<std::unique_ptr<Cell[]>> blocks_;
  size_t head_ = 0;  // the oldest row kept
  size_t count_ = 0;
  uint64_t dropped_ = 0;
};

// The one rule of full pictures (--canvas=full, the page's canvas: "full"): a row is blank
// when every cell of it shows nothing (a space, NUL or FFh on a black background, as
// Cell::ShowsNothing says), and the blank rows at the end of the drawing are left out, on
// the screen and scrolled off alike.
// Whether every cell of the row shows nothing.
bool RowIsBlank(const Cell* row, int columns, bool ice);
// Rows 1 to n of the screen, n being its last row that is not blank.
int ScreenRowsInUse(const ScreenSnapshot& screen, bool ice);
// The rows of the whole drawing, the scrollback then the screen, down to its last row that
// is not blank (0 when it has none).
size_t DrawingRowsInUse(const Scrollback& scrollback, const ScreenSnapshot& screen, bool ice);

}  // namespace ansiscope
