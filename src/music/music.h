// Background music: the tick-driven player, the music language and the capture of
// music text out of the shown file.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/pc.h"
#include "platform/runtime.h"
#include "platform/short_text.h"

namespace ansiscope {

struct Machine;

inline constexpr int kDivisorEntries = 84;

// The player's record. MusicPos, ToneTicks and GapTicks are shared with the tick handler,
// which may run on another thread: each is one atomic word, stored in the player's order.
struct MusicState {
  ShortText<255> MusicText;
  std::atomic<uint16_t> MusicPos{0};
  std::atomic<uint16_t> ToneTicks{0};
  std::atomic<uint16_t> GapTicks{0};
  uint16_t DefaultLength = 0;
  uint16_t Tempo = 0;
  uint16_t Octave = 0;
  uint16_t Articulation = 0;
  uint16_t DivisorTable[kDivisorEntries] = {};
  InterruptVector SavedTickVector;
  ExitProc SavedExitHandler;
};

void InitMusic(Machine& m);
void PlayMusic(Machine& m, const ShortText<255>& text);
void StopMusic(Machine& m);
bool MusicPlaying(Machine& m);
void MusicTick(void* machine);
void MusicExitHandler(void* machine);

// Step 3 of the per-character pipeline.
void CaptureMusicChar(Machine& m, uint8_t c);

}  // namespace ansiscope
