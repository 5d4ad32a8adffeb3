#include "output/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "pc/write_all.h"

namespace ansiscope {

namespace {

constexpr size_t kBufferBytes = 64 * 1024;
constexpr int kMaxLinkHops = 40;

// The temporary files open now, for removal by a process that ends at once.
constexpr int kMaxTemporaries = 256;
std::atomic<const char*> g_temporaries[kMaxTemporaries];

std::atomic<bool> g_sync_each{true};
std::atomic<uint64_t> g_fail_nth_write{0};
std::atomic<uint64_t> g_writes_seen{0};

int RegisterTemporary(const char* path) {
  for (int i = 0; i < kMaxTemporaries; ++i) {
    const char* empty = nullptr;
    if (g_temporaries[i].compare_exchange_strong(empty, path)) return i;
  }
  return -1;  // not listed: it is still removed on every way out but a sudden one
}

void UnregisterTemporary(int slot) {
  if (slot >= 0) g_temporaries[slot].store(nullptr);
}

std::string DirName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool Under(const std::string& path, std::string_view dir) {
  return path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
         path[dir.size()] == '/';
}

// /proc and /sys hold the kernel's own settings; /dev holds device nodes and links.
bool SystemPlace(const std::string& path) {
  return Under(path, "/proc") || Under(path, "/sys") || path == "/proc" || path == "/sys";
}

// The final target of a path whose last component may be a symlink (a chain of them): the
// path itself when it is none or does not exist yet. A descriptor path met on the way ends
// the walk with its number.
bool ResolveLinks(const std::string& path, std::string* target, int* descriptor, int* err) {
  std::string p = path;
  for (int hops = 0; hops <= kMaxLinkHops; ++hops) {
    *descriptor = DescriptorOfPath(p);
    if (*descriptor >= 0) {
      *target = p;
      return true;
    }
    struct stat st;
    if (lstat(p.c_str(), &st) != 0) {
      if (errno != ENOENT) {
        *err = errno;
        return false;
      }
      *target = p;  // a new file, or the target of a dangling link
      return true;
    }
    if (!S_ISLNK(st.st_mode)) {
      *target = p;
      return true;
    }
    char link[PATH_MAX];
    const ssize_t n = readlink(p.c_str(), link, sizeof link - 1);
    if (n < 0) {
      *err = errno;
      return false;
    }
    const std::string to(link, static_cast<size_t>(n));
    p = !to.empty() && to[0] == '/' ? to : DirName(p) + "/" + to;
  }
  *err = ELOOP;
  return false;
}

mode_t CreationMode() {
  static const mode_t kMask = [] {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
  }();
  return 0666 & ~kMask;
}

}  // namespace

int DescriptorOfPath(std::string_view path) {
  if (path == "/dev/stdin") return 0;
  if (path == "/dev/stdout" || path == "-") return 1;
  if (path == "/dev/stderr") return 2;
  static const std::string kOwnProc = "/proc/" + std::to_string(getpid()) + "/fd/";
  for (std::string_view prefix :
       {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
        std::string_view("/proc/thread-self/fd/"), std::string_view(kOwnProc)}) {
    if (path.substr(0, prefix.size()) != prefix) continue;
    std::string_view digits = path.substr(prefix.size());
    int n = -1;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (!digits.empty() && ec == std::errc() && end == digits.data() + digits.size() && n >= 0)
      return n;
  }
  return -1;
}

bool SameFile(const std::string& a, const std::string& b) {
  if (a == b) return true;
  const int fd_a = DescriptorOfPath(a);
  if (fd_a >= 0 && fd_a == DescriptorOfPath(b)) return true;
  struct stat sa, sb;
  if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0) {
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  }
  // Not both there yet: the same place by name, links and dot components resolved.
  std::error_code ec_a, ec_b;
  const auto place_a = std::filesystem::weakly_canonical(a, ec_a);
  const auto place_b = std::filesystem::weakly_canonical(b, ec_b);
  return !ec_a && !ec_b && place_a == place_b;
}

void OutputFile::SyncEachFile(bool sync) {
  g_sync_each.store(sync);
}

void RemoveTemporaryOutputs() {
  for (auto& slot : g_temporaries) {
    if (const char* path = slot.exchange(nullptr)) unlink(path);
  }
}

void OutputFile::FailNthWriteForTests(uint64_t n) {
  g_writes_seen.store(0);
  g_fail_nth_write.store(n);
}

uint64_t OutputFile::WritesSeenForTests() {
  return g_writes_seen.load();
}

OutputFile::~OutputFile() {
  Abandon();
}

bool OutputFile::Fail(const char* what, int err) {
  if (error_.empty()) error_ = path_ + ": " + what + ": " + std::strerror(err);
  Abandon();
  return false;
}

bool OutputFile::Open(const std::string& path) {
  Abandon();
  path_ = path;
  error_.clear();
  seekable_ = in_place_ = sync_ = sought_ = false;
  buffered_ = 0;
  if (!buffer_) buffer_ = std::make_unique<uint8_t[]>(kBufferBytes);
  int descriptor = -1, err = 0;
  if (!ResolveLinks(path, &target_, &descriptor, &err)) return Fail("cannot open", err);
  if (descriptor >= 0) {
    // The process's own descriptor, shared with whoever opened it: written as it stands.
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
      return Fail("cannot write", EBADF);
    }
    fd_ = fcntl(descriptor, F_DUPFD_CLOEXEC, 3);
    if (fd_ < 0) return Fail("cannot write", errno);
    in_place_ = true;
    seekable_ = (flags & O_APPEND) == 0 && lseek(fd_, 0, SEEK_CUR) == 0;
    return true;
  }
  if (SystemPlace(target_)) return Fail("will not write into /proc or /sys", EPERM);
  const bool in_dev = DirName(target_) == "/dev";
  const int fd = open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    err = errno;
    if (err != ENOENT) return Fail("cannot open", err);
    if (in_dev) return Fail("will not create files in /dev", EPERM);
    return OpenTemporary(target_, nullptr);
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    err = errno;
    close(fd);
    return Fail("cannot open", err);
  }
  if (S_ISREG(st.st_mode)) {
    if (in_dev) {
      close(fd);
      return Fail("will not replace files in /dev", EPERM);
    }
    if (st.st_nlink > 1) {
      // A rename would split the file from its other names: it is rewritten where it is.
      if (ftruncate(fd, 0) != 0) {
        err = errno;
        close(fd);
        return Fail("cannot write", err);
      }
      fd_ = fd;
      in_place_ = sync_ = seekable_ = true;
      return true;
    }
    close(fd);
    return OpenTemporary(target_, &st);
  }
  if (S_ISBLK(st.st_mode)) {
    close(fd);
    return Fail("will not write to a block device", EPERM);
  }
  // A FIFO or a character device: written as it goes.
  fd_ = fd;
  in_place_ = true;
  seekable_ = S_ISCHR(st.st_mode) && lseek(fd_, 0, SEEK_CUR) == 0;
  return true;
}

bool OutputFile::OpenTemporary(const std::string& target, const struct stat* replaced) {
  temp_path_ = target + ".tmp-XXXXXX";
  int fd = mkstemp(temp_path_.data());
  if (fd < 0 && errno == ENAMETOOLONG) {
    temp_path_ = DirName(target) + "/.ansiscope.tmp-XXXXXX";
    fd = mkstemp(temp_path_.data());
  }
  if (fd < 0) {
    const int err = errno;
    temp_path_.clear();
    return Fail("cannot create", err);
  }
  temp_slot_ = RegisterTemporary(temp_path_.c_str());
  fd_ = fd;
  // mkstemp makes the file private: it takes the mode (and owner) of the file it replaces,
  // or the mode a plain create would give.
  if (replaced) {
    // Without the right to give it away, the file keeps our own owner; the mode holds.
    if (fchown(fd_, replaced->st_uid, replaced->st_gid) != 0) {
      (void)!fchown(fd_, static_cast<uid_t>(-1), replaced->st_gid);
    }
    fchmod(fd_, replaced->st_mode & 07777);
  } else {
    fchmod(fd_, CreationMode());
  }
  sync_ = seekable_ = true;
  return true;
}

bool OutputFile::Flush() {
  if (buffered_ == 0) return true;
  const size_t n = buffered_;
  buffered_ = 0;
  if (!WriteAll(fd_, buffer_.get(), n)) return Fail("write failed", errno);
  return true;
}

bool OutputFile::Write(const void* data, size_t n) {
  if (fd_ < 0) return false;
  if (const uint64_t nth = g_fail_nth_write.load(); nth != 0 && ++g_writes_seen == nth) {
    return Fail("write failed", EIO);
  }
  if (n == 0) return true;
  if (buffered_ + n > kBufferBytes) {
    if (!Flush()) return false;
    if (n >= kBufferBytes / 2) {
      if (!WriteAll(fd_, data, n)) return Fail("write failed", errno);
      return true;
    }
  }
  std::memcpy(buffer_.get() + buffered_, data, n);
  buffered_ += n;
  return true;
}

bool OutputFile::Seek(uint64_t offset) {
  if (fd_ < 0 || !Flush()) return false;
  if (!seekable_) return Fail("seek failed", ESPIPE);
  if (lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) return Fail("seek failed", errno);
  sought_ = true;
  return true;
}

bool OutputFile::Commit() {
  if (fd_ < 0) return false;
  if (!Flush()) return false;
  // A shared descriptor goes on from the end of what was written, not from a patched header.
  if (sought_ && in_place_ && lseek(fd_, 0, SEEK_END) < 0) return Fail("seek failed", errno);
  if (sync_ && g_sync_each.load() && fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
    return Fail("write failed", errno);
  }
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0 && errno != EINTR) {
    const int err = errno;
    return Fail("write failed", err);
  }
  if (!temp_path_.empty()) {
    UnregisterTemporary(temp_slot_);
    temp_slot_ = -1;
    if (rename(temp_path_.c_str(), target_.c_str()) != 0) {
      const int err = errno;
      unlink(temp_path_.c_str());
      temp_path_.clear();
      return Fail("cannot rename into place", err);
    }
    temp_path_.clear();
  }
  return true;
}

void OutputFile::Abandon() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  buffered_ = 0;
  if (!temp_path_.empty()) {
    UnregisterTemporary(temp_slot_);
    temp_slot_ = -1;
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
