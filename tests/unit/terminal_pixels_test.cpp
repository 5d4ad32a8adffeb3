// The terminal's exact picture: what the terminal's answers say, what is decided from
// them and the environment, the scale that fits, and that a frame sends again only the
// terminal rows whose pixels changed. (The images themselves are decoded by sixel2png and
// checked against --png in tests/scripts/terminal_pixels.sh.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/terminal/terminal_pixel_screen.h"
#include "host/terminal/terminal_probe.h"

namespace ansiscope::testing {
namespace {

TEST(TerminalPixels, RepliesAreReadAndKeysTypedMeanwhileKept) {
  struct Case {
    const char* bytes;
    bool attributes, sixel, kitty;
    int cell_w, cell_h, max_w, max_h;
    const char* other;
  };
  const Case cases[] = {
      {"\x1b[?63;1;2;4;6c", true, true, false, 0, 0, 0, 0, ""},
      {"\x1b[?62;22c", true, false, false, 0, 0, 0, 0, ""},
      {"\x1b[?4c", true, false, false, 0, 0, 0, 0, ""},  // 4 as the class, not an attribute
      {"\x1b_Gi=31;OK\x1b\\\x1b[?62c", true, false, true, 0, 0, 0, 0, ""},
      {"\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?62c", true, false, false, 0, 0, 0, 0, ""},
      {"\x1b[6;20;10t\x1b[?2;0;1000;910S\x1b[?63;4c", true, true, false, 10, 20, 1000, 910, ""},
      {"\x1b[?2;3;0;0S\x1b[?63;4c", true, true, false, 0, 0, 0, 0, ""},  // an error: no size
      {"a\x1b[Ab\x1b[?62c q", true, false, false, 0, 0, 0, 0, "a\x1b[Ab q"},
      {"\x1b[6;20", false, false, false, 0, 0, 0, 0, "\x1b[6;20"},  // cut short: nothing yet
  };
  for (const Case& c : cases) {
    ProbeReplies r;
    std::string other;
    ParseProbeReplies(c.bytes, &r, &other);
    SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
    EXPECT_EQ(r.attributes, c.attributes);
    EXPECT_EQ(r.sixel, c.sixel);
    EXPECT_EQ(r.kitty, c.kitty);
    EXPECT_EQ(r.cell_width_px, c.cell_w);
    EXPECT_EQ(r.cell_height_px, c.cell_h);
    EXPECT_EQ(r.max_sixel_width, c.max_w);
    EXPECT_EQ(r.max_sixel_height, c.max_h);
    EXPECT_EQ(other, c.other);
  }
}

TEST(TerminalPixels, TheProtocolFollowsTheChoiceTheAnswersAndTheEnvironment) {
  ProbeReplies sixel;
  sixel.attributes = sixel.sixel = true;
  ProbeReplies kitty;
  kitty.attributes = kitty.kitty = true;
  ProbeReplies silent;
  ProbeReplies sized = silent;
  sized.cell_width_px = 9;
  sized.cell_height_px = 18;
  const ProbeEnvironment xterm{"xterm-256color", "", false};
  const ProbeEnvironment tmux{"tmux-256color", "tmux", true};
  const ProbeEnvironment iterm{"xterm-256color", "iTerm.app", false};
  const ProbeEnvironment dumb{"dumb", "", false};
  struct Case {
    const char* what;
    TerminalPixels choice;
    ProbeEnvironment env;
    ProbeReplies replies;
    int winsize_w, winsize_h;
    PixelProtocol want;
    bool tmux_wrap;
    bool why;
  };
  const Case cases[] = {
      {"sixel answered", TerminalPixels::kAuto, xterm, sixel, 10, 20, PixelProtocol::kSixel, false,
       false},
      {"kitty answered", TerminalPixels::kAuto, xterm, kitty, 10, 20, PixelProtocol::kKitty, false,
       false},
      {"silent", TerminalPixels::kAuto, xterm, silent, 10, 20, PixelProtocol::kNone, false, false},
      {"no cell size", TerminalPixels::kAuto, xterm, sixel, 0, 0, PixelProtocol::kNone, false,
       false},
      {"tmux's own sixels", TerminalPixels::kAuto, tmux, sixel, 10, 20, PixelProtocol::kSixel,
       false, false},
      {"kitty outside tmux", TerminalPixels::kAuto, tmux, kitty, 10, 20, PixelProtocol::kNone,
       false, false},
      {"iTerm2", TerminalPixels::kAuto, iterm, silent, 10, 20, PixelProtocol::kIterm, false, false},
      {"dumb", TerminalPixels::kAuto, dumb, sixel, 10, 20, PixelProtocol::kNone, false, false},
      {"off", TerminalPixels::kOff, xterm, kitty, 10, 20, PixelProtocol::kNone, false, false},
      {"named", TerminalPixels::kKitty, xterm, silent, 10, 20, PixelProtocol::kKitty, false, false},
      {"named in tmux", TerminalPixels::kIterm, tmux, silent, 10, 20, PixelProtocol::kIterm, true,
       false},
      {"named, cell size answered", TerminalPixels::kSixel, xterm, sized, 0, 0,
       PixelProtocol::kSixel, false, false},
      {"named, no cell size", TerminalPixels::kSixel, xterm, silent, 0, 0, PixelProtocol::kNone,
       false, true},
  };
  for (const Case& c : cases) {
    const PixelTerminal t = DecidePixels(c.choice, c.env, c.replies, c.winsize_w, c.winsize_h);
    EXPECT_EQ(t.target.protocol, c.want) << c.what;
    EXPECT_EQ(t.target.tmux, c.tmux_wrap) << c.what;
    EXPECT_EQ(!t.why_text.empty(), c.why) << c.what << ": " << t.why_text;
    if (c.want == PixelProtocol::kSixel) {
      EXPECT_EQ(t.max_width_px, kDefaultMaxSixel) << c.what << ": the size not said";
    }
  }
}

TEST(TerminalPixels, QuestionsAreAskedOnlyWhereTheAnswerCounts) {
  const ProbeEnvironment xterm{"xterm", "", false};
  const ProbeEnvironment tmux{"screen", "", true};
  EXPECT_EQ(ProbeQuestions(TerminalPixels::kOff, xterm), "");
  EXPECT_EQ(ProbeQuestions(TerminalPixels::kAuto, ProbeEnvironment{"dumb", "", false}), "");
  const std::string all = ProbeQuestions(TerminalPixels::kAuto, xterm);
  EXPECT_NE(all.find("\x1b_G"), std::string::npos);
  EXPECT_EQ(all.substr(all.size() - 3), "\x1b[c") << "the device attributes come last";
  EXPECT_EQ(ProbeQuestions(TerminalPixels::kAuto, tmux).find("\x1b_G"), std::string::npos)
      << "tmux would pass kitty's query on";
}

TEST(TerminalPixels, TheLargestWholeScaleThatFits) {
  PixelScreen s;
  PixelScreenInit(s, {PixelProtocol::kSixel, false}, 10, 20);
  EXPECT_EQ(PixelScale(s, 720, 400, 80, 25), 1);
  EXPECT_EQ(PixelScale(s, 720, 400, 160, 45), 2);
  EXPECT_EQ(PixelScale(s, 720, 400, 71, 25), 0) << "710 pixels across";
  EXPECT_EQ(PixelScale(s, 640, 480, 200, 24), 1) << "the rows limit it";
  PixelScreenInit(s, {PixelProtocol::kSixel, false}, 10, 20, 1000, 1000);
  EXPECT_EQ(PixelScale(s, 720, 400, 300, 100), 1) << "the terminal's largest image";
  EXPECT_EQ(PixelRows(s, 400, 1), 20);
  EXPECT_EQ(PixelRows(s, 350, 2), 35);
  EXPECT_EQ(PixelRows(s, 350, 1), 18);
}

// How many bands a frame sends, and below which row the first starts.
int Bands(const std::string& bytes, int* first_row) {
  int bands = 0;
  *first_row = -1;
  for (size_t at = 0; (at = bytes.find("\x1bP9;1;0q", at)) != std::string::npos; ++at) ++bands;
  const size_t down = bytes.find("\x1b[");
  *first_row = down == std::string::npos ? 0 : std::stoi(bytes.substr(down + 2));
  return bands;
}

TEST(TerminalPixels, AFrameSendsOnlyTheRowsThatChanged) {
  PixelScreen s;
  PixelScreenInit(s, {PixelProtocol::kSixel, false}, 10, 20);
  std::vector<uint8_t> picture(720 * 400, 1);
  int first = 0;
  EXPECT_EQ(Bands(PixelFrame(s, picture.data(), 720, 400, 1, false), &first), 1) << "all at first";
  EXPECT_TRUE(PixelFrame(s, picture.data(), 720, 400, 1, false).empty()) << "nothing changed";
  // Pixel rows 45 and 46 lie in terminal row 2 (rows 40-59); 99 and 100 in rows 4 and 5.
  picture[45 * 720 + 3] = 7;
  picture[100 * 720 + 700] = 7;
  picture[99 * 720] = 2;
  const std::string bytes = PixelFrame(s, picture.data(), 720, 400, 1, false);
  EXPECT_EQ(Bands(bytes, &first), 2);
  EXPECT_EQ(first, 2);
  EXPECT_NE(bytes.find("\x1b[4B"), std::string::npos) << "rows 4 and 5 as one band";
  EXPECT_EQ(bytes.substr(0, 2),
            "\x1b"
            "7");
  EXPECT_EQ(bytes.substr(bytes.size() - 2),
            "\x1b"
            "8")
      << "the cursor back on the top-left cell";
  EXPECT_EQ(Bands(PixelFrame(s, picture.data(), 720, 400, 1, true), &first), 1) << "full";
  // Kitty: one image a row, each replacing the one before it.
  PixelScreenInit(s, {PixelProtocol::kKitty, false}, 10, 20);
  PixelFrame(s, picture.data(), 720, 400, 1, false);
  picture[45 * 720 + 3] = 1;
  const std::string kitty = PixelFrame(s, picture.data(), 720, 400, 1, false);
  EXPECT_NE(kitty.find("a=d,d=I"), std::string::npos);
  EXPECT_EQ(kitty.find("a=T"), kitty.rfind("a=T")) << "one row sent";
  EXPECT_NE(kitty.find("s=720,v=20"), std::string::npos);
}

}  // namespace
}  // namespace ansiscope::testing
