// The files a run leaves, written so that they never destroy what they do not own:
// - A regular file is written whole or not at all: to a temporary file beside it, renamed
//   into place once everything was written, with the mode (and owner, where allowed) of the
//   file it replaces. A file the user may not write is refused, as any writer would.
// - A symlink is written through: the link stays, its final target is replaced.
// - A descriptor of this process (/dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N) and
//   anything that is not a regular file (a FIFO, a character device) is written in place,
//   as it goes; so is a regular file with other hard links, which a rename would split.
// - Nothing is created or renamed in /dev itself, in /proc or in /sys; block devices are
//   refused.
// - The first write error sticks: every later write fails and Commit drops the output.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ansiscope {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens the output; false with error() set on failure.
  bool Open(const std::string& path);
  bool Write(const void* data, size_t n);
  bool Write(std::string_view text) { return Write(text.data(), text.size()); }
  // Whether Seek works (not on a pipe or a terminal).
  bool seekable() const { return seekable_; }
  // Seeks to an offset from the start (for headers patched at the end).
  bool Seek(uint64_t offset);
  // Flushes, syncs and renames into place; false with error() set on failure (the temporary
  // file is removed).
  bool Commit();
  // Drops what was written (the temporary file is removed).
  void Abandon();
  bool failed() const { return !error_.empty(); }
  const std::string& error() const { return error_; }
  const std::string& path() const { return path_; }

  // Whether each file on disk is synced before it is renamed into place (the default), or
  // left to a caller that writes thousands and syncs their file system once (a gallery).
  static void SyncEachFile(bool sync);

  // For tests: the nth write to any output from now on fails (with EIO), later ones do not.
  // 0: none.
  static void FailNthWriteForTests(uint64_t n);
  // The writes counted since then (only while a failure is set: UINT64_MAX counts them all).
  static uint64_t WritesSeenForTests();

 private:
  bool Fail(const char* what, int err);
  bool Flush();
  bool OpenTemporary(const std::string& target, const struct stat* replaced);

  int fd_ = -1;
  bool seekable_ = false;
  bool in_place_ = false;  // written straight to the target
  bool sync_ = false;      // fsync before the end (files on disk)
  bool sought_ = false;    // a header was patched
  std::string path_;
  std::string target_;     // what a symlink resolved to
  std::string temp_path_;  // the temporary file, "" when written in place
  int temp_slot_ = -1;     // its entry in the table of temporary files
  std::unique_ptr<uint8_t[]> buffer_;
  size_t buffered_ = 0;
  std::string error_;
};

// Writes a whole file through OutputFile; on failure, error holds one line naming the path.
bool WriteWholeFile(const std::string& path, std::string_view data, std::string* error);

// Removes every temporary output file still open. Async-signal-safe: for a process that
// ends at once by a signal.
void RemoveTemporaryOutputs();

// The same file by path or by device and inode (after links); false when either is missing.
bool SameFile(const std::string& a, const std::string& b);
// A path of a descriptor of this process (/dev/stdout, /dev/fd/N, /proc/self/fd/N...,
// and - for standard output): its number, else -1.
int DescriptorOfPath(std::string_view path);

}  // namespace ansiscope
