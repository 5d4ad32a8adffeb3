// Real time for the window and terminal hosts: the program runs on its own thread and
// every wait blocks without using CPU, while the tick comes from the audio device's
// sample clock (live sound on) or from a steady timer thread with absolute deadlines.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/keys/key_script.h"
#include "host/time/line_pacing.h"
#include "host/time/live_audio.h"
#include "host/time/scripted_clock.h"
#include "pc/timebase.h"
#include "render/synth.h"

namespace ansiscope {

struct Machine;

// Live sound plays at the rate of --wav.
inline constexpr uint64_t kAudioRate = SpeakerSynth::kSampleRate;

// Sample position of tick k: floor(k * 65536 * 48000 / 1193182), exact in integers.
constexpr uint64_t TickSample(uint64_t tick) {
  return static_cast<uint64_t>(static_cast<unsigned __int128>(tick) * 65536u * kAudioRate / kPitHz);
}
// Time of a sample position in units (rounded down).
constexpr uint64_t SampleUnits(uint64_t sample) {
  return sample * kUnitsPerSecond / kAudioRate;
}

class RealTimeEngine final : public ScriptedClock {
 public:
  using SteadyTime = std::chrono::steady_clock::time_point;

  RealTimeEngine();
  ~RealTimeEngine() override;
  RealTimeEngine(const RealTimeEngine&) = delete;
  RealTimeEngine& operator=(const RealTimeEngine&) = delete;

  // Shares the screen and framebuffer with other threads and hooks the console's wake-up.
  void Attach(Machine& m);
  // Keys at tick 0 are typed by Start; the rest as their ticks are handled.
  void SetKeys(std::vector<ScriptedKey> keys) override;
  void SetBaud(unsigned baud) override {
    pacing_.baud = baud;
    line_baud_.store(baud, std::memory_order_relaxed);
    paces_input_ = baud != 0;
  }
  // A host key's change of a paced line, from any thread: the byte waiting for its time is
  // fed at once and the rest at the new pace. The new pace (0 once at the end).
  unsigned ChangeLine(LineChange change);
  // A host key of the line (LineKeyChange's): true when the line is paced and the key
  // changed it; the PC then does not get it.
  bool LineKey(uint16_t word);
  unsigned LineBaud() const { return line_baud_.load(std::memory_order_relaxed); }

  // Time 0 is now. open_audio: try live sound, whose sample clock then drives the tick;
  // when the device cannot be opened (or there is no opener) a steady timer drives it.
  // Returns whether live sound plays.
  bool Start(LiveAudioOpener open_audio = nullptr);
  // Time 0 is now, and only OnAudioSamples delivers ticks (a sample clock of the caller's).
  void StartWithSampleClock();
  bool audio_live() const { return audio_live_.load(); }

  // The program on its own thread.
  void StartProgram(std::function<int()> program);
  bool ProgramDone() const { return program_done_.load(std::memory_order_acquire); }
  int JoinProgram();  // the program's exit code (rethrows what escaped the program)
  // StartProgram + JoinProgram, for a host with nothing to do meanwhile.
  int RunProgram(const std::function<int()>& program);

  // Host side input, from any thread.
  void TypeKey(uint16_t word);
  void RaiseBreak();

  // For a host's display loop: sleeps until the deadline, the end of the program, Stop or
  // WakeUi; true when the text screen or the framebuffer changed since the previous call.
  bool WaitForChange(SteadyTime deadline);
  void WakeUi();

  // True while the program's thread is blocked in a wait: the screen cannot change then
  // (ticks never touch it). hook (installed before StartProgram) is called on the program's
  // thread each time it leaves a wait it slept in, and once more when the program ends.
  bool ProgramWaiting() const { return program_waiting_.load(std::memory_order_acquire); }
  // How many times the program's thread has gone to sleep inside its waits.
  uint64_t WaitSleeps() const { return wait_sleeps_.load(std::memory_order_relaxed); }
  // True while the program waits for its music to end (a capture's wait, or the end of
  // the file's): from its first idle pass until it waits otherwise, changes the screen, or
  // the music stops. For the hosts to say that the music plays and Esc stops it.
  bool InMusicWait() const;
  void SetWaitEndHook(void (*hook)(void* ctx), void* ctx) {
    wait_end_hook_ = hook;
    wait_end_ctx_ = ctx;
  }

  // Ends ticking and live sound; every wait of the program returns at once afterwards.
  // Call after the program ended (or to force it through its last waits).
  void Stop();

  // The steady-clock moment of a time in units (for hosts that schedule by it).
  SteadyTime SteadyAt(uint64_t units) const;

  // Clock.
  uint64_t NowUnits() override;
  uint64_t TicksDelivered() override { return ticks_.load(std::memory_order_acquire); }
  void Wait(uint64_t units) override;
  void IdleUntilTick() override;
  bool WaitForKey() override;
  void BeforeInputByte() override;

  // Audio thread: the device wants the next `count` samples. Renders them from the synth,
  // delivering every tick that falls due among them on the way.
  void OnAudioSamples(SpeakerSynth& synth, int16_t* out, uint32_t count);

 private:
  enum class WaitKind { kDeadline, kLine, kTick, kKey };

  void TimerThread();
  void DeliverTick();
  void TypeKeysDue(uint64_t tick);
  void WakeWaiters();
  // Blocks the program's thread; returns when the wait is over.
  void BlockUntil(WaitKind kind, uint64_t deadline_units);
  bool BlockLoop(WaitKind kind, uint64_t deadline_units);  // true when it slept
  bool BreakEndsWait(bool any_break) const;
  uint64_t WallUnits() const;
  // NowUnits; *stalled: the sample clock stands at the end of the device's last period.
  uint64_t ReadClock(bool* stalled);
  static void WakeHook(void* ctx);

  Machine* m_ = nullptr;
  KeyScriptPlayer keys_;
  LinePacing pacing_;
  std::atomic<unsigned> line_baud_{0};     // the pace the keys set, taken at the next byte
  std::atomic<uint64_t> line_changes_{0};  // changes made so far
  uint64_t idle_seen_ticks_ = 0;           // ticks when the last idle pass of a poll loop ended

  SteadyTime start_{};
  std::atomic<bool> started_{false};
  std::atomic<bool> stopping_{false};
  // Set once Stop has joined the timer and closed the device: no other thread delivers
  // ticks any more.
  std::atomic<bool> ticks_stopped_{false};
  std::atomic<uint64_t> ticks_{0};
  std::atomic<uint64_t> last_now_units_{0};

  // Audio clock: samples the device has taken, and when that count last moved.
  std::atomic<bool> audio_live_{false};
  std::atomic<uint64_t> audio_samples_{0};
  std::atomic<int64_t> audio_stamp_ns_{0};  // steady time of the last update, since start_
  // A wait sleeps until the device's next period moves the stalled sample clock on.
  std::atomic<bool> device_waiter_{false};
  uint32_t audio_period_samples_ = 512;
  uint64_t render_pos_ = 0;  // samples rendered so far (audio thread only)
  std::unique_ptr<LiveAudio> audio_;

  std::atomic<uint64_t> wakes_{0};  // keys typed and breaks raised
  int wake_fd_ = -1;  // eventfd: ticks, keys, breaks and Stop wake the program's waits

  std::thread timer_thread_;
  std::mutex timer_mutex_;
  std::condition_variable timer_cv_;

  std::atomic<bool> program_waiting_{false};
  // The music wait, and the screen's versions when it began.
  std::atomic<bool> music_wait_{false};
  std::atomic<uint64_t> music_wait_console_{0};
  std::atomic<uint64_t> music_wait_gfx_{0};
  std::atomic<uint64_t> wait_sleeps_{0};
  void (*wait_end_hook_)(void* ctx) = nullptr;
  void* wait_end_ctx_ = nullptr;

  std::thread program_thread_;
  std::atomic<bool> program_done_{false};
  int program_exit_code_ = 0;
  std::exception_ptr program_error_;

  std::mutex ui_mutex_;
  std::condition_variable ui_cv_;
  bool ui_wake_ = false;
  uint64_t seen_console_version_ = ~0ull;
  uint64_t seen_gfx_version_ = ~0ull;
  bool seen_gfx_active_ = false;
};

}  // namespace ansiscope
