// Real time in the page, without threads: the program runs on the page's thread and each of
// its waits hands control back to the browser (PageSleep) until the page's pump finds the
// wait over. The tick comes from the device's position the page reports (the audio clock's
// samples, or the page's clock when sound is off); the sound is rendered as the ticks go,
// each tick delivered before the samples its edges can reach, as the window's audio
// callback does. The program's time moves only when the clock looks at the device, so
// that every speaker change is stamped in order with the ticks around it.
#pragma once

#include <cstdint>
#include <vector>

#include "host/keys/key_script.h"
#include "host/time/line_pacing.h"
#include "host/time/scripted_clock.h"

namespace ansiscope {

struct Machine;
class SpeakerSynth;

class WebClock final : public ScriptedClock {
 public:
  void Attach(Machine& m);
  void SetKeys(std::vector<ScriptedKey> keys) override;
  void SetBaud(unsigned baud) override {
    pacing_.baud = baud;
    paces_input_ = baud != 0;
  }
  // Sound on: the synthesiser listens to the speaker and is rendered as the ticks go.
  void SetSynth(SpeakerSynth* synth) { synth_ = synth; }
  // Time 0 is the device's position 0; the keys for tick 0 are typed.
  void Start();

  // The page's side, between two slices of the program.
  // Delivers the ticks due by the device's time and renders the sound up to it. True when
  // the program's wait is over (or it waits for nothing): the page then resumes it.
  bool Pump();
  // How long the page may wait before the next pump, in ms; -1 when only a key, a break
  // or Stop can end the wait and no sound or scripted key needs the clock.
  double NextPumpMs();
  void TypeKey(uint16_t word);
  void RaiseBreak();
  // The program is to end: two breaks (its next break test ends it, as closing the window
  // does), and from now on every wait returns at once and no tick comes.
  void Stop();
  bool stopped() const { return stopping_; }
  // True while the program waits for its music to end (a capture's wait, or the end of the
  // file's): from its first idle pass until it waits otherwise, changes the screen, or the
  // music stops; the page says so.
  bool InMusicWait() const;

  // The sound rendered since the page last took it: samples audio_start() onwards.
  const std::vector<int16_t>& audio() const { return audio_; }
  uint64_t audio_start() const { return audio_start_; }
  // The page has taken the samples.
  void TakeAudio() {
    audio_start_ += audio_.size();
    audio_.clear();
  }

  // Clock.
  uint64_t NowUnits() override { return pinned_ ? pinned_units_ : now_units_; }
  uint64_t TicksDelivered() override { return ticks_; }
  void Wait(uint64_t units) override;
  void IdleUntilTick() override;
  bool WaitForKey() override;
  void BeforeInputByte() override;

 private:
  enum class WaitKind { kNone, kDeadline, kTick, kKey, kSlice };

  void Advance();  // reads the device's time and delivers the ticks due by it
  void DeliverTick();
  void RenderTo(uint64_t end_sample);
  void Block(WaitKind kind, uint64_t deadline_units);
  bool WaitOver() const;
  bool BreakEndsWait(bool any_break) const;
  bool SoundActive() const;
  // During long work without a wait: the ticks due, and now and then the page's turn.
  void WorkStep();

  Machine* m_ = nullptr;
  SpeakerSynth* synth_ = nullptr;
  KeyScriptPlayer keys_;
  LinePacing pacing_;
  uint64_t idle_seen_ticks_ = 0;  // ticks when the last idle pass of a poll loop ended

  bool started_ = false;
  bool stopping_ = false;
  uint64_t now_units_ = 0;
  uint64_t ticks_ = 0;
  bool pinned_ = false;  // a tick is being delivered: its own time is the time
  uint64_t pinned_units_ = 0;
  uint64_t wakes_ = 0;             // keys typed and breaks raised
  uint64_t last_sound_units_ = 0;  // when the speaker or the music was last found on

  WaitKind wait_kind_ = WaitKind::kNone;
  uint64_t wait_deadline_units_ = 0;
  uint64_t wait_start_wakes_ = 0;

  bool music_wait_ = false;  // and the screen's versions when it began
  uint64_t music_wait_console_ = 0;
  uint64_t music_wait_gfx_ = 0;

  uint32_t work_steps_ = 0;
  double slice_start_ms_ = 0;

  std::vector<int16_t> audio_;
  uint64_t audio_start_ = 0;
};

}  // namespace ansiscope
