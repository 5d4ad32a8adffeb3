#include "host/time/realtime.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "driver/machine.h"
#include "host/time/live_audio.h"
#include "music/music.h"
#include "render/synth.h"

namespace ansiscope {

namespace {

using std::chrono::nanoseconds;
using std::chrono::steady_clock;

// The tick handler's own time, so that what it changes is stamped with the tick's moment.
thread_local const RealTimeEngine* tls_pinned_engine = nullptr;
thread_local uint64_t tls_pinned_units = 0;

uint64_t UnitsToNs(uint64_t units) {
  return static_cast<uint64_t>(static_cast<unsigned __int128>(units) * 1000000u / kPitHz);
}

uint64_t NsToUnits(uint64_t ns) {
  return static_cast<uint64_t>(static_cast<unsigned __int128>(ns) * kPitHz / 1000000u);
}

// Raises an atomic to at least value; returns the value it holds afterwards.
uint64_t FetchMax(std::atomic<uint64_t>& a, uint64_t value) {
  uint64_t prev = a.load(std::memory_order_relaxed);
  while (prev < value && !a.compare_exchange_weak(prev, value, std::memory_order_acq_rel)) {
  }
  return std::max(prev, value);
}

}  // namespace

RealTimeEngine::RealTimeEngine() {
  wake_fd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

RealTimeEngine::~RealTimeEngine() {
  Stop();
  if (program_thread_.joinable()) program_thread_.join();
  if (wake_fd_ >= 0) close(wake_fd_);
}

void RealTimeEngine::Attach(Machine& m) {
  m_ = &m;
  m.console.shared = true;
  m.gfx.shared = true;
  m.console.wake = &RealTimeEngine::WakeHook;
  m.console.wake_ctx = this;
}

void RealTimeEngine::SetKeys(std::vector<ScriptedKey> keys) {
  KeyScriptLoad(keys_, std::move(keys));
}

bool RealTimeEngine::Start(LiveAudioOpener open_audio) {
  if (started_.load()) return audio_live();
  start_ = steady_clock::now();
  started_.store(true, std::memory_order_release);
  TypeKeysDue(0);
  if (open_audio && m_) {
    audio_ = open_audio(*this, *m_);
    if (audio_) {
      audio_period_samples_ = audio_->period_samples();
      audio_live_.store(true);
      audio_->Resume();
      return true;
    }
  }
  timer_thread_ = std::thread([this] { TimerThread(); });
  return false;
}

void RealTimeEngine::StartWithSampleClock() {
  if (started_.load()) return;
  start_ = steady_clock::now();
  audio_live_.store(true);
  started_.store(true, std::memory_order_release);
  TypeKeysDue(0);
}

void RealTimeEngine::StartProgram(std::function<int()> program) {
  program_done_.store(false);
  program_thread_ = std::thread([this, program = std::move(program)] {
    // Named so that tools (and the window tests) can tell when the program has ended.
    pthread_setname_np(pthread_self(), "ansi-program");
    try {
      program_exit_code_ = program();
    } catch (...) {
      program_error_ = std::current_exception();
    }
    program_done_.store(true, std::memory_order_release);
    WakeUi();
    if (wait_end_hook_) wait_end_hook_(wait_end_ctx_);
  });
}

int RealTimeEngine::JoinProgram() {
  if (program_thread_.joinable()) program_thread_.join();
  if (program_error_) std::rethrow_exception(program_error_);
  return program_exit_code_;
}

int RealTimeEngine::RunProgram(const std::function<int()>& program) {
  StartProgram(program);
  return JoinProgram();
}

void RealTimeEngine::TypeKey(uint16_t word) {
  if (m_) ConTypeKey(m_->console, word);
}

void RealTimeEngine::RaiseBreak() {
  if (m_) ConRaiseBreak(m_->console);
}

bool RealTimeEngine::WaitForChange(SteadyTime deadline) {
  {
    std::unique_lock lock(ui_mutex_);
    ui_cv_.wait_until(lock, deadline, [this] { return ui_wake_; });
    ui_wake_ = false;
  }
  if (!m_) return false;
  uint64_t con_version = m_->console.version.load(std::memory_order_acquire);
  uint64_t gfx_version;
  bool gfx_active;
  {
    std::unique_lock<std::mutex> lock(m_->gfx.mutex, std::defer_lock);
    if (m_->gfx.shared) lock.lock();
    gfx_version = m_->gfx.version;
    gfx_active = m_->gfx.active;
  }
  // Every change of the framebuffer moves its version on (the library's write guard).
  bool changed = con_version != seen_console_version_ || gfx_version != seen_gfx_version_ ||
                 gfx_active != seen_gfx_active_;
  seen_console_version_ = con_version;
  seen_gfx_version_ = gfx_version;
  seen_gfx_active_ = gfx_active;
  return changed;
}

void RealTimeEngine::WakeUi() {
  {
    std::lock_guard lock(ui_mutex_);
    ui_wake_ = true;
  }
  ui_cv_.notify_all();
}

void RealTimeEngine::Stop() {
  if (stopping_.exchange(true)) return;
  { std::lock_guard lock(timer_mutex_); }
  timer_cv_.notify_all();
  if (timer_thread_.joinable()) timer_thread_.join();
  // Closes the device: no callback runs after this. The synthesiser lives on with the
  // engine, since the program's thread may still report to it.
  if (audio_) audio_->Close();
  audio_live_.store(false);
  ticks_stopped_.store(true, std::memory_order_release);
  WakeWaiters();
  WakeUi();
}

RealTimeEngine::SteadyTime RealTimeEngine::SteadyAt(uint64_t units) const {
  return start_ + nanoseconds(UnitsToNs(units));
}

uint64_t RealTimeEngine::WallUnits() const {
  auto elapsed = steady_clock::now() - start_;
  int64_t ns = std::chrono::duration_cast<nanoseconds>(elapsed).count();
  return ns <= 0 ? 0 : NsToUnits(static_cast<uint64_t>(ns));
}

uint64_t RealTimeEngine::NowUnits() {
  bool stalled;
  return ReadClock(&stalled);
}

uint64_t RealTimeEngine::ReadClock(bool* stalled) {
  *stalled = false;
  if (tls_pinned_engine == this) return tls_pinned_units;
  if (!started_.load(std::memory_order_acquire)) return 0;
  uint64_t units;
  if (audio_live_.load(std::memory_order_acquire)) {
    // The sample clock, advanced smoothly by the wall clock between two device periods.
    uint64_t base = SampleUnits(audio_samples_.load(std::memory_order_acquire));
    // Sequentially consistent, with the store in OnAudioSamples: see BlockLoop.
    int64_t stamp_ns = audio_stamp_ns_.load();
    auto elapsed = steady_clock::now() - start_;
    int64_t since_ns = std::chrono::duration_cast<nanoseconds>(elapsed).count() - stamp_ns;
    uint64_t cap = SampleUnits(audio_period_samples_);
    uint64_t since = since_ns <= 0 ? 0 : NsToUnits(static_cast<uint64_t>(since_ns));
    *stalled = since >= cap;
    units = base + std::min(since, cap);
  } else {
    units = WallUnits();
  }
  return FetchMax(last_now_units_, units);
}

void RealTimeEngine::TimerThread() {
  pthread_setname_np(pthread_self(), "ansi-tick");
  std::unique_lock lock(timer_mutex_);
  while (!stopping_.load()) {
    // Absolute deadlines from the start time: a late wake-up never shifts later ticks.
    uint64_t next = ticks_.load() + 1;
    SteadyTime due = SteadyAt(TickTimeUnits(next));
    if (timer_cv_.wait_until(lock, due, [this] { return stopping_.load(); })) break;
    lock.unlock();
    DeliverTick();
    lock.lock();
  }
}

void RealTimeEngine::DeliverTick() {
  uint64_t k = ticks_.load(std::memory_order_relaxed) + 1;
  uint64_t units = TickTimeUnits(k);
  tls_pinned_engine = this;
  tls_pinned_units = FetchMax(last_now_units_, units);
  ticks_.store(k, std::memory_order_release);
  if (m_) PcTimerInterrupt(m_->pc);
  TypeKeysDue(k);
  tls_pinned_engine = nullptr;
  WakeWaiters();
}

void RealTimeEngine::TypeKeysDue(uint64_t tick) {
  if (m_) KeyScriptTypeDue(keys_, m_->console, tick);
}

void RealTimeEngine::OnAudioSamples(SpeakerSynth& synth, int16_t* out, uint32_t count) {
  uint64_t pos = render_pos_;
  const uint64_t end = pos + count;
  // The program's time runs from the start of this period towards its end, carried on by
  // the wall clock until the next period.
  auto stamp = std::chrono::duration_cast<nanoseconds>(steady_clock::now() - start_).count();
  audio_samples_.store(pos, std::memory_order_release);
  audio_stamp_ns_.store(stamp);
  // A wait that found the clock stalled sleeps until now: the clock moves on again.
  if (device_waiter_.exchange(false)) WakeWaiters();
  while (pos < end) {
    // A tick is delivered once the samples its edges can no longer reach are out, so that
    // its sound starts on its own sample as in the rendered file.
    uint64_t next = ticks_.load(std::memory_order_relaxed) + 1;
    uint64_t due = SpeakerSynth::SettledSamples(TickTimeUnits(next));
    if (due <= pos) {
      if (stopping_.load(std::memory_order_relaxed)) break;
      DeliverTick();
      continue;
    }
    uint64_t span_end = std::min(due, end);
    synth.Render(out, span_end - pos);
    out += span_end - pos;
    pos = span_end;
  }
  if (pos < end) {
    synth.Render(out, end - pos);
    pos = end;
  }
  render_pos_ = end;
}

void RealTimeEngine::WakeHook(void* ctx) {
  auto* engine = static_cast<RealTimeEngine*>(ctx);
  engine->wakes_.fetch_add(1, std::memory_order_acq_rel);
  engine->WakeWaiters();
}

void RealTimeEngine::WakeWaiters() {
  // Async-signal-safe: the console calls this from the SIGINT handler too.
  uint64_t one = 1;
  if (wake_fd_ >= 0) {
    ssize_t n = write(wake_fd_, &one, sizeof one);
    (void)n;
  }
}

bool RealTimeEngine::BreakEndsWait(bool any_break) const {
  uint32_t requests = m_ ? m_->console.break_requests.load(std::memory_order_acquire) : 0;
  if (any_break) return requests > 0;
  // A break while one is pending ends the program: the console does that once we return.
  return requests >= 2 || (requests >= 1 && m_->console.break_flag);
}

void RealTimeEngine::BlockUntil(WaitKind kind, uint64_t deadline_units) {
  program_waiting_.store(true, std::memory_order_release);
  bool slept = BlockLoop(kind, deadline_units);
  program_waiting_.store(false, std::memory_order_release);
  if (slept && wait_end_hook_) wait_end_hook_(wait_end_ctx_);
}

bool RealTimeEngine::BlockLoop(WaitKind kind, uint64_t deadline_units) {
  const uint64_t start_wakes = wakes_.load(std::memory_order_acquire);
  const uint64_t start_line_changes = line_changes_.load(std::memory_order_acquire);
  bool slept = false;
  for (;;) {
    if (stopping_.load(std::memory_order_acquire) || !started_.load()) return slept;
    uint64_t timeout_ns = 1000000000;  // a safety net only: every event writes the eventfd
    switch (kind) {
      case WaitKind::kLine:
        if (line_changes_.load(std::memory_order_acquire) != start_line_changes) return slept;
        [[fallthrough]];
      case WaitKind::kDeadline: {
        bool stalled;
        uint64_t now = ReadClock(&stalled);
        if (now >= deadline_units || BreakEndsWait(false)) return slept;
        if (stalled) {
          // The device is late: its clock stands still, so sleeping for what is left of
          // the wait would come straight back, again and again. Its next period wakes
          // us; the clock read again after saying so (both sequentially consistent, as
          // is the device's store of its stamp) sees that period or is woken by it.
          device_waiter_.store(true);
          now = ReadClock(&stalled);
          if (now >= deadline_units) return slept;
          if (stalled) break;
        }
        timeout_ns = std::min<uint64_t>(UnitsToNs(deadline_units - now) + 1, timeout_ns);
        break;
      }
      case WaitKind::kTick:
        // A tick since the last idle pass ended counts: one that came while the caller was
        // still testing the state it waits on must not make it wait for the next one.
        if (ticks_.load(std::memory_order_acquire) != idle_seen_ticks_ ||
            wakes_.load(std::memory_order_acquire) != start_wakes || BreakEndsWait(true))
          return slept;
        break;
      case WaitKind::kKey:
        if ((m_ && !KbdEmpty(m_->console.keyboard)) || BreakEndsWait(true)) return slept;
        break;
    }
    pollfd pfd{wake_fd_, POLLIN, 0};
    timespec timeout{static_cast<time_t>(timeout_ns / 1000000000),
                     static_cast<long>(timeout_ns % 1000000000)};
    int r = ppoll(&pfd, 1, &timeout, nullptr);
    slept = true;
    wait_sleeps_.fetch_add(1, std::memory_order_relaxed);
    if (r > 0) {
      uint64_t drained;
      ssize_t n = read(wake_fd_, &drained, sizeof drained);
      (void)n;
    }
  }
}

bool RealTimeEngine::InMusicWait() const {
  if (!m_ || !music_wait_.load(std::memory_order_acquire) || !MusicPlaying(*m_)) return false;
  return m_->console.version.load(std::memory_order_acquire) ==
             music_wait_console_.load(std::memory_order_relaxed) &&
         GfxVersion(m_->gfx) == music_wait_gfx_.load(std::memory_order_relaxed);
}

void RealTimeEngine::Wait(uint64_t units) {
  music_wait_.store(false, std::memory_order_relaxed);
  BlockUntil(WaitKind::kDeadline, NowUnits() + units);
  pacing_.last_wait_end_units = NowUnits();
}

void RealTimeEngine::IdleUntilTick() {
  if (m_ && !music_wait_.load(std::memory_order_relaxed)) {
    music_wait_console_.store(m_->console.version.load(std::memory_order_acquire),
                              std::memory_order_relaxed);
    music_wait_gfx_.store(GfxVersion(m_->gfx), std::memory_order_relaxed);
    music_wait_.store(true, std::memory_order_release);
  }
  if (ticks_stopped_.load(std::memory_order_acquire)) {
    // Stopped, the program let through to its end: nothing delivers ticks any more, so a
    // music wait would wait for ever. Each idle pass is a tick of its own instead, and the
    // music plays out in no time.
    DeliverTick();
    return;
  }
  BlockUntil(WaitKind::kTick, 0);
  idle_seen_ticks_ = ticks_.load(std::memory_order_acquire);
  pacing_.last_wait_end_units = NowUnits();
}

bool RealTimeEngine::WaitForKey() {
  music_wait_.store(false, std::memory_order_relaxed);
  if (stopping_.load()) return false;
  BlockUntil(WaitKind::kKey, 0);
  pacing_.last_wait_end_units = NowUnits();
  return !stopping_.load();
}

void RealTimeEngine::BeforeInputByte() {
  if (music_wait_.load(std::memory_order_relaxed))
    music_wait_.store(false, std::memory_order_relaxed);
  const unsigned baud = line_baud_.load(std::memory_order_relaxed);
  if (baud != pacing_.baud) {
    // A key changed the pace: it counts from now.
    pacing_.baud = baud;
    pacing_.line_due_units = NowUnits();
  }
  if (pacing_.baud == 0) return;
  const uint64_t due_units = NextByteDueUnits(pacing_);
  if (due_units > NowUnits()) BlockUntil(WaitKind::kLine, due_units);
}

bool RealTimeEngine::LineKey(uint16_t word) {
  LineChange change;
  if (LineBaud() == 0 || !LineKeyChange(word, &change)) return false;
  ChangeLine(change);
  return true;
}

unsigned RealTimeEngine::ChangeLine(LineChange change) {
  unsigned baud = line_baud_.load(std::memory_order_relaxed);
  while (!line_baud_.compare_exchange_weak(baud, ChangedBaud(baud, change),
                                           std::memory_order_relaxed)) {
  }
  line_changes_.fetch_add(1, std::memory_order_release);
  WakeWaiters();
  return ChangedBaud(baud, change);
}

}  // namespace ansiscope
