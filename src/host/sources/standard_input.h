// Standard input read ahead before its run, so that its format is found by its content as a
// file's is: its first MiB or all of it, or what came before it paused, once for the
// process; and the file system that gives the program those bytes and then the rest.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/dos.h"

namespace ansiscope {

// What is read before the format is decided: enough for a SAUCE record at the end of any
// file smaller than this, and for every signature.
inline constexpr size_t kStandardInputLookBytes = size_t{1} << 20;
// A stream that pauses is one to show as it comes (a capture, a typist): the look ahead
// ends when nothing came for this long before its first byte, or after its last.
inline constexpr int kStandardInputFirstWaitMs = 2000;
inline constexpr int kStandardInputPauseMs = 500;

struct StandardInputAhead {
  std::string bytes;    // what has been read, from the start
  bool whole = false;   // the input ended within bytes
  int error = 0;        // the errno of a read that failed (bytes then hold what came before)
  bool paused = false;  // the input paused: the look ahead is over for the process
};

// The process's standard input as read ahead so far (nothing before the first call of
// ReadStandardInputAhead).
const StandardInputAhead& StandardInputRead();
// Reads on until at least `bytes` are held or the input ends (or a read fails, a signal
// interrupts it or, with paused true, the input pauses as kStandardInputFirstWaitMs and
// kStandardInputPauseMs say); the same bytes for every caller. False when it did not come
// to `bytes` and the input did not end.
bool ReadStandardInputAhead(size_t bytes, bool paused = true);

// Serves "/dev/stdin" to the program as the bytes read ahead and then, unless they were the
// whole input, the rest of standard input itself. Other names are not found.
class StandardInputFile final : public FileSystem {
 public:
  int Open(const char* path) override;
  ssize_t Read(int fd, uint8_t* buf, size_t n) override;
  ssize_t ReadUnlessWoken(int fd, uint8_t* buf, size_t n, int wake_fd) override;
  int Close(int fd) override;

 private:
  static constexpr int kFirstFd = 3;
  // By descriptor - kFirstFd: the position in the bytes read ahead; -1 once closed.
  std::vector<int64_t> positions_;
};

}  // namespace ansiscope
