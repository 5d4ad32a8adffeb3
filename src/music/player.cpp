/*
 * Plays a music text from the timer tick while the main flow carries on. PlayMusic loads the text
 * and sets MusicPos to 1; MusicTick then counts down the current tone and gap, and calls
 * NextMusicEvent when both have run out. MusicPos 0 means no piece. InitMusic must come first: it
 * fills the divisors and hooks the tick.
 */
#include <cmath>
#include <mutex>

#include "driver/machine.h"
#include "music/music.h"

namespace ansiscope {

void BuildDivisorTable(uint16_t (&table)[kDivisorEntries]) {
  double v = 149.1475;  // 1,193,180 / 8,000
  const double ratio = std::exp(std::log(2.0) / 12.0);
  // From the top entry down, each semitone multiplies the unrounded divisor by 2^(1/12), so
  // rounding errors don't add up: entry 83 is 149, entry 71, an octave lower, 298. The largest,
  // about 18,019, fits 16 bits.
  for (int i = kDivisorEntries - 1; i >= 0; --i) {
    table[i] = static_cast<uint16_t>(std::floor(v + 0.5));
    v *= ratio;
  }
}

void SilenceSpeaker(Machine& m) {
  uint8_t value = PcIn(m.pc, kPortSystemControl);
  PcOut(m.pc, kPortSystemControl, value & 0xF8);
}

void StartTone(Machine& m, uint16_t divisor) {
  PcOut(m.pc, kPortTimerControl, 0xB6);  // channel 2, low then high byte, mode 3
  PcOut(m.pc, kPortTimer2Data, static_cast<uint8_t>(divisor & 0xFF));
  PcOut(m.pc, kPortTimer2Data, static_cast<uint8_t>(divisor >> 8));
  uint8_t value = PcIn(m.pc, kPortSystemControl);
  PcOut(m.pc, kPortSystemControl, value | 0x03);
}

void InitMusic(Machine& m) {
  MusicState& mu = m.music;
  BuildDivisorTable(mu.DivisorTable);
  StopMusic(m);
  // Read before the hook goes in: MusicTick chains to this vector and would otherwise call itself.
  mu.SavedTickVector = PcGetVector(m.pc, kVectorUserTick);
  PcSetVector(m.pc, kVectorUserTick, {&MusicTick, &m});
  mu.SavedExitHandler = m.runtime.exit_head;
  m.runtime.exit_head = {&MusicExitHandler, &m};
}

void PlayMusic(Machine& m, const ShortText<255>& text) {
  MusicState& mu = m.music;
  ShortText<255> copy;
  copy.Assign(text);
  // With the position at zero, a tick during the loading returns before it reads text or settings.
  StopMusic(m);
  {
    // The tick handler never runs in the middle of a main-flow store (one instruction).
    std::lock_guard lock(m.pc.vector_mutex);
    mu.MusicText.Assign(copy);
  }
  mu.DefaultLength = 4;
  mu.Tempo = 120;
  mu.Octave = 4;
  mu.Articulation = 7;
  mu.MusicPos.store(1);  // last: publishes the text and the settings to the tick
}

void StopMusic(Machine& m) {
  MusicState& mu = m.music;
  {
    // The tick handler never runs in the middle of a main-flow store (one instruction).
    std::lock_guard lock(m.pc.vector_mutex);
    mu.MusicPos.store(0);
    mu.ToneTicks.store(0);
    mu.GapTicks.store(0);
  }
  SilenceSpeaker(m);
}

bool MusicPlaying(Machine& m) {
  return m.music.MusicPos.load() != 0;
}

bool MusicHasMoreToSound(Machine& m) {
  const MusicState& mu = m.music;
  const uint16_t pos = mu.MusicPos.load();
  if (pos == 0) return false;
  return pos <= mu.MusicText.length || mu.ToneTicks.load() > 0 || mu.GapTicks.load() > 0 ||
         m.pc.sounding;
}

bool MusicTickIdle(Machine& m) {
  const MusicState& mu = m.music;
  return mu.MusicPos.load() == 0 && mu.ToneTicks.load() == 0 && mu.GapTicks.load() == 0;
}

void MusicTick(void* machine) {
  Machine& m = *static_cast<Machine*>(machine);
  MusicState& mu = m.music;
  PcCallVector(mu.SavedTickVector);
  uint16_t tone_ticks = mu.ToneTicks.load();
  if (tone_ticks > 0) {
    --tone_ticks;
    mu.ToneTicks.store(tone_ticks);
    if (tone_ticks > 0) return;
  }
  uint16_t gap_ticks = mu.GapTicks.load();
  if (gap_ticks > 0) {
    // The gap counts down as a tone with the speaker off. At tempo 120, length 4 and articulation
    // 7 a note takes 9 ticks, 8 sounding and 1 silent; the tick that ends the gap also starts the
    // next event.
    mu.ToneTicks.store(gap_ticks);
    mu.GapTicks.store(0);
    SilenceSpeaker(m);
    return;
  }
  uint16_t pos = mu.MusicPos.load();
  if (pos == 0) return;
  // Tested only after tone and gap reach zero, so the last note sounds in full.
  if (pos > mu.MusicText.length) {
    mu.MusicPos.store(0);
    SilenceSpeaker(m);
    return;
  }
  NextMusicEvent(m);
}

void MusicExitHandler(void* machine) {
  Machine& m = *static_cast<Machine*>(machine);
  StopMusic(m);
  m.runtime.exit_head = m.music.SavedExitHandler;
  PcSetVector(m.pc, kVectorUserTick, m.music.SavedTickVector);
}

}  // namespace ansiscope
