#include "render/scrollback.h"

#include <algorithm>

namespace ansiscope {

void Scrollback::OnRowScrolledOff(const Cell (&row)[kColumns]) {
  if (max_rows_ == 0) {
    ++dropped_;
    return;
  }
  if (rows_.size() >= max_rows_) {
    rows_.pop_front();
    ++dropped_;
  }
  rows_.emplace_back();
  std::copy(std::begin(row), std::end(row), rows_.back().begin());
}

}  // namespace ansiscope
