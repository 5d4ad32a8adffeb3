// DOS file services over POSIX: open, read and close with DOS error codes, and the text
// file of the runtime that reads through a 128-byte buffer and ends at the first Ctrl-Z.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace ansiscope {

// DOS error codes the program can meet.
inline constexpr int kDosFileNotFound = 2;
inline constexpr int kDosPathNotFound = 3;
inline constexpr int kDosTooManyOpenFiles = 4;
inline constexpr int kDosAccessDenied = 5;
inline constexpr int kDosDataError = 154;       // 150 + critical error 4
inline constexpr int kDosGeneralFailure = 162;  // 150 + critical error 12

int DosErrorFromErrno(int err);

// The host's files, behind a seam so that tests can inject faults.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Returns a descriptor, or -errno.
  virtual int Open(const char* path) = 0;
  // Returns the bytes read (0 at the end), or -errno; -EINTR when a signal interrupted a
  // blocked read (the caller takes in the break and reads again).
  virtual ssize_t Read(int fd, uint8_t* buf, size_t n) = 0;
  // Returns 0, or -errno.
  virtual int Close(int fd) = 0;
  // As Read, but while it waits for data it also watches wake_fd (when not -1): once that
  // is readable it is emptied and the result is -EINTR.
  virtual ssize_t ReadUnlessWoken(int fd, uint8_t* buf, size_t n, int wake_fd) {
    (void)wake_fd;
    return Read(fd, buf, n);
  }
};

FileSystem& PosixFileSystem();
// One of its own, for a machine that runs beside others (each keeps its own parked pipe).
std::unique_ptr<FileSystem> NewPosixFileSystem();

// A text file opened for reading.
struct DosTextFile {
  static constexpr size_t kBufferSize = 128;
  int fd = -1;
  uint8_t buffer[kBufferSize];
  size_t pos = 0;
  size_t count = 0;
  // The host reads ahead in larger blocks and serves the 128-byte reads from them.
  static constexpr size_t kReadAhead = 64 * 1024;
  std::unique_ptr<uint8_t[]> ahead;
  size_t ahead_pos = 0;
  size_t ahead_count = 0;
  bool first_block_seen = false;
};

struct Dos {
  FileSystem* fs = nullptr;
  DosTextFile shown;
  // Called when a signal interrupts a blocked read, before it is retried: a Ctrl-C that
  // arrives while the program waits for piped input is taken in there.
  void (*on_interrupt)(void* ctx) = nullptr;
  void* interrupt_ctx = nullptr;
  // Readable when a break was raised: a read that waits for data wakes on it (-1: none).
  int interrupt_fd = -1;
  // Why the last existence test failed (the host's errno), 0 when it found the file.
  int probe_errno = 0;
  // Shown the shown file's first read-ahead block before any of it is fed: a host that
  // decides something from the file's start (its newline rule) looks here.
  std::function<void(const uint8_t* bytes, size_t n)> on_first_block;
};

// Function 3Dh then 3Eh: 0 when the file opens for reading and closes again, else the code.
int DosProbeFile(Dos& dos, const char* path);
// Opens the shown file as a text file; 0 or the DOS error code.
int DosTextOpen(Dos& dos, DosTextFile& file, const char* path);
// The buffer is empty: refills it, then the end-of-file test or the read.
bool DosTextEofRefill(Dos& dos, DosTextFile& file, int* error);
uint8_t DosTextReadRefill(Dos& dos, DosTextFile& file, int* error);

// The end-of-file test of a text file: true at the physical end or before a Ctrl-Z.
// Sets *error to the DOS error code of a failed read (0 otherwise). Inline: it runs
// once per byte of the shown file.
inline bool DosTextEof(Dos& dos, DosTextFile& file, int* error) {
  if (file.pos == file.count) return DosTextEofRefill(dos, file, error);
  *error = 0;
  return file.buffer[file.pos] == 26;
}
// Reads one character; the caller has tested for the end first.
inline uint8_t DosTextRead(Dos& dos, DosTextFile& file, int* error) {
  if (file.pos == file.count) return DosTextReadRefill(dos, file, error);
  *error = 0;
  return file.buffer[file.pos++];
}
// The whole read-ahead block at once, for a reader that takes its bytes in runs: the
// bytes not yet read (those left in the 128-byte buffer first), all of them taken; when
// none are left, the next block is read with the same read as DosTextEof's refill. None
// at the physical end; Ctrl-Z is the caller's to look for. 0 or the DOS error code.
int DosTextTakeBlock(Dos& dos, DosTextFile& file, const uint8_t** data, size_t* n);
void DosTextClose(Dos& dos, DosTextFile& file);

}  // namespace ansiscope
