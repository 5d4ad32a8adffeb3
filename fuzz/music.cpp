// The music language on arbitrary texts: PlayMusic, then ticks until the player is idle.
//
// Input: texts separated by Ctrl-N (14). The first is started at once; every later one
// replaces the one playing after as many ticks as its first byte says (the rest is the
// text). The last one plays to its end.
//
// Each event reads at least one character and lasts at most 65,535 ticks of tone and
// silence (a count of 0 lasts one), so the player moves MusicPos on at least every
// 65,536 ticks and a text of 255 characters is done within 256 x 65,536 ticks.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_machine.h"

namespace ansiscope::fuzz {
namespace {

constexpr uint64_t kMostTicksPerEvent = 65536;
constexpr uint64_t kMostTicksPerText = 256 * kMostTicksPerEvent;

// Every tone the player starts is one of the table's 84 divisors.
class DivisorCheck final : public SpeakerListener {
 public:
  explicit DivisorCheck(const MusicState& mu) : mu_(mu) {}
  void OnSpeaker(const SpeakerEvent& event) override {
    if (!event.sounding) return;
    for (uint16_t divisor : mu_.DivisorTable) {
      if (divisor == event.divisor) return;
    }
    std::fprintf(stderr, "tone with divisor %u is not in the table\n", event.divisor);
    std::abort();
  }

 private:
  const MusicState& mu_;
};

void Start(Machine& m, std::string_view text) {
  ShortText<255> music;
  music.Assign(text);
  PlayMusic(m, music);
  FUZZ_CHECK(MusicPlaying(m));
  FUZZ_CHECK(m.music.MusicPos.load() == 1);
  FUZZ_CHECK(m.music.MusicText.length == (text.size() < 255 ? text.size() : 255));
  FUZZ_CHECK(!m.pc.sounding);
}

// Runs up to `ticks` ticks (all of them when until_idle is false), checking progress.
void Play(FuzzMachine& fm, uint64_t ticks, bool until_idle) {
  Machine& m = fm.m;
  uint16_t last_pos = m.music.MusicPos.load();
  uint64_t since_move = 0;
  for (uint64_t t = 0; t < ticks; ++t) {
    if (until_idle && !MusicPlaying(m)) return;
    fm.clock.IdleUntilTick();
    uint16_t pos = m.music.MusicPos.load();
    if (pos == 0) {
      FUZZ_CHECK(!m.pc.sounding);
      FUZZ_CHECK(m.music.ToneTicks.load() == 0 && m.music.GapTicks.load() == 0);
      last_pos = 0;
      continue;
    }
    FUZZ_CHECK(pos >= last_pos);
    FUZZ_CHECK(pos <= m.music.MusicText.length + 2);
    since_move = pos == last_pos ? since_move + 1 : 0;
    FUZZ_CHECK(since_move <= kMostTicksPerEvent);
    last_pos = pos;
  }
  if (until_idle) FUZZ_CHECK(!MusicPlaying(m));
}

}  // namespace
}  // namespace ansiscope::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ansiscope;
  fuzz::FuzzMachine fm(Adapter::kVga, /*safety_escapes=*/false);
  fuzz::DivisorCheck check(fm.m.music);
  fm.m.pc.listeners.push_back(&check);
  std::string_view input(reinterpret_cast<const char*>(data), size);
  bool first = true;
  for (;;) {
    size_t end = input.find('\x0e');
    std::string_view part = input.substr(0, end);
    if (!first && !part.empty()) {
      fuzz::Play(fm, static_cast<uint8_t>(part[0]), /*until_idle=*/false);
      part.remove_prefix(1);
    }
    fuzz::Start(fm.m, part);
    first = false;
    if (end == std::string_view::npos) break;
    input.remove_prefix(end + 1);
  }
  fuzz::Play(fm, fuzz::kMostTicksPerText + 2, /*until_idle=*/true);
  fm.End();
  fm.m.pc.listeners.clear();
  return 0;
}
