// Pictures for the web: --scale multiplies every kind of picture by whole pixels, and
// --thumbnail writes a box-filtered colour picture of the whole --png beside it, as a
// palette or a 24-bit PNG, whichever is smaller.
#include <gtest/gtest.h>
#include <spng.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "png_decode.h"
#include "process.h"
#include "render/palette.h"

#ifdef ANSISCOPE_HAVE_GIF
#include <gif_lib.h>
#endif

namespace ansiscope::testing {
namespace {

// A picture as colour numbers (PNG palette indices or GIF pixels after every frame).
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

Picture FromPng(const std::string& path) {
  const DecodedPng png = DecodePng(ReadFile(path));
  EXPECT_TRUE(png.ok) << path << ": " << png.error;
  return {static_cast<int>(png.ihdr.width), static_cast<int>(png.ihdr.height), png.pixels};
}

#ifdef ANSISCOPE_HAVE_GIF
// The GIF's last frame laid over the ones before it.
Picture FromGif(const std::string& path) {
  Picture picture;
  int error = 0;
  GifFileType* file = DGifOpenFileName(path.c_str(), &error);
  EXPECT_TRUE(file) << path;
  if (!file) return picture;
  EXPECT_EQ(DGifSlurp(file), GIF_OK);
  picture.width = file->SWidth;
  picture.height = file->SHeight;
  picture.pixels.assign(static_cast<size_t>(picture.width) * picture.height, 0);
  for (int i = 0; i < file->ImageCount; ++i) {
    const SavedImage& image = file->SavedImages[i];
    const GifImageDesc& d = image.ImageDesc;
    for (int y = 0; y < d.Height; ++y) {
      for (int x = 0; x < d.Width; ++x) {
        if (d.Left + x < picture.width && d.Top + y < picture.height) {
          picture.pixels[static_cast<size_t>(d.Top + y) * picture.width + d.Left + x] =
              image.RasterBits[y * d.Width + x];
        }
      }
    }
  }
  DGifCloseFile(file, &error);
  return picture;
}
#endif

// Each pixel of big is the pixel of small it covers at scale.
void ExpectScaled(const Picture& small, const Picture& big, int scale, const std::string& what) {
  ASSERT_EQ(big.width, small.width * scale) << what;
  ASSERT_EQ(big.height, small.height * scale) << what;
  int wrong = 0;
  for (int y = 0; y < big.height; ++y) {
    for (int x = 0; x < big.width; ++x) wrong += big.At(x, y) != small.At(x / scale, y / scale);
  }
  EXPECT_EQ(wrong, 0) << what;
}

TEST(PictureScale, EveryPictureIsMultipliedByWholePixels) {
  const std::string dir = TempDir();
  std::string tall = "\x1b[0m";
  for (int i = 0; i < 40; ++i)
    tall += "\x1b[1;3" + std::to_string(i % 8) + "mline " + std::to_string(i) + "\xdb\xb0\r\n";
  WriteFile(dir + "/tall.ans", tall);
  WriteFile(dir + "/gfx.ans", "\x1b[G100;80;60O\x1b[G300;200;40O");
  std::string bin;
  for (int i = 0; i < 160 * 3; ++i)
    bin += std::string{static_cast<char>('A' + i % 26), static_cast<char>(i % 128)};
  WriteFile(dir + "/art.bin", bin);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool gif;
  };
  const std::vector<Case> cases = {
      {"text screen", {"--png=%o", dir + "/tall.ans"}, false},
      {"text screen, 9 dots, 4:3",
       {"--cell-width=9", "--aspect=4:3", "--png=%o", dir + "/tall.ans"},
       false},
      {"whole drawing", {"--canvas=full", "--png=%o", dir + "/tall.ans"}, false},
      {"graphics screen", {"--png=%o", dir + "/gfx.ans"}, false},
      {"binary art", {"--png=%o", dir + "/art.bin"}, false},
#ifdef ANSISCOPE_HAVE_GIF
      {"animation", {"--gif=%o", dir + "/tall.ans"}, true},
      {"animation of graphics, 4:3", {"--aspect=4:3", "--gif=%o", dir + "/gfx.ans"}, true},
#endif
  };
  for (const Case& c : cases) {
    Picture one;
    for (int scale : {1, 2, 3}) {
      std::vector<std::string> args = {"--display=none", "--scale=" + std::to_string(scale)};
      const std::string out = dir + "/out" + std::to_string(scale) + (c.gif ? ".gif" : ".png");
      for (std::string arg : c.args) {
        if (const size_t at = arg.find("%o"); at != std::string::npos) arg.replace(at, 2, out);
        args.push_back(arg);
      }
      const ProcessResult run = RunAnsiscope(args);
      ASSERT_EQ(run.exit_code, 0) << c.name << ": " << run.err;
#ifdef ANSISCOPE_HAVE_GIF
      const Picture picture = c.gif ? FromGif(out) : FromPng(out);
#else
      const Picture picture = FromPng(out);
#endif
      if (scale == 1) {
        one = picture;
      } else {
        ExpectScaled(one, picture, scale, std::string(c.name) + " x" + std::to_string(scale));
      }
    }
  }
}

struct Rgb {
  int width = 0, height = 0;
  uint8_t colour_type = 0;
  std::vector<uint8_t> pixels;  // 3 bytes a pixel
};

Rgb DecodeRgb(const std::string& path) {
  Rgb rgb;
  const std::string data = ReadFile(path);
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_buffer(ctx, data.data(), data.size());
  spng_ihdr ihdr = {};
  size_t size = 0;
  int rc = spng_get_ihdr(ctx, &ihdr);
  if (rc == 0) rc = spng_decoded_image_size(ctx, SPNG_FMT_RGB8, &size);
  rgb.pixels.resize(size);
  if (rc == 0) rc = spng_decode_image(ctx, rgb.pixels.data(), size, SPNG_FMT_RGB8, 0);
  spng_ctx_free(ctx);
  EXPECT_EQ(rc, 0) << path << ": " << spng_strerror(rc);
  rgb.width = static_cast<int>(ihdr.width);
  rgb.height = static_cast<int>(ihdr.height);
  rgb.colour_type = ihdr.color_type;
  return rgb;
}

// The mean of each channel over a picture of colour numbers or of RGB.
std::vector<double> MeanOf(const Picture& p) {
  std::vector<double> mean(3, 0);
  for (uint8_t c : p.pixels) {
    for (int k = 0; k < 3; ++k) mean[k] += kPcPaletteRgb[c][k];
  }
  for (double& m : mean) m /= static_cast<double>(p.pixels.size());
  return mean;
}
std::vector<double> MeanOf(const Rgb& p) {
  std::vector<double> mean(3, 0);
  for (size_t i = 0; i < p.pixels.size(); ++i) mean[i % 3] += p.pixels[i];
  for (double& m : mean) m /= static_cast<double>(p.pixels.size() / 3);
  return mean;
}

TEST(Thumbnail, BoxFilteredBesideThePictureInTheSmallerForm) {
  const std::string dir = TempDir();
  // Left half red, right half blue, for 25 rows: a thumbnail of few colours. Each row is
  // placed by the cursor, so that no row's 80th column wraps into the next.
  std::string halves;
  for (int r = 1; r <= 25; ++r)
    halves += "\x1b[" + std::to_string(r) + ";1H\x1b[41m" + std::string(40, ' ') + "\x1b[44m" +
              std::string(39, ' ');
  WriteFile(dir + "/halves.ans", halves);
  // Shades in random colours: their averages come to far more than 256 colours.
  std::string shades;
  uint32_t x = 7;
  for (int i = 0; i < 80 * 24; ++i) {
    x = x * 1103515245 + 12345;
    shades += "\x1b[" + std::to_string(30 + (x >> 16) % 8) + ";" +
              std::to_string(40 + (x >> 20) % 8) + "m" + static_cast<char>(0xB0 + (x >> 24) % 3);
  }
  WriteFile(dir + "/shades.ans", shades);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string png, thumb;
    int width, height;
    uint8_t colour_type;  // 3: palette, 2: RGB
  };
  const std::vector<Case> cases = {
      {"two colours: a palette",
       {"--png=" + dir + "/halves.png", "--thumbnail=64", dir + "/halves.ans"},
       dir + "/halves.png",
       dir + "/halves.thumb.png",
       64,
       40,
       3},
      {"scaled, a name without .png",
       {"--scale=2", "--png=" + dir + "/big", "--thumbnail=100", dir + "/halves.ans"},
       dir + "/big",
       dir + "/big.thumb.png",
       100,
       63,
       3},
      {"random shades: 24-bit",
       {"--png=" + dir + "/noise.png", "--thumbnail=200", dir + "/shades.ans"},
       dir + "/noise.png",
       dir + "/noise.thumb.png",
       200,
       125,
       2},
      {"whole drawing",
       {"--canvas=full", "--png=" + dir + "/tall.png", "--thumbnail=40",
        SourceDir() + "/examples/tall.ans"},
       dir + "/tall.png",
       dir + "/tall.thumb.png",
       40,
       0,
       0},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--display=none"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProcessResult run = RunAnsiscope(args);
    ASSERT_EQ(run.exit_code, 0) << c.name << ": " << run.err;
    const Picture picture = FromPng(c.png);
    const Rgb thumb = DecodeRgb(c.thumb);
    EXPECT_EQ(thumb.width, c.width) << c.name;
    // The picture's shape, rounded.
    const int height =
        c.height ? c.height : (picture.height * c.width + picture.width / 2) / picture.width;
    EXPECT_EQ(thumb.height, height) << c.name;
    if (c.colour_type) {
      EXPECT_EQ(thumb.colour_type, c.colour_type) << c.name;
    }
    // A box filter keeps the picture's mean colour.
    const std::vector<double> want = MeanOf(picture), got = MeanOf(thumb);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(got[k], want[k], 1.5) << c.name << " channel " << k;
  }
  // The halves: each side exactly its colour in the picture, away from the edge between
  // them and from the unwritten last column.
  const Picture picture = FromPng(dir + "/halves.png");
  const Rgb two = DecodeRgb(dir + "/halves.thumb.png");
  const uint8_t* left = kPcPaletteRgb[picture.At(0, 0)];
  const uint8_t* right = kPcPaletteRgb[picture.At(picture.width * 3 / 4, 0)];
  EXPECT_NE(picture.At(0, 0), picture.At(picture.width * 3 / 4, 0));
  EXPECT_EQ(std::vector<uint8_t>(two.pixels.begin(), two.pixels.begin() + 3),
            std::vector<uint8_t>(left, left + 3));
  const auto three_quarters = two.pixels.begin() + 3 * (two.width * 3 / 4);
  EXPECT_EQ(std::vector<uint8_t>(three_quarters, three_quarters + 3),
            std::vector<uint8_t>(right, right + 3));
}

// Past the bytes it holds for the choice of form, a thumbnail of few colours is written as
// 24-bit as it goes: as wide as the picture, every pixel its colour, at any height.
TEST(Thumbnail, PastItsHeldBytesItIsWrittenAsItGoes) {
  const std::string dir = TempDir();
  std::string bin;
  uint32_t x = 11;
  for (int i = 0; i < 160 * 1000; ++i) {
    x = x * 1103515245 + 12345;
    bin += {static_cast<char>(0xB0 + (x >> 16) % 3), static_cast<char>(x >> 24)};
  }
  WriteFile(dir + "/noise.bin", bin);
  const ProcessResult run = RunAnsiscope(
      {"--display=none", "--png=" + dir + "/noise.png", "--thumbnail=1280", dir + "/noise.bin"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  const Picture picture = FromPng(dir + "/noise.png");
  const Rgb thumb = DecodeRgb(dir + "/noise.thumb.png");
  ASSERT_EQ(thumb.width, picture.width);
  ASSERT_EQ(thumb.height, picture.height);
  EXPECT_EQ(thumb.colour_type, 2);
  size_t wrong = 0;
  for (int py = 0; py < picture.height; ++py) {
    for (int px = 0; px < picture.width; ++px) {
      const uint8_t* want = kPcPaletteRgb[picture.At(px, py)];
      const uint8_t* got = &thumb.pixels[3 * (static_cast<size_t>(py) * thumb.width + px)];
      wrong += want[0] != got[0] || want[1] != got[1] || want[2] != got[2];
    }
  }
  EXPECT_EQ(wrong, 0u);
}

}  // namespace
}  // namespace ansiscope::testing
