// Alias margin of the speaker synthesiser for every divisor of the tone range (149 to
// 18019): the fundamental over the strongest line away from the tone's harmonics, from a
// Kaiser-windowed FFT of 65,536 samples of a steady tone.
#include <algorithm>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "render/synth.h"
#include "synth_analysis.h"

using namespace ansiscope;

int main() {
  constexpr uint32_t kFirst = 149, kLast = 18019;
  std::mutex mutex;
  double worst = 1e9;
  uint32_t worst_divisor = 0;
  std::vector<double> margin(kLast + 1, 0);
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < threads; ++t) {
    pool.emplace_back([&, t] {
      std::vector<int16_t> samples(4800 + 65536);
      for (uint32_t divisor = kFirst + t; divisor <= kLast; divisor += threads) {
        SpeakerSynth synth;
        synth.Push({0, 0, true, divisor});
        synth.Render(samples.data(), samples.size());
        testing::AliasReport report = testing::MeasureAliasMargin(
            samples.data() + 4800, 65536, static_cast<double>(kPitHz) / divisor, 48000);
        std::lock_guard lock(mutex);
        margin[divisor] = report.margin_db;
        if (report.margin_db < worst) {
          worst = report.margin_db;
          worst_divisor = divisor;
        }
      }
    });
  }
  for (std::thread& thread : pool) thread.join();
  std::printf("alias margin: 149: %.1f dB, 1126: %.1f dB, 18019: %.1f dB\n", margin[149],
              margin[1126], margin[18019]);
  std::printf("worst over every divisor %u..%u: %.1f dB at divisor %u (required: 80 dB)\n", kFirst,
              kLast, worst, worst_divisor);
  return worst >= 80 ? 0 : 1;
}
