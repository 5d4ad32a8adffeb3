#include "output/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sched.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc/write_all.h"

namespace ansiscope {

namespace {

constexpr size_t kBufferBytes = 64 * 1024;
// A file that is flushed before its rename is sent to the disk this much at a time as it
// is written, so that the flush at the end waits for its last part only.
constexpr uint64_t kWritebackBytes = 1u << 20;

// The temporary files open now, by their folder's handle and their name, for removal by a
// process that ends at once. entry: 0 free, -1 being filled, else the handle + 1 (so that
// the table starts as zeros, which the process never has to write).
constexpr int kMaxTemporaries = 256;
struct TemporarySlot {
  std::atomic<int> entry{0};
  char name[NAME_MAX + 1] = {};
};
constinit TemporarySlot g_temporaries[kMaxTemporaries];
// The slots ever taken are the first this many: the remover reads no page past them.
std::atomic<int> g_slots_reached{0};

std::atomic<bool> g_sync_each{true};
std::atomic<uint64_t> g_fail_nth_write{0};
std::atomic<uint64_t> g_writes_seen{0};
std::atomic<uint64_t> g_temporary_count{0};

// Stretches a sudden end would leave damaged, going on now (SuddenEndHeld), and the end of
// the process put off for them.
std::atomic<int> g_end_holds{0};
// Set once a sudden end removes the temporaries: no other thread may make one after that.
std::atomic<bool> g_removing_temporaries{false};
std::atomic<int> g_deferred_signal{0};
std::atomic<void (*)(int)> g_deferred_end{nullptr};

int RegisterTemporary(int folder, const std::string& name) {
  for (int i = 0; i < kMaxTemporaries; ++i) {
    int free = 0;
    if (!g_temporaries[i].entry.compare_exchange_strong(free, -1)) continue;
    for (int reached = g_slots_reached.load(); reached < i + 1;) {
      if (g_slots_reached.compare_exchange_weak(reached, i + 1)) break;
    }
    std::snprintf(g_temporaries[i].name, sizeof g_temporaries[i].name, "%s", name.c_str());
    g_temporaries[i].entry.store(folder + 1);
    return i;
  }
  return -1;  // not listed: it is still removed on every way out but a sudden one
}

void UnregisterTemporary(int slot) {
  if (slot >= 0) g_temporaries[slot].entry.store(0);
}

mode_t CreationMode() {
  static const mode_t kMask = [] {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
  }();
  return 0666 & ~kMask;
}

// A name for the temporary file beside name, unique enough to be made with O_EXCL.
std::string TemporaryName(const std::string& name, uint64_t salt) {
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  uint64_t bits = salt * 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(getpid()) << 20 ^
                  static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&salt));
  std::string suffix = ".tmp-";
  for (int i = 0; i < 6; ++i, bits /= 62) suffix.push_back(kDigits[bits % 62]);
  return name.size() + suffix.size() <= NAME_MAX ? name + suffix : ".ansiscope" + suffix;
}

}  // namespace

void OutputFile::SyncEachFile(bool sync) {
  g_sync_each.store(sync);
}

SuddenEndHeld::SuddenEndHeld() {
  ++g_end_holds;
}

SuddenEndHeld::~SuddenEndHeld() {
  if (--g_end_holds == 0) {
    if (const int sig = g_deferred_signal.exchange(0)) g_deferred_end.load()(sig);
  }
}

bool DeferSuddenEnd(void (*end)(int), int sig) {
  if (g_end_holds.load() == 0) return false;
  g_deferred_end.store(end);
  g_deferred_signal.store(sig);
  // The hold may have ended meanwhile: whoever takes the signal back ends the process.
  if (g_end_holds.load() == 0 && g_deferred_signal.exchange(0) != 0) return false;
  return true;
}

void RemoveTemporaryOutputs() {
  g_removing_temporaries.store(true);
  // A file another thread is making now is listed before the list is read: wait for it,
  // though not past a second (a crash inside a hold must still end).
  struct timespec start, now;
  clock_gettime(CLOCK_MONOTONIC, &start);
  while (g_end_holds.load() > 0 && clock_gettime(CLOCK_MONOTONIC, &now) == 0 &&
         now.tv_sec - start.tv_sec < 2) {
    sched_yield();
  }
  const int reached = g_slots_reached.load();
  for (int i = 0; i < reached; ++i) {
    const int entry = g_temporaries[i].entry.exchange(0);
    if (entry > 0) unlinkat(entry - 1, g_temporaries[i].name, 0);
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

bool OutputFile::Fail(const std::string& what, int err) {
  if (error_.empty()) {
    error_ = path_ + ": " + what;
    if (err) error_ += std::string(": ") + std::strerror(err);
  }
  Abandon();
  return false;
}

bool OutputFile::Open(const OutputTarget& planned) {
  Abandon();
  path_ = planned.path;
  error_.clear();
  seekable_ = as_it_goes_ = sync_ = sought_ = false;
  buffered_ = 0;
  written_ = sent_to_disk_ = 0;
  // Not zeroed: a small output touches only the pages it writes.
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<uint8_t[]>(kBufferBytes);
  OutputTarget resolved;
  const OutputTarget* target = &planned;
  if (!planned.planned) {
    std::string why;
    if (!ResolveTarget(SystemTargetFiles(), planned.path, planned.path.size(), &resolved, &why)) {
      return Fail(why, 0);
    }
    target = &resolved;
  }
  if (!target->failure.empty()) return Fail(target->failure, 0);
  if (target->kind == TargetKind::kDescriptor) {
    // The process's own descriptor, shared with whoever opened it: written as it stands.
    const int flags = fcntl(target->descriptor, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) return Fail("cannot write", EBADF);
    fd_ = fcntl(target->descriptor, F_DUPFD_CLOEXEC, 3);
    if (fd_ < 0) return Fail("cannot write", errno);
    as_it_goes_ = true;
    seekable_ = (flags & O_APPEND) == 0 && lseek(fd_, 0, SEEK_CUR) == 0;
    return true;
  }
  if (!OpenFolder(*target)) return false;
  struct stat st;
  if (fstatat(folder_fd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return Fail("cannot open", errno);
    return OpenTemporary(nullptr);
  }
  if (S_ISLNK(st.st_mode)) return Fail("cannot open", ELOOP);  // a link put there since
  return OpenExisting(st);
}

// The target's folder by handle: the one the plan saw, and the folders below it made.
bool OutputFile::OpenFolder(const OutputTarget& target) {
  int folder = open(target.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return Fail("cannot open the folder " + target.folder, errno);
  struct stat st;
  if (fstat(folder, &st) != 0 || static_cast<uint64_t>(st.st_dev) != target.folder_key.device ||
      static_cast<uint64_t>(st.st_ino) != target.folder_key.inode) {
    close(folder);
    return Fail("the folder " + target.folder + " is not the one there when the run began", 0);
  }
  for (const std::string& part : target.make) {
    if (mkdirat(folder, part.c_str(), 0777) != 0 && errno != EEXIST) {
      const int err = errno;
      close(folder);
      return Fail("cannot make the folder " + part, err);
    }
    const int inner = openat(folder, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const int err = errno;
    close(folder);
    if (inner < 0) return Fail("cannot open the folder " + part, err);
    folder = inner;
  }
  folder_fd_ = folder;
  name_ = target.name;
  return true;
}

bool OutputFile::OpenExisting(const struct stat& st) {
  if (S_ISREG(st.st_mode)) {
    if ((st.st_mode & 0222) == 0) return Fail("read-only", 0);
    if (faccessat(folder_fd_, name_.c_str(), W_OK, AT_EACCESS) != 0) {
      return Fail("cannot open", errno);
    }
    if (st.st_nlink > 1) {
      // A rename would split the file from its other names: it is encoded beside it, then
      // copied in.
      copy_to_ = openat(folder_fd_, name_.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
      if (copy_to_ < 0) return Fail("cannot open", errno);
    }
    sync_ = true;
    return OpenTemporary(&st);
  }
  if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) return OpenStream();
  if (S_ISBLK(st.st_mode)) return Fail("will not write to a block device", EPERM);
  return Fail("not a regular file, a FIFO or a character device", 0);
}

// A FIFO or a character device, written as it goes; a FIFO no one opens for reading is
// waited for kFifoWaitMs at most.
bool OutputFile::OpenStream() {
  const int flags = O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
  int fd = openat(folder_fd_, name_.c_str(), flags);
  for (int waited_ms = 0; fd < 0 && errno == ENXIO && waited_ms < kFifoWaitMs; waited_ms += 10) {
    usleep(10 * 1000);
    fd = openat(folder_fd_, name_.c_str(), flags);
  }
  if (fd < 0) {
    if (errno == ENXIO) return Fail("no one reads the FIFO: given up", 0);
    return Fail("cannot open", errno);
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  struct stat st;
  fd_ = fd;
  as_it_goes_ = true;
  seekable_ = fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && lseek(fd_, 0, SEEK_CUR) == 0;
  return true;
}

bool OutputFile::OpenTemporary(const struct stat* replaced) {
  int fd = -1;
  {
    // Made and not yet listed, the file would outlive a sudden end: it waits for the list.
    const SuddenEndHeld listing;
    // Other threads go on while a sudden end runs its hooks: what they made now would stay.
    if (g_removing_temporaries.load()) return Fail("not made: the process is ending", 0);
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
      temp_name_ = TemporaryName(name_, ++g_temporary_count + static_cast<uint64_t>(attempt));
      fd = openat(folder_fd_, temp_name_.c_str(),
                  O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd >= 0) temp_slot_ = RegisterTemporary(folder_fd_, temp_name_);
  }
  if (fd < 0) {
    const int err = errno;
    temp_name_.clear();
    return Fail("cannot create", err);
  }
  fd_ = fd;
  // Made private: it takes the mode (and owner) of the file it replaces, or the mode a
  // plain create would give.
  if (replaced && copy_to_ < 0) {
    // Without the right to give it away, the file keeps our own owner; the mode holds.
    if (fchown(fd_, replaced->st_uid, replaced->st_gid) != 0) {
      (void)!fchown(fd_, static_cast<uid_t>(-1), replaced->st_gid);
    }
    fchmod(fd_, replaced->st_mode & 07777);
  } else if (!replaced) {
    fchmod(fd_, CreationMode());
  }
  seekable_ = true;
  return true;
}

bool OutputFile::Flush() {
  if (buffered_ == 0) return true;
  const size_t n = buffered_;
  buffered_ = 0;
  return WriteOut(buffer_.get(), n);
}

bool OutputFile::WriteOut(const void* data, size_t n) {
  if (!WriteAll(fd_, data, n)) return Fail("write failed", errno);
  written_ += n;
  if (sync_ && !sought_ && written_ - sent_to_disk_ >= kWritebackBytes) {
    // Only begun here: the flush before the rename still waits for all of it.
    sync_file_range(fd_, static_cast<off_t>(sent_to_disk_),
                    static_cast<off_t>(written_ - sent_to_disk_), SYNC_FILE_RANGE_WRITE);
    sent_to_disk_ = written_;
  }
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
    if (n >= kBufferBytes / 2) return WriteOut(data, n);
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

// The whole encoding, from the temporary file into the hard-linked one: its room taken
// first, so that a full disk leaves the old content.
bool OutputFile::CopyIn() {
  const SuddenEndHeld copying;
  return CopyInWhole();
}

bool OutputFile::CopyInWhole() {
  const off_t size = lseek(fd_, 0, SEEK_END);
  if (size < 0) return Fail("write failed", errno);
  if (size > 0 && fallocate(copy_to_, 0, 0, size) != 0 && errno != EOPNOTSUPP && errno != ENOSYS &&
      errno != EINVAL) {
    return Fail("write failed (the old content is kept)", errno);
  }
  for (off_t at = 0; at < size;) {
    const ssize_t got = pread(fd_, buffer_.get(), kBufferBytes, at);
    if (got <= 0 || !WriteAll(copy_to_, buffer_.get(), static_cast<size_t>(got))) {
      return Fail("the copy into the hard-linked file failed part way: it is left cut short",
                  got < 0    ? errno
                  : got == 0 ? EIO
                             : errno);
    }
    at += got;
  }
  if (ftruncate(copy_to_, size) != 0 || fsync(copy_to_) != 0) {
    if (errno != EINVAL && errno != EROFS) return Fail("write failed", errno);
  }
  return true;
}

bool OutputFile::Commit() {
  if (fd_ < 0) return false;
  if (!Flush()) return false;
  // A shared descriptor goes on from the end of what was written, not from a patched header.
  if (sought_ && as_it_goes_ && lseek(fd_, 0, SEEK_END) < 0) return Fail("seek failed", errno);
  if (copy_to_ >= 0) {
    if (lseek(copy_to_, 0, SEEK_SET) < 0) return Fail("write failed", errno);
    if (!CopyIn()) return false;
    Abandon();  // the temporary file goes
    return true;
  }
  // Replacing a file: flushed first, so that a crash leaves the old one or the new one.
  if (sync_ && g_sync_each.load() && fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
    return Fail("write failed", errno);
  }
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0 && errno != EINTR) return Fail("write failed", errno);
  if (!temp_name_.empty()) {
    if (renameat(folder_fd_, temp_name_.c_str(), folder_fd_, name_.c_str()) != 0) {
      return Fail("cannot rename into place", errno);
    }
    UnregisterTemporary(temp_slot_);
    temp_slot_ = -1;
    temp_name_.clear();
  }
  Abandon();
  return true;
}

void OutputFile::Abandon() {
  if (fd_ >= 0) {
    close(fd_);
    fd_ = -1;
  }
  if (copy_to_ >= 0) {
    close(copy_to_);
    copy_to_ = -1;
  }
  buffered_ = 0;
  if (!temp_name_.empty()) {
    // Removed before it leaves the list, so that a sudden end between the two finds it gone.
    unlinkat(folder_fd_, temp_name_.c_str(), 0);
    UnregisterTemporary(temp_slot_);
    temp_slot_ = -1;
    temp_name_.clear();
  }
  if (folder_fd_ >= 0) {
    close(folder_fd_);
    folder_fd_ = -1;
  }
}

bool WriteWholeFile(const OutputTarget& target, std::string_view data, std::string* error) {
  OutputFile out;
  if (out.Open(target) && out.Write(data) && out.Commit()) return true;
  *error = out.error();
  return false;
}

}  // namespace ansiscope
