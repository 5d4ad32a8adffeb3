// Speed of the speaker synthesiser alone: synthetic tunes rendered in WAV-sized blocks,
// printed as a multiple of real time.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

#include "render/synth.h"

using namespace ansiscope;

namespace {

// Notes of ticks_per_note ticks cycling through the divisors, each followed by one
// silent tick, for the given number of seconds (no divisors: silence).
void Multiple(const char* name, std::vector<uint32_t> divisors, uint64_t ticks_per_note,
              double seconds) {
  SpeakerSynth synth;
  std::vector<int16_t> block(8192);
  const uint64_t end = static_cast<uint64_t>(seconds * kUnitsPerSecond);
  auto start = std::chrono::steady_clock::now();
  const std::clock_t cpu_start = std::clock();
  uint64_t tick = 1;
  int64_t checksum = 0;
  for (size_t i = 0; !divisors.empty() && TickTimeUnits(tick) < end; ++i) {
    synth.Push({TickTimeUnits(tick), tick, true, divisors[i % divisors.size()]});
    tick += ticks_per_note;
    synth.Push({TickTimeUnits(tick), tick, false, 0});
    tick += 1;
    const uint64_t settled = std::min(SpeakerSynth::SettledSamples(TickTimeUnits(tick)),
                                      SpeakerSynth::SamplesBefore(end));
    while (size_t n = synth.RenderUntilSample(settled, block.data(), block.size())) {
      checksum += block[n / 2];
    }
  }
  while (synth.RenderUntil(end, block.data(), block.size()) != 0) {
  }
  double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double cpu = static_cast<double>(std::clock() - cpu_start) / CLOCKS_PER_SEC;
  std::printf(
      "%-36s %4.0f s of sound: wall %6.3f s = %7.0f x, cpu %6.3f s = %7.0f x real time"
      " (checksum %lld)\n",
      name, seconds, elapsed, seconds / elapsed, cpu, seconds / std::max(cpu, 1e-6),
      static_cast<long long>(checksum));
}

}  // namespace

int main() {
  Multiple("melody around 1 kHz, 8-tick notes", {1126, 1003, 893, 843, 751, 669, 596}, 8, 600);
  Multiple("8 kHz (divisor 149) throughout", {149}, 1000000, 600);
  Multiple("lowest note (divisor 18019)", {18019}, 1000000, 600);
  Multiple("silence", {}, 0, 600);
  return 0;
}
