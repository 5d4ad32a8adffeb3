// How a file is shown, decided from its SAUCE record and the options: iCE colours, dots
// per cell and the 4:3 stretch, seen in the PNG's size and in the colour of a cell whose
// attribute has the blink bit.
#include <gtest/gtest.h>

#include <string>

#include "png_decode.h"
#include "process.h"
#include "sauce_bytes.h"

namespace ansiscope::testing {
namespace {

// A file whose first cell is a space on a blinking red background (attribute C7h: bright
// red under iCE colours, red otherwise), with a SAUCE record carrying flags when asked.
std::string Art(int flags) {
  std::string art = "\x1b[5;41m \x1b[0m";
  if (flags < 0) return art;
  return WithSauce(art, {.date = "19960101", .flags = static_cast<uint8_t>(flags)});
}

constexpr int kNoSauce = -1;
constexpr int kIce = 0x01, kNineDots = 0x04, kEightDots = 0x02, kSquare = 0x10;

TEST(DisplaySettings, SauceFlagsAndOptionsDecideThePicture) {
  struct Case {
    const char* name;
    int flags;
    std::vector<std::string> options;
    int width, height;
    uint8_t first_cell;  // the colour of the blink-bit cell's background
  } cases[] = {
      {"no SAUCE: 8 dots, square, blink", kNoSauce, {}, 640, 400, 4},
      {"SAUCE, no flags", 0, {}, 640, 400, 4},
      {"SAUCE iCE", kIce, {}, 640, 400, 12},
      {"SAUCE 9 dots", kNineDots, {}, 720, 400, 4},
      {"SAUCE 8 dots", kEightDots, {}, 640, 400, 4},
      {"SAUCE square pixels: pictures are square already", kSquare, {}, 640, 400, 4},
      {"SAUCE everything", kIce | kNineDots | kSquare, {}, 720, 400, 12},
      {"--ice=on without SAUCE", kNoSauce, {"--ice=on"}, 640, 400, 12},
      {"--ice=off over SAUCE iCE", kIce, {"--ice=off"}, 640, 400, 4},
      {"--cell-width=9 without SAUCE", kNoSauce, {"--cell-width=9"}, 720, 400, 4},
      {"--cell-width=8 over SAUCE 9 dots", kNineDots, {"--cell-width=8"}, 640, 400, 4},
      {"--aspect=4:3", kNoSauce, {"--aspect=4:3"}, 640, 480, 4},
      {"--aspect=4:3 with 9 dots", kNineDots, {"--aspect=4:3"}, 720, 540, 4},
      {"--aspect=square over SAUCE", kSquare, {"--aspect=square"}, 640, 400, 4},
  };
  const std::string dir = TempDir();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(dir + "/art.ans", Art(c.flags));
    std::vector<std::string> args = {"--display=none", "--png=" + dir + "/art.png"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(dir + "/art.ans");
    ProcessResult run = RunAnsiscope(args);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    DecodedPng png = DecodePng(ReadFile(dir + "/art.png"));
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_EQ(static_cast<int>(png.ihdr.width), c.width);
    EXPECT_EQ(static_cast<int>(png.ihdr.height), c.height);
    EXPECT_EQ(png.At(2, 2), c.first_cell);
    // The dump keeps the raw attribute whatever the picture shows.
    ASSERT_EQ(
        RunAnsiscope({"--display=none", "--dump=" + dir + "/art.dump", dir + "/art.ans"}).exit_code,
        0);
    const std::string dump = ReadFile(dir + "/art.dump");
    size_t line = 0;
    for (int n = 0; n < 30; ++n) line = dump.find('\n', line) + 1;  // header and glyph rows
    EXPECT_EQ(dump.substr(line, 2), "C7");
  }
}

}  // namespace
}  // namespace ansiscope::testing
