/*
 * Hands out descriptors over one block of bytes, each with its own read position, so several opens
 * of the name read independently.
 */
#include "pc/memory_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ansiscope {

int MemoryFile::Open(const char* path) {
  if (name_ != path) return -ENOENT;
  // The lowest closed slot is reused: with 3 and 4 open, closing 3 makes the next open return 3.
  auto slot = std::find(positions_.begin(), positions_.end(), -1);
  if (slot == positions_.end()) slot = positions_.insert(positions_.end(), -1);
  *slot = 0;
  return kFirstFd + static_cast<int>(slot - positions_.begin());
}

ssize_t MemoryFile::Read(int fd, uint8_t* buf, size_t n) {
  const size_t index = static_cast<size_t>(fd - kFirstFd);
  if (fd < kFirstFd || index >= positions_.size() || positions_[index] < 0) return -EBADF;
  const size_t pos = static_cast<size_t>(positions_[index]);
  // A position never passes the size, so the subtraction cannot wrap.
  const size_t got = std::min(n, bytes_.size() - pos);
  if (got > 0) std::memcpy(buf, bytes_.data() + pos, got);
  positions_[index] += static_cast<int64_t>(got);
  return static_cast<ssize_t>(got);
}

int MemoryFile::Close(int fd) {
  const size_t index = static_cast<size_t>(fd - kFirstFd);
  if (fd < kFirstFd || index >= positions_.size() || positions_[index] < 0) return -EBADF;
  positions_[index] = -1;
  return 0;
}

}  // namespace ansiscope
