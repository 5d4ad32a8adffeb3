/*
 * Reads files under a byte limit, or looks at them first. ReadWholeFile opens a path and measures
 * it, then leaves the reading to ReadWholeFd, which takes a descriptor opened elsewhere just as
 * well. FileHead and MissingReason check what a path is before going further.
 */
#include "host/sources/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace ansiscope {

std::string FileHead(const std::string& path, size_t n) {
  std::string head(n, '\0');
  struct stat st;
  // Not even opened otherwise: a reader's open lets a FIFO's writer go on.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  // The path may name something else by now, so O_NONBLOCK keeps the open of a FIFO from waiting,
  // and fstat then checks the descriptor itself.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return {};
  ssize_t got = -1;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) got = pread(fd, head.data(), n, 0);
  close(fd);
  head.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return head;
}

bool ReadWholeFile(const std::string& path, size_t max, std::string* bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  const size_t size =
      fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? static_cast<size_t>(st.st_size) : 0;
  const bool ok = ReadWholeFd(fd, size, max, bytes);
  // close may change errno, which tells the caller why the read failed.
  const int saved_errno = errno;
  close(fd);
  errno = saved_errno;
  return ok;
}

bool ReadWholeFd(int fd, size_t expected_size, size_t max, std::string* bytes) {
  // One byte more than expected shows at once whether the file grew; a size not known
  // (a pipe) starts at 64 KiB.
  bytes->resize(std::min(expected_size > 0 ? expected_size : size_t{65535}, max) + 1);
  size_t got = 0;
  for (;;) {
    if (got == bytes->size()) {
      // The buffer never exceeds max + 1 bytes, so got passes max only when the extra byte really
      // came: with max 100, a file of 100 bytes ends normally and one of 101 gives EFBIG.
      if (got > max) {
        bytes->resize(got);
        errno = EFBIG;
        return false;
      }
      bytes->resize(std::min(std::max(got * 2, size_t{65536}), max + 1));
    }
    const ssize_t n = read(fd, bytes->data() + got, bytes->size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      bytes->resize(got);
      errno = EIO;
      return false;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  bytes->resize(got);
  return true;
}

int MissingReason(const std::string& path) {
  if (path.empty()) return ENOENT;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (access(path.c_str(), R_OK) != 0) return errno;
  return 0;
}

}  // namespace ansiscope
