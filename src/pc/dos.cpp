#include "pc/dos.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace ansiscope {

int DosErrorFromErrno(int err) {
  switch (err) {
    case ENOENT:
      return kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
      return kDosAccessDenied;
    case EIO:
      return kDosDataError;
    default:
      return kDosGeneralFailure;
  }
}

namespace {

class Posix final : public FileSystem {
 public:
  int Open(const char* path) override {
    // The existence test's close left a pipe open: opening it again would lose what a
    // writer has sent meanwhile, so the text open takes the same descriptor.
    if (parked_fd_ >= 0 && parked_path_ == path) {
      int fd = parked_fd_;
      parked_fd_ = -1;
      return fd;
    }
    int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -errno;
    // DOS cannot open a directory as a file; Linux can, and only fails the read.
    struct stat st;
    if (::fstat(fd, &st) != 0) {
      const int err = errno;
      ::close(fd);
      return -err;
    }
    if (S_ISDIR(st.st_mode)) {
      ::close(fd);
      return -EISDIR;
    }
    if (S_ISFIFO(st.st_mode) && parked_fd_ < 0) {
      pipe_fd_ = fd;
      parked_path_ = path;
    }
    return fd;
  }
  ssize_t Read(int fd, uint8_t* buf, size_t n) override {
    ssize_t got = ::read(fd, buf, n);
    return got >= 0 ? got : -errno;
  }
  ssize_t ReadUnlessWoken(int fd, uint8_t* buf, size_t n, int wake_fd) override {
    if (wake_fd < 0) return Read(fd, buf, n);
    pollfd fds[2] = {{fd, POLLIN, 0}, {wake_fd, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) return -errno;
    if (fds[1].revents & POLLIN) {
      uint8_t drain[64];
      while (::read(wake_fd, drain, sizeof drain) > 0) {
      }
      return -EINTR;
    }
    return Read(fd, buf, n);
  }
  int Close(int fd) override {
    if (fd == pipe_fd_) {
      pipe_fd_ = -1;
      parked_fd_ = fd;
      return 0;
    }
    return ::close(fd) == 0 ? 0 : -errno;
  }

 private:
  int pipe_fd_ = -1;    // a pipe opened by path, parked when it is closed
  int parked_fd_ = -1;  // that pipe, still open, for the next open of the same path
  std::string parked_path_;
};

// Reads the next read-ahead block once the last is used up; 0 or the DOS error code.
int ReadAhead(Dos& dos, DosTextFile& file) {
  if (file.ahead_pos != file.ahead_count) return 0;
  file.ahead_pos = file.ahead_count = 0;
  ssize_t got;
  while ((got = dos.fs->ReadUnlessWoken(file.fd, file.ahead.get(), DosTextFile::kReadAhead,
                                        dos.interrupt_fd)) == -EINTR) {
    if (dos.on_interrupt) dos.on_interrupt(dos.interrupt_ctx);
  }
  if (got < 0) return DosErrorFromErrno(static_cast<int>(-got));
  file.ahead_count = static_cast<size_t>(got);
  if (!file.first_block_seen && got > 0) {
    file.first_block_seen = true;
    if (dos.on_first_block) dos.on_first_block(file.ahead.get(), file.ahead_count);
  }
  return 0;
}

// Refills the 128-byte buffer; 0 or the DOS error code.
int Refill(Dos& dos, DosTextFile& file) {
  file.pos = 0;
  file.count = 0;
  if (int error = ReadAhead(dos, file)) return error;
  size_t n = file.ahead_count - file.ahead_pos;
  if (n > DosTextFile::kBufferSize) n = DosTextFile::kBufferSize;
  std::memcpy(file.buffer, file.ahead.get() + file.ahead_pos, n);
  file.ahead_pos += n;
  file.count = n;
  return 0;
}

}  // namespace

std::unique_ptr<FileSystem> NewPosixFileSystem() {
  return std::make_unique<Posix>();
}

FileSystem& PosixFileSystem() {
  static Posix posix;
  return posix;
}

namespace {

// Opening a pipe waits for a writer; a signal there is taken in like one during a read.
int OpenRetrying(Dos& dos, const char* path) {
  int fd;
  while ((fd = dos.fs->Open(path)) == -EINTR) {
    if (dos.on_interrupt) dos.on_interrupt(dos.interrupt_ctx);
  }
  return fd;
}

}  // namespace

int DosProbeFile(Dos& dos, const char* path) {
  int fd = OpenRetrying(dos, path);
  if (fd < 0) {
    dos.probe_errno = -fd;
    return DosErrorFromErrno(-fd);
  }
  int closed = dos.fs->Close(fd);
  dos.probe_errno = closed < 0 ? -closed : 0;
  return closed < 0 ? DosErrorFromErrno(-closed) : 0;
}

int DosTextOpen(Dos& dos, DosTextFile& file, const char* path) {
  int fd = OpenRetrying(dos, path);
  if (fd < 0) return DosErrorFromErrno(-fd);
  file.fd = fd;
  file.pos = file.count = 0;
  // new[] rather than make_unique_for_overwrite, which the web build's C++ library lacks.
  if (!file.ahead) file.ahead.reset(new uint8_t[DosTextFile::kReadAhead]);
  file.ahead_pos = file.ahead_count = 0;
  file.first_block_seen = false;
  return 0;
}

bool DosTextEofRefill(Dos& dos, DosTextFile& file, int* error) {
  *error = Refill(dos, file);
  if (*error != 0 || file.count == 0) return true;
  return file.buffer[file.pos] == 26;
}

uint8_t DosTextReadRefill(Dos& dos, DosTextFile& file, int* error) {
  *error = Refill(dos, file);
  if (*error != 0 || file.count == 0) return 26;
  return file.buffer[file.pos++];
}

int DosTextTakeBlock(Dos& dos, DosTextFile& file, const uint8_t** data, size_t* n) {
  if (file.pos < file.count) {
    *data = file.buffer + file.pos;
    *n = file.count - file.pos;
    file.pos = file.count;
    return 0;
  }
  *n = 0;
  if (int error = ReadAhead(dos, file)) return error;
  *data = file.ahead.get() + file.ahead_pos;
  *n = file.ahead_count - file.ahead_pos;
  file.ahead_pos = file.ahead_count;
  return 0;
}

void DosTextClose(Dos& dos, DosTextFile& file) {
  if (file.fd >= 0) dos.fs->Close(file.fd);
  file.fd = -1;
}

}  // namespace ansiscope
