// Where each output's bytes land, for every kind of path an output can be given: a regular
// file, links to files, to a missing file and to this process's standard output, standard
// output itself, a FIFO, the file being shown, a missing folder and a read-only one. The
// input and every link are left as they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "process.h"

namespace ansiscope::testing {
namespace {

namespace fs = std::filesystem;

// A file with a note and a pixel, so that every output has something to say.
const std::string kArt = "\x1b[MT120L16C\x0e\x1b[M\x0e\x1b[G10;10;4P\x1b[2Jhello";

struct OutputKindCase {
  const char* option;
  std::string magic;  // how the output's bytes start
};
const OutputKindCase kKinds[] = {
    {"png", "\x89PNG"}, {"dump", "ansiscope-dump 1"}, {"wav", "RIFF"}, {"trace", "1 tone"},
    {"gif", "GIF89a"},
};

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

std::string LinkTarget(const std::string& path) {
  std::error_code ec;
  return fs::read_symlink(path, ec).string();
}

class OutputTargets : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = TempDir();
    input_ = dir_ + "/art.ans";
    WriteFile(input_, kArt);
  }
  // Runs ansiscope headless in dir_ with the output option, standard output to out.txt.
  int Run(const std::string& option) {
    return RunShell("cd " + ShellQuote(dir_) + " && \"$A\" --display=none " + ShellQuote(option) +
                    " art.ans > out.txt 2> err.txt");
  }
  std::string err() { return ReadFile(dir_ + "/err.txt"); }
  void ExpectInputUntouched(const char* option) { EXPECT_EQ(ReadFile(input_), kArt) << option; }
  std::string dir_, input_;
};

TEST_F(OutputTargets, RegularFileIsReplacedWhole) {
  for (const auto& kind : kKinds) {
    SCOPED_TRACE(kind.option);
    const std::string path = dir_ + "/out." + kind.option;
    WriteFile(path, "old contents");
    chmod(path.c_str(), 0640);
    EXPECT_EQ(Run(std::string("--") + kind.option + "=" + path), 0) << err();
    EXPECT_TRUE(StartsWith(ReadFile(path), kind.magic));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);  // the mode of the file it replaced
    ExpectInputUntouched(kind.option);
  }
}

// A file with other hard links is written in place: every name sees the new picture, the
// mode stays, and the links are not broken.
TEST_F(OutputTargets, HardLinkedFileIsWrittenInPlace) {
  for (const auto& kind : kKinds) {
    SCOPED_TRACE(kind.option);
    const std::string path = dir_ + "/priv." + kind.option;
    const std::string other = dir_ + "/other-name." + kind.option;
    WriteFile(path, std::string(100000, 'x'));  // longer than the output: cut to it
    chmod(path.c_str(), 0600);
    ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    EXPECT_EQ(Run(std::string("--") + kind.option + "=" + path), 0) << err();
    struct stat after;
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(after.st_mode & 0777, 0600u);
    EXPECT_TRUE(StartsWith(ReadFile(other), kind.magic));
    EXPECT_EQ(ReadFile(other), ReadFile(path));
    EXPECT_EQ(ReadFile(path).find("xxxx"), std::string::npos);
  }
}

TEST_F(OutputTargets, SymlinksAreWrittenThrough) {
  for (const auto& kind : kKinds) {
    SCOPED_TRACE(kind.option);
    const std::string real = dir_ + "/real." + kind.option;
    const std::string link = dir_ + "/link." + kind.option;
    WriteFile(real, "old");
    fs::create_symlink(real, link);
    EXPECT_EQ(Run(std::string("--") + kind.option + "=" + link), 0) << err();
    EXPECT_EQ(LinkTarget(link), real);
    EXPECT_TRUE(StartsWith(ReadFile(real), kind.magic));
    // A link to a file that is not there yet: the file is made, the link stays.
    const std::string dangling = dir_ + "/dangling." + kind.option;
    const std::string later = dir_ + "/later." + kind.option;
    fs::create_symlink("later." + std::string(kind.option), dangling);
    EXPECT_EQ(Run(std::string("--") + kind.option + "=" + dangling), 0) << err();
    EXPECT_EQ(LinkTarget(dangling), "later." + std::string(kind.option));
    EXPECT_TRUE(StartsWith(ReadFile(later), kind.magic));
    ExpectInputUntouched(kind.option);
  }
}

TEST_F(OutputTargets, OwnStandardOutputIsWrittenInPlace) {
  for (const auto& kind : kKinds) {
    SCOPED_TRACE(kind.option);
    // A link to /proc/self/fd/1 with standard output going to a file.
    const std::string link = dir_ + "/to-stdout";
    fs::remove(link);
    fs::create_symlink("/proc/self/fd/1", link);
    EXPECT_EQ(Run(std::string("--") + kind.option + "=" + link), 0) << err();
    EXPECT_EQ(LinkTarget(link), "/proc/self/fd/1");
    EXPECT_TRUE(StartsWith(ReadFile(dir_ + "/out.txt"), kind.magic));
    // /dev/stdout itself.
    EXPECT_EQ(Run(std::string("--") + kind.option + "=/dev/stdout"), 0) << err();
    EXPECT_TRUE(StartsWith(ReadFile(dir_ + "/out.txt"), kind.magic));
    ExpectInputUntouched(kind.option);
  }
}

// /dev/stdout by its literal path in a private mount namespace, over a scratch /dev whose
// stdout is a link as on the machine: never the machine's own /dev.
TEST_F(OutputTargets, DevStdoutInAPrivateMountNamespace) {
  const std::string scratch = dir_ + "/dev";
  fs::create_directory(scratch);
  fs::create_symlink("/proc/self/fd/1", scratch + "/stdout");
  if (RunShell("unshare -m sh -c " + ShellQuote("mount --bind " + ShellQuote(scratch) + " /dev") +
               " 2>/dev/null") != 0) {
    GTEST_SKIP() << "no private mount namespace here (unshare -m needs root)";
  }
  for (const auto& kind : kKinds) {
    SCOPED_TRACE(kind.option);
    const std::string inner = "mount --bind " + ShellQuote(scratch) + " /dev && exec \"$A\" " +
                              "--display=none --" + kind.option + "=/dev/stdout art.ans";
    EXPECT_EQ(RunShell("cd " + ShellQuote(dir_) + " && A=\"$A\" unshare -m sh -c " +
                       ShellQuote(inner) + " > out.txt 2> err.txt"),
              0)
        << err();
    EXPECT_TRUE(StartsWith(ReadFile(dir_ + "/out.txt"), kind.magic));
    EXPECT_EQ(LinkTarget(scratch + "/stdout"), "/proc/self/fd/1");
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch), fs::directory_iterator()), 1);
  }
}

TEST_F(OutputTargets, FifoIsWrittenAsItGoes) {
  for (const auto& kind : kKinds) {
    SCOPED_TRACE(kind.option);
    const std::string fifo = dir_ + "/fifo";
    fs::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int code = RunShell("cd " + ShellQuote(dir_) + " && { cat fifo > from-fifo & } && " +
                              "\"$A\" --display=none --" + kind.option +
                              "=fifo art.ans 2> err.txt; c=$?; wait; exit $c");
    EXPECT_EQ(code, 0) << err();
    EXPECT_TRUE(StartsWith(ReadFile(dir_ + "/from-fifo"), kind.magic));
    struct stat st;
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
  }
}

TEST_F(OutputTargets, RefusedOrFailedWithoutHarm) {
  const std::string readonly = dir_ + "/readonly";
  fs::create_directory(readonly);
  chmod(readonly.c_str(), 0555);
  const bool can_write_anywhere = access(readonly.c_str(), W_OK) == 0;  // root
  struct Row {
    const char* what;
    std::string path;
    int exit_code;
  } rows[] = {
      {"the input by name", "art.ans", 64},
      {"the input by another name", "./art.ans", 64},
      {"a link to the input", "input-link", 64},
      {"a folder a file is in the way of", "a-file/out", 74},
      {"a read-only folder", "readonly/out", 74},
      {"a read-only file", "readonly-file", 64},
  };
  fs::create_symlink("art.ans", dir_ + "/input-link");
  WriteFile(dir_ + "/a-file", "in the way");
  WriteFile(dir_ + "/readonly-file", "kept");
  chmod((dir_ + "/readonly-file").c_str(), 0444);
  for (const auto& kind : kKinds) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(kind.option) + ": " + row.what);
      if (row.exit_code == 74 && can_write_anywhere && row.path.rfind("readonly", 0) == 0) {
        continue;  // root writes into a read-only folder all the same
      }
      EXPECT_EQ(Run(std::string("--") + kind.option + "=" + row.path), row.exit_code);
      const std::string message = err();
      EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
      ExpectInputUntouched(kind.option);
      EXPECT_EQ(LinkTarget(dir_ + "/input-link"), "art.ans");
      EXPECT_FALSE(fs::exists(dir_ + "/readonly/out"));
      EXPECT_EQ(ReadFile(dir_ + "/readonly-file"), "kept");  // for root too
    }
  }
  chmod(readonly.c_str(), 0755);
  // Nothing else was left behind: no temporary file anywhere.
  for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
    EXPECT_EQ(entry.path().string().find(".tmp-"), std::string::npos) << entry.path();
  }
}

}  // namespace
}  // namespace ansiscope::testing
