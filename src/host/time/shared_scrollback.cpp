/*
 * Keeps a scrolled-back view on its rows and hands the rows that leave the screen from one thread
 * to another. Rows are numbered from a running count, so the oldest one held is that count less
 * the rows held; views, copies and queue takes all use these numbers. One sink holds rows for
 * looking back, the other makes its caller wait when full. Where both locks are needed, the
 * console's comes first, and a snapshot holds it until the counts are read.
 */
#include "host/time/shared_scrollback.h"

#include <algorithm>

namespace ansiscope {

void ScrollViewMove(ScrollView& view, int64_t rows, uint64_t kept, uint64_t scrolled) {
  if (rows >= 0) {
    view.back = std::min(kept, view.back + static_cast<uint64_t>(rows));
  } else {
    const uint64_t down = static_cast<uint64_t>(-rows);
    // Comparing first keeps the unsigned subtraction from wrapping: back 10 moved down 30 gives 0,
    // the live screen.
    view.back = view.back > down ? std::min(kept, view.back - down) : 0;
  }
  view.top = scrolled - std::min(view.back, scrolled);
}

void ScrollViewKeep(ScrollView& view, uint64_t scrolled, uint64_t first) {
  if (view.back == 0) return;
  // With top 275 and 310 rows scrolled off, back becomes 35; if the oldest kept is 280, top moves
  // there and back is 30.
  view.top = std::clamp(view.top, first, scrolled);
  view.back = scrolled - view.top;
}

std::string ScrollViewRows(const ScrollView& view, uint64_t scrolled, int screen_rows) {
  const uint64_t back = std::min(view.back, scrolled);
  // With 275 rows scrolled off, back 175 and 25 screen rows, top is 101 and the text is "rows
  // 101-125 of 300".
  const uint64_t top = scrolled - back + 1;
  return "rows " + std::to_string(top) + "-" + std::to_string(top + screen_rows - 1) + " of " +
         std::to_string(scrolled + screen_rows);
}

namespace {

// The console's lock (when held) and the queue's, given up and taken again together by a
// wait, in the order every thread takes them.
class BothLocks {
 public:
  BothLocks(std::mutex* outer, std::mutex& inner) : outer_(outer), inner_(inner) {}
  void lock() {
    if (outer_) outer_->lock();
    inner_.lock();
  }
  void unlock() {
    inner_.unlock();
    if (outer_) outer_->unlock();
  }

 private:
  std::mutex* outer_;
  std::mutex& inner_;
};

}  // namespace

// The mutex isn't recursive, so a caller already holding the console's lock must not use the
// methods that call this.
std::unique_lock<std::mutex> SharedScrollback::Guard() const {
  return std::unique_lock<std::mutex>(console_lock_ ? *console_lock_ : mutex_);
}

void SharedScrollback::OnRowScrolledOff(const Cell* row, int columns) {
  if (console_lock_) {
    // The console holds its lock around this call: the rows need no other.
    rows_.OnRowScrolledOff(row, columns);
    ++total_;
  } else {
    std::lock_guard lock(mutex_);
    rows_.OnRowScrolledOff(row, columns);
    ++total_;
  }
  if (next_) next_->OnRowScrolledOff(row, columns);
}

void SharedScrollback::Reset(ScrollSink* next, std::mutex* console_lock) {
  std::lock_guard lock(mutex_);
  rows_.Clear();
  total_ = 0;
  next_ = next;
  console_lock_ = console_lock;
}

uint64_t SharedScrollback::total() const {
  const auto lock = Guard();
  return total_;
}

uint64_t SharedScrollback::first() const {
  const auto lock = Guard();
  return total_ - rows_.size();
}

bool SharedScrollback::CopyRows(uint64_t from, size_t count, Cell* out, int columns) const {
  const auto lock = Guard();
  // Worked out here because first() would lock again. The one lock covers both check and copy, so
  // no row can be dropped between them.
  const uint64_t first = total_ - rows_.size();
  if (from < first || from + count > total_) return false;
  for (size_t i = 0; i < count; ++i) {
    CopyRowCells(rows_.row(static_cast<size_t>(from - first + i)), rows_.columns(),
                 out + i * static_cast<size_t>(columns), columns);
  }
  return true;
}

void SharedScrollback::Snapshot(Console& con, ScreenAndScrolled& out) const {
  std::unique_lock<std::mutex> screen_lock(con.mutex, std::defer_lock);
  if (con.shared) screen_lock.lock();
  ConCopyScreen(con, out.screen);
  std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
  // Skipped when the console's lock, already held above, is the one guarding the rows.
  if (console_lock_ != &con.mutex || !con.shared) lock.lock();
  out.scrolled = total_;
  out.first = total_ - rows_.size();
}

// ---- ScrollQueue -----------------------------------------------------------------------

void ScrollQueue::OnRowScrolledOff(const Cell* row, int columns) {
  {
    std::unique_lock lock(mutex_);
    if (!closed_ && queued_ >= max_rows_) {
      if (on_full_) on_full_(on_full_ctx_);
      // Gives up the console's lock with the queue's while it waits, takes both again.
      BothLocks both(held_lock_, mutex_);
      // Both locks are held again on return, as the unique_lock above and the console expect.
      // Close also ends the wait.
      room_.wait(both, [this] { return closed_ || queued_ < max_rows_; });
    }
    // Checked again since Close may have come during the wait; the row is then neither queued nor
    // counted, but still reaches next_.
    if (!closed_) {
      if (columns_ == 0) {
        columns_ = std::max(columns, 1);
        ring_.assign(max_rows_ * static_cast<size_t>(columns_), Cell{});
      }
      // With 4 slots, head_ 3 and 2 rows queued, the new row goes to slot 1.
      const size_t at = (head_ + queued_) % max_rows_;
      CopyRowCells(row, columns, ring_.data() + at * static_cast<size_t>(columns_), columns_);
      ++queued_;
      ++pushed_;
    }
  }
  if (next_) next_->OnRowScrolledOff(row, columns);
}

void ScrollQueue::Reset(std::mutex* held_lock, ScrollSink* next, void (*on_full)(void* ctx),
                        void* on_full_ctx) {
  std::lock_guard lock(mutex_);
  head_ = queued_ = 0;
  // Zero makes the next row set the width and build the ring afresh.
  columns_ = 0;
  pushed_ = 0;
  closed_ = false;
  held_lock_ = held_lock;
  next_ = next;
  on_full_ = on_full;
  on_full_ctx_ = on_full_ctx;
}

uint64_t ScrollQueue::pushed() const {
  std::lock_guard lock(mutex_);
  return pushed_;
}

size_t ScrollQueue::Take(uint64_t until, std::vector<Cell>* out) {
  size_t taken = 0;
  {
    std::lock_guard lock(mutex_);
    const uint64_t first = pushed_ - queued_;
    if (until > pushed_) until = pushed_;
    const size_t width = static_cast<size_t>(columns_);
    // With pushed_ 10 and 4 queued, first is 6, so until 8 takes rows 6 and 7.
    while (queued_ > 0 && first + taken < until) {
      const Cell* row = ring_.data() + head_ * width;
      out->insert(out->end(), row, row + width);
      head_ = head_ + 1 == max_rows_ ? 0 : head_ + 1;
      --queued_;
      ++taken;
    }
  }
  if (taken > 0) room_.notify_all();
  return taken;
}

int ScrollQueue::columns() const {
  std::lock_guard lock(mutex_);
  return columns_;
}

void ScrollQueue::Close() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock so that a program about to sleep can't miss it.
    closed_ = true;
  }
  room_.notify_all();
}

void ScrollQueue::Snapshot(Console& con, ScreenAndScrolled& out) const {
  std::unique_lock<std::mutex> screen_lock(con.mutex, std::defer_lock);
  if (con.shared) screen_lock.lock();
  ConCopyScreen(con, out.screen);
  std::lock_guard lock(mutex_);
  // Passed to Take as until, this count yields only rows above the copied screen.
  out.scrolled = pushed_;
  out.first = pushed_ - queued_;
}

}  // namespace ansiscope
