/*
 * Lets runs on several threads share standard error and standard output without mixing their text.
 * LineOf holds the lines of a later step until Done reaches it, and Put does the same for whole
 * texts by index. Both count up from 0 without gaps, so a step or index that is not reported holds
 * back what follows it.
 */
#include "host/runs/run_messages.h"

#include <unistd.h>

#include <cstdio>

#include "host/runs/screen_print.h"

namespace ansiscope {

Messages& ProcessMessages() {
  static Messages messages;
  return messages;
}

void Messages::Line(const std::string& text) {
  std::lock_guard lock(mutex_);
  WriteLine(text);
}

// The caller holds mutex_, which is not recursive, so this must not lock it again.
void Messages::WriteLine(const std::string& text) {
  ClearProgress();
  const std::string line = "ansiscope: " + text + "\n";
  std::fflush(stderr);
  (void)!::write(STDERR_FILENO, line.data(), line.size());
  DrawProgress();
}

void Messages::LineOf(uint64_t seq, const std::string& text) {
  std::lock_guard lock(mutex_);
  if (seq == next_step_) {
    WriteLine(text);
  } else {
    held_[seq].push_back(text);
  }
}

void Messages::Done(uint64_t seq) {
  std::lock_guard lock(mutex_);
  if (seq != next_step_) {
    done_.insert(seq);
    return;
  }
  // The step moved to may still be running: its held lines go out now and its later ones are
  // written at once. With 1 and 2 done and 3 running, Done(0) prints the lines of 1, 2 and 3 and
  // stops there.
  for (;;) {
    ++next_step_;
    if (auto held = held_.find(next_step_); held != held_.end()) {
      for (const std::string& line : held->second) WriteLine(line);
      held_.erase(held);
    }
    if (done_.erase(next_step_) == 0) break;
  }
}

void Messages::Progress(uint64_t done, uint64_t total, double seconds) {
  std::lock_guard lock(mutex_);
  char line[160];
  // 50 of 200 files in 10 s give 5 a second, 30 s left and 7 filled marks.
  const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
  const double left = rate > 0 && total > done ? static_cast<double>(total - done) / rate : 0;
  const int filled = total > 0 ? static_cast<int>(30 * done / total) : 0;
  std::snprintf(line, sizeof line, "\r[%.*s%.*s] %llu of %llu files, %.0f a second, %.0f s left",
                filled, "##############################", 30 - filled,
                "..............................", static_cast<unsigned long long>(done),
                static_cast<unsigned long long>(total), rate, left);
  progress_ = line;
  DrawProgress();
}

void Messages::EndProgress() {
  std::lock_guard lock(mutex_);
  ClearProgress();
  progress_.clear();
}

void Messages::ClearProgress() {
  if (!progress_.empty()) (void)!::write(STDERR_FILENO, "\r\x1b[K", 4);
}

void Messages::DrawProgress() {
  if (!progress_.empty()) (void)!::write(STDERR_FILENO, progress_.data(), progress_.size());
}

void OrderedPrint::Put(uint64_t index, std::string text) {
  std::lock_guard lock(mutex_);
  pending_[index] = std::move(text);
  while (!pending_.empty() && pending_.begin()->first == next_) {
    // After a refused write later texts are dropped but still counted, so pending_ keeps emptying
    // and the first error is kept.
    if (!failed_) {
      std::string error;
      if (!PrintBytes(pending_.begin()->second, &error)) failed_ = true, error_ = error;
    }
    pending_.erase(pending_.begin());
    ++next_;
  }
}

bool OrderedPrint::failed(std::string* error) const {
  *error = error_;
  return failed_;
}

}  // namespace ansiscope
