// The shown file misbehaving under the program: read errors in the middle, and a file
// that shrinks or vanishes while it is read. Real files, with the faults injected through
// the file layer's seam after a given number of reads.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

#include "driver/driver.h"
#include "driver/machine.h"
#include "host/time/virtual_clock.h"
#include "process.h"

namespace ansiscope::testing {
namespace {

constexpr size_t kBlock = DosTextFile::kReadAhead;

// Passes everything to the real files; before read number fail_at it runs before_read,
// and read number fail_at fails with fail_errno when that is set.
class FaultyFileSystem final : public FileSystem {
 public:
  int fail_at = 0;
  int fail_errno = 0;
  std::function<void()> before_read;
  int reads = 0;

  int Open(const char* path) override { return PosixFileSystem().Open(path); }
  ssize_t Read(int fd, uint8_t* buf, size_t n) override {
    if (++reads == fail_at) {
      if (before_read) before_read();
      if (fail_errno != 0) return -fail_errno;
    }
    return PosixFileSystem().Read(fd, buf, n);
  }
  int Close(int fd) override { return PosixFileSystem().Close(fd); }
};

struct Outcome {
  int exit_code;
  std::string report;
  uint64_t bytes_fed;
};

Outcome Show(FaultyFileSystem& fs, const std::string& path) {
  VirtualClock clock;
  Machine m(&clock, &fs);
  clock.Attach(&m);
  clock.SetBaud(1000000000);  // only to count the characters fed; costs no ticks
  Outcome out{};
  m.runtime.write_stdout = [&out](const char* bytes, size_t n) { out.report.append(bytes, n); };
  out.exit_code = RunProgram(m, path);
  out.bytes_fed = clock.bytes_fed();
  EXPECT_FALSE(m.pc.sounding);
  EXPECT_EQ(m.dos.shown.fd, -1) << "the shown file is closed at the end";
  return out;
}

std::string PlainFile(size_t bytes) {
  std::string path = TempDir() + "/shown.ans";
  WriteFile(path, std::string(bytes, 'x'));
  return path;
}

TEST(FaultsFiles, ReadErrorMidFileEndsWithItsCodeAfterTheCharactersRead) {
  struct Case {
    int err;
    int code;
  } cases[] = {{EIO, 154}, {EACCES, 5}, {ENODEV, 162}};
  for (const Case& c : cases) {
    FaultyFileSystem fs;
    fs.fail_at = 3;
    fs.fail_errno = c.err;
    Outcome out = Show(fs, PlainFile(5 * kBlock));
    EXPECT_EQ(out.exit_code, c.code) << c.err;
    char expected[64];
    std::snprintf(expected, sizeof expected, "Runtime error %03d at 0000:%04X.\r\n", c.code,
                  static_cast<unsigned>(ErrorSite::kEofShownFile));
    EXPECT_EQ(out.report, expected);
    EXPECT_EQ(out.bytes_fed, 2 * kBlock) << "the characters before the failed read were shown";
  }
}

TEST(FaultsFiles, FileTruncatedWhileReadEndsAtItsNewEnd) {
  struct Case {
    size_t new_size;
    uint64_t shown;  // a block already read ahead is still shown whole
  } cases[] = {{kBlock + 1000, kBlock + 1000}, {2 * kBlock, 2 * kBlock}, {10, kBlock}, {0, kBlock}};
  for (const Case& c : cases) {
    std::string path = PlainFile(4 * kBlock);
    FaultyFileSystem fs;
    fs.fail_at = 2;
    fs.before_read = [&] { ASSERT_EQ(truncate(path.c_str(), c.new_size), 0); };
    Outcome out = Show(fs, path);
    EXPECT_EQ(out.exit_code, 0) << c.new_size;
    EXPECT_EQ(out.report, "");
    EXPECT_EQ(out.bytes_fed, c.shown) << c.new_size;
  }
}

TEST(FaultsFiles, FileRemovedWhileReadIsShownToItsEnd) {
  std::string path = PlainFile(3 * kBlock + 5);
  FaultyFileSystem fs;
  fs.fail_at = 2;
  fs.before_read = [&] { ASSERT_EQ(unlink(path.c_str()), 0); };
  Outcome out = Show(fs, path);
  EXPECT_EQ(out.exit_code, 0);
  EXPECT_EQ(out.bytes_fed, 3 * kBlock + 5);
}

// The file name reaches only the open call: names with format and shell characters are
// files like any other.
TEST(FaultsFiles, FileNameIsUsedOnlyToOpenTheFile) {
  std::string dir = TempDir();
  for (std::string name : {"%s%n%x.ans", "$(id>pwned).ans", "a;b|c`d`.ans", "-", "%%"}) {
    WriteFile(dir + "/" + name, "shown");
    ProcessResult run = RunAnsiscope({"--display=none", dir + "/" + name});
    EXPECT_EQ(run.exit_code, 0) << name;
    EXPECT_EQ(run.out.substr(0, 5), "shown") << name;
  }
  EXPECT_FALSE(access((dir + "/pwned").c_str(), F_OK) == 0);
  EXPECT_FALSE(access("pwned", F_OK) == 0);
}

}  // namespace
}  // namespace ansiscope::testing
