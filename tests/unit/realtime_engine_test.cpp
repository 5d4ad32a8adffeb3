// The real-time engine: ticks from a sample clock land on their samples and stamp the
// tick's time, waits block until their deadline, a key, a tick or a second Ctrl-Break,
// and Stop releases every wait.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "driver/driver.h"
#include "driver/machine.h"
#include "host/time/realtime.h"
#include "render/synth.h"

namespace ansiscope::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

struct RecordingListener final : SpeakerListener {
  std::vector<SpeakerEvent> events;
  void OnSpeaker(const SpeakerEvent& event) override { events.push_back(event); }
};

// A machine on the real-time engine, started up as the driver does.
struct RealTimeMachine {
  RealTimeEngine engine;
  Machine m{&engine};
  std::string report;
  RealTimeMachine() {
    engine.Attach(m);
    m.runtime.write_stdout = [this](const char* bytes, size_t n) { report.append(bytes, n); };
    StartUp(m);
  }
  ~RealTimeMachine() { engine.Stop(); }
  // Runs body on the program's thread; returns its exit code (-1 when it returned).
  void StartProgram(std::function<void()> body) {
    engine.StartProgram([body = std::move(body)] {
      try {
        body();
      } catch (const ProgramEnded& ended) {
        return ended.exit_code;
      }
      return -1;
    });
  }
  std::string Row(int r) {
    ScreenSnapshot s;
    ConSnapshot(m.console, s);
    std::string text;
    for (int c = 0; c < s.columns(); ++c) text += static_cast<char>(s.cells[r - 1][c].ch);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
};

// Feeds the sample clock in device periods up to `samples` in all.
void FeedSamples(RealTimeEngine& engine, SpeakerSynth& synth, uint64_t& fed, uint64_t samples,
                 std::vector<int16_t>* out = nullptr) {
  std::vector<int16_t> buffer(512);
  while (fed < samples) {
    uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(512, samples - fed));
    engine.OnAudioSamples(synth, buffer.data(), n);
    if (out) out->insert(out->end(), buffer.begin(), buffer.begin() + n);
    fed += n;
  }
}

// Waits (bounded) until pred holds; the bound only keeps a broken build from hanging.
template <typename Pred>
bool Eventually(Pred pred) {
  auto give_up = steady_clock::now() + std::chrono::seconds(10);
  while (!pred()) {
    if (steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(milliseconds(1));
  }
  return true;
}

TEST(RealTimeEngine, TickPositionsFollowTheSampleClockExactly) {
  // Tick k falls at k * 65536 / 1193182 s; at 48 kHz, whole samples rounded down.
  EXPECT_EQ(TickSample(1), 2636u);              // 2636.42...
  EXPECT_EQ(TickSample(18), 47455u);            // 47455.6...
  EXPECT_EQ(TickSample(1193182), 3145728000u);  // exactly 65536 s later
  EXPECT_EQ(SampleUnits(48000), kUnitsPerSecond);
}

TEST(RealTimeEngine, SampleClockDeliversTicksStampedWithTheirOwnTime) {
  RealTimeMachine rt;
  RecordingListener events;
  SpeakerSynth synth;
  rt.m.pc.listeners.push_back(&events);
  rt.m.pc.listeners.push_back(&synth);
  rt.engine.StartWithSampleClock();
  ShortText<255> c;
  c.Assign("C");
  PlayMusic(rt.m, c);

  uint64_t fed = 0;
  std::vector<int16_t> samples;
  FeedSamples(rt.engine, synth, fed, 48000, &samples);
  // Every tick whose sound is settled within the first second: ticks 1 to 18.
  EXPECT_EQ(rt.engine.TicksDelivered(), 18u);

  // A quarter note: on at tick 1, off at tick 9, each stamped with its tick's moment.
  ASSERT_EQ(events.events.size(), 2u);
  EXPECT_TRUE(events.events[0].sounding);
  EXPECT_EQ(events.events[0].divisor, 1126u);
  EXPECT_EQ(events.events[0].tick, 1u);
  EXPECT_EQ(events.events[0].units, TickTimeUnits(1));
  EXPECT_FALSE(events.events[1].sounding);
  EXPECT_EQ(events.events[1].tick, 9u);
  EXPECT_EQ(events.events[1].units, TickTimeUnits(9));

  // The live samples are those of the whole run rendered at once, as --wav does.
  SpeakerSynth offline;
  for (const SpeakerEvent& e : events.events) offline.Push(e);
  std::vector<int16_t> expected(samples.size());
  offline.Render(expected.data(), expected.size());
  EXPECT_EQ(samples, expected);
}

TEST(RealTimeEngine, ScriptedKeysGoInAfterTheirTick) {
  RealTimeMachine rt;
  SpeakerSynth synth;
  rt.engine.SetKeys({{0, false, 0x1E61}, {2, false, 0x011B}, {2, true, 0}});
  rt.engine.StartWithSampleClock();
  uint16_t word = 0;
  ASSERT_TRUE(KbdPop(rt.m.console.keyboard, word));  // tick 0: typed ahead
  EXPECT_EQ(word, 0x1E61);
  uint64_t fed = 0;
  FeedSamples(rt.engine, synth, fed, TickSample(2) - 100);
  EXPECT_EQ(rt.engine.TicksDelivered(), 1u);
  EXPECT_TRUE(KbdEmpty(rt.m.console.keyboard));
  FeedSamples(rt.engine, synth, fed, TickSample(2) + 100);
  EXPECT_EQ(rt.engine.TicksDelivered(), 2u);
  ASSERT_TRUE(KbdPop(rt.m.console.keyboard, word));
  EXPECT_EQ(word, 0x011B);
  EXPECT_EQ(rt.m.console.break_requests.load(), 1u);
}

TEST(RealTimeEngine, IdleUntilTickWakesOnATickOrAKey) {
  RealTimeMachine rt;
  SpeakerSynth synth;
  rt.engine.StartWithSampleClock();
  std::atomic<int> idles_done{0};
  rt.StartProgram([&] {
    rt.engine.IdleUntilTick();
    idles_done = 1;
    rt.engine.IdleUntilTick();
    idles_done = 2;
  });
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_EQ(idles_done.load(), 0);  // no samples taken: no tick
  uint64_t fed = 0;
  FeedSamples(rt.engine, synth, fed, TickSample(1) + 10);
  EXPECT_TRUE(Eventually([&] { return idles_done.load() == 1; }));
  std::this_thread::sleep_for(milliseconds(20));
  EXPECT_EQ(idles_done.load(), 1);
  rt.engine.TypeKey(0x3920);
  EXPECT_TRUE(Eventually([&] { return idles_done.load() == 2; }));
  EXPECT_EQ(rt.engine.JoinProgram(), -1);
}

TEST(RealTimeEngine, APauseSleepsThroughALateDeviceAndEndsWhenItMovesOn) {
  RealTimeMachine rt;
  SpeakerSynth synth;
  rt.engine.StartWithSampleClock();
  uint64_t fed = 0;
  FeedSamples(rt.engine, synth, fed, 512);  // one period: the clock runs to its end, no further
  std::atomic<bool> pause_over{false};
  rt.StartProgram([&] {
    // Ends a microsecond after the period the device took: the clock stands just short of it.
    const uint64_t deadline = SampleUnits(512) + kUnitsPerMs / 1000;
    rt.engine.Wait(deadline - rt.engine.NowUnits());
    pause_over = true;
  });
  // The device is late by many periods: the wait sleeps until it moves on, rather than
  // polling a clock that stands still (thousands of sleeps of a few microseconds).
  std::this_thread::sleep_for(milliseconds(200));
  EXPECT_FALSE(pause_over.load());
  EXPECT_LE(rt.engine.WaitSleeps(), 3u);
  FeedSamples(rt.engine, synth, fed, 1024);
  EXPECT_TRUE(Eventually([&] { return pause_over.load(); }));
  EXPECT_EQ(rt.engine.JoinProgram(), -1);
}

TEST(RealTimeEngine, ReadKeyBlocksUntilAKeyIsTyped) {
  RealTimeMachine rt;
  rt.engine.Start();
  std::atomic<int> key{-1};
  rt.StartProgram([&] {
    key = ConReadKey(rt.m.console);
    key = key * 1000 + ConReadKey(rt.m.console);  // the scan code of an extended key
  });
  std::this_thread::sleep_for(milliseconds(30));
  EXPECT_EQ(key.load(), -1);
  rt.engine.TypeKey(0x4800);  // up arrow: 0, then scan code 48h
  EXPECT_EQ(rt.engine.JoinProgram(), -1);
  EXPECT_EQ(key.load(), 0 * 1000 + 0x48);
}

TEST(RealTimeEngine, PauseLastsItsLengthOnTheSteadyTimer) {
  RealTimeMachine rt;
  rt.engine.Start();
  std::atomic<uint64_t> now_after{0};
  auto t0 = steady_clock::now();
  rt.StartProgram([&] {
    ConDelay(rt.m.console, 120);
    now_after = rt.engine.NowUnits();
  });
  rt.engine.JoinProgram();
  auto elapsed = steady_clock::now() - t0;
  EXPECT_GE(elapsed, milliseconds(120));
  EXPECT_GE(now_after.load(), 120 * kUnitsPerMs);
  // Ticks 1 and 2 fall within 120 ms and were delivered on time during the pause.
  EXPECT_GE(rt.engine.TicksDelivered(), 2u);
  EXPECT_EQ(rt.m.pc.bios_tick_count, rt.engine.TicksDelivered());
}

TEST(RealTimeEngine, SecondBreakEndsAPauseAndTheProgram) {
  RealTimeMachine rt;
  rt.engine.Start();
  std::atomic<bool> pause_over{false};
  rt.StartProgram([&] {
    ConDelay(rt.m.console, 60000);
    pause_over = true;
  });
  std::this_thread::sleep_for(milliseconds(30));
  rt.engine.RaiseBreak();  // one break waits for the next console write
  std::this_thread::sleep_for(milliseconds(60));
  EXPECT_FALSE(pause_over.load());
  EXPECT_FALSE(rt.engine.ProgramDone());
  rt.engine.RaiseBreak();  // a second one while the first is pending ends the program
  EXPECT_EQ(rt.engine.JoinProgram(), 255);
  EXPECT_FALSE(pause_over.load());
  EXPECT_EQ(rt.Row(1), "^C");
  EXPECT_EQ(rt.m.pc.port61 & 0x03, 0);
}

TEST(RealTimeEngine, StopReleasesEveryWait) {
  RealTimeMachine rt;
  rt.engine.Start();
  std::atomic<int> key{-1};
  rt.StartProgram([&] {
    ConDelay(rt.m.console, 60000);
    rt.engine.IdleUntilTick();
    key = ConReadKey(rt.m.console);  // no key can come any more: reads 0
  });
  std::this_thread::sleep_for(milliseconds(20));
  rt.engine.Stop();
  EXPECT_EQ(rt.engine.JoinProgram(), -1);
  EXPECT_EQ(key.load(), 0);
}

// A program let through after Stop (the window closed, its breaks not taken in time) that
// then waits for its music, as a music wait does, idle pass after idle pass: the music
// plays out and the wait ends, where no tick would come any more.
TEST(RealTimeEngine, AMusicWaitAfterStopEnds) {
  RealTimeMachine rt;
  rt.engine.Start();
  std::atomic<bool> stopped{false};
  std::atomic<bool> still_playing{true};
  rt.StartProgram([&] {
    while (!stopped.load()) std::this_thread::sleep_for(milliseconds(1));
    ShortText<255> tune;
    tune.Assign("T120L1CDEFG");  // ten seconds of whole notes
    PlayMusic(rt.m, tune);
    for (int pass = 0; pass < 100000 && MusicPlaying(rt.m); ++pass) rt.engine.IdleUntilTick();
    still_playing = MusicPlaying(rt.m);
  });
  rt.engine.Stop();
  stopped = true;
  EXPECT_EQ(rt.engine.JoinProgram(), -1);
  EXPECT_FALSE(still_playing.load());
  EXPECT_EQ(rt.m.pc.port61 & 0x03, 0);  // and the speaker is silent at its end
}

TEST(RealTimeEngine, WaitForChangeSeesScreenAndFramebufferVersions) {
  RealTimeMachine rt;
  rt.engine.Start();
  auto soon = [] { return steady_clock::now() + milliseconds(5); };
  EXPECT_TRUE(rt.engine.WaitForChange(soon()));  // the first call always draws
  EXPECT_FALSE(rt.engine.WaitForChange(soon()));
  ConPutChar(rt.m.console, 'A');
  EXPECT_TRUE(rt.engine.WaitForChange(soon()));
  EXPECT_FALSE(rt.engine.WaitForChange(soon()));
  {
    std::lock_guard lock(rt.m.gfx.mutex);
    ++rt.m.gfx.version;
  }
  EXPECT_TRUE(rt.engine.WaitForChange(soon()));
  // In graphics mode every drawn pixel counts.
  GfxRegisterDriver(rt.m.gfx);
  GfxInit(rt.m.gfx);
  ASSERT_TRUE(rt.m.gfx.active);
  EXPECT_TRUE(rt.engine.WaitForChange(soon()));
  EXPECT_FALSE(rt.engine.WaitForChange(soon()));
  GfxPutPixel(rt.m.gfx, 25, 19, 9);
  EXPECT_TRUE(rt.engine.WaitForChange(soon()));
  EXPECT_FALSE(rt.engine.WaitForChange(soon()));
  // The end of the program wakes a sleeping display loop at once.
  rt.StartProgram([] {});
  auto t0 = steady_clock::now();
  rt.engine.WaitForChange(t0 + std::chrono::seconds(30));
  EXPECT_LT(steady_clock::now() - t0, std::chrono::seconds(30));
  EXPECT_TRUE(rt.engine.ProgramDone());
  rt.engine.JoinProgram();
}

}  // namespace
}  // namespace ansiscope::testing
