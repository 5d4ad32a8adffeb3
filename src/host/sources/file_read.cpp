#include "host/sources/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace ansiscope {

std::string FileHead(const std::string& path, size_t n) {
  std::string head(n, '\0');
  struct stat st;
  // Not even opened otherwise: a reader's open lets a FIFO's writer go on.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return {};
  ssize_t got = -1;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) got = pread(fd, head.data(), n, 0);
  close(fd);
  head.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return head;
}

bool ReadWholeFile(const std::string& path, size_t max, std::string* bytes) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  bytes->clear();
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    bytes->append(buffer, n);
    if (bytes->size() > max) {
      std::fclose(file);
      errno = EFBIG;
      return false;
    }
  }
  const bool ok = !std::ferror(file);
  std::fclose(file);
  if (!ok) errno = EIO;
  return ok;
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
