#include "driver/machine.h"
#include "music/music.h"

namespace ansiscope {

namespace {

constexpr uint8_t kCtrlN = 14;
constexpr uint8_t kSpace = 32;
constexpr uint16_t kCaptureLimit = 253;

// Holds the viewer while music plays; an Escape read now or kept from an earlier wait
// stops it. Each idle pass lets time run on to the next tick (or a key).
void MusicWait(Machine& m) {
  InterpreterState& st = m.interp;
  while (MusicPlaying(m)) {
    if (ConKeyWaiting(m.console)) st.WaitKey = ConReadKey(m.console);
    if (st.WaitKey == kEscape) StopMusic(m);
    if (MusicPlaying(m) && !ConKeyWaiting(m.console)) m.clock->IdleUntilTick();
  }
}

void PlayCaptured(Machine& m) {
  PlayMusic(m, ShortText<255>(ParamText(m.interp)));
}

}  // namespace

void CaptureMusicChar(Machine& m, uint8_t c) {
  InterpreterState& st = m.interp;
  if (!st.CapturingMusic) return;
  if (c != kCtrlN && c != kSpace) {
    if (st.ParamText.length < kCaptureLimit) {
      AppendParamText(st, c);
    } else {
      // A full buffer plays after the music before it, so the file's music stays whole;
      // the character that found it full is dropped.
      MusicWait(m);
      PlayCaptured(m);
      ClearParamText(st);
    }
  }
  if (c == kCtrlN) {
    MusicWait(m);
    PlayCaptured(m);
    st.CapturingMusic = false;
  }
}

void FinishMusic(Machine& m) {
  if (m.interp.CapturingMusic) CaptureMusicChar(m, kCtrlN);
  if (MusicHasMoreToSound(m)) MusicWait(m);
}

}  // namespace ansiscope
