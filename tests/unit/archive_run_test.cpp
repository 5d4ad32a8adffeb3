// Whole packs and folders in one run: the art inside rendered under the output pattern,
// hostile members refused one line each, other members skipped, the last line and the
// exit code counting them; side by side the same bytes as one after another; binary art
// drawn; a run bounded by --timeout.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "process.h"
#include "zip_bytes.h"

namespace ansiscope::testing {
namespace {

namespace fs = std::filesystem;

// Every file under dir, by its path below it, with its bytes.
std::map<std::string, std::string> Tree(const std::string& dir) {
  std::map<std::string, std::string> files;
  if (!fs::exists(dir)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), dir).string()] = ReadFile(entry.path());
  }
  return files;
}

class ArchiveRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = TempDir();
    // A pack as a group's release has it: art, a DIZ, something else, a hostile member,
    // a nested folder.
    WriteFile(dir_ + "/acid-96.zip", Zip({{"logo.ans", "\x1b[1;31mlogo"},
                                          {"file_id.diz", "release notes"},
                                          {"setup.exe", "MZ not art"},
                                          {"../escape.ans", "should never land"},
                                          {"sub/deep.ans", "\x1b[32mdeep"}}));
    // A folder of the same shape, a pack inside it.
    fs::create_directories(dir_ + "/folder/sub");
    WriteFile(dir_ + "/folder/one.ans", "one");
    WriteFile(dir_ + "/folder/readme.md", "not art");
    WriteFile(dir_ + "/folder/sub/two.asc", "two");
    WriteFile(dir_ + "/folder/inner.zip", Zip({{"three.ans", "three"}}));
    WriteFile(dir_ + "/plain.ans", "plain");
  }
  int Run(const std::string& words) {
    return RunShell("cd " + ShellQuote(dir_) + " && \"$A\" --display=none " + words +
                    " > out.txt 2> err.txt");
  }
  std::string err() { return ReadFile(dir_ + "/err.txt"); }
  std::string dir_;
};

TEST_F(ArchiveRun, PackFolderAndPlainFileUnderThePattern) {
  EXPECT_EQ(Run("--jobs=1 --png=out/%d/%n.png acid-96.zip folder plain.ans"), 1) << err();
  std::vector<std::string> pictures;
  for (const auto& [path, bytes] : Tree(dir_ + "/out")) {
    pictures.push_back(path);
    EXPECT_EQ(bytes.substr(1, 3), "PNG") << path;
  }
  const std::vector<std::string> expected = {"acid-96/file_id.png",
                                             "acid-96/logo.png",
                                             "acid-96/sub/deep.png",
                                             "folder/inner/three.png",
                                             "folder/one.png",
                                             "folder/sub/two.png",
                                             "plain.png"};
  EXPECT_EQ(pictures, expected);
  EXPECT_FALSE(fs::exists(dir_ + "/escape.png"));
  EXPECT_FALSE(fs::exists(dir_ + "/out/escape.png"));
  const std::string message = err();
  EXPECT_NE(message.find("acid-96.zip:../escape.ans: refused"), std::string::npos) << message;
  EXPECT_NE(message.find("ansiscope: 7 files: 7 shown, 1 refused, 2 skipped\n"), std::string::npos)
      << message;
  // Without the hostile member, every file shown: exit 0.
  EXPECT_EQ(Run("--png=clean/%d/%n.png folder plain.ans"), 0) << err();
}

TEST_F(ArchiveRun, SideBySideGivesTheBytesOfOneAfterAnother) {
  const std::string corpus = SourceDir() + "/examples";
  fs::create_directories(dir_ + "/one");
  fs::create_directories(dir_ + "/many");
  ASSERT_EQ(Run("--jobs=1 --png=one/%n.png --dump=one/%n.txt --wav=one/%n.wav --gif=one/%n.gif " +
                ShellQuote(corpus) + " acid-96.zip"),
            1);
  fs::remove(dir_ + "/out.txt");
  ASSERT_EQ(
      Run("--jobs=8 --png=many/%n.png --dump=many/%n.txt --wav=many/%n.wav --gif=many/%n.gif " +
          ShellQuote(corpus) + " acid-96.zip"),
      1);
  const auto one = Tree(dir_ + "/one"), many = Tree(dir_ + "/many");
  EXPECT_GT(one.size(), 20u);
  EXPECT_EQ(one, many);
  // The final screens printed in the files' order, whichever finished first.
  ASSERT_EQ(Run("--jobs=1 folder plain.ans"), 0);
  const std::string in_order = ReadFile(dir_ + "/out.txt");
  ASSERT_EQ(Run("--jobs=8 folder plain.ans"), 0);
  EXPECT_EQ(ReadFile(dir_ + "/out.txt"), in_order);
  EXPECT_EQ(in_order, "three\none\ntwo\nplain\n");  // folder/inner.zip sorts before one.ans
}

TEST_F(ArchiveRun, BinaryArtIsDrawnAndItsOtherOutputsAreNotWritten) {
  const std::string formats = SourceDir() + "/tests/fixtures/formats";
  ASSERT_EQ(Run("--png=art/%d/%f.png --dump=art/%d/%f.txt " + ShellQuote(formats)), 0) << err();
  const auto art = Tree(dir_ + "/art");
  for (const char* name : {"art.adf.png", "art.idf.png", "full.xb.png", "plain.xb.png",
                           "nosauce.bin.png", "sauce80.bin.png"}) {
    ASSERT_TRUE(art.count(std::string("formats/") + name)) << name;
  }
  EXPECT_FALSE(art.count("formats/full.xb.txt"));
}

// With no output, an art file's text goes to standard output as a final screen would; one
// that is not what its format says fails with one line and exit code 1.
TEST_F(ArchiveRun, BinaryArtAloneIsPrintedAndABrokenOneFails) {
  std::string bin;
  for (char ch : std::string("ART ON ROW ONE")) bin += std::string{ch, '\x1e'};
  bin += std::string(2 * (160 - 14), '\0');
  bin += std::string{'x', '\x07'};
  WriteFile(dir_ + "/two.bin", bin);
  EXPECT_EQ(Run("two.bin"), 0) << err();
  EXPECT_EQ(ReadFile(dir_ + "/out.txt"), "ART ON ROW ONE\nx\n");
  WriteFile(dir_ + "/broken.xb", "XBIN\x1a\x00\x00");
  EXPECT_EQ(Run("broken.xb"), 1);
  EXPECT_EQ(ReadFile(dir_ + "/out.txt"), "");
  const std::string said = err();
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("broken.xb: XBin: "), std::string::npos) << said;
}

// An encrypted member in the middle of a pack: one line, and the members after it shown.
TEST_F(ArchiveRun, AnEncryptedMemberInTheMiddleLeavesTheOthersShown) {
  std::string pack =
      Zip({{"one.ans", "one"}, {"secret.ans", "hidden"}, {"three.ans", "\x1b[33mthree"}});
  for (size_t at = pack.find("secret.ans"); at != std::string::npos;
       at = pack.find("secret.ans", at + 1)) {
    if (at >= 30 && pack.compare(at - 30, 4, "PK\3\4") == 0) pack[at - 30 + 6] |= 1;
    if (at >= 46 && pack.compare(at - 46, 4, "PK\1\2") == 0) pack[at - 46 + 8] |= 1;
  }
  WriteFile(dir_ + "/locked.zip", pack);
  EXPECT_EQ(Run("--png=locked/%n.png locked.zip"), 1) << err();
  EXPECT_EQ(Tree(dir_ + "/locked").size(), 2u);
  EXPECT_TRUE(fs::exists(dir_ + "/locked/three.png"));
  EXPECT_NE(err().find("locked.zip:secret.ans: refused: encrypted"), std::string::npos) << err();
  EXPECT_NE(err().find("2 files: 2 shown, 1 refused"), std::string::npos) << err();
}

TEST_F(ArchiveRun, TimeoutEndsAHangingFileAndTheOthersGoOn) {
  std::string pauses;
  for (int i = 0; i < 100; ++i) pauses += "\x1b[65535P";
  WriteFile(dir_ + "/hang.ans", pauses + "never");
  EXPECT_EQ(Run("--timeout=30 --dump=%n.txt hang.ans plain.ans"), 1);
  EXPECT_NE(err().find("hang.ans: timed out after 30 s of virtual time (--timeout)"),
            std::string::npos)
      << err();
  EXPECT_NE(err().find("2 files: 1 shown, 1 failed"), std::string::npos) << err();
  EXPECT_EQ(ReadFile(dir_ + "/hang.txt").find("never"), std::string::npos);
  EXPECT_NE(ReadFile(dir_ + "/plain.txt").find("plain"), std::string::npos);
}

}  // namespace
}  // namespace ansiscope::testing
