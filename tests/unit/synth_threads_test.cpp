// The live puller renders on the audio thread while the program's and the tick's threads
// push events: nothing pushed meanwhile is lost or reordered.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "render/synth.h"

namespace ansiscope::testing {
namespace {

TEST(SynthThreads, EventsPushedWhileRenderingAllSound) {
  // Notes from tick 100 on; the puller stays clear of them while the events arrive, so the
  // result must equal a render with every event pushed beforehand.
  std::vector<SpeakerEvent> events;
  for (uint64_t i = 0; i < 500; ++i) {
    const uint64_t tick = 100 + 2 * i;
    events.push_back({TickTimeUnits(tick), tick, true, static_cast<uint32_t>(149 + 31 * i)});
    events.push_back({TickTimeUnits(tick + 1), tick + 1, false, 0});
  }
  const size_t clear_of_events = SpeakerSynth::SettledSamples(events.front().units);
  const size_t n = SpeakerSynth::SamplesBefore(events.back().units) + 100;

  SpeakerSynth reference;
  for (const SpeakerEvent& e : events) reference.Push(e);
  std::vector<int16_t> expected(n);
  reference.Render(expected.data(), n);

  SpeakerSynth synth;
  std::vector<int16_t> out(n);
  std::thread pusher([&] {
    for (const SpeakerEvent& e : events) synth.Push(e);
  });
  size_t at = 0;
  while (at + 64 <= clear_of_events) {
    synth.Render(out.data() + at, 64);
    at += 64;
  }
  pusher.join();
  synth.Render(out.data() + at, n - at);
  EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace ansiscope::testing
