#include "render/synth.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <numeric>

namespace ansiscope {

namespace {

constexpr int kTaps = SpeakerSynth::kTaps;
constexpr int kHalfTaps = kTaps / 2;
// Phases of the step table between two samples; edges in between interpolate linearly.
constexpr int kPhases = 512;
// The step's low-pass: 6 dB point and Kaiser window shape, chosen so that the stop band
// begins just below half the sample rate and reaches about 98 dB.
constexpr double kCutoff = 0.3965;  // cycles per sample
constexpr double kKaiserBeta = 9.9;

// Sample time as an exact fraction: sample n lies at n * kDen / kNum units.
constexpr uint64_t kGcd = std::gcd(uint64_t{SpeakerSynth::kSampleRate}, kUnitsPerSecond);
constexpr uint64_t kNum = SpeakerSynth::kSampleRate / kGcd;  // 24
constexpr uint64_t kDen = kUnitsPerSecond / kGcd;            // 596,591

// A square wave above half the sample rate has nothing audible left after the low-pass.
constexpr uint32_t kMinAudibleDivisor = 50;

constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

typedef float Float4 __attribute__((vector_size(16)));
static_assert(kTaps % 4 == 0);

// Whole units from a sample count, rounded up.
uint64_t UnitsAtSample(uint64_t sample) {
  return (sample * kDen + kNum - 1) / kNum;
}

double BesselI0(double x) {
  double sum = 1, term = 1;
  for (int k = 1; k < 200 && term > sum * 1e-17; ++k) {
    double q = x / (2 * k);
    term *= q * q;
    sum += term;
  }
  return sum;
}

// The band-limited step minus the ideal one, per phase and tap. Tap m covers the sample
// at offset m - (kHalfTaps - 1) from the last sample at or before the edge; phase p puts
// the edge p / kPhases of a sample after that sample. slope is the next phase's value
// minus this one's, for the interpolation.
struct StepTable {
  float value[kPhases][kTaps];
  float slope[kPhases][kTaps];
};

StepTable BuildStepTable() {
  // The windowed sinc integrated on a grid of 1 / kPhases sample over its span.
  const int grid = kTaps * kPhases;
  std::vector<double> integral(grid + 1, 0.0);
  auto impulse = [](double x) {
    double r = x / kHalfTaps;
    if (r <= -1 || r >= 1) return 0.0;
    double w = BesselI0(kKaiserBeta * std::sqrt(1 - r * r)) / BesselI0(kKaiserBeta);
    double a = 2 * std::numbers::pi * kCutoff * x;
    return (std::abs(a) < 1e-12 ? 1.0 : std::sin(a) / a) * w;
  };
  // Gauss-Legendre, 4 points per grid step: exact enough that the table's error is far
  // below the float it is stored in.
  static const double kNode[4] = {-0.8611363115940526, -0.3399810435848563, 0.3399810435848563,
                                  0.8611363115940526};
  static const double kWeight[4] = {0.3478548451374538, 0.6521451548625461, 0.6521451548625461,
                                    0.3478548451374538};
  const double step = 1.0 / kPhases;
  for (int g = 0; g < grid; ++g) {
    double mid = -kHalfTaps + (g + 0.5) * step;
    double sum = 0;
    for (int q = 0; q < 4; ++q) sum += kWeight[q] * impulse(mid + kNode[q] * step / 2);
    integral[g + 1] = integral[g] + sum * step / 2;
  }
  const double total = integral[grid];
  auto residual = [&](int offset, int phase) {
    // The edge lies phase / kPhases after sample 0; offset is the sample's distance.
    int g = (offset + kHalfTaps) * kPhases - phase;
    double band_limited = integral[g] / total;
    return band_limited - (offset >= 1 ? 1.0 : 0.0);
  };
  StepTable table;
  for (int p = 0; p < kPhases; ++p) {
    for (int m = 0; m < kTaps; ++m) {
      int offset = m - (kHalfTaps - 1);
      double here = residual(offset, p);
      table.value[p][m] = static_cast<float>(here);
      table.slope[p][m] = static_cast<float>(residual(offset, p + 1) - here);
    }
  }
  return table;
}

const StepTable& Table() {
  static const StepTable* table = new StepTable(BuildStepTable());
  return *table;
}

}  // namespace

SpeakerSynth::SpeakerSynth()
    : residual_(kHalfTaps + kChunk + kTaps, 0.0f), steps_(kHalfTaps + kChunk + kTaps, 0) {
  Table();
}

uint64_t SpeakerSynth::SamplesBefore(uint64_t units) {
  return (units * kNum + kDen - 1) / kDen;
}

uint64_t SpeakerSynth::SettledSamples(uint64_t units) {
  uint64_t sample = units * kNum / kDen;
  return sample + 1 > kHalfTaps ? sample + 1 - kHalfTaps : 0;
}

void SpeakerSynth::Push(const SpeakerEvent& event) {
  std::lock_guard lock(mutex_);
  pushed_.push_back(event);
}

void SpeakerSynth::TakePushedEvents() {
  std::lock_guard lock(mutex_);
  for (const SpeakerEvent& event : pushed_) pending_.push_back(event);
  pushed_.clear();
}

void SpeakerSynth::Render(int16_t* out, size_t n) {
  TakePushedEvents();
  while (n > 0) {
    size_t part = std::min(n, kChunk);
    RenderChunk(out, part);
    out += part;
    n -= part;
  }
}

size_t SpeakerSynth::RenderUntilSample(uint64_t end_sample, int16_t* out, size_t max) {
  uint64_t done = samples_rendered();
  if (end_sample <= done) return 0;
  size_t n = static_cast<size_t>(std::min<uint64_t>(end_sample - done, max));
  Render(out, n);
  return n;
}

void SpeakerSynth::PlaceEdge(uint64_t units, int32_t height) {
  const uint64_t chunk_start = rendered_.load(std::memory_order_relaxed);
  const uint64_t scaled = units * kNum;
  const uint64_t sample = scaled / kDen;  // the last sample at or before the edge
  const uint64_t fine = (scaled % kDen) * kPhases;
  const int p = static_cast<int>(fine / kDen);
  const float frac = static_cast<float>(fine % kDen) * (1.0f / static_cast<float>(kDen));
  const float h = static_cast<float>(height);
  // Buffer slot 0 is kHalfTaps samples before the chunk: an edge near time 0 reaches there.
  const size_t first = static_cast<size_t>(sample + 1 - chunk_start);
  const StepTable& table = Table();
  const float* value = table.value[p];
  const float* slope = table.slope[p];
  float* res = residual_.data() + first;
  // Four taps at a time in the compiler's vector type (unaligned loads and stores).
  for (int m = 0; m < kTaps; m += 4) {
    Float4 v, sl, r;
    std::memcpy(&v, value + m, sizeof v);
    std::memcpy(&sl, slope + m, sizeof sl);
    std::memcpy(&r, res + m, sizeof r);
    r += h * (v + frac * sl);
    std::memcpy(res + m, &r, sizeof r);
  }
  steps_[first + kHalfTaps] += height;
  touched_until_ = std::max(touched_until_, sample + 1 - kHalfTaps + kTaps);
}

void SpeakerSynth::RenderChunk(int16_t* out, size_t n) {
  const uint64_t chunk_start = rendered_.load(std::memory_order_relaxed);
  // Edges before limit touch this chunk; an edge at or after earliest touches nothing
  // rendered already (before the first sample there is only time before the start).
  const uint64_t limit = UnitsAtSample(chunk_start + n + kHalfTaps - 1);
  const uint64_t earliest = chunk_start == 0 ? 0 : UnitsAtSample(chunk_start + kHalfTaps - 1);
  for (;;) {
    uint64_t event_units = kNever;
    if (!pending_.empty()) {
      event_units = std::max({pending_.front().units, last_event_units_, earliest});
    }
    uint64_t edge_units = tone_ ? tone_start_units_ + next_edge_ * half_period_units_ : kNever;
    if (event_units <= edge_units) {
      if (event_units >= limit) break;
      const SpeakerEvent event = pending_.front();
      pending_.pop_front();
      last_event_units_ = event_units;
      tone_ = event.sounding && event.divisor >= kMinAudibleDivisor;
      int32_t level = tone_ ? kAmplitude : 0;
      if (level != target_level_) PlaceEdge(event_units, level - target_level_);
      target_level_ = level;
      tone_start_units_ = event_units;
      // A PIT clock is 1000 units; a half-wave lasts divisor / 2 clocks.
      half_period_units_ = uint64_t{event.divisor} * 500;
      next_edge_ = 1;
    } else {
      if (edge_units >= limit) break;
      PlaceEdge(edge_units, -2 * target_level_);
      target_level_ = -target_level_;
      ++next_edge_;
    }
  }

  if (level_ == 0 && target_level_ == 0 && touched_until_ <= chunk_start) {
    // Silence with no edge in reach: the buffers hold nothing for this chunk or later.
    std::fill(out, out + n, int16_t{0});
    rendered_.store(chunk_start + n, std::memory_order_release);
    return;
  }
  // The ideal level first (a running sum), then rounding, which the compiler vectorises.
  const float* residual = residual_.data() + kHalfTaps;
  int32_t* levels = steps_.data() + kHalfTaps;
  int32_t level = level_;
  for (size_t i = 0; i < n; ++i) levels[i] = level += levels[i];
  level_ = level;
  // Adding 1.5 * 2^23 rounds a float to the nearest whole number. The low-pass of a wave
  // within +-A stays well inside 16 bits; the clamp is a guard.
  auto to_sample = [](int32_t ideal, float band_limited) {
    constexpr float kRound = 12582912.0f;
    float v = (static_cast<float>(ideal) + band_limited + kRound) - kRound;
    return static_cast<int16_t>(static_cast<int32_t>(std::clamp(v, -32768.0f, 32767.0f)));
  };
  // Groups of a fixed size, which the compiler turns into vector code.
  constexpr size_t kGroup = 16;
  size_t i = 0;
  for (; i + kGroup <= n; i += kGroup) {
    for (size_t j = 0; j < kGroup; ++j) out[i + j] = to_sample(levels[i + j], residual[i + j]);
  }
  for (; i < n; ++i) out[i] = to_sample(levels[i], residual[i]);
  // Keep what the placed edges wrote beyond this chunk; the slots before the next chunk
  // are never read again.
  const size_t keep = kHalfTaps + kTaps;
  std::copy(residual_.begin() + n, residual_.begin() + n + keep, residual_.begin());
  std::fill(residual_.begin() + keep, residual_.begin() + n + keep, 0.0f);
  std::copy(steps_.begin() + n, steps_.begin() + n + keep, steps_.begin());
  std::fill(steps_.begin() + keep, steps_.begin() + n + keep, 0);
  rendered_.store(chunk_start + n, std::memory_order_release);
}

}  // namespace ansiscope
