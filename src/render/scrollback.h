// The rows that scrolled off the top of the text screen, kept for whole-drawing pictures
// and for the displays that let the user see them again. Only the host sees them; the
// program's screen is unchanged.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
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

// The screen as it stands and how many rows had scrolled off it by then, taken together
// under the console's lock: the screen's top row is row `scrolled` of the drawing, and the
// rows numbered `first` to `scrolled` - 1 were still kept (or queued).
struct ScreenAndScrolled {
  ScreenSnapshot screen;
  uint64_t scrolled = 0;
  uint64_t first = 0;
};

// A scrollback that a display thread reads while the program's thread adds to it. Rows
// are added under the console's lock (the console calls its sink so when it is shared).
// Given that lock, the rows are guarded by it alone, one lock a row fewer; else by a lock
// of their own, always taken after the console's, never before. Each row also goes on to
// `next` (the canvas picture's own sink), if set.
class SharedScrollback final : public ScrollSink {
 public:
  explicit SharedScrollback(size_t max_rows = kScrollbackMaxRows) : rows_(max_rows) {}
  void OnRowScrolledOff(const Cell (&row)[kColumns]) override;

  // Before the program runs: what the sink also feeds, and the console's lock when the
  // console is shared and calls the sink under it; the rows kept are forgotten.
  void Reset(ScrollSink* next, std::mutex* console_lock = nullptr);
  ScrollSink* next() const { return next_; }

  // Rows ever scrolled off, the kept ones numbered first() to total() - 1.
  uint64_t total() const;
  uint64_t first() const;
  // Copies the kept rows among [from, from + count) to out[row - from]; returns false
  // (out untouched) unless all of them are kept.
  bool CopyRows(uint64_t from, size_t count, CellRow* out) const;
  // The screen and the rows scrolled off by then, consistent with each other.
  void Snapshot(Console& con, ScreenAndScrolled& out) const;

 private:
  std::unique_lock<std::mutex> Guard() const;

  mutable std::mutex mutex_;
  std::mutex* console_lock_ = nullptr;
  Scrollback rows_;
  uint64_t total_ = 0;
  ScrollSink* next_ = nullptr;
};

// Rows on their way from the program's thread to a display thread that writes them out,
// oldest first, never more than max_rows at a time: the program waits for room rather
// than lose a row. The console calls its sink with its lock held, so the wait gives that
// lock up (the display must be able to take its snapshots) and takes it again before
// returning. Each row also goes on to `next`, if set.
class ScrollQueue final : public ScrollSink {
 public:
  explicit ScrollQueue(size_t max_rows) : max_rows_(max_rows > 0 ? max_rows : 1) {}
  void OnRowScrolledOff(const Cell (&row)[kColumns]) override;

  // Before the program runs: the lock held around each call of the sink (the console's
  // when it is shared, else null), what the sink also feeds, and what to call (on the
  // program's thread, both locks held) when the queue is full, so that the display drains
  // it at once rather than at its next frame. Opens the queue, empty.
  void Reset(std::mutex* held_lock, ScrollSink* next, void (*on_full)(void* ctx) = nullptr,
             void* on_full_ctx = nullptr);
  ScrollSink* next() const { return next_; }

  // Rows ever queued.
  uint64_t pushed() const;
  // Moves the queued rows numbered below `until` (of those pushed()) to the end of out,
  // and wakes the program if it waits for room; returns how many.
  size_t Take(uint64_t until, std::vector<CellRow>* out);
  // The display has stopped: the program no longer waits, and later rows are dropped.
  void Close();
  // The screen and the rows queued by then, consistent with each other.
  void Snapshot(Console& con, ScreenAndScrolled& out) const;

 private:
  size_t max_rows_;
  mutable std::mutex mutex_;
  std::condition_variable_any room_;
  std::deque<CellRow> rows_;
  uint64_t pushed_ = 0;
  bool closed_ = false;
  std::mutex* held_lock_ = nullptr;
  ScrollSink* next_ = nullptr;
  void (*on_full_)(void* ctx) = nullptr;
  void* on_full_ctx_ = nullptr;
};

}  // namespace ansiscope
