// What a run of many files says: lines on standard error, whole and never mixed with
// another or with the progress line, and standard output in the files' order.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace ansiscope {

// Lines on standard error, each written whole, never interleaved with another or with the
// progress line. The process has one standard error, so one of these: ProcessMessages().
class Messages {
 public:
  // "ansiscope: " and text, on a line of its own.
  void Line(const std::string& text);
  // The progress line of a long run, on a terminal only: done of total, rate, time left.
  void Progress(uint64_t done, uint64_t total, double seconds);
  void EndProgress();

 private:
  void ClearProgress();
  void DrawProgress();
  std::mutex mutex_;
  std::string progress_;
};

// Where every host line of the process goes.
Messages& ProcessMessages();

// Standard output in the files' order, whichever run finishes first.
class OrderedPrint {
 public:
  void Put(uint64_t index, std::string text);
  // True once standard output refused a write, with the line that says why.
  bool failed(std::string* error) const;

 private:
  std::mutex mutex_;
  std::map<uint64_t, std::string> pending_;
  uint64_t next_ = 0;
  bool failed_ = false;
  std::string error_;
};

}  // namespace ansiscope
