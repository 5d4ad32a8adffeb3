#include "render/scrollback.h"

#include <algorithm>

namespace ansiscope {

void Scrollback::OnRowScrolledOff(const Cell* row, int columns) {
  if (columns_ == 0) {
    columns_ = std::max(columns, 1);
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

void Scrollback::Clear() {
  blocks_.clear();
  columns_ = 0;
  bound_ = 0;
  head_ = 0;
  count_ = 0;
  dropped_ = 0;
}

int ScreenRowsInUse(const ScreenSnapshot& screen) {
  auto blank = [&](const Cell* row) {
    for (int c = 0; c < screen.columns(); ++c) {
      if (row[c].ch != ' ' || row[c].attr != kDefaultAttribute) return false;
    }
    return true;
  };
  int rows = screen.rows();
  while (rows > 0 && blank(screen.cells[rows - 1])) --rows;
  return rows;
}

}  // namespace ansiscope
