// A fresh headless machine per fuzz input, started the way the driver starts the program,
// and the checks that turn a broken invariant into a crash libFuzzer keeps.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "driver/driver.h"
#include "driver/machine.h"
#include "host/time/virtual_clock.h"

namespace ansiscope::fuzz {

// Stays active with NDEBUG: a failed check is a finding.
#define FUZZ_CHECK(cond)                                                            \
  do {                                                                              \
    if (!(cond)) {                                                                  \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                 \
    }                                                                               \
  } while (0)

// For the checks that scan whole screens: their branches are no coverage worth steering by.
// (The unit tests, built with GCC, share these helpers.)
#if defined(__clang__)
#define FUZZ_NO_COVERAGE __attribute__((no_sanitize("coverage")))
#else
#define FUZZ_NO_COVERAGE
#endif

// True when text holds no byte a terminal would act on but line ends and, where sgr_ok,
// Escape sequences of the form ESC [ digits-and-semicolons m.
FUZZ_NO_COVERAGE inline bool TerminalSafe(std::string_view text, bool sgr_ok) {
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    if (c == '\n') continue;
    if (c == 27 && sgr_ok && i + 1 < text.size() && text[i + 1] == '[') {
      size_t j = i + 2;
      while (j < text.size() && ((text[j] >= '0' && text[j] <= '9') || text[j] == ';')) ++j;
      if (j < text.size() && text[j] == 'm') {
        i = j;
        continue;
      }
    }
    if (c < 32 || c == 127) return false;
  }
  return true;
}

// A music wait lasts at most as long as one text (255 notes of 65,535 ticks each); the
// Escape keys typed at these ticks end even the longest wait early, so that one input
// cannot take seconds of ticks.
inline constexpr uint64_t kEscapeEveryTicks = 1u << 18;
inline constexpr int kSafetyEscapes = 256;
inline constexpr uint16_t kEscapeKeyWord = 0x011B;

struct FuzzMachine {
  VirtualClock clock;
  Machine m{&clock};
  InterruptVector bios_tick;

  // escapes: how many safety escapes, escape_every_ticks apart; bios: the video BIOS's
  // data the console starts from (null: the PC's 80x25).
  explicit FuzzMachine(Adapter adapter, bool safety_escapes = true,
                       uint64_t escape_every_ticks = kEscapeEveryTicks,
                       int escapes = kSafetyEscapes, const VideoBiosData* bios = nullptr) {
    m.gfx.adapter = adapter;
    clock.Attach(&m);
    if (safety_escapes) {
      std::vector<ScriptedKey> keys;
      for (int i = 1; i <= escapes; ++i) {
        ScriptedKey key;
        key.tick = escape_every_ticks * static_cast<uint64_t>(i);
        key.word = kEscapeKeyWord;
        keys.push_back(key);
      }
      clock.SetKeys(std::move(keys));
    }
    PcReset(m.pc);
    bios_tick = PcGetVector(m.pc, kVectorUserTick);
    RuntimeInit(m.runtime);
    m.runtime.write_stdout = [](const char*, size_t) {};
    if (bios) ConSetVideoBios(m.console, *bios);
    ConStartup(m.console);
    InitMusic(m);
    GfxStartup(m.gfx);
    InitViewerState(m);
  }

  // Ends the program the normal way when it has not ended yet; either way the exit chain
  // has run: the speaker is silent and the tick vector is the BIOS's again.
  int End() {
    int code = -1;
    if (!m.runtime.ended) {
      try {
        Halt(m.runtime, 0);
      } catch (const ProgramEnded& ended) {
        code = ended.exit_code;
      }
    }
    FUZZ_CHECK(m.runtime.ended);
    FUZZ_CHECK(!m.pc.sounding);
    FUZZ_CHECK(PcGetVector(m.pc, kVectorUserTick) == bios_tick);
    FUZZ_CHECK(!MusicPlaying(m));
    return code;
  }
};

}  // namespace ansiscope::fuzz
