// Runs the real ansiscope binary for end-to-end tests.
#pragma once

#include <string>
#include <vector>

namespace ansiscope::testing {

struct ProcessResult {
  int exit_code = -1;  // 128 + signal when killed
  std::string out;
  std::string err;
};

// Runs ansiscope with the given arguments, standard input from stdin_path (or /dev/null).
ProcessResult RunAnsiscope(const std::vector<std::string>& args,
                           const std::string& stdin_path = "/dev/null");
// A running ansiscope whose standard input is a pipe that the test writes.
struct RunningAnsiscope {
  int pid = -1;
  int stdin_fd = -1;  // the pipe's write end
  std::string out_path, err_path;
};
RunningAnsiscope StartAnsiscope(const std::vector<std::string>& args);
// Closes the pipe (if still open) and waits for the end. With a timeout, waits with the
// pipe still open and kills the process after timeout_ms (exit code -2).
ProcessResult WaitAnsiscope(RunningAnsiscope& run, int timeout_ms = -1);
// Runs ansiscope with the given bytes piped to its standard input.
ProcessResult RunAnsiscopeWithInput(const std::vector<std::string>& args, const std::string& input);

// Runs a shell command with $A set to the ansiscope binary; returns its exit code (128 + the
// signal when killed).
int RunShell(const std::string& command);
// The string as one shell word.
std::string ShellQuote(const std::string& word);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& data);
// A fresh temporary directory, removed at exit of the test binary.
std::string TempDir();
std::string SourceDir();
std::string FixturePath(const std::string& name);

}  // namespace ansiscope::testing
