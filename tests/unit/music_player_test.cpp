// The tick-driven player: divisor table, tick timing, stop, the chained tick vector and
// the exit handler on every way the program ends.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "output/trace.h"
#include "test_support.h"

namespace ansiscope::testing {
namespace {

struct Player {
  TestMachine tm;
  TraceRecorder trace;
  Player() { tm.m.pc.listeners.push_back(&trace); }
  void Play(std::string_view text) {
    ShortText<255> t;
    t.Assign(text);
    PlayMusic(tm.m, t);
  }
  void Tick() { tm.clock.IdleUntilTick(); }
  // Ticks until the player is idle; the number of the tick that made it so.
  uint64_t RunUntilIdle(uint64_t limit = 100000) {
    while (MusicPlaying(tm.m) && tm.clock.TicksDelivered() < limit) Tick();
    return tm.clock.TicksDelivered();
  }
};

TEST(MusicPlayer, DivisorTableIsTheEqualTemperedTable) {
  const uint16_t expected[7][12] = {
      {18019, 17008, 16053, 15152, 14302, 13499, 12742, 12027, 11352, 10714, 10113, 9545},
      {9010, 8504, 8027, 7576, 7151, 6750, 6371, 6013, 5676, 5357, 5057, 4773},
      {4505, 4252, 4013, 3788, 3576, 3375, 3185, 3007, 2838, 2679, 2528, 2386},
      {2252, 2126, 2007, 1894, 1788, 1687, 1593, 1503, 1419, 1339, 1264, 1193},
      {1126, 1063, 1003, 947, 894, 844, 796, 752, 709, 670, 632, 597},
      {563, 532, 502, 474, 447, 422, 398, 376, 355, 335, 316, 298},
      {282, 266, 251, 237, 223, 211, 199, 188, 177, 167, 158, 149},
  };
  Player p;
  for (int octave = 0; octave < 7; ++octave) {
    for (int semitone = 0; semitone < 12; ++semitone) {
      EXPECT_EQ(p.tm.m.music.DivisorTable[12 * octave + semitone], expected[octave][semitone])
          << "octave " << octave << " semitone " << semitone;
    }
  }
}

TEST(MusicPlayer, InitMusicLeavesThePlayerIdleAndHooked) {
  Player p;
  Machine& m = p.tm.m;
  EXPECT_FALSE(MusicPlaying(m));
  EXPECT_EQ(m.pc.port61 & 0x07, 0);
  EXPECT_EQ(PcGetVector(m.pc, kVectorUserTick), (InterruptVector{&MusicTick, &m}));
  EXPECT_EQ(m.runtime.exit_head.fn, &MusicExitHandler);
}

// Each text from an idle player: the speaker's changes and the tick that turns it idle.
TEST(MusicPlayer, TicksOfWholeTexts) {
  struct Case {
    const char* text;
    const char* trace;
    uint64_t idle_tick;
  } cases[] = {
      {"", "", 1},                               // playing until the next tick, nothing sounds
      {"T200L8", "", 2},                         // settings read on tick 1, idle on tick 2
      {"C", "1 tone 1126\n9 off\n", 10},         // 8 ticks of tone, 1 of silence
      {"MLCT200", "1 tone 1126\n11 off\n", 11},  // legato: sounds until the text is found used up
      {"MLCC", "1 tone 1126\n10 off\n10 tone 1126\n19 off\n",
       19},                                    // gate off and on within tick 10
      {"T255C64", "1 tone 1126\n2 off\n", 2},  // a count of 0 sounds for one tick
      {"P", "", 10},
      {"CD", "1 tone 1126\n9 off\n10 tone 1003\n18 off\n", 19},
  };
  for (const Case& c : cases) {
    Player p;
    p.Play(c.text);
    EXPECT_TRUE(MusicPlaying(p.tm.m)) << c.text;
    EXPECT_EQ(p.RunUntilIdle(), c.idle_tick) << c.text;
    EXPECT_EQ(p.trace.text(), c.trace) << c.text;
    EXPECT_EQ(p.tm.m.pc.port61 & 0x03, 0) << c.text;
  }
}

TEST(MusicPlayer, StopMusicSilencesAToneAtOnce) {
  Player p;
  p.Play("C1");
  p.Tick();
  p.Tick();
  ASSERT_TRUE(p.tm.m.pc.sounding);
  StopMusic(p.tm.m);
  EXPECT_FALSE(MusicPlaying(p.tm.m));
  EXPECT_FALSE(p.tm.m.pc.sounding);
  EXPECT_EQ(p.tm.m.music.ToneTicks.load(), 0);
  EXPECT_EQ(p.tm.m.music.GapTicks.load(), 0);
  for (int i = 0; i < 5; ++i) p.Tick();
  EXPECT_EQ(p.trace.text(), "1 tone 1126\n2 off\n");
}

TEST(MusicPlayer, PlayMusicReplacesThePlayingTextWithFreshSettings) {
  Player p;
  p.Play("T255O2L16MLC1");
  p.Tick();
  p.Play("C");
  p.RunUntilIdle();
  EXPECT_EQ(p.trace.text(), "1 tone 4505\n1 off\n2 tone 1126\n10 off\n");
}

TEST(MusicPlayer, ChainsThePreviousTickHandlerOnEveryTick) {
  Player p;
  Machine& m = p.tm.m;
  for (int i = 0; i < 3; ++i) p.Tick();  // idle
  EXPECT_EQ(m.pc.bios_user_tick_calls, 3u);
  p.Play("C");
  for (int i = 0; i < 12; ++i) p.Tick();  // sounding, gap, idle again
  EXPECT_EQ(m.pc.bios_user_tick_calls, 15u);
}

// Every way out runs MusicExitHandler: the speaker is silent and 1Ch is the BIOS's again.
TEST(MusicPlayer, ExitHandlerRunsOnEveryWayOut) {
  enum class Way { kNormalEnd, kRunError, kCtrlBreak };
  struct Case {
    Way way;
    int exit_code;
  } cases[] = {{Way::kNormalEnd, 0}, {Way::kRunError, 154}, {Way::kCtrlBreak, 255}};
  for (const Case& c : cases) {
    Player p;
    Machine& m = p.tm.m;
    const InterruptVector bios = m.music.SavedTickVector;
    if (c.way == Way::kCtrlBreak) p.tm.clock.SetKeys({{3, true, 0}});
    // A long note that plays on while the file goes on, then a capture that waits for it.
    ASSERT_EQ(p.tm.Feed("\x1b[MC1\x0e"), -1);
    p.Tick();
    ASSERT_TRUE(m.pc.sounding);
    int code = -1;
    try {
      if (c.way == Way::kNormalEnd) Halt(m.runtime, 0);
      if (c.way == Way::kRunError) RunError(m.runtime, 154, ErrorSite::kReadShownFile);
      FeedChar(m, 27);
      for (char ch : std::string("[M\x0e")) FeedChar(m, static_cast<uint8_t>(ch));
    } catch (const ProgramEnded& ended) {
      code = ended.exit_code;
    }
    EXPECT_EQ(code, c.exit_code);
    EXPECT_FALSE(m.pc.sounding);
    EXPECT_EQ(m.pc.port61 & 0x03, 0);
    EXPECT_FALSE(MusicPlaying(m));
    EXPECT_EQ(PcGetVector(m.pc, kVectorUserTick), bios);
    EXPECT_FALSE(m.runtime.exit_head);
    // Later ticks reach only the BIOS's handler.
    uint64_t calls = m.pc.bios_user_tick_calls;
    PcTimerInterrupt(m.pc);
    EXPECT_EQ(m.pc.bios_user_tick_calls, calls + 1);
    if (c.way == Way::kCtrlBreak) {
      EXPECT_EQ(p.trace.text(), "1 tone 1126\n3 off\n");
    }
  }
}

// With the tick on a thread of its own, StopMusic still leaves the player idle and the
// speaker silent when it returns, even when a tick was reading the text at that moment.
TEST(MusicPlayer, StopMusicHoldsAgainstATickOnAnotherThread) {
  Player p;
  Machine& m = p.tm.m;
  std::atomic<bool> done{false};
  std::thread ticker([&] {
    while (!done.load()) PcTimerInterrupt(m.pc);
  });
  // Long runs of characters that are no commands keep a tick busy before its note starts.
  const std::string text = std::string(120, '!') + "T255MLC64" + std::string(120, '!') + "D64";
  int failures = 0;
  for (int i = 0; i < 20000 && failures == 0; ++i) {
    p.Play(text);
    std::this_thread::yield();
    StopMusic(m);
    bool sounding;
    {
      std::lock_guard lock(m.pc.port_mutex);
      sounding = m.pc.sounding;
    }
    if (MusicPlaying(m) || sounding) ++failures;
  }
  done.store(true);
  ticker.join();
  EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace ansiscope::testing
