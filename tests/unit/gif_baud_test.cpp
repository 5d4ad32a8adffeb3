// --gif frames and their delays, decoded from the file; --baud pacing in virtual time.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "process.h"

namespace ansiscope::testing {
namespace {

struct Frame {
  int delay_cs = 0;
  int left = 0, top = 0, width = 0, height = 0;
  std::vector<uint8_t> canvas;  // the whole picture after this frame, composited
};

struct Gif {
  int width = 0, height = 0;
  bool loops = false;  // a NETSCAPE2.0 loop extension says play forever
  std::vector<Frame> frames;
};

Gif DecodeGif(const std::string& path) {
  Gif gif;
  int error = 0;
  GifFileType* file = DGifOpenFileName(path.c_str(), &error);
  if (!file) return gif;
  if (DGifSlurp(file) != GIF_OK) {
    DGifCloseFile(file, &error);
    return gif;
  }
  gif.width = file->SWidth;
  gif.height = file->SHeight;
  std::vector<uint8_t> canvas(static_cast<size_t>(gif.width) * gif.height, 0);
  for (int i = 0; i < file->ImageCount; ++i) {
    const SavedImage& image = file->SavedImages[i];
    for (int e = 0; e < image.ExtensionBlockCount; ++e) {
      const ExtensionBlock& block = image.ExtensionBlocks[e];
      if (block.Function == APPLICATION_EXT_FUNC_CODE && block.ByteCount == 11 &&
          std::memcmp(block.Bytes, "NETSCAPE2.0", 11) == 0 && e + 1 < image.ExtensionBlockCount) {
        const ExtensionBlock& data = image.ExtensionBlocks[e + 1];
        gif.loops =
            data.ByteCount == 3 && data.Bytes[0] == 1 && data.Bytes[1] == 0 && data.Bytes[2] == 0;
      }
    }
    GraphicsControlBlock gcb = {};
    DGifSavedExtensionToGCB(file, i, &gcb);
    Frame frame;
    frame.delay_cs = gcb.DelayTime;
    frame.left = image.ImageDesc.Left;
    frame.top = image.ImageDesc.Top;
    frame.width = image.ImageDesc.Width;
    frame.height = image.ImageDesc.Height;
    for (int y = 0; y < frame.height; ++y) {
      for (int x = 0; x < frame.width; ++x) {
        int cx = frame.left + x, cy = frame.top + y;
        if (cx < gif.width && cy < gif.height) {
          canvas[static_cast<size_t>(cy) * gif.width + cx] = image.RasterBits[y * frame.width + x];
        }
      }
    }
    frame.canvas = canvas;
    gif.frames.push_back(std::move(frame));
  }
  DGifCloseFile(file, &error);
  return gif;
}

// Pixels of text cell (column, row) in a 640-wide picture that have the given colour.
int CellPixels(const Gif& gif, const Frame& frame, int column, int row, uint8_t colour) {
  int count = 0;
  for (int y = (row - 1) * 16; y < row * 16; ++y) {
    for (int x = (column - 1) * 8; x < column * 8; ++x) {
      count += frame.canvas[static_cast<size_t>(y) * gif.width + x] == colour;
    }
  }
  return count;
}

TEST(GifOutput, FramesFollowPausesAndEncodeOnlyWhatChanged) {
  // A, a 100 ms pause, B two cells on, a 50 ms pause, then C on the next row.
  const std::string dir = TempDir();
  ProcessResult run =
      RunAnsiscope({"--display=none", "--gif=" + dir + "/a.gif", FixturePath("gif/moves.ans")});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  Gif gif = DecodeGif(dir + "/a.gif");
  EXPECT_EQ(gif.width, 640);
  EXPECT_EQ(gif.height, 400);
  ASSERT_EQ(gif.frames.size(), 3u);
  EXPECT_EQ(gif.frames[0].delay_cs, 10);
  EXPECT_EQ(gif.frames[1].delay_cs, 5);
  EXPECT_EQ(gif.frames[2].delay_cs, 2);  // the end follows at once: the shortest frame
  // The first frame is the whole screen; the later ones only the cell that changed.
  EXPECT_EQ(gif.frames[0].width * gif.frames[0].height, 640 * 400);
  EXPECT_GE(gif.frames[1].left, 16);
  EXPECT_LE(gif.frames[1].left + gif.frames[1].width, 24);
  EXPECT_LE(gif.frames[1].height, 16);
  const Frame& first = gif.frames.front();
  const Frame& last = gif.frames.back();
  EXPECT_GT(CellPixels(gif, first, 1, 1, 7), 10);
  EXPECT_EQ(CellPixels(gif, first, 3, 1, 0), 128);
  EXPECT_GT(CellPixels(gif, last, 3, 1, 14), 10);  // B in yellow
  EXPECT_GT(CellPixels(gif, last, 1, 2, 7), 10);
}

TEST(GifOutput, BlinkingTextAlternatesAtTheVgaRate) {
  const std::string dir = TempDir();
  const std::string file = dir + "/blink.ans";
  WriteFile(file, "\x1b[5mX\x1b[1000P");
  ProcessResult run = RunAnsiscope({"--display=none", "--gif=" + dir + "/b.gif", file});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  Gif gif = DecodeGif(dir + "/b.gif");
  // Phases of 16/70 s: toggles at 22.9, 45.7, 68.6 and 91.4 cs; the run ends at 100 cs,
  // in the visible phase. Then one whole blink cycle, visible and hidden, and the GIF loops.
  ASSERT_EQ(gif.frames.size(), 6u);
  const int expected_delays[] = {22, 23, 23, 23, 9 + 23, 23};
  int total = 0;
  for (size_t i = 0; i < gif.frames.size(); ++i) {
    EXPECT_EQ(gif.frames[i].delay_cs, expected_delays[i]) << "frame " << i;
    total += gif.frames[i].delay_cs;
    bool visible = CellPixels(gif, gif.frames[i], 1, 1, 7) > 0;
    EXPECT_EQ(visible, i % 2 == 0) << "frame " << i;
  }
  // The run's 100 cs line up with --wav; the cycle follows them.
  EXPECT_EQ(total, 100 + 2 * 23);
  EXPECT_TRUE(gif.loops);
}

// The shipped colour table blinks: its GIF shows both phases at the end and loops; with
// --gif-hold the final screen stays longer first; with iCE colours nothing blinks and the
// GIF plays once.
TEST(GifOutput, FinalBlinkCycleHoldAndIce) {
  const std::string dir = TempDir();
  const std::string colours = SourceDir() + "/examples/colours.ans";
  ASSERT_EQ(RunAnsiscope({"--display=none", "--gif=" + dir + "/c.gif", colours}).exit_code, 0);
  Gif gif = DecodeGif(dir + "/c.gif");
  ASSERT_GE(gif.frames.size(), 2u);
  EXPECT_TRUE(gif.loops);
  const Frame& visible = gif.frames[gif.frames.size() - 2];
  const Frame& hidden = gif.frames.back();
  EXPECT_EQ(hidden.delay_cs, 23);
  EXPECT_NE(visible.canvas, hidden.canvas);
  ASSERT_EQ(RunAnsiscope({"--display=none", "--gif-hold=2.5", "--gif=" + dir + "/h.gif", colours})
                .exit_code,
            0);
  Gif held = DecodeGif(dir + "/h.gif");
  ASSERT_EQ(held.frames.size(), gif.frames.size());
  int total = 0, held_total = 0;
  for (const Frame& f : gif.frames) total += f.delay_cs;
  for (const Frame& f : held.frames) held_total += f.delay_cs;
  EXPECT_EQ(held_total, total + 250);
  ASSERT_EQ(
      RunAnsiscope({"--display=none", "--ice=on", "--gif=" + dir + "/i.gif", colours}).exit_code,
      0);
  Gif ice = DecodeGif(dir + "/i.gif");
  EXPECT_FALSE(ice.loops);
  EXPECT_EQ(ice.frames.size(), 1u);  // drawn at once, nothing blinks
}

// A pipe cannot be patched: the GIF streams, its logical screen the tallest display the run
// could show, written up front; 9-dot cells make it 720 wide, and 4:3 stretches the rows.
TEST(GifOutput, StreamsToAPipeAndTakesTheCellWidthAndAspect) {
  const std::string dir = TempDir();
  const std::string command = std::string("'") + ANSISCOPE_BINARY +
                              "' --display=none --gif=/dev/stdout '" +
                              FixturePath("gif/moves.ans") + "' | cat > '" + dir + "/piped.gif'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  Gif piped = DecodeGif(dir + "/piped.gif");
  EXPECT_EQ(piped.width, 640);
  EXPECT_EQ(piped.height, 480);  // VGA graphics could have come
  EXPECT_EQ(piped.frames.size(), 3u);
  ASSERT_EQ(RunAnsiscope({"--display=none", "--cell-width=9", "--aspect=4:3",
                          "--gif=" + dir + "/wide.gif", FixturePath("gif/moves.ans")})
                .exit_code,
            0);
  Gif wide = DecodeGif(dir + "/wide.gif");
  EXPECT_EQ(wide.width, 720);
  EXPECT_EQ(wide.height, 540);
  EXPECT_EQ(wide.frames[0].width * wide.frames[0].height, 720 * 540);
}

TEST(GifOutput, UnwritableTargetIsAHostError) {
  ProcessResult run =
      RunAnsiscope({"--display=none", "--gif=/dev/full", FixturePath("gif/moves.ans")});
  EXPECT_EQ(run.exit_code, 74);
  EXPECT_NE(run.err.find("/dev/full"), std::string::npos) << run.err;
}

// Samples in a 16-bit mono WAV file, from its data chunk's size.
size_t WavSamples(const std::string& bytes) {
  size_t pos = 12;
  while (pos + 8 <= bytes.size()) {
    uint32_t size;
    std::memcpy(&size, bytes.data() + pos + 4, 4);
    if (bytes.compare(pos, 4, "data") == 0) return size / 2;
    pos += 8 + size;
  }
  return 0;
}

TEST(Baud, EveryByteCostsItsLineTimeWhileMusicPlays) {
  // Music at the top of the file, then plain text up to 2400 bytes in all.
  std::string data = "\x1b[MT120L8CDEFGAB\x0e";
  while (data.size() < 2400) data += (data.size() % 80 == 79) ? '\n' : 'x';
  const std::string dir = TempDir();
  WriteFile(dir + "/line.ans", data);
  ProcessResult run = RunAnsiscope({"--display=none", "--baud=2400", "--wav=" + dir + "/o.wav",
                                    "--trace=" + dir + "/o.trace", dir + "/line.ans"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // 2400 bytes of 10 bits at 2400 bit/s: 10 s of virtual time, 480,000 samples.
  EXPECT_NEAR(static_cast<double>(WavSamples(ReadFile(dir + "/o.wav"))), 480000.0, 1.0);
  // The capture ends at byte 18 (75 ms): the first note sounds on tick 2, and all seven
  // notes (5 ticks each) have played by tick 37, long before the last byte at tick 182.
  std::string trace = ReadFile(dir + "/o.trace");
  EXPECT_EQ(trace.substr(0, trace.find('\n')), "2 tone 1126");
  unsigned long last_tick = std::stoul(trace.substr(trace.rfind('\n', trace.size() - 2) + 1));
  EXPECT_LT(last_tick, 60u);
  EXPECT_NE(trace.find(" tone 597"), std::string::npos);  // B of octave 4, the last note
}

TEST(Baud, PausesAddToTheLineTime) {
  const std::string dir = TempDir();
  WriteFile(dir + "/p.ans", std::string(240, 'x') + "\x1b[1000P");
  ProcessResult run =
      RunAnsiscope({"--display=none", "--baud=2400", "--wav=" + dir + "/p.wav", dir + "/p.ans"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  // 247 bytes at 2400 baud (1.029 s) and the pause's 1 s.
  EXPECT_NEAR(static_cast<double>(WavSamples(ReadFile(dir + "/p.wav"))),
              (247.0 / 240.0 + 1.0) * 48000.0, 1.0);
}

}  // namespace
}  // namespace ansiscope::testing
