// Runs in the PC's text modes, end to end: the picture's size for each preset and adapter,
// its glyphs drawn from the font of the mode's height (pixels checked against the font at
// glyphs that differ between 8, 14 and 16 lines), the dump's size, the screen a SAUCE
// record asks for, code page glyphs from console-data, and the --font's height.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/sources/font_files.h"
#include "png_decode.h"
#include "process.h"
#include "sauce_bytes.h"

namespace ansiscope::testing {
namespace {

// The test art: A, a lower half block and ~ in yellow on blue at the top-left, then
// a character in the last column of the first row (at `last_column`).
std::string Art(int last_column) {
  return "\x1b[1;33;44mA\xdc~\x1b[0m\x1b[1;" + std::to_string(last_column) + "H\xdb";
}

struct ModeRun {
  DecodedPng png;
  std::string dump;
  std::string gif;
  ProcessResult result;
  // The GIF's logical screen, from its header.
  int GifWidth() const { return gif.size() < 10 ? 0 : uint8_t(gif[6]) | uint8_t(gif[7]) << 8; }
  int GifHeight() const { return gif.size() < 10 ? 0 : uint8_t(gif[8]) | uint8_t(gif[9]) << 8; }
};

ModeRun RunWith(const std::string& art, const std::vector<std::string>& options) {
  const std::string dir = TempDir();
  WriteFile(dir + "/art.ans", art);
  std::vector<std::string> args = {"--display=none", "--png=" + dir + "/art.png",
                                   "--dump=" + dir + "/art.dump", "--gif=" + dir + "/art.gif"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back(dir + "/art.ans");
  ModeRun run;
  run.result = RunAnsiscope(args);
  run.png = DecodePng(ReadFile(dir + "/art.png"));
  run.dump = ReadFile(dir + "/art.dump");
  run.gif = ReadFile(dir + "/art.gif");
  return run;
}

// Whether the picture's cell at (column, row), 1-based, shows glyph ch of the font in
// yellow on blue: cell_w pixels a cell (each dot `scale` wide), the font's height tall.
void ExpectGlyph(const DecodedPng& png, const Font& font, int column, int row, uint8_t ch,
                 int cell_w, int scale, const std::string& what) {
  for (int y = 0; y < font.height; ++y) {
    for (int x = 0; x < 8 * scale; ++x) {
      const bool on = (font.glyphs[ch][y] & (0x80 >> (x / scale))) != 0;
      const uint8_t pixel = png.At((column - 1) * cell_w + x, (row - 1) * font.height + y);
      ASSERT_EQ(pixel, on ? 14 : 1) << what << ": glyph " << int(ch) << " at " << x << "," << y;
    }
  }
}

// PNG and GIF sizes per preset and adapter, the cells drawn in the glyphs of the mode's
// height, and the dump's size line.
TEST(TextModeRun, PicturesOfEveryPresetAndAdapter) {
  struct Case {
    std::vector<std::string> options;
    int width, height, columns, rows, char_height, scale;
  } cases[] = {
      {{}, 640, 400, 80, 25, 16, 1},
      {{"--adapter=ega"}, 640, 350, 80, 25, 14, 1},
      {{"--adapter=none"}, 640, 200, 80, 25, 8, 1},
      {{"--text-mode=80x50"}, 640, 400, 80, 50, 8, 1},
      {{"--text-mode=80x43", "--adapter=ega"}, 640, 344, 80, 43, 8, 1},
      {{"--text-mode=80x28"}, 640, 392, 80, 28, 14, 1},
      {{"--text-mode=80x30"}, 640, 480, 80, 30, 16, 1},
      {{"--text-mode=40x25"}, 640, 400, 40, 25, 16, 2},
      {{"--text-mode=40x25", "--adapter=ega"}, 640, 350, 40, 25, 14, 2},
      {{"--text-mode=132x25"}, 1056, 400, 132, 25, 16, 1},
      {{"--text-mode=132x50"}, 1056, 400, 132, 50, 8, 1},
      {{"--text-mode=160x25"}, 1280, 400, 160, 25, 16, 1},
      {{"--text-mode=160x25", "--cell-width=9"}, 1440, 400, 160, 25, 16, 1},
  };
  for (const Case& c : cases) {
    std::string what;
    for (const std::string& o : c.options) what += o + " ";
    SCOPED_TRACE(what);
    ModeRun run = RunWith(Art(c.columns), c.options);
    ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
    ASSERT_TRUE(run.png.ok) << run.png.error;
    EXPECT_EQ(run.png.ihdr.width, static_cast<uint32_t>(c.width));
    EXPECT_EQ(run.png.ihdr.height, static_cast<uint32_t>(c.height));
    EXPECT_EQ(run.GifWidth(), c.width);  // the tallest display the run showed: the text's
    EXPECT_EQ(run.GifHeight(), c.height);
    EXPECT_NE(
        run.dump.find("size " + std::to_string(c.columns) + " " + std::to_string(c.rows) + "\n"),
        std::string::npos);
    Font font;
    std::string error;
    if (!LoadFontFor(FontChoice{c.char_height, 437}, "", &font, &error)) GTEST_SKIP() << error;
    const int cell_w = c.width / c.columns;
    for (int column = 1; column <= 3; ++column) {
      ExpectGlyph(run.png, font, column, 1, static_cast<uint8_t>("A\xdc~"[column - 1]), cell_w,
                  c.scale, what);
    }
    // The full block in the last column: the picture's right edge is the screen's.
    EXPECT_EQ(run.png.At(c.width - 1, 0), 7);
    EXPECT_EQ(run.png.At(c.width - cell_w, c.char_height - 1), 7);
  }
}

// A screen as SAUCE asks: 50 rows from the font name, 160 columns from the width (a
// line of 150 characters stays on its row), CP866's glyphs from console-data.
TEST(TextModeRun, TheRecordChoosesTheScreen) {
  const std::string row150 = std::string(150, 'w') + "\r\nnext";
  SauceFields vga50;
  vga50.font = "IBM VGA50";
  ModeRun run = RunWith(WithSauce(Art(80), vga50), {});
  ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
  EXPECT_EQ(run.png.ihdr.height, 400u);
  EXPECT_NE(run.dump.find("size 80 50\n"), std::string::npos);
  SauceFields wide;
  wide.tinfo1 = 160;
  run = RunWith(WithSauce(row150, wide), {});
  EXPECT_EQ(run.png.ihdr.width, 1280u);
  EXPECT_NE(
      run.dump.find("size 160 25\n" + std::string(150, 'w') + std::string(10, ' ') + "\nnext"),
      std::string::npos);
  // --text-mode wins over the record.
  run = RunWith(WithSauce(row150, wide), {"--text-mode=80x25"});
  EXPECT_EQ(run.png.ihdr.width, 640u);
  EXPECT_NE(run.dump.find("size 80 25\n"), std::string::npos);

  SauceFields cyrillic;
  cyrillic.font = "IBM VGA 866";
  run = RunWith(WithSauce("\x1b[1;33;44m\x80\xfc", cyrillic), {});
  ASSERT_EQ(run.result.exit_code, 0) << run.result.err;
  Font cp866, vga;
  std::string error;
  if (!LoadFontFor(FontChoice{16, 866}, "", &cp866, &error)) GTEST_SKIP() << error;
  ExpectGlyph(run.png, cp866, 1, 1, 0x80, 8, 1, "CP866 80h");
  ExpectGlyph(run.png, cp866, 2, 1, 0xFC, 8, 1, "CP866 FCh");
  // --codepage wins over the record.
  run = RunWith(WithSauce("\x1b[1;33;44m\x80", cyrillic), {"--codepage=437"});
  ASSERT_TRUE(LoadFontFor(FontChoice{16, 437}, "", &vga, &error)) << error;
  ExpectGlyph(run.png, vga, 1, 1, 0x80, 8, 1, "CP437 80h");
}

// A font ansiscope cannot show: the default glyphs, and one line on standard error (the
// headless run) and in --info.
TEST(TextModeRun, AnUnknownFontIsSaidOnce) {
  SauceFields amiga;
  amiga.font = "Amiga Topaz 1+";
  ModeRun run = RunWith(WithSauce(Art(80), amiga), {});
  ASSERT_EQ(run.result.exit_code, 0);
  EXPECT_EQ(run.png.ihdr.width, 640u);
  EXPECT_NE(run.result.err.find(": font Amiga Topaz 1+ is not available: shown with IBM VGA\n"),
            std::string::npos)
      << run.result.err;
  EXPECT_EQ(std::count(run.result.err.begin(), run.result.err.end(), '\n'), 1) << run.result.err;
  const std::string dir = TempDir();
  WriteFile(dir + "/amiga.ans", WithSauce("x", amiga));
  ProcessResult info = RunAnsiscope({"--info", dir + "/amiga.ans"});
  EXPECT_NE(info.out.find("note: font Amiga Topaz 1+ is not available: shown with IBM VGA\n"),
            std::string::npos)
      << info.out;
  EXPECT_NE(info.out.find("text mode: 80x25, cells of 16 lines, 640x400 in pictures"),
            std::string::npos)
      << info.out;
  SauceFields vga50;
  vga50.font = "IBM VGA50 850";
  WriteFile(dir + "/vga50.ans", WithSauce("x", vga50));
  info = RunAnsiscope({"--info=json", dir + "/vga50.ans"});
  EXPECT_NE(info.out.find("\"text_mode\":{\"columns\":80,\"rows\":50,\"char_height\":8,"
                          "\"double_width\":false,\"picture_width\":640,\"picture_height\":400,"
                          "\"why\":\"SAUCE font IBM VGA50\"}"),
            std::string::npos)
      << info.out;
  EXPECT_NE(info.out.find("\"glyphs\":{\"codepage\":850,\"height\":8,"
                          "\"why\":\"SAUCE font IBM VGA50 850\"},\"note\":null"),
            std::string::npos)
      << info.out;
}

// The --font's height must be the text mode's: else one line and 64, nothing written.
TEST(TextModeRun, TheFontsHeightIsTheModes) {
  const std::string dir = TempDir();
  std::string raw8;
  for (int g = 0; g < 256; ++g) raw8.append(8, static_cast<char>(g));
  WriteFile(dir + "/eight.fnt", raw8);
  ModeRun run = RunWith(Art(80), {"--font=" + dir + "/eight.fnt", "--text-mode=80x50"});
  EXPECT_EQ(run.result.exit_code, 0) << run.result.err;
  EXPECT_EQ(run.png.ihdr.height, 400u);
  run = RunWith(Art(80), {"--font=" + dir + "/eight.fnt"});
  EXPECT_EQ(run.result.exit_code, 64);
  EXPECT_EQ(run.result.err, "ansiscope: " + dir +
                                "/eight.fnt: the font's glyphs are 8 lines high; the text mode "
                                "80x25:16 has cells of 16 (--text-mode or --font)\n");
  EXPECT_FALSE(run.png.ok);
}

}  // namespace
}  // namespace ansiscope::testing
