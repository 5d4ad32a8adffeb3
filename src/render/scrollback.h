// The rows that scrolled off the top of the text screen, kept for whole-drawing pictures.
// Only the host sees them; the program's screen is unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>

#include "pc/console.h"

namespace ansiscope {

using CellRow = std::array<Cell, kColumns>;

// 160 bytes a row: the bound keeps the scrollback under about 40 MB.
inline constexpr size_t kScrollbackMaxRows = 250000;

class Scrollback final : public ScrollSink {
 public:
  explicit Scrollback(size_t max_rows = kScrollbackMaxRows) : max_rows_(max_rows) {}
  void OnRowScrolledOff(const Cell (&row)[kColumns]) override;

  size_t size() const { return rows_.size(); }
  const CellRow& row(size_t i) const { return rows_[i]; }  // 0 is the oldest kept
  uint64_t dropped() const { return dropped_; }            // oldest rows beyond the bound

 private:
  size_t max_rows_;
  std::deque<CellRow> rows_;
  uint64_t dropped_ = 0;
};

}  // namespace ansiscope
