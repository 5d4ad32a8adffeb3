// What a file made to hurt can reach outside the program: the texts the host prints (the
// final screen, the dump, the SAUCE record) carry its bytes as glyphs, never as control
// codes that a terminal would act on.
#include <gtest/gtest.h>

#include <string>

#include "process.h"
#include "sauce_bytes.h"

namespace ansiscope::testing {
namespace {

// The bytes of text that are no line end and below 32, or DEL: a terminal acts on them.
std::string ControlBytes(const std::string& text) {
  std::string found;
  for (unsigned char c : text) {
    if ((c < 32 && c != '\n') || c == 127) found += std::to_string(c) + " ";
  }
  return found;
}

// Every byte value but Escape and Ctrl-Z as plain text, and the C1 range twice over.
std::string EveryByte() {
  std::string bytes;
  for (int c = 0; c < 256; ++c) {
    if (c != 27 && c != 26) bytes += static_cast<char>(c);
  }
  for (int c = 0x80; c < 0xA0; ++c) bytes += static_cast<char>(c);
  return bytes;
}

TEST(HostileSafety, ScreenAndDumpCarryNoControlCodes) {
  const std::string dir = TempDir();
  WriteFile(dir + "/in.ans", EveryByte());
  ProcessResult print = RunAnsiscope({"--display=none", dir + "/in.ans"});
  ASSERT_EQ(print.exit_code, 0) << print.err;
  EXPECT_EQ(ControlBytes(print.out), "");
  ProcessResult dump =
      RunAnsiscope({"--display=none", "--dump=" + dir + "/out.dump", dir + "/in.ans"});
  ASSERT_EQ(dump.exit_code, 0) << dump.err;
  EXPECT_EQ(ControlBytes(ReadFile(dir + "/out.dump")), "");
}

TEST(HostileSafety, SauceFieldsArePrintedAsGlyphs) {
  // A record whose every text field is full of control codes and escape sequences.
  std::string hostile =
      "\x1b]0;owned\x07\x1b[2J\x9b"
      "31m\r\x08\x7f";
  auto field = [&](size_t n) {
    std::string f;
    while (f.size() < n) f += hostile;
    return f.substr(0, n);
  };
  const std::string file = WithSauce("art",
                                     {.title = field(35),
                                      .author = field(20),
                                      .group = field(20),
                                      .date = field(8),
                                      .tinfo2 = 0,
                                      .font = field(22)},
                                     {field(64)});
  const std::string dir = TempDir();
  WriteFile(dir + "/in.ans", file);
  ProcessResult info = RunAnsiscope({"--info", dir + "/in.ans"});
  ASSERT_EQ(info.exit_code, 0) << info.err;
  EXPECT_NE(info.out.find("title:"), std::string::npos) << info.out;
  EXPECT_EQ(ControlBytes(info.out), "") << info.out;
}

// A path the user typed may hold what a file's name held: the lines that name a font that
// cannot be used carry it as glyphs too.
TEST(HostileSafety, FontPathsInMessagesCarryNoControlCodes) {
  const std::string dir = TempDir();
  const std::string hostile = dir + "/font\x1b]0;owned\x07\x1b[2J";
  WriteFile(hostile, "not a font");
  WriteFile(dir + "/in.ans", "art");
  for (const std::string& font : {hostile, hostile + "-missing"}) {
    ProcessResult run = RunAnsiscope(
        {"--display=none", "--font=" + font, "--png=" + dir + "/out.png", dir + "/in.ans"});
    EXPECT_NE(run.exit_code, 0) << font;
    EXPECT_NE(run.err.find("font"), std::string::npos) << run.err;
    EXPECT_EQ(ControlBytes(run.err), "") << run.err;
  }
}

}  // namespace
}  // namespace ansiscope::testing
