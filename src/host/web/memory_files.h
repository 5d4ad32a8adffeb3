// The shown file as the bytes the page handed over: the program opens it by its name, as
// it would a file on disk, and reads it through the DOS services unchanged.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "pc/dos.h"

namespace ansiscope {

class MemoryFileSystem final : public FileSystem {
 public:
  MemoryFileSystem(std::string name, std::string bytes)
      : name_(std::move(name)), bytes_(std::move(bytes)) {}
  const std::string& name() const { return name_; }
  const std::string& bytes() const { return bytes_; }

  int Open(const char* path) override;
  ssize_t Read(int fd, uint8_t* buf, size_t n) override;
  int Close(int fd) override;

 private:
  static constexpr int kFirstFd = 3;
  static constexpr int kSlots = 4;  // the program has one file open at a time, two at most

  std::string name_;
  std::string bytes_;
  bool open_[kSlots] = {};
  size_t pos_[kSlots] = {};
};

}  // namespace ansiscope
