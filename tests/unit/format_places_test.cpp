// One detection of a file's format wherever the file comes from: each format as a file with
// its extension and without one, as a pack's member and through standard input, each drawn
// the same picture (the web's AnsiScope.render is checked by tests/web/browser_test.mjs).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process.h"
#include "zip_bytes.h"

namespace ansiscope::testing {
namespace {

struct Case {
  const char* name;  // with the extension that marks it
  std::string bytes;
  uint32_t width, height;  // of its picture
  bool known_without_name;
};

// IHDR's width (at 16) or height (at 20).
uint32_t PngWord(const std::string& png, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(png[at + i]);
  return v;
}

std::vector<Case> Cases() {
  auto fixture = [](const char* name) {
    return ReadFile(FixturePath(std::string("formats/") + name));
  };
  // An ADF whose font has a blank space, as every editor's has.
  std::string adf = fixture("art.adf");
  adf.replace(1 + 192 + 32 * 16, 16, std::string(16, '\0'));
  return {
      {"sauce80.bin", fixture("sauce80.bin"), 640, 32, true},
      {"full.xb", fixture("full.xb"), 128, 40, true},
      {"adf.adf", adf, 640, 32, true},
      {"idf.idf", fixture("art.idf"), 320, 32, true},
      {"pcboard40.pcb", fixture("pcboard40"), 320, 32, true},
      {"avt.avt", fixture("art.avt"), 640, 128, true},
      {"tnd.tnd", fixture("art.tnd"), 640, 64, true},
      {"text.ans", "\x1b[1;33mtext", 640, 400, true},
      // A BIN without SAUCE is known by its name alone; without it, it is text.
      {"nosauce.bin", fixture("nosauce.bin"), 1280, 48, false},
  };
}

TEST(FormatPlaces, EachFormatDrawnTheSameFromEveryPlace) {
  const std::string dir = TempDir() + "/places";
  RunShell("mkdir -p " + ShellQuote(dir) + "/out");
  std::vector<std::pair<std::string, std::string>> members;
  for (const Case& c : Cases()) members.push_back({c.name, c.bytes});
  WriteFile(dir + "/pack.zip", Zip(members));
  ASSERT_EQ(RunAnsiscope({"--png=" + dir + "/out/%d/%n.png", dir + "/pack.zip"}).exit_code, 0);
  int index = 0;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::string stem = std::string(c.name).substr(0, std::string(c.name).rfind('.'));
    WriteFile(dir + "/" + c.name, c.bytes);
    const std::string bare = dir + "/bare" + std::to_string(index++);
    WriteFile(bare, c.bytes);
    ProcessResult r = RunAnsiscope({"--png=" + dir + "/named.png", dir + "/" + c.name});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string named = ReadFile(dir + "/named.png");
    ASSERT_GE(named.size(), 24u);
    EXPECT_EQ(PngWord(named, 16), c.width);
    EXPECT_EQ(PngWord(named, 20), c.height);

    r = RunAnsiscope({"--png=" + dir + "/bare.png", bare});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(ReadFile(dir + "/bare.png") == named, c.known_without_name) << "without its name";

    EXPECT_EQ(ReadFile(dir + "/out/pack/" + stem + ".png"), named) << "as a member";

    r = RunAnsiscopeWithInput({"--png=" + dir + "/stdin.png", "-"}, c.bytes);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(ReadFile(dir + "/stdin.png") == named, c.known_without_name) << "standard input";
  }
  // A pack through standard input: its members.
  ProcessResult r = RunAnsiscopeWithInput({"--png=" + dir + "/piped/%d/%n.png", "-"}, Zip(members));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(ReadFile(dir + "/piped/stdin/tnd.png"), ReadFile(dir + "/out/pack/tnd.png"));
  EXPECT_NE(r.err.find("9 files: 9 shown"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace ansiscope::testing
