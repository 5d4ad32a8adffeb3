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
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& data);
// A fresh temporary directory, removed at exit of the test binary.
std::string TempDir();
std::string SourceDir();
std::string FixturePath(const std::string& name);

}  // namespace ansiscope::testing
