// The scrollback shared between the program's thread, which adds the rows that scroll
// off, and a display thread that shows them: kept for the window and the page to look
// back over, or queued on their way to the terminal, always consistent with the screen.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "render/scrollback.h"

namespace ansiscope {

// A view over the rows that scrolled off the top and the screen below them: how far above
// the live screen it stands, in rows, and the drawing's row at its top, which it keeps while
// more rows scroll off (the window's and the page's).
struct ScrollView {
  uint64_t back = 0;  // 0: the live screen
  uint64_t top = 0;   // while back > 0
};
// Moves the view by rows (up when positive) within the `kept` rows above a screen that has
// `scrolled` rows above it.
void ScrollViewMove(ScrollView& view, int64_t rows, uint64_t kept, uint64_t scrolled);
// A view scrolled back stays on its rows as more scroll off: back again from a screen now
// below `scrolled` rows, no further than the oldest kept, `first`.
void ScrollViewKeep(ScrollView& view, uint64_t scrolled, uint64_t first);
// Where the view stands, 1-based in the drawing's rows, with a screen of screen_rows below
// `scrolled` rows: "rows 101-125 of 300".
std::string ScrollViewRows(const ScrollView& view, uint64_t scrolled,
                           int screen_rows = kDefaultRows);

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
  void OnRowScrolledOff(const Cell* row, int columns) override;

  // Before the program runs: what the sink also feeds, and the console's lock when the
  // console is shared and calls the sink under it; the rows kept are forgotten.
  void Reset(ScrollSink* next, std::mutex* console_lock = nullptr);
  ScrollSink* next() const { return next_; }

  // Rows ever scrolled off, the kept ones numbered first() to total() - 1.
  uint64_t total() const;
  uint64_t first() const;
  // Copies the kept rows among [from, from + count) to out, `columns` cells a row (cut or
  // padded with blanks); returns false (out untouched) unless all of them are kept.
  bool CopyRows(uint64_t from, size_t count, Cell* out, int columns) const;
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
  void OnRowScrolledOff(const Cell* row, int columns) override;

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
  // columns() cells each, and wakes the program if it waits for room; returns how many.
  size_t Take(uint64_t until, std::vector<Cell>* out);
  // The rows' width: the first row's since the Reset (later rows are cut or padded to it).
  int columns() const;
  // The display has stopped: the program no longer waits, and later rows are dropped.
  void Close();
  // The screen and the rows queued by then, consistent with each other.
  void Snapshot(Console& con, ScreenAndScrolled& out) const;

 private:
  size_t max_rows_;
  mutable std::mutex mutex_;
  std::condition_variable_any room_;
  // A ring of max_rows_ rows of columns_ cells, made at the first row.
  std::vector<Cell> ring_;
  int columns_ = 0;
  size_t head_ = 0;  // the oldest row queued
  size_t queued_ = 0;
  uint64_t pushed_ = 0;
  bool closed_ = false;
  std::mutex* held_lock_ = nullptr;
  ScrollSink* next_ = nullptr;
  void (*on_full_)(void* ctx) = nullptr;
  void* on_full_ctx_ = nullptr;
};

}  // namespace ansiscope
