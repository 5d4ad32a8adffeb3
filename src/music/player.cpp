#include "machine.h"
#include "music/music.h"

namespace ansiscope {

void InitMusic(Machine& m) {
  MusicState& mu = m.music;
  StopMusic(m);
  mu.SavedTickVector = PcGetVector(m.pc, kVectorUserTick);
  PcSetVector(m.pc, kVectorUserTick, {&MusicTick, &m});
  mu.SavedExitHandler = m.runtime.exit_head;
  m.runtime.exit_head = {&MusicExitHandler, &m};
}

void PlayMusic(Machine& m, const ShortText<255>& text) {
  (void)m;
  (void)text;
}

void StopMusic(Machine& m) {
  m.music.MusicPos.store(0);
  m.music.ToneTicks.store(0);
  m.music.GapTicks.store(0);
}

bool MusicPlaying(Machine& m) {
  return m.music.MusicPos.load() != 0;
}

void MusicTick(void* machine) {
  Machine& m = *static_cast<Machine*>(machine);
  PcCallVector(m.music.SavedTickVector);
}

void MusicExitHandler(void* machine) {
  Machine& m = *static_cast<Machine*>(machine);
  StopMusic(m);
  m.runtime.exit_head = m.music.SavedExitHandler;
  PcSetVector(m.pc, kVectorUserTick, m.music.SavedTickVector);
}

}  // namespace ansiscope
