// Runs that end at a bound of virtual time, through the loop over files: a time-out and
// the clock's own end fail with 124 and one line; the recording bound (--max-length) is
// exit 0 with its line; the nearer bound wins.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "host/exit_codes.h"
#include "host/plan/output_plan.h"
#include "host/runs/headless_host.h"
#include "host/runs/run_loop.h"
#include "host/time/virtual_clock.h"
#include "process.h"

namespace ansiscope::testing {
namespace {

// The headless host, its clock's end brought down to end_ms: the clock's real end is some
// 490 years of waits, billions of pauses away.
class ShortTimeHost final : public Host {
 public:
  ShortTimeHost(std::unique_ptr<Host> inner, uint64_t end_ms)
      : inner_(std::move(inner)), end_ms_(end_ms) {}
  ScriptedClock& BeginFile(const FileRun& run) override {
    ScriptedClock& clock = inner_->BeginFile(run);
    clock_ = dynamic_cast<VirtualClock*>(&clock);
    return clock;
  }
  void Attach(Machine& m) override {
    inner_->Attach(m);
    if (end_ms_ > 0) clock_->SetLimit(end_ms_ * kUnitsPerMs, VirtualClock::Limit::kEndOfTime);
  }
  int Run(Machine& m, const std::function<int()>& program) override {
    return inner_->Run(m, program);
  }
  bool Finish(Machine& m, int exit_code, bool more, std::string* error) override {
    return inner_->Finish(m, exit_code, more, error);
  }
  bool ShowsNothing() const override { return true; }
  bool EndedAtLimit(std::string* why, int* exit_code) const override {
    return inner_->EndedAtLimit(why, exit_code);
  }

 private:
  std::unique_ptr<Host> inner_;
  VirtualClock* clock_ = nullptr;
  uint64_t end_ms_;
};

struct Case {
  const char* name;
  std::vector<std::string> args;  // before the files; "hang" and "short" name the files
  uint64_t end_of_time_ms;        // 0: the clock's own end
  int exit_code;
  const char* line;  // the one line on standard error, "" for none
};

// hang: 100 pauses of 65,535 ms, then text the run never reaches. short: a 1 s pause.
const Case kCases[] = {
    {"ends on its own", {"short"}, 0, 0, ""},
    {"--timeout past its end", {"--timeout=30", "short"}, 0, 0, ""},
    {"--timeout before its end",
     {"--timeout=30", "hang"},
     0,
     kExitOutOfTime,
     "ansiscope: hang.ans: timed out after 30 s of virtual time (--timeout)\n"},
    {"--max-length cuts a recording",
     {"--max-length=30", "--trace=@/out.trace", "hang"},
     0,
     0,
     "ansiscope: hang.ans: the recording ends at 30 s of virtual time (--max-length)\n"},
    {"--timeout nearer than --max-length",
     {"--timeout=10", "--max-length=30", "--trace=@/out.trace", "hang"},
     0,
     kExitOutOfTime,
     "ansiscope: hang.ans: timed out after 10 s of virtual time (--timeout)\n"},
    {"--max-length nearer than --timeout",
     {"--timeout=1m", "--max-length=30", "--wav=@/out.wav", "hang"},
     0,
     0,
     "ansiscope: hang.ans: the recording ends at 30 s of virtual time (--max-length)\n"},
    {"--max-length bounds recordings only",
     {"--max-length=30", "--dump=@/out.dump", "hang"},
     0,
     0,
     ""},
    {"the end of virtual time",
     {"--max-length=0", "--trace=@/out.trace", "hang"},
     100 * 1000,
     kExitOutOfTime,
     "ansiscope: hang.ans: the run reached the end of virtual time before its own end\n"},
    {"the end of virtual time among several files",
     {"--max-length=0", "--trace=@/%n.trace", "hang", "short"},
     100 * 1000,
     kExitFailure,
     "ansiscope: hang.ans: the run reached the end of virtual time before its own end\n"
     "ansiscope: 2 files: 1 shown, 1 failed\n"},
};

TEST(TimeBounds, ExitCodesAndLines) {
  const std::string dir = TempDir();
  std::string hang;
  for (int i = 0; i < 100; ++i) hang += "\x1b[65535P";
  WriteFile(dir + "/hang.ans", hang + "never");
  WriteFile(dir + "/short.ans", "\x1b[1000Pdone");
  for (const Case& c : kCases) {
    std::vector<std::string> words = {"ansiscope", "--display=none", "--jobs=1"};
    for (std::string word : c.args) {
      if (word == "hang" || word == "short") word = dir + "/" + word + ".ans";
      if (const size_t at = word.find('@'); at != std::string::npos) word.replace(at, 1, dir);
      words.push_back(word);
    }
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    HostOptions options;
    std::string error;
    ASSERT_TRUE(ParseHostOptions(static_cast<int>(argv.size()), argv.data(), &options, &error))
        << c.name << ": " << error;
    // Each case in a process of its own, as each invocation is: the process's messages
    // are ordered by the files of one invocation.
    int err_pipe[2];
    ASSERT_EQ(pipe(err_pipe), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      dup2(err_pipe[1], STDERR_FILENO);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, STDOUT_FILENO);
      const RunPlan plan = MakeRunPlan(options);
      if (!plan.refusals.empty()) _exit(200);
      const uint64_t end_ms = c.end_of_time_ms;
      const int code = RunFiles(options, plan, [end_ms](const HostOptions& o, ScreenPrinter print) {
        return std::make_unique<ShortTimeHost>(MakeHeadlessHost(o, print), end_ms);
      });
      _exit(code);
    }
    close(err_pipe[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = read(err_pipe[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
    close(err_pipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << c.name;
    const int code = WEXITSTATUS(status);
    EXPECT_EQ(code, c.exit_code) << c.name << ": " << said;
    std::string lines = said;
    size_t at = 0;
    while ((at = lines.find(dir + "/", at)) != std::string::npos) lines.erase(at, dir.size() + 1);
    EXPECT_EQ(lines, c.line) << c.name;
  }
}

}  // namespace
}  // namespace ansiscope::testing
