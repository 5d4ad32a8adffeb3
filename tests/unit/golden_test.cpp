// Golden fixtures: tests/fixtures/**/NAME.ans run headless through the real binary, and
// every expected file beside it is compared byte for byte:
//   NAME.args    extra options, whitespace-separated (optional)
//   NAME.dump    the --dump output
//   NAME.trace   the --trace output
//   NAME.stdout  standard output (run without output options)
//   NAME.exit    the exit code (default 0)
// ANSISCOPE_UPDATE_GOLDEN=1 rewrites the expected files from the actual outputs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "process.h"

namespace ansiscope::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> FindFixtures() {
  std::vector<std::string> names;
  fs::path root = FixturePath("");
  if (!fs::exists(root)) return names;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file() && entry.path().extension() == ".ans") {
      fs::path rel = fs::relative(entry.path(), root);
      names.push_back(rel.replace_extension("").string());
    }
  }
  // Directory iteration has no specified order; sorting keeps the order of the tests stable.
  std::sort(names.begin(), names.end());
  return names;
}

// Reads both texts in step and reports the first line that differs. If only the final newline
// differs, as in "a" against "a\n", every line matches and the fallback message is returned.
std::string FirstDifference(const std::string& expected, const std::string& actual) {
  std::istringstream e(expected), a(actual);
  std::string le, la;
  for (int line = 1;; ++line) {
    bool more_e = static_cast<bool>(std::getline(e, le));
    bool more_a = static_cast<bool>(std::getline(a, la));
    if (!more_e && !more_a) return "same lines, different bytes";
    if (le != la || more_e != more_a) {
      return "line " + std::to_string(line) + "\n  expected: " + (more_e ? le : "<end>") +
             "\n  actual:   " + (more_a ? la : "<end>");
    }
  }
}

class Golden : public ::testing::TestWithParam<std::string> {};

TEST_P(Golden, MatchesExpectedOutputs) {
  const std::string base = FixturePath(GetParam());
  // Any value turns updating on, even 0 or an empty one.
  const bool update = std::getenv("ANSISCOPE_UPDATE_GOLDEN") != nullptr;
  std::vector<std::string> args = {"--display=none"};
  if (fs::exists(base + ".args")) {
    std::istringstream in(ReadFile(base + ".args"));
    for (std::string token; in >> token;) args.push_back(token);
  }
  const std::string dir = TempDir();
  const bool want_dump = fs::exists(base + ".dump");
  const bool want_trace = fs::exists(base + ".trace");
  const bool want_stdout = fs::exists(base + ".stdout");
  // The files present choose what is compared, and updating rewrites only those; a new fixture
  // needs at least an empty expected file first.
  ASSERT_TRUE(want_dump || want_trace || want_stdout || fs::exists(base + ".exit"))
      << "no expected output beside " << base << ".ans";
  if (want_dump) args.push_back("--dump=" + dir + "/out.dump");
  if (want_trace) args.push_back("--trace=" + dir + "/out.trace");
  args.push_back(base + ".ans");
  ProcessResult run = RunAnsiscope(args);

  int expected_exit = 0;
  if (fs::exists(base + ".exit")) expected_exit = std::atoi(ReadFile(base + ".exit").c_str());
  EXPECT_EQ(run.exit_code, expected_exit) << run.err;

  struct Expected {
    bool wanted;
    std::string expected_path;
    std::string actual;
  } checks[] = {
      {want_dump, base + ".dump", want_dump ? ReadFile(dir + "/out.dump") : ""},
      {want_trace, base + ".trace", want_trace ? ReadFile(dir + "/out.trace") : ""},
      {want_stdout, base + ".stdout", run.out},
  };
  for (const Expected& check : checks) {
    if (!check.wanted) continue;
    if (update) {
      WriteFile(check.expected_path, check.actual);
      continue;
    }
    std::string expected = ReadFile(check.expected_path);
    // Comparing inside EXPECT_TRUE keeps a failure to the first differing line instead of printing
    // both texts whole.
    EXPECT_TRUE(expected == check.actual)
        << check.expected_path << ": " << FirstDifference(expected, check.actual);
  }
}

// GoogleTest allows only letters, digits and underscores here, and names must be unique: "a-b" and
// "a_b" would collide.
std::string TestName(const ::testing::TestParamInfo<std::string>& info) {
  std::string name = info.param;
  for (char& c : name) {
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  return name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, Golden, ::testing::ValuesIn(FindFixtures()), TestName);
// Without this, an empty fixture list would itself be reported as a failure.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Golden);

}  // namespace
}  // namespace ansiscope::testing
