// The terminal's exact picture: what the terminal's answers say, what is decided from
// them and the environment, the scale that fits, and that a frame sends again only the
// terminal rows whose pixels changed; a picture of more colours than the terminal's sixel
// registers goes as several images. (The images themselves are decoded by sixel2png and
// checked against --png in tests/scripts/terminal_pixels.sh.)
#include "host/terminal/terminal_pixels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/terminal/terminal_pixel_art.h"
#include "host/terminal/terminal_pixel_screen.h"
#include "host/terminal/terminal_probe.h"

namespace ansiscope::testing {
namespace {

// Each row of the table goes through ParseProbeReplies with fresh outputs. What the parser
// recognises as a reply sets fields in r; every other byte must come out in other, in the order it
// came.
TEST(TerminalPixels, RepliesAreReadAndKeysTypedMeanwhileKept) {
  struct Case {
    const char* bytes;
    bool attributes, sixel, kitty;
    int cell_w, cell_h, max_w, max_h;
    // What has to be left over for the keyboard. In "a\x1b[Ab\x1b[?62c q" the attributes reply is
    // cut out of the middle, while the arrow key, itself an escape sequence, stays.
    const char* other;
  };
  // The cell size reply gives the height before the width, so "6;20;10t" is a cell 10 wide and 20
  // high. The largest sixel size comes width first, 1000 by 910.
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
    // Declared inside the loop, so a flag set by one case can't make the next one pass.
    ProbeReplies r;
    std::string other;
    ParseProbeReplies(c.bytes, &r, &other);
    // PrintToString writes the control bytes as escapes, so a failure message doesn't send the raw
    // sequences to the terminal that shows it.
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

// DecidePixels weighs four inputs: the user's choice, the environment, the replies and the cell
// size from the window. Most rows change one or two of them from the plain xterm case, which shows
// which input tips the decision.
TEST(TerminalPixels, TheProtocolFollowsTheChoiceTheAnswersAndTheEnvironment) {
  ProbeReplies sixel;
  sixel.attributes = sixel.sixel = true;
  ProbeReplies kitty;
  kitty.attributes = kitty.kitty = true;
  ProbeReplies silent;
  // Says nothing about protocols but does give a cell size. With a window size of 0 by 0 it shows
  // that the answered 9 by 18 is enough for a protocol the user named.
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
    // Expected only for a protocol named by the user inside tmux. Sixels that tmux itself answered
    // for go out unwrapped.
    bool tmux_wrap;
    // A reason is due only when a named protocol can't be used. The automatic choice falls back to
    // kNone without one, even when the cell size is missing.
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
  // Terminals answer in order and nearly all of them answer this question, so its reply shows that
  // the earlier ones have been either answered or ignored.
  EXPECT_EQ(all.substr(all.size() - 3), "\x1b[c") << "the device attributes come last";
  EXPECT_EQ(ProbeQuestions(TerminalPixels::kAuto, tmux).find("\x1b_G"), std::string::npos)
      << "tmux would pass kitty's query on";
}

// The space is cells times 10 by 20 pixels. 80 by 25 cells are 800 by 500, which holds 720 by 400
// once; 160 by 45 are 1600 by 900, which holds the doubled 1440 by 800.
TEST(TerminalPixels, TheLargestWholeScaleThatFits) {
  PixelScreen s;
  PixelScreenInit(s, {PixelProtocol::kSixel, false}, 10, 20);
  EXPECT_EQ(PixelScale(s, 720, 400, 80, 25), 1);
  EXPECT_EQ(PixelScale(s, 720, 400, 160, 45), 2);
  EXPECT_EQ(PixelScale(s, 720, 400, 71, 25), 0) << "710 pixels across";
  EXPECT_EQ(PixelScale(s, 640, 480, 200, 24), 1) << "the rows limit it";
  PixelScreenInit(s, {PixelProtocol::kSixel, false}, 10, 20, 1000, 1000);
  // The 3000 by 2000 pixels of the window would hold a larger scale, but 2x is already 1440
  // across, more than the 1000 allowed in one image.
  EXPECT_EQ(PixelScale(s, 720, 400, 300, 100), 1) << "the terminal's largest image";
  EXPECT_EQ(PixelRows(s, 400, 1), 20);
  EXPECT_EQ(PixelRows(s, 350, 2), 35);
  // 350 lines fill 17.5 rows of 20, and a row filled in part counts as a whole one.
  EXPECT_EQ(PixelRows(s, 350, 1), 18);
}

// How many bands a frame sends, and below which row the first starts.
int Bands(const std::string& bytes, int* first_row) {
  int bands = 0;
  *first_row = -1;
  // The step of one past each match keeps find from returning the same band for ever.
  for (size_t at = 0; (at = bytes.find("\x1bP9;1;0q", at)) != std::string::npos; ++at) ++bands;
  // Saving the cursor is ESC 7, without a bracket, so it isn't matched here. In a frame that first
  // moves down, ESC[2B is found and stoi reads the 2, stopping at the letter.
  const size_t down = bytes.find("\x1b[");
  *first_row = down == std::string::npos ? 0 : std::stoi(bytes.substr(down + 2));
  return bands;
}

// PixelFrame compares with the picture it was last given for this screen, so the calls build on
// one another and their order matters.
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
  // Three changed pixels touch rows 2, 4 and 5. Neighbouring rows are joined, which leaves two
  // bands.
  const std::string bytes = PixelFrame(s, picture.data(), 720, 400, 1, false);
  EXPECT_EQ(Bands(bytes, &first), 2);
  EXPECT_EQ(first, 2);
  // The move is 4, the row counted from the top of the picture, not the distance from the band at
  // row 2.
  EXPECT_NE(bytes.find("\x1b[4B"), std::string::npos) << "rows 4 and 5 as one band";
  // ESC 7 saves the cursor and ESC 8 restores it. The literals are split because a hex escape
  // takes every hex digit that follows, so "\x1b7" would be read as one character.
  EXPECT_EQ(bytes.substr(0, 2),
            "\x1b"
            "7");
  EXPECT_EQ(bytes.substr(bytes.size() - 2),
            "\x1b"
            "8")
      << "the cursor back on the top-left cell";
  // Nothing has changed since the last frame; the final argument alone makes it send everything
  // again.
  EXPECT_EQ(Bands(PixelFrame(s, picture.data(), 720, 400, 1, true), &first), 1) << "full";
  // Kitty: one image a row, each replacing the one before it.
  PixelScreenInit(s, {PixelProtocol::kKitty, false}, 10, 20);
  // The result is dropped on purpose: after PixelScreenInit this frame only gives the next one
  // something to compare with.
  PixelFrame(s, picture.data(), 720, 400, 1, false);
  picture[45 * 720 + 3] = 1;
  const std::string kitty = PixelFrame(s, picture.data(), 720, 400, 1, false);
  EXPECT_NE(kitty.find("a=d,d=I"), std::string::npos);
  // Equal positions mean at most one image, as both are npos when there is none. The size check
  // that follows needs an image to be there.
  EXPECT_EQ(kitty.find("a=T"), kitty.rfind("a=T")) << "one row sent";
  EXPECT_NE(kitty.find("s=720,v=20"), std::string::npos);
}

TEST(TerminalPixels, TheSixelRegistersTheTerminalSaysAreUsed) {
  ProbeReplies r;
  std::string other;
  // The first number names the item, 1 for registers and 2 for the image size; the second is the
  // status, where 0 is success and the 3 used further down is an error.
  ParseProbeReplies("\x1b[?1;0;1024S\x1b[?2;0;1000;1000S\x1b[?63;4c", &r, &other);
  EXPECT_EQ(r.sixel_registers, 1024);
  EXPECT_EQ(r.max_sixel_width, 1000);
  // Cleared so that the 1024 read above can't stand in for the result of the error reply.
  r = ProbeReplies{};
  ParseProbeReplies("\x1b[?1;3;0S", &r, &other);
  EXPECT_EQ(r.sixel_registers, 0) << "an error: nothing said";
  EXPECT_NE(ProbeQuestions(TerminalPixels::kAuto, {"xterm", "", false}).find("\x1b[?1;1;0S"),
            std::string::npos);
  r = ProbeReplies{};
  r.attributes = r.sixel = true;
  const ProbeEnvironment xterm{"xterm", "", false};
  struct Case {
    int said, want;
  };
  // No answer gives the default, 256 is taken as it is, and 4096 is cut to 1024.
  for (const Case& c : {Case{0, kDefaultSixelRegisters}, Case{256, 256}, Case{4096, 1024}}) {
    r.sixel_registers = c.said;
    EXPECT_EQ(DecidePixels(TerminalPixels::kAuto, xterm, r, 10, 20).target.sixel_registers, c.want)
        << c.said;
  }
}

// The sixel images in bytes, and the most registers any of them defines.
int SixelImages(const std::string& bytes, int* most_registers) {
  int images = 0;
  *most_registers = 0;
  for (size_t at = 0; (at = bytes.find("\x1bP9;1;0q", at)) != std::string::npos; ++at) {
    ++images;
    const size_t end = bytes.find("\x1b\\", at);
    // A definition is '#', its number and ';'; a selection has no ';'.
    int registers = 0;
    // npos is the largest size_t, so the one comparison ends the loop both at the image's end and
    // when no '#' is left.
    for (size_t k = at; (k = bytes.find('#', k)) < end; ++k) {
      const size_t after = bytes.find_first_not_of("0123456789", k + 1);
      if (after < end && bytes[after] == ';') ++registers;
    }
    *most_registers = std::max(*most_registers, registers);
  }
  return images;
}

TEST(TerminalPixels, ColoursBeyondTheRegistersGoInImagesOverOneAnother) {
  // 24-bit: 40 colours in a row of 40 pixels, 12 rows.
  std::vector<uint8_t> rgb(40 * 12 * 3);
  for (size_t i = 0; i < rgb.size(); i += 3) {
    // The reds run from 0 to 39 * 6 = 234, so they fit a byte. Steps of 6 in 255 are over 2%,
    // which keeps all 40 apart even in sixel's whole percentages.
    rgb[i] = static_cast<uint8_t>((i / 3) % 40 * 6);
    rgb[i + 1] = 200;
  }
  PixelPicture picture;
  picture.width = 40;
  picture.height = 12;
  picture.rgb = rgb.data();
  PixelScratch scratch;
  struct Case {
    int registers, images, most;
  };
  // 40 colours through 16 registers go as 16, 16 and 8, three images; through 7 they need five
  // full images and one of 5.
  for (const Case& c : {Case{16, 3, 16}, Case{40, 1, 40}, Case{1024, 1, 40}, Case{7, 6, 7}}) {
    std::string out;
    AppendSixel(out, picture, 1, 0, 12, scratch, c.registers, "<back>");
    int most = 0;
    EXPECT_EQ(SixelImages(out, &most), c.images) << c.registers;
    EXPECT_EQ(most, c.most) << c.registers;
    size_t backs = 0;
    for (size_t at = 0; (at = out.find("<back>", at)) != std::string::npos; ++at) ++backs;
    EXPECT_EQ(backs, static_cast<size_t>(c.images - 1)) << "back to the cell between images";
  }
  // Colour numbers: one image where there are 16 registers, in the picture's own palette.
  std::vector<uint8_t> numbers(40 * 12, 3);
  uint8_t palette[16][3] = {};
  palette[3][0] = 255;  // 100% red
  PixelPicture indexed;
  indexed.pixels = numbers.data();
  indexed.width = 40;
  indexed.height = 12;
  indexed.palette = palette;
  std::string out;
  // The line range counts scaled lines: 12 picture lines at 2x are 0 to 24.
  AppendSixel(out, indexed, 2, 0, 24, scratch);
  int most = 0;
  EXPECT_EQ(SixelImages(out, &most), 1);
  EXPECT_NE(out.find("#3;2;100;0;0"), std::string::npos) << "the picture's palette";
  EXPECT_NE(out.find("\"1;1;80;24"), std::string::npos) << "2x";
}

TEST(TerminalPixels, AnArtPictureGoesAtTheLargestScaleAcrossAndAScreenfulAtATime) {
  PixelTerminal t;
  t.target.protocol = PixelProtocol::kSixel;
  t.cell_width_px = 10;
  t.cell_height_px = 20;
  t.max_width_px = t.max_height_px = 1000;
  ArtCanvas canvas;
  canvas.format = "BIN";
  canvas.columns = 40;
  canvas.rows = 60;  // 960 lines of 16
  canvas.cells.assign(40 * 60, Cell{0xDB, 0x1E});
  std::string why;
  // 40 columns of 9 pixels are 360. Twice that is 720 and fits the 800 of 80 cells; three times is
  // 1080, which is also too wide for the 1000 limit below.
  EXPECT_EQ(ArtPixelScale(t, canvas, 9, 80, &why), 2) << "360 across in 800";
  EXPECT_EQ(ArtPixelScale(t, canvas, 9, 200, &why), 2) << "within the largest image, 1000";
  EXPECT_EQ(ArtPixelScale(t, canvas, 9, 30, &why), 0);
  EXPECT_NE(why.find("300 pixels across are too few for the 360 of the BIN picture"),
            std::string::npos)
      << why;
  Font font;
  std::memset(font.glyphs, 0xFF, sizeof font.glyphs);
  std::vector<std::string> parts;
  ASSERT_TRUE(WriteArtPixels(t, canvas, font, 9, 1, 26, [&](const std::string& bytes) {
    parts.push_back(bytes);
    return true;
  }));
  // 25 terminal rows of 20 pixels a part: 960 lines in 2, the second 23 rows (460 lines).
  ASSERT_EQ(parts.size(), 2u);
  // The line feeds make room first, scrolling if need be. Only then does the cursor go back up 25
  // rows and get saved, so the image itself has no need to scroll the screen.
  EXPECT_EQ(parts[0].substr(0, 26), "\r" + std::string(25, '\n'));
  EXPECT_NE(parts[0].find("\x1b[25A\x1b"
                          "7"),
            std::string::npos);
  EXPECT_NE(parts[0].find("\"1;1;360;500"), std::string::npos);
  EXPECT_NE(parts[1].find("\"1;1;360;460"), std::string::npos);
  // The cursor returns to the saved top of this part and goes down its 23 rows, 460 / 20.
  EXPECT_EQ(parts[1].substr(parts[1].size() - 7),
            "\x1b"
            "8\x1b[23B")
      << "below the picture";
  // A write refused stops it.
  int calls = 0;
  EXPECT_FALSE(WriteArtPixels(t, canvas, font, 9, 1, 26, [&](const std::string&) {
    ++calls;
    return false;
  }));
  // The picture takes two parts at this size, so a single call shows that the second was not
  // tried.
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace ansiscope::testing
