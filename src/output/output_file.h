// The files a run leaves, written so that they never destroy what they do not own, at the
// places an OutputTarget names (see output_target.h for how a path becomes one):
// - A new file is written beside its name (in the folder opened by handle, where every
//   temporary file is made, renamed and removed) and renamed into place once whole.
// - A regular file of one name is replaced the same way, with its mode (and owner, where
//   allowed), and flushed to disk before the rename, so that a crash leaves the old file
//   or the new one; a new file needs no flush, there being nothing to lose.
// - A regular file with other hard links, which a rename would split from them, is encoded
//   whole beside it first and copied in only then, its room taken before the first byte
//   is copied: a failure before that leaves the old content.
// - A descriptor of this process and a FIFO or a character device are written as they go;
//   a FIFO that no one reads within kFifoWaitMs is given up.
// - The folders a target still has to make are made, with the user's umask.
// - The first write error sticks: every later write fails and Commit drops the output.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "output/output_target.h"

namespace ansiscope {

class OutputFile {
 public:
  OutputFile() = default;
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens the output; false with error() set on failure.
  bool Open(const OutputTarget& target);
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
  bool Fail(const std::string& what, int err);
  bool Flush();
  bool WriteOut(const void* data, size_t n);
  bool OpenFolder(const OutputTarget& target);
  bool OpenExisting(const struct stat& st);
  bool OpenStream();
  bool OpenTemporary(const struct stat* replaced);
  bool CopyIn();
  bool CopyInWhole();

  int fd_ = -1;
  bool seekable_ = false;
  bool as_it_goes_ = false;  // written straight to the target
  bool sync_ = false;        // flushed to disk before the rename: it replaces a file
  bool sought_ = false;      // a header was patched
  std::string path_;
  int folder_fd_ = -1;     // the folder the file is in, by handle
  std::string name_;       // the file's name there
  int copy_to_ = -1;       // a hard-linked file the whole encoding is copied into
  std::string temp_name_;  // the temporary file in the folder, "" when written as it goes
  int temp_slot_ = -1;     // its entry in the table of temporary files
  std::unique_ptr<uint8_t[]> buffer_;
  size_t buffered_ = 0;
  uint64_t written_ = 0;       // bytes handed to the file
  uint64_t sent_to_disk_ = 0;  // of them, the ones whose write to disk was begun
  std::string error_;
};

// How long an output FIFO is waited for a reader.
inline constexpr int kFifoWaitMs = 5000;

// Writes a whole file through OutputFile; on failure, error holds one line naming the path.
bool WriteWholeFile(const OutputTarget& target, std::string_view data, std::string* error);

// While one lives, a sudden end of the process waits (see DeferSuddenEnd): held while a
// whole encoding is copied into a hard-linked file, which the end would leave cut short,
// and from a temporary file's making to its listing for removal.
class SuddenEndHeld {
 public:
  SuddenEndHeld();
  ~SuddenEndHeld();
  SuddenEndHeld(const SuddenEndHeld&) = delete;
  SuddenEndHeld& operator=(const SuddenEndHeld&) = delete;
};

// For a process about to end at once by a signal (async-signal-safe): false when it may;
// true while a SuddenEndHeld lives: the last one to go then calls end(sig).
bool DeferSuddenEnd(void (*end)(int), int sig);

// Removes every temporary output file still open. Async-signal-safe: for a process that
// ends at once by a signal.
void RemoveTemporaryOutputs();

}  // namespace ansiscope
