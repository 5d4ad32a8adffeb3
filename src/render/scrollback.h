// The rows that scrolled off the top of the text screen, kept for whole-drawing pictures
// and for the displays that let the user see them again. Only the host sees them; the
// program's screen is unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "pc/console.h"

namespace ansiscope {

using CellRow = std::array<Cell, kColumns>;

// 160 bytes a row: the bound keeps the scrollback under about 40 MB.
inline constexpr size_t kScrollbackMaxRows = 250000;

class Scrollback final : public ScrollSink {
 public:
  explicit Scrollback(size_t max_rows = kScrollbackMaxRows) : max_rows_(max_rows) {}
  void OnRowScrolledOff(const Cell (&row)[kColumns]) override;

  size_t size() const { return count_; }
  // 0 is the oldest kept.
  const CellRow& row(size_t i) const {
    size_t at = head_ + i;
    if (at >= max_rows_) at -= max_rows_;
    return blocks_[at / kBlockRows][at % kBlockRows];
  }
  uint64_t dropped() const { return dropped_; }  // oldest rows beyond the bound
  void Clear();

 private:
  // A ring of rows in blocks allocated as it grows up to the bound, then written over from
  // its oldest row: a row costs one copy, and growing moves no row already kept.
  static constexpr size_t kBlockRows = 1024;
  size_t max_rows_;
  std::vector<std::unique_ptr<CellRow[]>> blocks_;
  size_t head_ = 0;  // the oldest row kept
  size_t count_ = 0;
  uint64_t dropped_ = 0;
};

}  // namespace ansiscope
