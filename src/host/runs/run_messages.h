// What a run of many files says: lines on standard error, whole and never mixed with
// another or with the progress line, and standard output in the files' order.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace ansiscope {

// Lines on standard error, each written whole, never interleaved with another or with the
// progress line. The process has one standard error, so one of these: ProcessMessages().
class Messages {
 public:
  // "ansiscope: " and text, on a line of its own.
  void Line(const std::string& text);
  // A line of step seq of a run of many files (a file, or a refusal), held until every
  // earlier step is done, so that files side by side say what one after another would.
  void LineOf(uint64_t seq, const std::string& text);
  // Step seq is done: its held lines, and those of the later steps done already, go out.
  void Done(uint64_t seq);
  // The progress line of a long run, on a terminal only: done of total, rate, time left.
  void Progress(uint64_t done, uint64_t total, double seconds);
  void EndProgress();

 private:
  void ClearProgress();
  void DrawProgress();
  void WriteLine(const std::string& text);
  std::mutex mutex_;
  std::string progress_;
  uint64_t next_step_ = 0;  // the earliest step not done
  std::map<uint64_t, std::vector<std::string>> held_;
  std::set<uint64_t> done_;  // later steps done, their lines still held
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
