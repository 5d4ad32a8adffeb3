/*
 * Reads the start of standard input into one record for the process and replays it through a small
 * file system. ReadStandardInputAhead fills the record; each open descriptor has its own position
 * in it, and goes over to live reads once past its end.
 */
#include "host/sources/standard_input.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ansiscope {

namespace {

StandardInputAhead& Ahead() {
  static StandardInputAhead ahead;
  return ahead;
}

}  // namespace

const StandardInputAhead& StandardInputRead() {
  return Ahead();
}

bool ReadStandardInputAhead(size_t bytes, bool paused) {
  StandardInputAhead& a = Ahead();
  char buffer[65536];
  while (!a.whole && a.bytes.size() < bytes) {
    if (paused) {
      // After one pause, calls that heed pauses return at once without waiting again; a call with
      // paused false still reads on.
      if (a.paused) return false;
      pollfd in = {STDIN_FILENO, POLLIN, 0};
      const int wait_ms = a.bytes.empty() ? kStandardInputFirstWaitMs : kStandardInputPauseMs;
      const int ready = ::poll(&in, 1, wait_ms);
      if (ready == 0) {
        a.paused = true;  // the run reads on as the input comes
        return false;
      }
      if (ready < 0) {
        if (errno != EINTR) a.error = errno;
        return false;
      }
    }
    // Asks for no more than is lacking: for 100000 bytes, at most 65536 and then, if those came,
    // 34464.
    const ssize_t got =
        ::read(STDIN_FILENO, buffer, std::min(sizeof buffer, bytes - a.bytes.size()));
    if (got == 0) {
      a.whole = true;
    } else if (got > 0) {
      a.bytes.append(buffer, static_cast<size_t>(got));
    } else {
      // A signal ends the look ahead; the run reads on, and takes in the break there.
      if (errno != EINTR) a.error = errno;
      return false;
    }
  }
  return a.whole || a.bytes.size() >= bytes;
}

int StandardInputFile::Open(const char* path) {
  if (std::strcmp(path, "/dev/stdin") != 0) return -ENOENT;
  // Closed slots are used again: after descriptors 3 and 4 are opened and 3 is closed, the next
  // open gives 3.
  auto slot = std::find(positions_.begin(), positions_.end(), -1);
  if (slot == positions_.end()) slot = positions_.insert(positions_.end(), -1);
  *slot = 0;
  return kFirstFd + static_cast<int>(slot - positions_.begin());
}

ssize_t StandardInputFile::ReadUnlessWoken(int fd, uint8_t* buf, size_t n, int wake_fd) {
  const size_t index = static_cast<size_t>(fd - kFirstFd);
  if (fd < kFirstFd || index >= positions_.size() || positions_[index] < 0) return -EBADF;
  const StandardInputAhead& a = Ahead();
  const size_t pos = static_cast<size_t>(positions_[index]);
  if (pos < a.bytes.size()) {
    const size_t got = std::min(n, a.bytes.size() - pos);
    std::memcpy(buf, a.bytes.data() + pos, got);
    positions_[index] += static_cast<int64_t>(got);
    return static_cast<ssize_t>(got);
  }
  // The end was already seen; reading again could make a terminal wait for a second end of input.
  if (a.whole) return 0;
  if (a.error != 0) return -a.error;
  if (wake_fd >= 0) {
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) return -errno;
    // A wake-up goes before waiting input. The drain stops only when a read gives nothing or
    // fails, so it relies on wake_fd being non-blocking.
    if (fds[1].revents & POLLIN) {
      uint8_t drain[64];
      while (::read(wake_fd, drain, sizeof drain) > 0) {
      }
      return -EINTR;
    }
  }
  const ssize_t got = ::read(STDIN_FILENO, buf, n);
  if (got < 0) return -errno;
  positions_[index] += got;
  return got;
}

ssize_t StandardInputFile::Read(int fd, uint8_t* buf, size_t n) {
  return ReadUnlessWoken(fd, buf, n, -1);
}

int StandardInputFile::Close(int fd) {
  const size_t index = static_cast<size_t>(fd - kFirstFd);
  if (fd < kFirstFd || index >= positions_.size() || positions_[index] < 0) return -EBADF;
  positions_[index] = -1;
  return 0;
}

}  // namespace ansiscope
