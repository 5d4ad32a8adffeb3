// The speaker synthesiser in time: onsets on the tick's sample, silence as exact zero,
// pitch without drift, the same samples however the puller cuts its blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/synth.h"
#include "synth_analysis.h"

namespace ansiscope::testing {
namespace {

constexpr int kA = SpeakerSynth::kAmplitude;
constexpr double kSamplesPerUnit = 48000.0 / static_cast<double>(kUnitsPerSecond);

SpeakerEvent Tone(uint64_t units, uint32_t divisor) {
  return {units, 0, true, divisor};
}
SpeakerEvent Off(uint64_t units) {
  return {units, 0, false, 0};
}

std::vector<int16_t> RenderAll(const std::vector<SpeakerEvent>& events, size_t n) {
  SpeakerSynth synth;
  for (const SpeakerEvent& e : events) synth.Push(e);
  std::vector<int16_t> out(n);
  synth.Render(out.data(), n);
  return out;
}

TEST(SynthTiming, ToneStartsOnItsTicksSampleAndSilenceIsZero) {
  struct Case {
    uint64_t start_tick;
    uint64_t ticks;  // how long it sounds
    uint32_t divisor;
  };
  for (Case c : {Case{1, 8, 1126}, Case{2, 1, 149}, Case{9, 3, 18019}, Case{100, 2, 1331},
                 Case{3277, 1, 65536}}) {
    SCOPED_TRACE(c.start_tick);
    const uint64_t start = TickTimeUnits(c.start_tick);
    const uint64_t end = TickTimeUnits(c.start_tick + c.ticks);
    const double onset = static_cast<double>(start) * kSamplesPerUnit;
    const double stop = static_cast<double>(end) * kSamplesPerUnit;
    std::vector<int16_t> out =
        RenderAll({Tone(start, c.divisor), Off(end)}, static_cast<size_t>(stop) + 4000);
    size_t first = FirstAtOrAbove(out.data(), out.size(), kA / 2);
    EXPECT_LE(std::abs(static_cast<double>(first) - onset), 1.0) << first << " vs " << onset;
    // Exact zero outside the band-limited steps' reach.
    for (size_t i = 0; i + SpeakerSynth::kTaps / 2 < onset; ++i) ASSERT_EQ(out[i], 0) << i;
    for (size_t i = static_cast<size_t>(stop) + SpeakerSynth::kTaps / 2 + 1; i < out.size(); ++i)
      ASSERT_EQ(out[i], 0) << i;
    // The first half-wave is positive; a low tone's half-waves settle at +A and -A.
    EXPECT_GT(out[first + 1], kA / 2);
    if (c.divisor > 4000) {
      const double half_wave = c.divisor * 500.0 * kSamplesPerUnit;
      EXPECT_NEAR(out[static_cast<size_t>(onset + half_wave / 2)], kA, 2);
      EXPECT_NEAR(out[static_cast<size_t>(onset + half_wave * 1.5)], -kA, 2);
    }
  }
}

// Three minutes of one tone, pulled in blocks as the WAV writer does: the last rising
// edge still falls where exact arithmetic puts it (to a tenth of a sample, the error of
// reading a crossing by linear interpolation; float time would be a sample off by then).
TEST(SynthTiming, PitchDoesNotDriftOverThreeMinutes) {
  for (uint32_t divisor : {149u, 1126u, 18019u}) {
    SCOPED_TRACE(divisor);
    SpeakerSynth synth;
    synth.Push(Tone(0, divisor));
    const size_t total = 180 * 48000;
    std::vector<int16_t> block(4096);
    while (synth.samples_rendered() + block.size() < total)
      synth.Render(block.data(), block.size());
    const uint64_t base = synth.samples_rendered();
    synth.Render(block.data(), block.size());
    std::vector<double> up = RisingCrossings(block.data(), block.size(), 0.0);
    ASSERT_GE(up.size(), 2u);
    const double period = static_cast<double>(divisor) * 1000 * kSamplesPerUnit;
    for (double local : {up.front(), up.back()}) {
      double t = static_cast<double>(base) + local;
      double edges = std::round(t / period);
      EXPECT_NEAR(t, edges * period, 0.1) << "rising edge " << edges;
    }
    EXPECT_NEAR(MeasurePitchHz(block.data(), block.size(), 48000.0),
                static_cast<double>(kPitHz) / divisor, 0.001 * kPitHz / divisor);
  }
}

// Blocks of any size, and rendering up to given times, give the very same samples.
TEST(SynthTiming, SamplesDoNotDependOnHowThePullerCutsItsBlocks) {
  const std::vector<SpeakerEvent> events = {
      Tone(TickTimeUnits(1), 1126),    Off(TickTimeUnits(9)),
      Tone(TickTimeUnits(9), 149),  // legato: off and on at the same time
      Off(TickTimeUnits(10)),          Tone(TickTimeUnits(10) + 7, 2000),
      Off(TickTimeUnits(10) + 300000),  // shorter than the step's reach
      Tone(TickTimeUnits(11), 40),      // above half the sample rate: nothing to hear
      Tone(TickTimeUnits(12), 18019),  Off(TickTimeUnits(15)),
  };
  const size_t n = SpeakerSynth::SamplesBefore(TickTimeUnits(16));
  const std::vector<int16_t> whole = RenderAll(events, n);

  for (size_t block : {1u, 7u, 511u, 513u, 4096u}) {
    SCOPED_TRACE(block);
    SpeakerSynth synth;
    for (const SpeakerEvent& e : events) synth.Push(e);
    std::vector<int16_t> out(n);
    for (size_t at = 0; at < n; at += block) synth.Render(out.data() + at, std::min(block, n - at));
    EXPECT_EQ(out, whole);
  }

  // As the WAV writer pulls: each event pushed when it happens, the settled samples
  // rendered before the next one.
  SpeakerSynth synth;
  std::vector<int16_t> out(n);
  size_t at = 0;
  for (const SpeakerEvent& e : events) {
    at += synth.RenderUntilSample(SpeakerSynth::SettledSamples(e.units), out.data() + at, n - at);
    synth.Push(e);
  }
  while (at < n) at += synth.RenderUntil(TickTimeUnits(16), out.data() + at, 100);
  EXPECT_EQ(at, n);
  EXPECT_EQ(out, whole);
  EXPECT_EQ(synth.RenderUntil(TickTimeUnits(16), out.data(), 100), 0u);
}

// The live puller may be ahead of an event: the tone then starts at the earliest sample
// still open, and nothing already rendered changes.
TEST(SynthTiming, LateEventSoundsAtTheEarliestOpenTime) {
  SpeakerSynth synth;
  std::vector<int16_t> out(4000);
  synth.Render(out.data(), 1000);
  synth.Push(Tone(TickTimeUnits(0), 1126));  // due at sample 0, already rendered
  synth.Render(out.data() + 1000, 3000);
  for (size_t i = 0; i < 1000; ++i) ASSERT_EQ(out[i], 0);
  size_t first = FirstAtOrAbove(out.data(), out.size(), kA / 2);
  EXPECT_GE(first, 1000u);
  EXPECT_LE(first, 1000u + SpeakerSynth::kTaps);
  EXPECT_NEAR(MeasurePitchHz(out.data() + 1100, 2900, 48000.0), kPitHz / 1126.0, 2.0);
}

}  // namespace
}  // namespace ansiscope::testing
