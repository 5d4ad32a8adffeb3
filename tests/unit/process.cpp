#include "process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char** environ;

namespace ansiscope::testing {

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

std::string TempDir() {
  static std::string root = [] {
    char templ[] = "/tmp/ansiscope-test-XXXXXX";
    std::string dir = mkdtemp(templ);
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
  for (std::string& s : argv_strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  pid_t pid;
  ProcessResult result;
  if (posix_spawn(&pid, ANSISCOPE_BINARY, &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    waitpid(pid, &status, 0);
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  result.out = ReadFile(out_path);
  result.err = ReadFile(err_path);
  return result;
}

}  // namespace ansiscope::testing
