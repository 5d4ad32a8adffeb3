// The band-limited square wave: no line away from the tone's harmonics comes within 80 dB
// of the fundamental, from the highest note of the tone table to the lowest.
#include <gtest/gtest.h>

#include <cstdio>

#include "render/synth.h"
#include "synth_analysis.h"

namespace ansiscope::testing {
namespace {

constexpr double kRateHz = SpeakerSynth::kSampleRate;

// A tone that starts at time 0 and is still sounding; the first settle samples are skipped.
std::vector<int16_t> SteadyTone(uint32_t divisor, size_t n, size_t settle) {
  SpeakerSynth synth;
  synth.Push({0, 0, true, divisor});
  std::vector<int16_t> samples(settle + n);
  synth.Render(samples.data(), samples.size());
  samples.erase(samples.begin(), samples.begin() + static_cast<long>(settle));
  return samples;
}

TEST(SynthSpectrum, NoAliasWithin80DbOfTheFundamental) {
  // 149: 8 kHz, the third harmonic just above half the sample rate; 1126: C of octave 4;
  // 1331: the bell; 18019: the lowest note; the rest spread over the table.
  for (uint32_t divisor :
       {149u, 150u, 167u, 199u, 251u, 397u, 1126u, 1331u, 2389u, 4513u, 9009u, 18019u}) {
    SCOPED_TRACE(divisor);
    const double f0 = static_cast<double>(kPitHz) / divisor;
    std::vector<int16_t> tone = SteadyTone(divisor, 1 << 16, 4800);
    AliasReport report = MeasureAliasMargin(tone.data(), tone.size(), f0, kRateHz);
    std::printf("divisor %5u  %8.2f Hz  alias margin %6.1f dB (worst line %8.1f Hz)\n", divisor, f0,
                report.margin_db, report.worst_hz);
    EXPECT_NEAR(report.fundamental_hz, f0, 2.0);
    EXPECT_GE(report.margin_db, 80.0) << "worst line at " << report.worst_hz << " Hz";
  }
}

// The measurement itself must see aliasing where there is some: a square wave sampled
// without band-limiting folds its harmonics back far above the 80 dB line.
TEST(SynthSpectrum, MeasurementSeesTheAliasesOfANaiveSquare) {
  const uint32_t divisor = 149;
  const double f0 = static_cast<double>(kPitHz) / divisor;
  std::vector<int16_t> naive(1 << 16);
  for (size_t i = 0; i < naive.size(); ++i) {
    double cycles = static_cast<double>(i) * f0 / kRateHz;
    naive[i] = cycles - std::floor(cycles) < 0.5 ? 8000 : -8000;
  }
  AliasReport report = MeasureAliasMargin(naive.data(), naive.size(), f0, kRateHz);
  EXPECT_LT(report.margin_db, 40.0);
}

}  // namespace
}  // namespace ansiscope::testing
