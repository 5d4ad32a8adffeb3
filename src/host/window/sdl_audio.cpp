#include "host/window/sdl_audio.h"

#include "driver/machine.h"
#include "host/time/realtime.h"
#include "render/synth.h"

#ifdef ANSISCOPE_HAVE_SDL2
#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#endif

namespace ansiscope {

#ifdef ANSISCOPE_HAVE_SDL2

namespace {

// Standard error sent to /dev/null for the life of the object.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null_fd >= 0) dup2(null_fd, STDERR_FILENO);
    if (null_fd >= 0) close(null_fd);
  }
  ~QuietStderr() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
    }
  }
  QuietStderr(const QuietStderr&) = delete;
  QuietStderr& operator=(const QuietStderr&) = delete;

 private:
  int saved_ = -1;
};

class SdlLiveAudio final : public LiveAudio {
 public:
  SdlLiveAudio(RealTimeEngine& engine) : engine_(engine) {}
  ~SdlLiveAudio() override {
    Close();
    if (subsystem_) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      // The last part of SDL to go takes its shared state (the D-Bus connection) along.
      if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    }
  }

  bool Open(Machine& m) {
    // Sound libraries probed on a machine without a sound card print their complaints on
    // standard error, over the picture in the terminal: they are kept quiet while the
    // device opens (before the program's thread exists, so nothing of ours is lost).
    QuietStderr quiet;
    return OpenQuietly(m);
  }

  bool OpenQuietly(Machine& m) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    subsystem_ = true;
    SDL_AudioSpec want = {};
    want.freq = static_cast<int>(SpeakerSynth::kSampleRate);
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = kLiveAudioPeriodSamples;
    want.callback = &SdlLiveAudio::Callback;
    want.userdata = this;
    SDL_AudioSpec have = {};
    // No changes allowed: SDL converts to the device's own format behind the callback.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) return false;
    period_ = have.samples;
    m.pc.listeners.push_back(&synth_);
    return true;
  }

  uint32_t period_samples() const override { return period_; }
  void Resume() override {
    if (device_ != 0) SDL_PauseAudioDevice(device_, 0);
  }
  void Close() override {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);  // waits for a running callback to return
    device_ = 0;
  }

 private:
  static void Callback(void* userdata, Uint8* stream, int len) {
    auto* self = static_cast<SdlLiveAudio*>(userdata);
    self->engine_.OnAudioSamples(self->synth_, reinterpret_cast<int16_t*>(stream),
                                 static_cast<uint32_t>(len) / 2);
  }

  RealTimeEngine& engine_;
  SpeakerSynth synth_;
  bool subsystem_ = false;
  SDL_AudioDeviceID device_ = 0;
  uint32_t period_ = kLiveAudioPeriodSamples;
};

}  // namespace

std::unique_ptr<LiveAudio> OpenSdlAudio(RealTimeEngine& engine, Machine& m) {
  auto audio = std::make_unique<SdlLiveAudio>(engine);
  if (!audio->Open(m)) return nullptr;
  return audio;
}

#else

std::unique_ptr<LiveAudio> OpenSdlAudio(RealTimeEngine&, Machine&) {
  return nullptr;
}

#endif

}  // namespace ansiscope
