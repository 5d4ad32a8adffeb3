/*
 * Keeps rows pushed off the screen in a ring and measures how much of a drawing is not blank. The
 * first row fixes the width and the bound; rows then fill new blocks up to the bound, after which
 * each overwrites the oldest. The row counts trim blank rows from the end only.
 */
#include "render/scrollback.h"

#include <algorithm>

namespace ansiscope {

void Scrollback::OnRowScrolledOff(const Cell* row, int columns) {
  if (columns_ == 0) {
    columns_ = std::max(columns, 1);
    // For 160 columns, 250000 * 80 / 160 = 125000 rows; a nonzero max_rows_ keeps at least one.
    bound_ = columns_ <= kDefaultColumns
                 ? max_rows_
                 : std::max<size_t>(max_rows_ * kDefaultColumns / columns_, max_rows_ ? 1 : 0);
  }
  if (bound_ == 0) {
    ++dropped_;
    return;
  }
  size_t at = head_;
  if (count_ < bound_) {
    // head_ stays 0 while the ring fills, so count_ is the next free slot.
    at = count_;
    if (at % kBlockRows == 0) {
      // A block at a time, as the rows come: no row already kept is moved.
      const size_t rows = std::min(kBlockRows, bound_ - at);
      blocks_.emplace_back(new Cell[rows * static_cast<size_t>(columns_)]);
    }
    ++count_;
  } else {
    // Full: the oldest row gives its place to the newest.
    head_ = head_ + 1 == bound_ ? 0 : head_ + 1;
    ++dropped_;
  }
  Cell* out = blocks_[at / kBlockRows].get() + (at % kBlockRows) * static_cast<size_t>(columns_);
  CopyRowCells(row, columns, out, columns_);
}

// max_rows_ stays; columns_ at 0 makes the next row set width and bound anew.
void Scrollback::Clear() {
  blocks_.clear();
  columns_ = 0;
  bound_ = 0;
  head_ = 0;
  count_ = 0;
  dropped_ = 0;
}

bool RowIsBlank(const Cell* row, int columns, bool ice) {
  for (int c = 0; c < columns; ++c) {
    if (!row[c].ShowsNothing(ice)) return false;
  }
  return true;
}

int ScreenRowsInUse(const ScreenSnapshot& screen, bool ice) {
  int rows = screen.rows();
  while (rows > 0 && RowIsBlank(screen.cells[rows - 1], screen.columns(), ice)) --rows;
  return rows;
}

size_t DrawingRowsInUse(const Scrollback& scrollback, const ScreenSnapshot& screen, bool ice) {
  const int screen_rows = ScreenRowsInUse(screen, ice);
  // Blank scrollback rows count here, since they lie above something shown.
  if (screen_rows > 0) return scrollback.size() + static_cast<size_t>(screen_rows);
  size_t rows = scrollback.size();
  while (rows > 0 && RowIsBlank(scrollback.row(rows - 1), scrollback.columns(), ice)) --rows;
  return rows;
}

}  // namespace ansiscope
