// The DOS file layer: error codes, the text file's end at Ctrl-Z across buffer edges, and
// the host's files opened through POSIX.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "process.h"
#include "test_support.h"

namespace ansiscope::testing {
namespace {

// Several errno values share one DOS code, so the mapping cannot be turned back: ENOTDIR and
// ENAMETOOLONG both give 3, while EINVAL, ELOOP and ENXIO all give 162.
TEST(Dos, ErrnoToDosCodes) {
  struct Case {
    int err, code;
  } cases[] = {
      {ENOENT, 2}, {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {EMFILE, 4},   {ENFILE, 4},  {EACCES, 5},
      {EPERM, 5},  {EISDIR, 5},  {EIO, 154},        {EINVAL, 162}, {ELOOP, 162}, {ENXIO, 162},
  };
  for (const Case& c : cases) EXPECT_EQ(DosErrorFromErrno(c.err), c.code) << c.err;
}

// Reads the whole text file the way the driver does.
std::string ReadText(Dos& dos, int* error) {
  std::string got;
  DosTextFile& file = dos.shown;
  EXPECT_EQ(DosTextOpen(dos, file, "f"), 0);
  for (;;) {
    // The end test may itself have to read, so an error can surface here as well as in
    // DosTextRead. An error value left over from the caller would end the loop too, so a
    // successful call has to store 0.
    if (DosTextEof(dos, file, error) || *error) break;
    got += static_cast<char>(DosTextRead(dos, file, error));
    if (*error) break;
  }
  DosTextClose(dos, file);
  return got;
}

TEST(Dos, TextFileEndsAtTheFirstCtrlZAcrossBufferEdges) {
  // The positions sit just before, on and just after 128 and 65536, where an off-by-one at a
  // buffer edge would show.
  for (size_t at : {size_t{0}, size_t{1}, size_t{127}, size_t{128}, size_t{129}, size_t{65535},
                    size_t{65536}, size_t{65537}}) {
    for (size_t chunk : {size_t{1}, size_t{100}, size_t{128}, SIZE_MAX}) {
      if (chunk == 1 && at > 1000) continue;
      FakeFiles fs;
      std::string body;
      for (size_t i = 0; i < at; ++i) body += static_cast<char>('a' + i % 26);
      // The second Ctrl-Z catches a reader that stops at the last one. The literals stay apart
      // because \x1a directly followed by "af" would be read as one longer hex escape.
      fs.files["f"] = {.data = body + "\x1a" + "after\x1a", .chunk = chunk};
      Dos dos;
      dos.fs = &fs;
      int error = -1;
      EXPECT_EQ(ReadText(dos, &error), body) << "Ctrl-Z at " << at << ", chunk " << chunk;
      EXPECT_EQ(error, 0);
    }
  }
}

TEST(Dos, InterruptedOpensAndReadsAreRetriedAfterTheHook) {
  FakeFiles fs;
  fs.files["f"] = {.data = "hello", .eintr_opens = 1, .eintr_reads = 2};
  Dos dos;
  dos.fs = &fs;
  int hook_calls = 0;
  dos.on_interrupt = [](void* ctx) { ++*static_cast<int*>(ctx); };
  dos.interrupt_ctx = &hook_calls;
  int error = -1;
  EXPECT_EQ(ReadText(dos, &error), "hello");
  EXPECT_EQ(error, 0);
  // One interrupted open and two interrupted reads make three calls.
  EXPECT_EQ(hook_calls, 3);
}

TEST(Dos, ReadErrorIsReportedAtTheEndTest) {
  FakeFiles fs;
  // The first read delivers bytes 0 to 299 and the next one fails at 300, so all 300 characters
  // must arrive before the error does.
  fs.files["f"] = {.data = std::string(1000, 'x'), .error_at = 300, .chunk = 300};
  Dos dos;
  dos.fs = &fs;
  int error = 0;
  EXPECT_EQ(ReadText(dos, &error).size(), 300u);
  EXPECT_EQ(error, 154);
}

TEST(Dos, HostFilesThroughPosix) {
  const std::string dir = TempDir();
  WriteFile(dir + "/plain.ans", "abc");
  WriteFile(dir + "/readonly.ans", "abc");
  chmod((dir + "/readonly.ans").c_str(), 0444);
  struct Case {
    std::string path;
    int code;
  } cases[] = {
      {dir + "/plain.ans", 0},
      {dir + "/readonly.ans", 0},  // read-only files are shown
      {dir + "/missing.ans", 2},
      {dir + "/missing/x.ans", 2},
      {dir + "/plain.ans/x", 3},  // a file used as a directory
      {dir + "/" + std::string(5000, 'n'), 3},
      {dir, 5},  // a directory is never a file
      {"/dev/null", 0},
  };
  Dos dos;
  dos.fs = &PosixFileSystem();
  for (const Case& c : cases) {
    // The path is cut to 80 characters so that the 5000-letter name does not flood a failure
    // message.
    EXPECT_EQ(DosProbeFile(dos, c.path.c_str()), c.code) << c.path.substr(0, 80);
  }
}

}  // namespace
}  // namespace ansiscope::testing
