// Helpers for tests: a fresh headless machine on virtual time, fed bytes directly.
#pragma once

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "driver/driver.h"
#include "driver/machine.h"
#include "host/time/virtual_clock.h"

namespace ansiscope::testing {

// Files in memory behind the file layer's seam, with faults to inject.
class FakeFiles final : public FileSystem {
 public:
  struct File {
    std::string data;
    int open_errno = 0;          // every open fails with it
    int reopen_errno = 0;        // opens after the first fail with it
    int close_errno = 0;         // every close fails with it
    int eintr_opens = 0;         // opens that fail with EINTR first (waiting for a writer)
    size_t error_at = SIZE_MAX;  // reads fail once this many bytes were given
    int read_errno = EIO;
    size_t chunk = SIZE_MAX;  // most bytes one read gives
    int eintr_reads = 0;      // reads that fail with EINTR once eintr_at bytes were given
    size_t eintr_at = 0;
  };
  std::map<std::string, File> files;
  std::function<void()> on_eintr;  // runs as a read is interrupted (a signal arrives)
  int reads = 0;
  size_t bytes_given = 0;

  int Open(const char* path) override {
    auto it = files.find(path);
    if (it == files.end()) return -ENOENT;
    File& f = it->second;
    if (f.eintr_opens > 0) {
      --f.eintr_opens;
      if (on_eintr) on_eintr();
      return -EINTR;
    }
    if (f.open_errno) return -f.open_errno;
    if (f.reopen_errno && opened_once_) return -f.reopen_errno;
    opened_once_ = true;
    current_ = &f;
    pos_ = 0;
    return 3;
  }
  ssize_t Read(int, uint8_t* buf, size_t n) override {
    ++reads;
    File& f = *current_;
    if (f.eintr_reads > 0 && pos_ >= f.eintr_at) {
      --f.eintr_reads;
      if (on_eintr) on_eintr();
      return -EINTR;
    }
    if (pos_ >= f.error_at) return -f.read_errno;
    size_t left = std::min(f.data.size(), f.error_at) - pos_;
    size_t got = std::min({n, left, f.chunk});
    std::memcpy(buf, f.data.data() + pos_, got);
    pos_ += got;
    bytes_given += got;
    return static_cast<ssize_t>(got);
  }
  int Close(int) override { return current_ && current_->close_errno ? -current_->close_errno : 0; }

 private:
  File* current_ = nullptr;
  size_t pos_ = 0;
  bool opened_once_ = false;
};

struct TestMachine {
  VirtualClock clock;
  Machine m;
  explicit TestMachine(Adapter adapter = Adapter::kVga, FileSystem* fs = nullptr) : m(&clock, fs) {
    Init(adapter);
  }
  // The PC in a text mode before the program starts, as the host sets it.
  explicit TestMachine(const TextMode& mode, Adapter adapter = Adapter::kVga) : m(&clock) {
    ConSetVideoBios(m.console, VideoBiosFor(mode, adapter != Adapter::kNone, 16));
    Init(adapter);
  }
  void Init(Adapter adapter) {
    m.gfx.adapter = adapter;
    clock.Attach(&m);
    m.runtime.write_stdout = [this](const char* bytes, size_t n) { report.append(bytes, n); };
    StartUp(m);
  }
  // Feeds bytes; returns the exit code if the program ended while feeding, else -1.
  int Feed(std::string_view bytes) {
    try {
      for (char c : bytes) FeedChar(m, static_cast<uint8_t>(c));
    } catch (const ProgramEnded& ended) {
      return ended.exit_code;
    }
    return -1;
  }
  // Runs the whole program (start-up again, ShowFile, the end) with a command-line text;
  // returns the exit code.
  int Run(std::string_view command_line) { return RunProgram(m, command_line); }
  // The text of row r (1-based), trailing spaces dropped.
  std::string Row(int r) const {
    std::string text;
    const Cell* row = ConScreenRow(m.console, r);
    for (int c = 0; c < m.console.mode.columns; ++c) text += static_cast<char>(row[c].ch);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  uint8_t Attr(int column, int row) const { return ConScreenRow(m.console, row)[column - 1].attr; }
  std::string report;  // what the runtime wrote to standard output
};

}  // namespace ansiscope::testing
