// Inputs made to exhaust the program: the longest pauses, notes whose length leaves every
// integer behind, a flood fill through a maze of the whole screen, and endless saves.
// Each must end, in virtual time, with its resources bounded.
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>

#include "pc/timebase.h"
#include "test_support.h"

namespace ansiscope::testing {
namespace {

// A quarter of a second of the longest note there is, then the pause: the tone must keep
// its ticks through the pause, and the pause must end exactly 65535 ms later.
TEST(HostileLimits, LongestPausesEndOnTimeWhileTheTickRuns) {
  const uint64_t kPauseUnits = 65535 * kUnitsPerMs;
  for (std::string pause : {"\x1b[65535P", "\x1b[-1P", "\x1b[G\x1b[G-1P", "\x1b[G\x1b[G65535P"}) {
    TestMachine t;
    ASSERT_EQ(t.Feed("\x1b[MT32L1C" + std::string(58, '.') + "\x0e" + pause), -1) << pause;
    EXPECT_EQ(t.clock.NowUnits(), kPauseUnits) << pause;
    EXPECT_EQ(t.clock.TicksDelivered(), kPauseUnits / kUnitsPerTick) << pause;
    EXPECT_TRUE(t.m.pc.sounding) << pause;  // the note is far longer than the pause
    EXPECT_TRUE(MusicPlaying(t.m)) << pause;
  }
}

// Any number of dots: the note ends within the longest 16-bit count, the player then goes
// idle, and the wait of the next capture ends with it.
TEST(HostileLimits, DeepDotsEndWithinTheLongestCount) {
  for (int dots : {0, 9, 10, 30, 57, 58, 59, 100, 248}) {
    TestMachine t;
    std::string piece = "\x1b[MT32L1C" + std::string(dots, '.') + "\x0e";
    ASSERT_EQ(t.Feed(piece + "\x1b[M\x0e"), -1) << dots;
    EXPECT_GE(t.clock.TicksDelivered(), 1u) << dots;
    EXPECT_LE(t.clock.TicksDelivered(), 65536u + 2) << dots;
    // The second, empty piece was started once the first was over, and ends on its tick.
    EXPECT_TRUE(MusicPlaying(t.m)) << dots;
    t.clock.IdleUntilTick();
    t.clock.IdleUntilTick();
    EXPECT_FALSE(MusicPlaying(t.m)) << dots;
    EXPECT_FALSE(t.m.pc.sounding) << dots;
  }
}

// The longest text there is, every note as long as a note can be: done in bounded time.
TEST(HostileLimits, LongestTextOfLongestNotesEnds) {
  std::string text = "T32L1";
  while (text.size() + 12 <= 253) text += "C" + std::string(11, '.');
  TestMachine t;
  ASSERT_EQ(t.Feed("\x1b[M" + text + "\x0e\x1b[M\x0e"), -1);
  const uint64_t notes = (text.size() - 5) / 12;
  EXPECT_LE(t.clock.TicksDelivered(), notes * 65536 + 2);
  EXPECT_GE(t.clock.TicksDelivered(), notes * 1000);  // 11 dots: far over 1000 ticks each
}

// Walls across the screen with a gap at alternate ends: the fill has to snake through
// every corridor. It runs on a thread with a small stack, which a fill that recursed per
// pixel or per span would overflow at once.
void* FillMaze(void* arg) {
  TestMachine& t = *static_cast<TestMachine*>(arg);
  std::string walls = "\x1b[G\x1b[G0;0;639;479;0;1V";
  for (int y = 2; y < 480; y += 2) {
    int x1 = (y / 2) % 2 ? 0 : 1, x2 = (y / 2) % 2 ? 638 : 639;
    walls += "\x1b[G" + std::to_string(x1) + ";" + std::to_string(y) + ";" + std::to_string(x2) +
             ";" + std::to_string(y) + "L";
  }
  t.Feed(walls + "\x1b[G4m\x1b[G5;0;15F");
  return nullptr;
}

TEST(HostileLimits, FloodFillThroughAMazeNeedsNoDeepStack) {
  TestMachine t;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 512 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, &FillMaze, &t), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  const Gfx& gfx = t.m.gfx;
  ASSERT_TRUE(gfx.active);
  // The first and the last corridor are filled: the fill went through all of them.
  EXPECT_EQ(gfx.pixels[1 * gfx.width + 320], 4);
  EXPECT_EQ(gfx.pixels[479 * gfx.width + 320], 4);
  EXPECT_EQ(gfx.pixels[2 * gfx.width + 320], 15);  // a wall stays
}

// Saves of growing and shrinking regions: only the last one is held, at its own size.
TEST(HostileLimits, EverySaveReplacesTheHeldImage) {
  TestMachine t;
  ASSERT_EQ(t.Feed("\x1b[G"), -1);
  uint32_t expected = 0;
  for (int i = 0; i < 2000; ++i) {
    const int w = 1 + (i * 37) % 300, h = 1 + (i * 11) % 200;
    ASSERT_EQ(t.Feed("\x1b[G0;0;" + std::to_string(w - 1) + ";" + std::to_string(h - 1) + "S"), -1);
    expected = 4 + static_cast<uint32_t>((w + 1) / 2) * h;
  }
  EXPECT_EQ(t.m.interp.SavedImageSize, expected);
}

}  // namespace
}  // namespace ansiscope::testing
