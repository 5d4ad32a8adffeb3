// End to end: the --png of a graphics file decodes to the framebuffer the file drew.
#include <gtest/gtest.h>
#include <spng.h>

#include <map>
#include <memory>
#include <utility>

#include "process.h"

namespace ansiscope::testing {
namespace {

// Pixels are packed row by row at three bytes each with no padding. In a 640-wide picture, red at
// (437, 65) is byte (65 * 640 + 437) * 3 = 126111. Color checks no bounds, so callers stay below
// width and height.
struct Picture {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
  uint8_t Color(uint32_t x, uint32_t y, int channel) const {
    return rgb[(static_cast<size_t>(y) * width + x) * 3 + channel];
  }
};

// Width and height are filled in last, so a failure at any step returns a 0 by 0 picture, which
// then fails the callers' size checks. The context reads straight from bytes, which must outlive
// it.
Picture Decode(const std::string& bytes) {
  Picture pic;
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> ctx(spng_ctx_new(0), spng_ctx_free);
  spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size());
  spng_ihdr ihdr;
  if (spng_get_ihdr(ctx.get(), &ihdr) != 0) return pic;
  size_t size = 0;
  // Asking for RGB8 makes the decoder convert whatever colour type the PNG has, so the tests
  // compare colours, not storage.
  if (spng_decoded_image_size(ctx.get(), SPNG_FMT_RGB8, &size) != 0) return pic;
  pic.rgb.resize(size);
  if (spng_decode_image(ctx.get(), pic.rgb.data(), size, SPNG_FMT_RGB8, 0) != 0) return pic;
  pic.width = ihdr.width;
  pic.height = ihdr.height;
  return pic;
}

// Every pixel that is not black, with its RGB as 0xRRGGBB.
std::map<std::pair<uint32_t, uint32_t>, uint32_t> LitPixels(const Picture& pic) {
  std::map<std::pair<uint32_t, uint32_t>, uint32_t> lit;
  for (uint32_t y = 0; y < pic.height; ++y) {
    for (uint32_t x = 0; x < pic.width; ++x) {
      uint32_t rgb = pic.Color(x, y, 0) << 16 | pic.Color(x, y, 1) << 8 | pic.Color(x, y, 2);
      if (rgb != 0) lit[{x, y}] = rgb;
    }
  }
  return lit;
}

TEST(GraphicsPng, RandomPixelsOfAFreshRunShowInTheirColours) {
  struct Case {
    const char* fixture;
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> lit;
  } cases[] = {
      {"graphics/random_pixels",
       {{{0, 140}, 0xFFFF55}, {{496, 163}, 0xAAAAAA}, {{437, 65}, 0xAA00AA}}},
      {"graphics/random_pixels_one_colour",
       {{{0, 140}, 0xAA0000}, {{197, 343}, 0xAA0000}, {{633, 428}, 0xAA0000}}},
  };
  for (const Case& c : cases) {
    const std::string png = TempDir() + "/out.png";
    ProcessResult run =
        RunAnsiscope({"--display=none", "--png=" + png, FixturePath(c.fixture) + ".ans"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    Picture pic = Decode(ReadFile(png));
    // The size needs its own check: the map of lit pixels would be equal for a picture with extra
    // black rows or columns.
    EXPECT_EQ(pic.width, 640u) << c.fixture;
    EXPECT_EQ(pic.height, 480u) << c.fixture;
    EXPECT_EQ(LitPixels(pic), c.lit) << c.fixture;
  }
}

TEST(GraphicsPng, EgaPictureIs640By350) {
  const std::string png = TempDir() + "/ega.png";
  ProcessResult run = RunAnsiscope({"--display=none", "--adapter=ega", "--png=" + png,
                                    FixturePath("graphics/ega_screen") + ".ans"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  Picture pic = Decode(ReadFile(png));
  EXPECT_EQ(pic.width, 640u);
  EXPECT_EQ(pic.height, 350u);
  // Comparing whole maps also fails on a stray lit pixel elsewhere, not just on a wrong one at (1,
  // 1).
  EXPECT_EQ(LitPixels(pic),
            (std::map<std::pair<uint32_t, uint32_t>, uint32_t>{{{1, 1}, 0x0000AA}}));
}

}  // namespace
}  // namespace ansiscope::testing
