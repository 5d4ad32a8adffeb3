/*
 * Serves one in-memory file through a few descriptor slots, each with its own read position over
 * the shared bytes; failures come back as negated errno values.
 */
#include "host/web/memory_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace ansiscope {

int MemoryFileSystem::Open(const char* path) {
  if (name_ != path) return -ENOENT;
  for (int slot = 0; slot < kSlots; ++slot) {
    if (open_[slot]) continue;
    open_[slot] = true;
    pos_[slot] = 0;
    return kFirstFd + slot;
  }
  return -EMFILE;
}

ssize_t MemoryFileSystem::Read(int fd, uint8_t* buf, size_t n) {
  const int slot = fd - kFirstFd;
  if (slot < 0 || slot >= kSlots || !open_[slot]) return -EBADF;
  // The position never passes the size, so the subtraction cannot wrap; at the end count is 0,
  // which means end of file.
  const size_t count = std::min(n, bytes_.size() - pos_[slot]);
  std::memcpy(buf, bytes_.data() + pos_[slot], count);
  pos_[slot] += count;
  return static_cast<ssize_t>(count);
}

int MemoryFileSystem::Close(int fd) {
  const int slot = fd - kFirstFd;
  if (slot < 0 || slot >= kSlots || !open_[slot]) return -EBADF;
  open_[slot] = false;
  return 0;
}

}  // namespace ansiscope
