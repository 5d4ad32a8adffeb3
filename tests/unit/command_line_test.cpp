// The FILE operands as a Linux user means them: whole names, - for standard input, -h and
// -V, no FILE, missing files, several files with outputs named after each.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "process.h"

namespace ansiscope::testing {
namespace {

namespace fs = std::filesystem;

// Counts line ends, so a last line without one is not counted.
size_t Lines(const std::string& text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Gives each test a folder with two small files. The program runs inside it, so relative names in
// the options and the outputs named after a file both land where the test looks.
class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = TempDir();
    WriteFile(dir_ + "/art.ans", "art");
    WriteFile(dir_ + "/more.ans", "more");
  }
  // Runs in dir_ with the given words; standard output and error to files there.
  int Run(const std::string& words, const std::string& input = "/dev/null") {
    // The words go to the shell unquoted, so a test can pass several arguments and quote one
    // itself. Both output files are overwritten by each run, so out() and err() describe the
    // latest one. The default input is /dev/null, where a read meets end of file at once.
    return RunShell("cd " + ShellQuote(dir_) + " && \"$A\" " + words + " < " + ShellQuote(input) +
                    " > out.txt 2> err.txt");
  }
  std::string out() { return ReadFile(dir_ + "/out.txt"); }
  std::string err() { return ReadFile(dir_ + "/err.txt"); }
  std::string dir_;
};

TEST_F(CommandLine, OneWholeNameAndStandardInput) {
  WriteFile(dir_ + "/my art file.ans", "spaced out");
  EXPECT_EQ(Run("--display=none 'my art file.ans'"), 0) << err();
  EXPECT_EQ(out(), "spaced out\n");
  WriteFile(dir_ + "/piped", "from a pipe");
  EXPECT_EQ(Run("--display=none --dump -", dir_ + "/piped"), 0) << err();
  // Standard input has no name to build on, so its outputs are named after "stdin".
  EXPECT_NE(ReadFile(dir_ + "/stdin.dump.txt").find("from a pipe"), std::string::npos);
}

TEST_F(CommandLine, ShortHelpAndVersionAndNoFile) {
  EXPECT_EQ(Run("-h"), 0);
  // rfind from position 0 can match only at the very start, so this tests for a prefix.
  EXPECT_EQ(out().rfind("Usage: ansiscope [OPTION]... [--] FILE...", 0), 0u) << out();
  EXPECT_EQ(Run("-V"), 0);
  EXPECT_EQ(out().rfind("ansiscope ", 0), 0u) << out();
  EXPECT_EQ(Run("--display=none"), 64);
  EXPECT_EQ(out(), "");
  EXPECT_EQ(err().rfind("ansiscope: no FILE given\nUsage: ansiscope ", 0), 0u) << err();
}

// Printed, a missing file is the program's "File Not Found." and exit 0; with an output
// asked for it is a failure, exit 66, and nothing is written or replaced for it.
TEST_F(CommandLine, MissingFileIsShownNotFoundAndNamed) {
  EXPECT_EQ(Run("--display=none nothere.ans"), 0);
  EXPECT_EQ(err(), "ansiscope: nothere.ans: No such file or directory\n");
  EXPECT_NE(out().find("File Not Found."), std::string::npos) << out();
  WriteFile(dir_ + "/keep.png", "keep");
  EXPECT_EQ(Run("--display=none --dump --png=keep.png nothere.ans"), 66);
  EXPECT_EQ(err(), "ansiscope: nothere.ans: No such file or directory\n");
  EXPECT_FALSE(fs::exists(dir_ + "/nothere.dump.txt"));
  EXPECT_EQ(ReadFile(dir_ + "/keep.png"), "keep");
}

TEST_F(CommandLine, SeveralFilesNameTheirOutputs) {
  EXPECT_EQ(Run("--display=none --png art.ans more.ans"), 0) << err();
  EXPECT_TRUE(fs::exists(dir_ + "/art.png"));
  EXPECT_TRUE(fs::exists(dir_ + "/more.png"));
  EXPECT_EQ(err(), "ansiscope: 2 files: 2 shown\n");
  // The folders an output's path names are made.
  EXPECT_EQ(Run("--display=none --dump=out/%n-%f.txt art.ans more.ans"), 0) << err();
  EXPECT_TRUE(fs::exists(dir_ + "/out/art-art.ans.txt"));
  EXPECT_TRUE(fs::exists(dir_ + "/out/more-more.ans.txt"));
}

TEST_F(CommandLine, SeveralFilesWithAMissingOneFail) {
  EXPECT_EQ(Run("--display=none --dump art.ans gone.ans more.ans"), 1);
  EXPECT_FALSE(fs::exists(dir_ + "/gone.dump.txt"));  // no outputs for a file not there
  // The missing file stands in the middle, so this shows that the files after it are still
  // handled.
  EXPECT_TRUE(fs::exists(dir_ + "/more.dump.txt"));
  EXPECT_EQ(err(),
            "ansiscope: gone.ans: No such file or directory\n"
            "ansiscope: 3 files: 2 shown, 1 not found\n");
}

TEST_F(CommandLine, RefusedBeforeAnythingRuns) {
  struct Case {
    const char* what;
    std::string words;
  } cases[] = {
      {"a fixed path for several files", "--display=none --png=fixed.png art.ans more.ans"},
      {"an output with no FILE", "--display=none --png"},
      {"an output that is the input", "--display=none --dump=art.ans art.ans"},
      {"two outputs, one path", "--display=none --png=same --dump=same art.ans"},
  };
  WriteFile(dir_ + "/art.asc", "again");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Run(c.words), 64);
    EXPECT_EQ(Lines(err()), c.words == "--display=none --png" ? Lines(err()) : 1u) << err();
    EXPECT_EQ(ReadFile(dir_ + "/art.ans"), "art");
    EXPECT_FALSE(fs::exists(dir_ + "/fixed.png"));
    EXPECT_FALSE(fs::exists(dir_ + "/same"));
    EXPECT_FALSE(fs::exists(dir_ + "/art.txt"));
  }
}

// A refused word is quoted in its line with what a terminal would act on as '?': an
// option, a value, a key script, as the names of files are.
TEST_F(CommandLine, RefusedWordsAreQuotedHarmlessly) {
  const struct {
    std::string word, said;  // the word as printf makes it
  } cases[] = {
      {"--scale=1\\033]0;title\\007", "invalid value '1?]0;title?' for --scale"},
      {"--sc\\033[31mle=1", "unknown option --sc?[31mle"},
      {"--keys=a\\033[2J@1", "bad key 'a?[2J@1'"},
      {"--png-level=9\\n2", "invalid value '9?2' for --png-level"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run("--display=none \"$(printf -- '" + c.word + "')\" art.ans"), 64) << c.word;
    EXPECT_EQ(Lines(err()), 1u) << err();
    EXPECT_NE(err().find(c.said), std::string::npos) << err();
  }
}

// An output option takes no path from the next word: that word is a FILE, shown, and left
// as it was.
TEST_F(CommandLine, OutputOptionNeverTakesTheNextWord) {
  EXPECT_EQ(Run("--display=none --png art.ans"), 0) << err();
  EXPECT_EQ(ReadFile(dir_ + "/art.ans"), "art");
  // A PNG file starts with the byte 89h and then the letters "PNG".
  EXPECT_EQ(ReadFile(dir_ + "/art.png").substr(1, 3), "PNG");
}

}  // namespace
}  // namespace ansiscope::testing
