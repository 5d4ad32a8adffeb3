// The GIF encoder against giflib's decoder: frames of every shape from one pixel to the
// whole screen, of noise (whose codes fill the table and clear it many times), of runs and
// of one colour, each decoded to the same pixels, delays and rectangles; and the frames
// encoded on a worker thread, the same bytes as the writer's own; frames seen before
// recalled as the bytes they made.
#include "output/gif_writer.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "output/gif_frames.h"

#ifdef ANSISCOPE_HAVE_GIF
#include <gif_lib.h>
#endif

namespace ansiscope::testing {
namespace {

#ifdef ANSISCOPE_HAVE_GIF
struct Frame {
  int left, top, width, height;
  uint16_t delay_cs;
  std::vector<uint8_t> pixels;
};

struct Reader {
  const std::vector<uint8_t>* bytes;
  size_t at = 0;
};

int ReadBytes(GifFileType* gif, GifByteType* out, int n) {
  auto* r = static_cast<Reader*>(gif->UserData);
  const size_t take = std::min(static_cast<size_t>(n), r->bytes->size() - r->at);
  std::copy_n(r->bytes->data() + r->at, take, out);
  r->at += take;
  return static_cast<int>(take);
}

TEST(GifWriter, GiflibDecodesEveryFrameToThePixelsGiven) {
  std::mt19937 rng(7);
  std::vector<Frame> frames;
  const int shapes[][2] = {{1, 1}, {640, 480}, {3, 200}, {640, 1}, {17, 16}, {256, 256}};
  for (int kind = 0; kind < 3; ++kind) {
    for (const auto& shape : shapes) {
      Frame f{static_cast<int>(rng() % (641 - shape[0])),
              static_cast<int>(rng() % (481 - shape[1])),
              shape[0],
              shape[1],
              static_cast<uint16_t>(rng() % 65536),
              {}};
      f.pixels.resize(static_cast<size_t>(f.width) * f.height);
      for (size_t i = 0; i < f.pixels.size(); ++i) {
        f.pixels[i] = kind == 0   ? static_cast<uint8_t>(rng() % 16)     // noise
                      : kind == 1 ? static_cast<uint8_t>((i / 37) % 16)  // runs
                                  : static_cast<uint8_t>(9);             // one colour
      }
      frames.push_back(std::move(f));
    }
  }
  uint8_t palette[16][3];
  for (int i = 0; i < 16; ++i) palette[i][0] = palette[i][1] = palette[i][2] = uint8_t(i * 17);
  GifWriter writer;
  writer.Header(640, 480, palette);
  writer.Comment("a comment");
  for (const Frame& f : frames) {
    writer.BeginFrame(f.delay_cs, f.left, f.top, f.width, f.height);
    // In lines of any length, as the frames' rows and scaled rows come.
    for (size_t at = 0; at < f.pixels.size();) {
      const size_t n = std::min<size_t>(f.pixels.size() - at, 1 + rng() % 700);
      writer.Pixels(f.pixels.data() + at, n);
      at += n;
    }
  }
  writer.Trailer();
  Reader reader{&writer.bytes()};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, ReadBytes, &error);
  ASSERT_TRUE(gif);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK) << gif->Error;
  EXPECT_EQ(reader.at, writer.bytes().size());
  EXPECT_EQ(gif->SWidth, 640);
  EXPECT_EQ(gif->SHeight, 480);
  ASSERT_EQ(gif->ImageCount, static_cast<int>(frames.size()));
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& image = gif->SavedImages[i];
    const Frame& f = frames[static_cast<size_t>(i)];
    EXPECT_EQ(image.ImageDesc.Left, f.left);
    EXPECT_EQ(image.ImageDesc.Top, f.top);
    ASSERT_EQ(image.ImageDesc.Width, f.width);
    ASSERT_EQ(image.ImageDesc.Height, f.height);
    EXPECT_TRUE(std::equal(f.pixels.begin(), f.pixels.end(), image.RasterBits)) << "frame " << i;
    GraphicsControlBlock gcb;
    ASSERT_EQ(DGifSavedExtensionToGCB(gif, i, &gcb), GIF_OK);
    EXPECT_EQ(gcb.DelayTime, f.delay_cs);
    EXPECT_EQ(gcb.DisposalMode, DISPOSE_DO_NOT);
    EXPECT_EQ(gcb.TransparentColor, NO_TRANSPARENT_COLOR);
  }
  DGifCloseFile(gif, &error);
}
#endif

TEST(GifWriter, FramesSeenBeforeMakeTheBytesTheyMadeThen) {
  // Frames given whole, many seen before, against the same frames given in two pieces
  // (encoded every time): the same bytes. The pool holds frames that differ in their last
  // pixel only, that are a prefix of another, past the size kept, and
  // enough of them to empty the table of frames kept many times over.
  std::mt19937 rng(5);
  std::vector<std::vector<uint8_t>> pool;
  for (int i = 0; i < 3000; ++i) {
    const size_t n = i % 500 == 0 ? 20000 + rng() % 5000 : 2 + rng() % 700;
    std::vector<uint8_t> f(n);
    for (size_t k = 0; k < n; ++k) {
      f[k] = static_cast<uint8_t>(i % 4 == 0 ? rng() % 16 : (k / (1 + i % 9) + i) % 16);
    }
    pool.push_back(f);
    if (i % 7 == 0 && n > 2) {
      f.back() = static_cast<uint8_t>((f.back() + 1) % 16);
      pool.push_back(f);
      f.pop_back();
      pool.push_back(f);
    }
  }
  GifWriter whole, pieces;
  for (int round = 0; round < 4; ++round) {
    // Recently used frames come back often, as a file's glyphs do, and older ones at times.
    for (size_t i = 0; i < pool.size(); ++i) {
      const size_t pick = rng() % 3 ? i - std::min<size_t>(i, rng() % 8) : rng() % pool.size();
      const std::vector<uint8_t>& f = pool[pick];
      const int width = static_cast<int>(f.size());
      whole.BeginFrame(static_cast<uint16_t>(i), 0, 0, width, 1);
      whole.Pixels(f.data(), f.size());
      pieces.BeginFrame(static_cast<uint16_t>(i), 0, 0, width, 1);
      pieces.Pixels(f.data(), f.size() / 2);
      pieces.Pixels(f.data() + f.size() / 2, f.size() - f.size() / 2);
      ASSERT_EQ(whole.bytes().size(), pieces.bytes().size()) << "round " << round << " frame " << i;
    }
  }
  EXPECT_TRUE(whole.bytes() == pieces.bytes());
  EXPECT_GT(whole.frames_recalled(), pool.size());
  EXPECT_EQ(pieces.frames_recalled(), 0u);
}

TEST(GifFrameEncoder, SameBytesAsTheWriterAloneInOrderAtEveryHandOver) {
  // Frames through the worker thread, for one batch and for many more than it holds in
  // flight (whole screens, slivers, single pixels; noise that fills the code table): the
  // bytes the writer alone makes, each piece taken as it comes a prefix of them, and the
  // pieces at the same frames however fast the worker went; on one core, the same bytes.
  std::mt19937 rng(11);
  for (const int count : {3, 40, 3000}) {
    struct Shape {
      uint16_t delay_cs;
      int left, top, width, height;
      std::vector<uint8_t> pixels;
    };
    std::vector<Shape> shapes;
    for (int i = 0; i < count; ++i) {
      const int kind = static_cast<int>(rng() % 64);  // 0: a screen, 1 to 15: a pixel
      const int width = kind == 0 ? 640 : kind < 16 ? 1 : 1 + static_cast<int>(rng() % 40);
      const int height = kind == 0 ? 200 : kind < 16 ? 1 : 1 + static_cast<int>(rng() % 32);
      Shape f{static_cast<uint16_t>(rng()),
              static_cast<int>(rng() % 100),
              static_cast<int>(rng() % 100),
              width,
              height,
              {}};
      f.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
      for (uint8_t& p : f.pixels) p = static_cast<uint8_t>(i % 3 ? rng() % 16 : rng() % 2);
      shapes.push_back(std::move(f));
    }
    GifWriter alone;
    for (const Shape& f : shapes) {
      alone.BeginFrame(f.delay_cs, f.left, f.top, f.width, f.height);
      alone.Pixels(f.pixels.data(), f.pixels.size());
    }
    std::vector<size_t> pieces[3];
    for (int run = 0; run < 3; ++run) {
      // The third made where the process may use one core: no worker, each batch encoded
      // as it is handed over.
      cpu_set_t saved;
      ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
      if (run == 2) {
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int c = 0; c < CPU_SETSIZE; ++c) {
          if (CPU_ISSET(c, &saved)) {
            CPU_SET(c, &one);
            break;
          }
        }
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
      }
      GifFrameEncoder encoder;
      if (run == 2) {
        ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
      }
      std::vector<uint8_t> out;
      for (const Shape& f : shapes) {
        encoder.BeginFrame(f.delay_cs, f.left, f.top, f.width, f.height);
        // In rows, as the GIF's rows come.
        for (int y = 0; y < f.height; ++y) {
          encoder.Pixels(f.pixels.data() + static_cast<size_t>(y) * f.width,
                         static_cast<size_t>(f.width));
        }
        if (run == 1 && rng() % 50 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        encoder.TakeEncoded(out);
        pieces[run].push_back(out.size());
        ASSERT_TRUE(std::equal(out.begin(), out.end(), alone.bytes().begin())) << count;
      }
      encoder.Finish(out);
      EXPECT_TRUE(out == alone.bytes()) << count << " frames";
    }
    EXPECT_EQ(pieces[0], pieces[1]) << count << " frames";
  }
}

}  // namespace
}  // namespace ansiscope::testing
