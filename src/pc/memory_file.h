// A file of the DOS services held in memory.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos.h"

namespace ansiscope {

// Serves bytes held in memory to the program as the one file of the given name, so a
// machine runs a pack member, or the bytes a web page handed over, as it runs the same
// file on disk. Other names are not found. The bytes must outlive the machine's use of it.
class MemoryFile final : public FileSystem {
 public:
  MemoryFile(std::string name, std::string_view bytes) : name_(std::move(name)), bytes_(bytes) {}
  const std::string& name() const { return name_; }
  std::string_view bytes() const { return bytes_; }
  // The name: a fresh descriptor reading from the start; any other: -ENOENT.
  int Open(const char* path) override;
  // Up to n bytes from the descriptor's position (0 at the end); -EBADF for no descriptor.
  ssize_t Read(int fd, uint8_t* buf, size_t n) override;
  int Close(int fd) override;

 private:
  static constexpr int kFirstFd = 3;
  std::string name_;
  std::string_view bytes_;
  std::vector<int64_t> positions_;  // by descriptor - kFirstFd; -1 once closed
};

}  // namespace ansiscope
