// A signal that ends the process at once during a final encode: it waits while a
// SuddenEndHeld lives (a temporary file made but not yet listed, a copy into a hard-linked
// file), then ends the process by that signal, the temporary files removed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "host/keys/signals.h"
#include "output/output_file.h"
#include "process.h"

namespace ansiscope::testing {
namespace {

struct Case {
  const char* name;
  int sig;
  bool held;  // raised inside a hold
};

const Case kCases[] = {
    {"SIGINT, held", SIGINT, true},       {"SIGTERM, held", SIGTERM, true},
    {"SIGHUP, held", SIGHUP, true},       {"SIGINT, at once", SIGINT, false},
    {"SIGTERM, at once", SIGTERM, false},
};

// In a child: an output's temporary file open in a final encode, the signal raised; what
// the child got to say on the pipe before it ended.
void RaiseInFinalEncode(const Case& c, const std::string& dir, int said) {
  InstallSignalHandlers();
  AddEndHook({[](void*) { RemoveTemporaryOutputs(); }, nullptr});
  const FinalEncode encoding;
  OutputFile out;
  if (!out.Open(OutputTarget(dir + "/out.png")) || !out.Write("part of a picture")) _exit(3);
  if (c.held) {
    const SuddenEndHeld hold;
    raise(c.sig);
    (void)!write(said, "held ", 5);
  } else {
    raise(c.sig);
  }
  (void)!write(said, "lived", 5);
  _exit(0);
}

// What a child wrote on the pipe until it ended (*said) and how it ended (*status); false
// when it could not be waited for.
bool WaitForChild(pid_t pid, int read_fd, std::string* said, int* status) {
  char buffer[64];
  for (ssize_t n; (n = read(read_fd, buffer, sizeof buffer)) > 0;) said->append(buffer, n);
  close(read_fd);
  return waitpid(pid, status, 0) == pid;
}

TEST(SuddenEnd, ASignalWaitsForTheHoldThenEndsTheProcessLeavingNothing) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::string dir = TempDir() + "/" + std::to_string(c.sig) + (c.held ? "h" : "");
    std::filesystem::create_directories(dir);
    int pipe_fds[2];
    ASSERT_EQ(pipe(pipe_fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(pipe_fds[0]);
      RaiseInFinalEncode(c, dir, pipe_fds[1]);
    }
    close(pipe_fds[1]);
    std::string said;
    int status = 0;
    ASSERT_TRUE(WaitForChild(pid, pipe_fds[0], &said, &status));
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status) << ", said '" << said << "'";
    EXPECT_EQ(WTERMSIG(status), c.sig);
    EXPECT_EQ(said, c.held ? "held " : "");
    EXPECT_TRUE(std::filesystem::is_empty(dir))
        << std::filesystem::directory_iterator(dir)->path().filename();
  }
}

// Other threads go on while the end runs its hooks: with --jobs, a worker making its next
// output's temporary file then left it behind after the end had removed the others.
TEST(SuddenEnd, AnotherThreadMakesNothingThatOutlivesTheEnd) {
  for (int trial = 0; trial < 20; ++trial) {
    const std::string dir = TempDir() + "/busy" + std::to_string(trial);
    std::filesystem::create_directories(dir);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      InstallSignalHandlers();
      AddEndHook({[](void*) { RemoveTemporaryOutputs(); }, nullptr});
      std::atomic<int> made{0};
      std::thread worker([&] {
        for (int i = 0;; ++i) {
          OutputFile out;  // abandoned at the end of each turn
          if (out.Open(OutputTarget(dir + "/w" + std::to_string(i % 4) + ".png"))) ++made;
        }
      });
      while (made.load() < 50) {
      }
      const FinalEncode encoding;
      raise(SIGTERM);
      for (;;) sleep(1);  // put off while the worker held the end: the worker ends it
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
    EXPECT_TRUE(std::filesystem::is_empty(dir))
        << "trial " << trial << ": " << std::filesystem::directory_iterator(dir)->path().filename();
  }
}

// timeout(1) sends its signal to the process and to its group: the second ending at once
// found the end hooks taken by the first, still removing the files, and killed the process.
TEST(SuddenEnd, ASecondEndWaitsForTheHooksTheFirstRuns) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(pipe_fds[0]);
    static int said;
    said = pipe_fds[1];
    InstallSignalHandlers();
    AddEndHook({[](void*) {
                  usleep(300 * 1000);
                  (void)!write(said, "hook done", 9);
                },
                nullptr});
    std::thread first([] { EndProcessBySignal(SIGTERM); });
    usleep(50 * 1000);
    EndProcessBySignal(SIGTERM);
  }
  close(pipe_fds[1]);
  std::string said;
  int status = 0;
  ASSERT_TRUE(WaitForChild(pid, pipe_fds[0], &said, &status));
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(said, "hook done");
}

// Hooks added on several threads at once each run once, with the context they were added
// with (a slot is taken before its context is written).
TEST(SuddenEnd, HooksAddedAtOnceRunOnceEachWithTheirOwnContext) {
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    constexpr int kThreads = 8;
    for (int round = 0; round < 300; ++round) {
      std::atomic<int> runs[kThreads] = {};
      std::atomic<int> ready{0};
      std::thread adders[kThreads];
      for (int t = 0; t < kThreads; ++t) {
        adders[t] = std::thread([&, t] {
          ++ready;
          while (ready.load() < kThreads) std::this_thread::yield();
          if (AddEndHook({[](void* ctx) { ++*static_cast<std::atomic<int>*>(ctx); }, &runs[t]}) < 0)
            _exit(2);
        });
      }
      for (auto& adder : adders) adder.join();
      RunEndHooks();
      for (auto& run : runs) {
        if (run.load() != 1) _exit(1);
      }
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a hook ran with another's context or not once";
}

}  // namespace
}  // namespace ansiscope::testing
