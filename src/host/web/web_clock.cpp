#include "host/web/web_clock.h"

#include <algorithm>

#include "driver/machine.h"
#include "host/web/page_bridge.h"
#include "music/music.h"
#include "pc/timebase.h"
#include "render/synth.h"

namespace ansiscope {

namespace {

constexpr double kUnitsPerSample =
    static_cast<double>(kUnitsPerSecond) / static_cast<double>(SpeakerSynth::kSampleRate);
// Work between two returns to the page: short enough for its frames and input.
constexpr double kSliceMs = 8;
constexpr uint32_t kStepsPerLook = 256;
// Pumps while sound plays come often enough to keep the audio device's queue ahead; while
// it is silent, seldom, so that the sound's position never falls far behind.
constexpr double kSoundPumpMs = 15;
constexpr double kSilentPumpMs = 250;
// After the speaker's last sound, its band-limited tail and the device's queue still play.
constexpr uint64_t kSoundTailUnits = 200 * kUnitsPerMs;
// A byte due this little ahead of now is fed at once: the page's timers are not finer.
constexpr uint64_t kPaceSlackUnits = kUnitsPerMs;

void WakeHook(void* ctx) {
  ++*static_cast<uint64_t*>(ctx);
}

// The shorter of two pump delays, -1 being "none needed".
double Sooner(double a, double b) {
  if (a < 0) return b;
  if (b < 0) return a;
  return std::min(a, b);
}

}  // namespace

void WebClock::Attach(Machine& m) {
  m_ = &m;
  m.console.wake = &WakeHook;
  m.console.wake_ctx = &wakes_;
}

void WebClock::SetKeys(std::vector<ScriptedKey> keys) {
  KeyScriptLoad(keys_, std::move(keys));
}

void WebClock::Start() {
  if (started_) return;
  started_ = true;
  slice_start_ms_ = PageNowMs();
  if (m_) KeyScriptTypeDue(keys_, m_->console, 0);
}

void WebClock::Advance() {
  if (!started_ || stopping_) return;
  const double samples = std::max(0.0, PageDeviceSamples());
  const uint64_t target = std::max(now_units_, static_cast<uint64_t>(samples * kUnitsPerSample));
  // Each tick after the sound its edges cannot reach, so that the notes it starts sound on
  // their own samples as in the rendered file.
  while (TickTimeUnits(ticks_ + 1) <= target && !stopping_) {
    RenderTo(SpeakerSynth::SettledSamples(TickTimeUnits(ticks_ + 1)));
    DeliverTick();
  }
  now_units_ = target;
  RenderTo(SpeakerSynth::SettledSamples(now_units_));
  if (m_ && (m_->pc.sounding || MusicPlaying(*m_))) last_sound_units_ = now_units_;
}

void WebClock::DeliverTick() {
  const uint64_t k = ticks_ + 1;
  pinned_ = true;
  pinned_units_ = std::max(now_units_, TickTimeUnits(k));
  ticks_ = k;
  if (m_) {
    PcTimerInterrupt(m_->pc);
    KeyScriptTypeDue(keys_, m_->console, k);
  }
  now_units_ = pinned_units_;
  pinned_ = false;
}

void WebClock::RenderTo(uint64_t end_sample) {
  if (!synth_) return;
  const uint64_t done = synth_->samples_rendered();
  if (end_sample <= done) return;
  const size_t at = audio_.size();
  audio_.resize(at + static_cast<size_t>(end_sample - done));
  synth_->RenderUntilSample(end_sample, audio_.data() + at, audio_.size() - at);
}

bool WebClock::SoundActive() const {
  return m_ &&
         (m_->pc.sounding || MusicPlaying(*m_) || now_units_ < last_sound_units_ + kSoundTailUnits);
}

bool WebClock::Pump() {
  Advance();
  return WaitOver();
}

double WebClock::NextPumpMs() {
  if (!started_ || stopping_) return 0;
  const uint64_t now = NowUnits();
  auto until = [now](uint64_t units) {
    return units <= now ? 0.0 : static_cast<double>(units - now) / kUnitsPerMs;
  };
  double ms = -1;
  switch (wait_kind_) {
    case WaitKind::kNone:
    case WaitKind::kSlice:
      return 0;
    case WaitKind::kDeadline:
      ms = until(wait_deadline_units_);
      break;
    case WaitKind::kTick:
      ms = until(TickTimeUnits(ticks_ + 1));
      break;
    case WaitKind::kKey:
      break;
  }
  if (KeyScriptPending(keys_)) ms = Sooner(ms, until(TickTimeUnits(keys_.keys[keys_.next].tick)));
  if (synth_) ms = Sooner(ms, SoundActive() ? kSoundPumpMs : kSilentPumpMs);
  return ms;
}

void WebClock::TypeKey(uint16_t word) {
  if (m_ && !stopping_) ConTypeKey(m_->console, word);
}

void WebClock::RaiseBreak() {
  if (m_ && !stopping_) ConRaiseBreak(m_->console);
}

void WebClock::Stop() {
  if (stopping_) return;
  RaiseBreak();
  RaiseBreak();
  stopping_ = true;
}

bool WebClock::BreakEndsWait(bool any_break) const {
  const uint32_t requests = m_ ? m_->console.break_requests.load() : 0;
  if (any_break) return requests > 0;
  // A break while one is pending ends the program: the console does that once we return.
  return requests >= 2 || (requests >= 1 && m_->console.break_flag);
}

bool WebClock::WaitOver() const {
  if (stopping_ || !started_) return true;
  switch (wait_kind_) {
    case WaitKind::kNone:
    case WaitKind::kSlice:
      return true;
    case WaitKind::kDeadline:
      return now_units_ >= wait_deadline_units_ || BreakEndsWait(false);
    case WaitKind::kTick:
      // A tick since the last idle pass ended counts: one that came while the caller was
      // still testing the state it waits on must not make it wait for the next one.
      return ticks_ != idle_seen_ticks_ || wakes_ != wait_start_wakes_ || BreakEndsWait(true);
    case WaitKind::kKey:
      return (m_ && !KbdEmpty(m_->console.keyboard)) || BreakEndsWait(true);
  }
  return true;
}

void WebClock::Block(WaitKind kind, uint64_t deadline_units) {
  wait_kind_ = kind;
  wait_deadline_units_ = deadline_units;
  wait_start_wakes_ = wakes_;
  Advance();
  while (!WaitOver()) PageSleep();
  wait_kind_ = WaitKind::kNone;
  slice_start_ms_ = PageNowMs();
}

void WebClock::WorkStep() {
  if (++work_steps_ % kStepsPerLook != 0) return;
  Advance();
  if (PageNowMs() - slice_start_ms_ >= kSliceMs) {
    // The page's turn: its frames, its input, and the ticks due meanwhile.
    wait_kind_ = WaitKind::kSlice;
    PageSleep();
    wait_kind_ = WaitKind::kNone;
    slice_start_ms_ = PageNowMs();
  }
}

bool WebClock::InMusicWait() const {
  return m_ && music_wait_ && MusicPlaying(*m_) &&
         m_->console.version.load() == music_wait_console_ &&
         GfxVersion(m_->gfx) == music_wait_gfx_;
}

void WebClock::Wait(uint64_t units) {
  music_wait_ = false;
  Advance();
  Block(WaitKind::kDeadline, now_units_ + units);
  pacing_.last_wait_end_units = NowUnits();
}

void WebClock::IdleUntilTick() {
  if (m_ && !music_wait_) {
    music_wait_console_ = m_->console.version.load();
    music_wait_gfx_ = GfxVersion(m_->gfx);
    music_wait_ = true;
  }
  Block(WaitKind::kTick, 0);
  idle_seen_ticks_ = ticks_;
  pacing_.last_wait_end_units = NowUnits();
}

bool WebClock::WaitForKey() {
  music_wait_ = false;
  if (stopping_) return false;
  Block(WaitKind::kKey, 0);
  pacing_.last_wait_end_units = NowUnits();
  return !stopping_;
}

void WebClock::BeforeInputByte() {
  music_wait_ = false;
  if (pacing_.baud == 0) {
    WorkStep();
    return;
  }
  const uint64_t due_units = NextByteDueUnits(pacing_);
  if (due_units > now_units_ + kPaceSlackUnits) Advance();
  if (due_units > now_units_ + kPaceSlackUnits) {
    Block(WaitKind::kDeadline, due_units);
  } else {
    WorkStep();
  }
}

}  // namespace ansiscope
