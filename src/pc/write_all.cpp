/*
 * Repeats write(2), moving past what each call accepted, because one call may take only part of
 * the buffer.
 */
#include "pc/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace ansiscope {

bool WriteAll(int fd, const void* data, size_t n) {
  const auto* bytes = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t done = ::write(fd, bytes, n);
    if (done < 0 && errno == EINTR) continue;
    // A result of 0 also ends the loop, which might otherwise spin.
    if (done <= 0) return false;
    bytes += done;
    n -= static_cast<size_t>(done);
  }
  return true;
}

}  // namespace ansiscope
