// --gif frames and their delays, decoded from the file; --baud pacing in virtual time.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "png_decode.h"
#include "process.h"
#include "sauce_bytes.h"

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
  // X blinks at 1,1; of the cells 5-7 of row 24 only 6 does; 80,24 blinks.
  WriteFile(file,
            "\x1b[5mX\x1b[24;5H\x1b[0mA\x1b[5mB\x1b[0mC\x1b[24;80H\x1b[5mD\x1b[1;1H\x1b[1000P");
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
    for (int column : {1, 6, 80}) {
      const int row = column == 1 ? 1 : 24;
      const bool visible = CellPixels(gif, gif.frames[i], column, row, 7) > 0;
      EXPECT_EQ(visible, i % 2 == 0) << "frame " << i << ", column " << column;
    }
    EXPECT_GT(CellPixels(gif, gif.frames[i], 5, 24, 7), 0) << "frame " << i;
    EXPECT_GT(CellPixels(gif, gif.frames[i], 7, 24, 7), 0) << "frame " << i;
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

// Each frame, laid over the frames before it, shows the screen as it stood: the picture
// --png gives of the file cut after that step. The steps change far-apart rows at once,
// put a cell back as it was, change a row at both ends, change a cell's colour where it
// draws nothing, scroll, switch to graphics and back, and set pixels far apart and back.
TEST(GifOutput, EveryFrameShowsTheScreenOfItsStep) {
  const char* kText = "\x1b[60P";
  const char* kGraphics = "\x1b[G60P";
  const struct {
    const char* bytes;
    bool graphics;
  } steps[] = {
      {"\x1b[2J\x1b[1;1HHello\x1b[12;30H\x1b[33mworld\x1b[0m", false},
      {"\x1b[1;80HX\x1b[25;1HY", false},
      {"\x1b[1;80H ", false},
      {"\x1b[13;2H\x1b[31mA\x1b[13;79HB\x1b[0m", false},
      {"\x1b[5;5H\x1b[1m \x1b[0m\x1b[20;6HZ", false},
      {"\x1b[25;80H\r\n", false},
      {"\x1b[G5;3;14p\x1b[G639;479;9p", true},
      {"\x1b[G5;3;0p\x1b[G320;200;12p", true},
      {"\x1b[G10;10;600;400R", true},
      {"\x1b[0mBack", false},
      {"\x1b[3;3HQ\x1b[24;70HW", false},
  };
  const std::string dir = TempDir();
  for (const std::vector<std::string>& look :
       {std::vector<std::string>{}, {"--cell-width=9"}, {"--aspect=4:3"}}) {
    const std::string name = look.empty() ? "8 dots" : look[0];
    std::string file;
    std::vector<DecodedPng> expected;
    for (const auto& step : steps) {
      file += step.bytes;
      file += step.graphics ? kGraphics : kText;
      WriteFile(dir + "/steps.ans", file);
      std::vector<std::string> args = {"--display=none", "--png=" + dir + "/step.png",
                                       dir + "/steps.ans"};
      args.insert(args.begin(), look.begin(), look.end());
      ASSERT_EQ(RunAnsiscope(args).exit_code, 0) << name;
      expected.push_back(DecodePng(ReadFile(dir + "/step.png")));
      ASSERT_TRUE(expected.back().ok) << name << ": " << expected.back().error;
    }
    std::vector<std::string> args = {"--display=none", "--gif=" + dir + "/steps.gif",
                                     dir + "/steps.ans"};
    args.insert(args.begin(), look.begin(), look.end());
    ASSERT_EQ(RunAnsiscope(args).exit_code, 0) << name;
    const Gif gif = DecodeGif(dir + "/steps.gif");
    ASSERT_EQ(gif.frames.size(), std::size(steps)) << name;
    for (size_t k = 0; k < gif.frames.size(); ++k) {
      const DecodedPng& png = expected[k];
      const auto& canvas = gif.frames[k].canvas;
      int wrong = 0;
      for (int y = 0; y < gif.height; ++y) {
        for (int x = 0; x < gif.width; ++x) {
          const bool inside =
              x < static_cast<int>(png.ihdr.width) && y < static_cast<int>(png.ihdr.height);
          wrong += canvas[static_cast<size_t>(y) * gif.width + x] != (inside ? png.At(x, y) : 0);
        }
      }
      EXPECT_EQ(wrong, 0) << name << ", frame " << k << " (step " << steps[k].bytes << ")";
      // A frame holds the rectangle around what changed: steps 2 to 4 one row of cells
      // (step 4's bold space draws as before), step 2 one cell.
      if (k >= 2 && k <= 4) {
        EXPECT_LE(gif.frames[k].height, 20) << name << ", frame " << k;
        EXPECT_LE(gif.frames[k].width, k == 2 ? 9 : 78 * 9) << name << ", frame " << k;
      }
    }
  }
}

TEST(GifOutput, PacedFileMakesTheSameGifInRunsAsAByteAtATime) {
  // A paced file goes to the interpreter in runs between the steps the GIF looks at, and
  // past them while the screen stays undrawn: the same frames as the byte-at-a-time feed
  // (ANSISCOPE_FEED=bytewise) for every fixture and example at a slow and a fast pace, in
  // 8 and 9 dots and with iCE colours, and for blinking text drawn between cursor moves.
  const std::string dir = TempDir();
  std::string art;
  for (int i = 0; i < 300; ++i) {
    art += "\x1b[" + std::to_string(i % 25 + 1) + ";" + std::to_string(i * 7 % 80 + 1) + "H";
    art += i % 3 ? "\x1b[5;3" + std::to_string(i % 8) + "m*" : "\x1b[0;1mab\x1b[K";
    if (i % 50 == 0) art += "\x1b[2J";
  }
  WriteFile(dir + "/blinks.ans", art);
  const std::string script =
      "cd " + ShellQuote(dir) + " && for f in $(find " +
      ShellQuote(SourceDir() + "/tests/fixtures") + " " + ShellQuote(SourceDir() + "/examples") +
      " -name '*.ans' | sort) blinks.ans; do "
      "args=$(cat \"${f%.ans}.args\" 2>/dev/null); "
      "for look in '--baud=2400' '--baud=2400 --cell-width=9' '--baud=38400 --ice=on'; do "
      "\"$A\" --display=none $args $look --max-length=60 --gif=runs.gif \"$f\" >/dev/null 2>&1; "
      "ANSISCOPE_FEED=bytewise \"$A\" --display=none $args $look --max-length=60 "
      "--gif=bytes.gif \"$f\" >/dev/null 2>&1; "
      "cmp -s runs.gif bytes.gif || { echo \"$f $look\" >&2; exit 1; }; done; done";
  EXPECT_EQ(RunShell(script), 0);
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

// --baud=auto (the default) paces a file whose SAUCE says ANSiMation at 14400 bits a second,
// in the GIF as everywhere; a GIF of one frame after many screens of characters says so.
TEST(Baud, AnsiMationsPacedByDefaultAndTheOneFrameGifSaysSo) {
  // Six screens drawn over one another from the top: 12,000 bytes, 8.3 s at 14400.
  std::string screens;
  for (int i = 0; i < 6; ++i) screens += "\x1b[H" + std::string(1997, static_cast<char>('A' + i));
  const std::string animation = WithSauce(screens, {.data_type = 1, .file_type = 2});
  const std::string dir = TempDir();
  WriteFile(dir + "/anim.ans", animation);
  WriteFile(dir + "/plain.ans", screens);
  WriteFile(dir + "/short.ans", WithSauce("one screen", {.data_type = 1, .file_type = 2}));
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool many_frames;
    bool hint;
  } cases[] = {
      {"an ANSiMation, by default", {"anim.ans"}, true, false},
      {"an ANSiMation, --baud=auto", {"--baud=auto", "anim.ans"}, true, false},
      {"an ANSiMation, --baud=none", {"--baud=none", "anim.ans"}, false, true},
      {"no SAUCE: not paced", {"plain.ans"}, false, true},
      {"no SAUCE, --baud=9600", {"--baud=9600", "plain.ans"}, true, false},
      {"one screen of an ANSiMation, --baud=none", {"--baud=none", "short.ans"}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--display=none", "--gif=" + dir + "/a.gif"};
    for (const std::string& a : c.args)
      args.push_back(a.find(".ans") != std::string::npos ? dir + "/" + a : a);
    ProcessResult run = RunAnsiscope(args);
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const Gif gif = DecodeGif(dir + "/a.gif");
    if (c.many_frames) {
      EXPECT_GT(gif.frames.size(), 50u);
    } else {
      EXPECT_EQ(gif.frames.size(), 1u);
    }
    if (c.hint) {
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
      EXPECT_NE(run.err.find("a.gif: one frame"), std::string::npos) << run.err;
      EXPECT_NE(run.err.find("--baud"), std::string::npos) << run.err;
    } else {
      EXPECT_EQ(run.err, "");
    }
  }
  // The pace is the line's everywhere: the 12,000 bytes before the Ctrl-Z, 10 bits each, at
  // 14400 bits a second.
  ProcessResult run =
      RunAnsiscope({"--display=none", "--wav=" + dir + "/a.wav", dir + "/anim.ans"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NEAR(static_cast<double>(WavSamples(ReadFile(dir + "/a.wav"))),
              12000.0 * 10 / 14400 * 48000, 1.0);
  ProcessResult info = RunAnsiscope({"--info", dir + "/anim.ans"});
  EXPECT_NE(info.out.find("\npace: 14400 bits a second (SAUCE)\n"), std::string::npos) << info.out;
}

}  // namespace
}  // namespace ansiscope::testing
