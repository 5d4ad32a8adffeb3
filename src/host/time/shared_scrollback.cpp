#include "host/time/shared_scrollback.h"

#include <algorithm>

namespace ansiscope {

namespace {

void CopyScreen(const Console& con, ScreenSnapshot& out) {
  for (int r = 0; r < kRows; ++r) {
    const Cell* row = ConScreenRow(con, r + 1);
    for (int c = 0; c < kColumns; ++c) out.cells[r][c] = row[c];
  }
  out.column = con.column;
  out.row = con.row;
  out.attr = con.attr;
  out.version = con.version.load(std::memory_order_acquire);
}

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

std::unique_lock<std::mutex> SharedScrollback::Guard() const {
  return std::unique_lock<std::mutex>(console_lock_ ? *console_lock_ : mutex_);
}

void SharedScrollback::OnRowScrolledOff(const Cell (&row)[kColumns]) {
  if (console_lock_) {
    // The console holds its lock around this call: the rows need no other.
    rows_.OnRowScrolledOff(row);
    ++total_;
  } else {
    std::lock_guard lock(mutex_);
    rows_.OnRowScrolledOff(row);
    ++total_;
  }
  if (next_) next_->OnRowScrolledOff(row);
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

bool SharedScrollback::CopyRows(uint64_t from, size_t count, CellRow* out) const {
  const auto lock = Guard();
  const uint64_t first = total_ - rows_.size();
  if (from < first || from + count > total_) return false;
  for (size_t i = 0; i < count; ++i) out[i] = rows_.row(static_cast<size_t>(from - first + i));
  return true;
}

void SharedScrollback::Snapshot(Console& con, ScreenAndScrolled& out) const {
  std::unique_lock<std::mutex> screen_lock(con.mutex, std::defer_lock);
  if (con.shared) screen_lock.lock();
  CopyScreen(con, out.screen);
  std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
  if (console_lock_ != &con.mutex || !con.shared) lock.lock();
  out.scrolled = total_;
  out.first = total_ - rows_.size();
}

// ---- ScrollQueue -----------------------------------------------------------------------

void ScrollQueue::OnRowScrolledOff(const Cell (&row)[kColumns]) {
  {
    std::unique_lock lock(mutex_);
    if (!closed_ && rows_.size() >= max_rows_) {
      if (on_full_) on_full_(on_full_ctx_);
      // Gives up the console's lock with the queue's while it waits, takes both again.
      BothLocks both(held_lock_, mutex_);
      room_.wait(both, [this] { return closed_ || rows_.size() < max_rows_; });
    }
    if (!closed_) {
      rows_.emplace_back();
      std::copy(std::begin(row), std::end(row), rows_.back().begin());
      ++pushed_;
    }
  }
  if (next_) next_->OnRowScrolledOff(row);
}

void ScrollQueue::Reset(std::mutex* held_lock, ScrollSink* next, void (*on_full)(void* ctx),
                        void* on_full_ctx) {
  std::lock_guard lock(mutex_);
  rows_.clear();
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

size_t ScrollQueue::Take(uint64_t until, std::vector<CellRow>* out) {
  size_t taken = 0;
  {
    std::lock_guard lock(mutex_);
    const uint64_t first = pushed_ - rows_.size();
    if (until > pushed_) until = pushed_;
    while (!rows_.empty() && first + taken < until) {
      out->push_back(rows_.front());
      rows_.pop_front();
      ++taken;
    }
  }
  if (taken > 0) room_.notify_all();
  return taken;
}

void ScrollQueue::Close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  room_.notify_all();
}

void ScrollQueue::Snapshot(Console& con, ScreenAndScrolled& out) const {
  std::unique_lock<std::mutex> screen_lock(con.mutex, std::defer_lock);
  if (con.shared) screen_lock.lock();
  CopyScreen(con, out.screen);
  std::lock_guard lock(mutex_);
  out.scrolled = pushed_;
  out.first = pushed_ - rows_.size();
}

}  // namespace ansiscope
