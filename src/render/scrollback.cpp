#include "render/scrollback.h"

#include <algorithm>

namespace ansiscope {

void Scrollback::OnRowScrolledOff(const Cell (&row)[kColumns]) {
  if (max_rows_ == 0) {
    ++dropped_;
    return;
  }
  size_t at = head_;
  if (count_ < max_rows_) {
    at = count_;
    if (at % kBlockRows == 0) {
      // A block at a time, as the rows come: no row already kept is moved.
      blocks_.emplace_back(new CellRow[std::min(kBlockRows, max_rows_ - at)]);
    }
    ++count_;
  } else {
    // Full: the oldest row gives its place to the newest.
    head_ = head_ + 1 == max_rows_ ? 0 : head_ + 1;
    ++dropped_;
  }
  std::copy(std::begin(row), std::end(row), blocks_[at / kBlockRows][at % kBlockRows].begin());
}

void Scrollback::Clear() {
  blocks_.clear();
  head_ = 0;
  count_ = 0;
  dropped_ = 0;
}

}  // namespace ansiscope
