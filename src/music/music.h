// Background music: the tick-driven player, the music language and the capture of
// music text out of the shown file.
#pragma once

#include <atomic>
#include <cstdint>

#include "pc/pc.h"
#include "pc/runtime.h"
#include "pc/short_text.h"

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
// Playing, with something left to sound: more text, a tone or a gap under way, or the
// speaker still on (an empty piece plays, silently, until the next tick ends it).
bool MusicHasMoreToSound(Machine& m);
// True when the player's tick handler can do nothing but chain: no piece, no tone, no gap.
// A clock may then count the ticks it lets pass at once.
bool MusicTickIdle(Machine& m);
void MusicTick(void* machine);
void MusicExitHandler(void* machine);

// The player's speaker operations: gate off (bits 0 to 2 of port 61h), and a square wave
// of 1,193,182 / divisor Hz on timer channel 2 with the gate on.
void SilenceSpeaker(Machine& m);
void StartTone(Machine& m, uint16_t divisor);
// Fills the table of tone divisors, B of octave 6 (about 8 kHz) down to C of octave 0.
void BuildDivisorTable(uint16_t (&table)[kDivisorEntries]);

// The music language, run only from the tick handler.
void NextMusicEvent(Machine& m);
uint16_t ReadMusicNumber(Machine& m, uint16_t min, uint16_t max, uint16_t default_value);
void SetNoteDuration(Machine& m);
// The tick count of a length value f at a tempo: 4368 / (tempo x f), rounded half up,
// kept to 16 bits; quotients past the signed 32-bit range give the longest count.
uint16_t DurationTicks(uint16_t tempo, double length_value);

// Step 3 of the per-character pipeline.
void CaptureMusicChar(Machine& m, uint8_t c);
// The end of the file with the music let to finish: a capture still open ends as its
// Ctrl-N would end it, then the viewer waits as an empty capture (ESC [ M Ctrl-N) at the
// end of the file would: Esc cuts it short, a break ends the program.
void FinishMusic(Machine& m);

}  // namespace ansiscope
