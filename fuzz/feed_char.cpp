// FeedChar on a fresh headless machine with console, graphics and music: the bytes of the
// input are the shown file, with time, keys and Ctrl-Break interleaved between them.
//
// Input: byte 0 picks the adapter (VGA, EGA or none). Then every byte is fed, except
// that 0xFF starts a host event taking the next byte as its operation:
//   0x00-0x3F  wait op x 7 ms          0x40-0x7F  (op - 0x3F) idle ticks
//   0x80-0xBF  type the key of the following byte (27 types the Escape key)
//   0xC0-0xC3  raise Ctrl-Break        else       feed 0xFF itself
#include <cstddef>
#include <cstdint>

#include "fuzz_machine.h"
#include "output/dump.h"

namespace ansiscope::fuzz {
namespace {

void CheckScreen(Machine& m) {
  FUZZ_CHECK(m.console.column >= 1 && m.console.column <= m.console.mode.columns);
  FUZZ_CHECK(m.console.row >= 1 && m.console.row <= m.console.mode.rows);
  FUZZ_CHECK(ParamText(m.interp).size() <= 255);
  FUZZ_CHECK(m.interp.GraphicsActive == m.gfx.active);
}

int Run(FuzzMachine& fm, const uint8_t* data, size_t size) {
  Machine& m = fm.m;
  try {
    for (size_t i = 0; i < size; ++i) {
      uint8_t c = data[i];
      if (c == 0xFF && i + 1 < size) {
        uint8_t op = data[++i];
        if (op < 0x40) {
          fm.clock.Wait(static_cast<uint64_t>(op) * 7 * kUnitsPerMs);
          continue;
        }
        if (op < 0x80) {
          for (int t = 0; t < op - 0x3F; ++t) fm.clock.IdleUntilTick();
          continue;
        }
        if (op < 0xC0) {
          if (i + 1 < size) {
            uint8_t key = data[++i];
            ConTypeKey(m.console, key == kEscape ? kEscapeKeyWord : key);
          }
          continue;
        }
        if (op < 0xC4) {
          ConRaiseBreak(m.console);
          continue;
        }
      }
      m.clock->BeforeInputByte();
      FeedChar(m, c);
      CheckScreen(m);
    }
  } catch (const ProgramEnded& ended) {
    // The legitimate ends while feeding: Ctrl-Break, and a saved image the heap refused.
    FUZZ_CHECK(ended.exit_code == 255 || ended.exit_code == 203);
    return ended.exit_code;
  }
  return -1;
}

}  // namespace
}  // namespace ansiscope::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ansiscope;
  if (size == 0) return 0;
  static constexpr Adapter kAdapters[] = {Adapter::kVga, Adapter::kEga, Adapter::kNone,
                                          Adapter::kVga};
  fuzz::FuzzMachine fm(kAdapters[data[0] & 3]);
  fuzz::Run(fm, data + 1, size - 1);
  fm.End();
  // What the host prints of the final screen carries the file's bytes as glyphs only.
  ScreenSnapshot screen;
  ConSnapshot(fm.m.console, screen);
  FUZZ_CHECK(fuzz::TerminalSafe(FormatDump(screen, DisplayInfo{}), false));
  FUZZ_CHECK(fuzz::TerminalSafe(FormatScreenText(screen, true), true));
  return 0;
}
