#include "output/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ansiscope {

OutputFile::~OutputFile() {
  Abandon();
}

bool OutputFile::Fail(const char* what) {
  if (error_.empty()) error_ = path_ + ": " + what + ": " + std::strerror(errno);
  Abandon();
  return false;
}

bool OutputFile::Open(const std::string& path) {
  path_ = path;
  error_.clear();
  // A device or a pipe (/dev/stdout, /dev/null, a FIFO) is written straight to: it cannot
  // be replaced by a rename. Everything else is written beside its name and renamed.
  struct stat st;
  bool stream =
      path == "-" || (::stat(path.c_str(), &st) == 0 &&
                      (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)));
  if (stream) {
    temp_path_.clear();
    file_ = path == "-" ? fdopen(dup(STDOUT_FILENO), "wb") : std::fopen(path.c_str(), "wb");
    return file_ ? true : Fail("cannot open");
  }
  temp_path_ = path + ".tmp-XXXXXX";
  int fd = mkstemp(temp_path_.data());
  if (fd < 0) {
    temp_path_.clear();
    return Fail("cannot create");
  }
  // mkstemp makes the file private; give it the mode a plain create would.
  static const mode_t kMask = [] {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
  }();
  fchmod(fd, 0666 & ~kMask);
  file_ = fdopen(fd, "wb");
  if (!file_) {
    ::close(fd);
    return Fail("cannot open");
  }
  return true;
}

bool OutputFile::Write(const void* data, size_t n) {
  if (!file_) return false;
  if (n != 0 && std::fwrite(data, 1, n, file_) != n) return Fail("write failed");
  return true;
}

bool OutputFile::Seek(long offset) {
  if (!file_) return false;
  if (std::fseek(file_, offset, SEEK_SET) != 0) return Fail("seek failed");
  return true;
}

bool OutputFile::Commit() {
  if (!file_) return false;
  if (std::fflush(file_) != 0) return Fail("write failed");
  if (!temp_path_.empty() && fsync(fileno(file_)) != 0 && errno != EINVAL) {
    return Fail("write failed");
  }
  FILE* f = file_;
  file_ = nullptr;
  if (std::fclose(f) != 0) {
    file_ = nullptr;
    if (!temp_path_.empty()) unlink(temp_path_.c_str());
    temp_path_.clear();
    error_ = path_ + ": write failed: " + std::strerror(errno);
    return false;
  }
  if (!temp_path_.empty() && std::rename(temp_path_.c_str(), path_.c_str()) != 0) {
    error_ = path_ + ": cannot rename into place: " + std::strerror(errno);
    unlink(temp_path_.c_str());
    temp_path_.clear();
    return false;
  }
  temp_path_.clear();
  return true;
}

void OutputFile::Abandon() {
  if (file_) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temp_path_.empty()) {
    unlink(temp_path_.c_str());
    temp_path_.clear();
  }
}

bool WriteWholeFile(const std::string& path, std::string_view data, std::string* error) {
  OutputFile out;
  if (out.Open(path) && out.Write(data) && out.Commit()) return true;
  *error = out.error();
  return false;
}

}  // namespace ansiscope
