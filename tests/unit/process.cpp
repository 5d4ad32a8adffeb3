/*
 * Runs the program under test as a child process and gathers its exit code, stdout and stderr for
 * the tests. Both outputs go to files in a new temporary directory and are read back after the
 * child ends, so a large output cannot fill a pipe and block it. RunAnsiscope does this in one
 * blocking call with stdin from a file. StartAnsiscope instead returns a live child with a pipe on
 * its stdin, which must be passed to WaitAnsiscope to close the pipe and reap the child;
 * RunAnsiscopeWithInput writes its input between those two steps.
 */
#include "process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace ansiscope::testing {

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out << data;
}

std::string ShellQuote(const std::string& word) {
  std::string quoted = "'";
  // A single quote cannot be escaped inside single quotes, so each one closes the string, adds an
  // escaped quote and opens it again: it's becomes 'it'\''s'.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The command can call the program as "$A". Death by a signal is reported the shell's way, so
// signal 9 gives 137; -1 means that no shell could be run.
int RunShell(const std::string& command) {
  const std::string line = "A=" + ShellQuote(ANSISCOPE_BINARY) + "; " + command;
  const int status = std::system(line.c_str());
  if (status == -1) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The root is made once, on the first call, and removed at exit; each call adds a new numbered
// directory, so callers never share files.
std::string TempDir() {
  static std::string root = [] {
    char templ[] = "/tmp/ansiscope-test-XXXXXX";
    std::string dir = mkdtemp(templ);
    // Static, so that the captureless exit handler can reach it, and built before the handler is
    // registered, so that it is destroyed only after the handler has run.
    static std::string to_remove = dir;
    std::atexit([] { std::filesystem::remove_all(to_remove); });
    return dir;
  }();
  static int counter = 0;
  std::string dir = root + "/" + std::to_string(getpid()) + "-" + std::to_string(++counter);
  std::filesystem::create_directories(dir);
  return dir;
}

std::string SourceDir() {
  return ANSISCOPE_SOURCE_DIR;
}
std::string FixturePath(const std::string& name) {
  return SourceDir() + "/tests/fixtures/" + name;
}

ProcessResult RunAnsiscope(const std::vector<std::string>& args, const std::string& stdin_path) {
  std::string dir = TempDir();
  std::string out_path = dir + "/stdout";
  std::string err_path = dir + "/stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, stdin_path.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  std::vector<std::string> argv_strings = {ANSISCOPE_BINARY};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers reach into argv_strings, which must not change or go away before the spawn.
  for (std::string& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  pid_t pid;
  ProcessResult result;
  if (posix_spawn(&pid, ANSISCOPE_BINARY, &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    // Waiting comes before the files are read, since until the child ends they may be incomplete.
    waitpid(pid, &status, 0);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  result.out = ReadFile(out_path);
  result.err = ReadFile(err_path);
  return result;
}

RunningAnsiscope StartAnsiscope(const std::vector<std::string>& args) {
  RunningAnsiscope run;
  std::string dir = TempDir();
  run.out_path = dir + "/stdout";
  run.err_path = dir + "/stderr";
  int fds[2];
  // Close-on-exec keeps the write end out of the child, which would otherwise hold its own stdin
  // open and never see the end of input. The copy made on descriptor 0 does not carry the flag.
  if (pipe2(fds, O_CLOEXEC) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  posix_spawn_file_actions_addopen(&actions, 1, run.out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addopen(&actions, 2, run.err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  std::vector<std::string> argv_strings = {ANSISCOPE_BINARY};
  argv_strings.insert(argv_strings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, ANSISCOPE_BINARY, &actions, nullptr, argv.data(), environ) == 0) {
    run.pid = pid;
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[0]);
  // With the parent's read end closed, a write after the child has gone fails instead of blocking
  // on a full pipe.
  run.stdin_fd = fds[1];
  return run;
}

// A negative timeout_ms waits without limit. Otherwise stdin stays open during the timed wait, so
// a child that reads to the end of its input runs until the limit, is killed and gets exit code
// -2.
ProcessResult WaitAnsiscope(RunningAnsiscope& run, int timeout_ms) {
  ProcessResult result;
  bool timed_out = false;
  if (run.pid > 0 && timeout_ms >= 0) {
    int waited_ms = 0;
    for (;;) {
      siginfo_t info = {};
      // Looks without reaping: the exit status is taken below.
      if (waitid(P_PID, static_cast<id_t>(run.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
          info.si_pid != 0 || waited_ms >= timeout_ms) {
        break;
      }
      // Time is counted in sleeps of 10 ms: a limit of 25 is reached after the third, at 30.
      usleep(10 * 1000);
      waited_ms += 10;
    }
    if (waited_ms >= timeout_ms) {
      timed_out = true;
      kill(run.pid, SIGKILL);
    }
  }
  // Must come before the blocking waitpid, or a child still waiting for the end of its input would
  // never exit.
  if (run.stdin_fd >= 0) ::close(run.stdin_fd);
  run.stdin_fd = -1;
  if (run.pid > 0) {
    int status = 0;
    waitpid(run.pid, &status, 0);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (timed_out) result.exit_code = -2;
  }
  result.out = ReadFile(run.out_path);
  result.err = ReadFile(run.err_path);
  return result;
}

ProcessResult RunAnsiscopeWithInput(const std::vector<std::string>& args,
                                    const std::string& input) {
  RunningAnsiscope run = StartAnsiscope(args);
  // The child may end before it has read everything: a broken pipe is no failure here.
  signal(SIGPIPE, SIG_IGN);
  size_t done = 0;
  while (done < input.size()) {
    // A write may take only part of the data, so the loop goes on from done.
    ssize_t n = ::write(run.stdin_fd, input.data() + done, input.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return WaitAnsiscope(run);
}

}  // namespace ansiscope::testing
