// A write that fails once, in the middle of an output, then heals: each kind of output
// must still end the run with exit code 74 and one line, and leave nothing under its name
// (no part of it, no temporary file). The program runs in a child process, with the
// failure set before its start-up.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "host/app/host_main.h"
#include "output/output_file.h"
#include "process.h"

namespace ansiscope::testing {
namespace {

struct FaultRun {
  int exit_code = -1;
  uint64_t writes = 0;  // output writes seen, when the program came back to report them
  std::string err;
};

// The program on args with the nth output write failing (UINT64_MAX: none, the writes
// counted).
FaultRun RunWithFailingWrite(uint64_t nth, const std::vector<std::string>& args,
                             const std::string& dir) {
  int report[2];
  if (pipe(report) != 0) return {};
  const std::string err_path = dir + "/stderr.txt";
  const pid_t pid = fork();
  if (pid == 0) {
    close(report[0]);
    FILE* err = std::freopen(err_path.c_str(), "w", stderr);
    if (!err || !std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "r", stdin))
      _exit(120);
    std::vector<std::string> words = {"ansiscope"};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    OutputFile::FailNthWriteForTests(nth);
    const int code = HostMain(static_cast<int>(words.size()), argv.data());
    const uint64_t writes = OutputFile::WritesSeenForTests();
    (void)!write(report[1], &writes, sizeof writes);
    std::fflush(stderr);
    _exit(code);
  }
  close(report[1]);
  FaultRun run;
  if (read(report[0], &run.writes, sizeof run.writes) != sizeof run.writes) run.writes = 0;
  close(report[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.err = ReadFile(err_path);
  std::filesystem::remove(err_path);
  return run;
}

std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(OutputFaults, AWriteThatFailsOnceLeavesNothingAndEnds74) {
  const std::string dir = TempDir();
  // Text that scrolls, a tune, a pause, colours: every output has something to write.
  std::string art = "\x1b[MT120L8CDEFGAB\x0e";
  for (int i = 0; i < 60; ++i)
    art += "\x1b[1;3" + std::to_string(i % 8) + "mrow " + std::to_string(i) + "\r\n";
  art += "\x1b[500P\x1b[5mblinks";
  WriteFile(dir + "/in.ans", art);
  WriteFile(dir + "/in.bin", std::string(2 * 160 * 30, '\x1e'));
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  const Case cases[] = {
      {"png", {"--png=" + dir + "/out", dir + "/in.ans"}},
      {"png of the whole drawing", {"--canvas=full", "--png=" + dir + "/out", dir + "/in.ans"}},
      {"png of binary art", {"--png=" + dir + "/out", dir + "/in.bin"}},
      {"png with its thumbnail", {"--png=" + dir + "/out", "--thumbnail=64", dir + "/in.ans"}},
      {"dump", {"--dump=" + dir + "/out", dir + "/in.ans"}},
      {"trace", {"--trace=" + dir + "/out", dir + "/in.ans"}},
      {"wav", {"--wav=" + dir + "/out", dir + "/in.ans"}},
#ifdef ANSISCOPE_HAVE_GIF
      {"gif", {"--gif=" + dir + "/out", dir + "/in.ans"}},
#endif
  };
  const std::vector<std::string> inputs = {"in.ans", "in.bin"};
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--display=none"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const FaultRun whole = RunWithFailingWrite(UINT64_MAX, args, dir);
    ASSERT_EQ(whole.exit_code, 0) << c.name << ": " << whole.err;
    ASSERT_GT(whole.writes, 0u) << c.name;
    std::filesystem::remove(dir + "/out");
    std::filesystem::remove(dir + "/out.thumb.png");
    // The first write, one in the middle, the last.
    for (uint64_t nth : {uint64_t{1}, (whole.writes + 1) / 2, whole.writes}) {
      const FaultRun run = RunWithFailingWrite(nth, args, dir);
      const std::string what = std::string(c.name) + ", write " + std::to_string(nth) + " of " +
                               std::to_string(whole.writes);
      EXPECT_EQ(run.exit_code, 74) << what << ": " << run.err;
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << what << ": " << run.err;
      EXPECT_NE(run.err.find(dir + "/out"), std::string::npos) << what << ": " << run.err;
      EXPECT_NE(run.err.find(": write failed"), std::string::npos) << what << ": " << run.err;
      EXPECT_EQ(Listing(dir), inputs) << what;
      std::filesystem::remove(dir + "/out");
      std::filesystem::remove(dir + "/out.thumb.png");
    }
  }
}

}  // namespace
}  // namespace ansiscope::testing
