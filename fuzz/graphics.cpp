// The graphics commands with arbitrary parameters on VGA and EGA, fed as the file would
// carry them. Out-of-framebuffer writes are the sanitizers' to find; this target checks
// that while clipping is on no command changes a pixel outside the viewport.
//
// Input: byte 0 picks the adapter (even VGA, odd EGA). Then commands of 13 bytes: a
// selector (one of the fifteen letters, or leaving and entering graphics mode again) and
// six 16-bit parameters, little-endian.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_machine.h"

namespace ansiscope::fuzz {
namespace {

constexpr char kLetters[] = "mCEOALRBFprVSIP";
constexpr size_t kLetterCount = sizeof kLetters - 1;
constexpr size_t kCommandBytes = 13;

FUZZ_NO_COVERAGE bool OutsideUnchanged(const Gfx& gfx, const std::vector<uint8_t>& before) {
  const GfxViewport& v = gfx.viewport;
  const uint8_t* now = gfx.pixels.data();
  const uint8_t* was = before.data();
  const size_t width = static_cast<size_t>(gfx.width);
  // Rows above and below the viewport whole, then the parts left and right of it.
  auto same = [&](size_t from, size_t n) { return std::memcmp(now + from, was + from, n) == 0; };
  bool ok = same(0, v.y1 * width) && same((v.y2 + 1) * width, (gfx.height - 1 - v.y2) * width);
  for (int y = v.y1; ok && y <= v.y2; ++y) {
    ok = same(y * width, v.x1) && same(y * width + v.x2 + 1, width - 1 - v.x2);
  }
  if (!ok) {
    std::fprintf(stderr, "a pixel outside the viewport %d,%d-%d,%d changed\n", v.x1, v.y1, v.x2,
                 v.y2);
  }
  return ok;
}

FUZZ_NO_COVERAGE bool ColorNumbersOnly(const Gfx& gfx) {
  uint8_t bits = 0;
  for (uint8_t pixel : gfx.pixels) bits |= pixel;
  return bits <= 15;
}

void Feed(Machine& m, const std::string& text) {
  for (char c : text) FeedChar(m, static_cast<uint8_t>(c));
}

}  // namespace
}  // namespace ansiscope::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ansiscope;
  if (size == 0) return 0;
  fuzz::FuzzMachine fm(data[0] & 1 ? Adapter::kEga : Adapter::kVga);
  Machine& m = fm.m;
  Gfx& gfx = m.gfx;
  std::vector<uint8_t> before;
  std::string text;
  try {
    fuzz::Feed(m, "\x1b[G");
    for (size_t at = 1; at + fuzz::kCommandBytes <= size; at += fuzz::kCommandBytes) {
      const uint8_t* cmd = data + at;
      size_t selector = cmd[0] % (fuzz::kLetterCount + 1);
      if (selector == fuzz::kLetterCount) {
        fuzz::Feed(m, "\x1b[0m\x1b[G");
        FUZZ_CHECK(gfx.active);
        continue;
      }
      text = "\x1b[G";
      for (int p = 0; p < 6; ++p) {
        int16_t value = static_cast<int16_t>(cmd[1 + 2 * p] | cmd[2 + 2 * p] << 8);
        if (p > 0) text += ';';
        text += std::to_string(value);
      }
      text += fuzz::kLetters[selector];
      const bool clipped = gfx.viewport.clip;
      if (clipped) before = gfx.pixels;
      fuzz::Feed(m, text);
      FUZZ_CHECK(gfx.active && m.interp.GraphicsActive);
      FUZZ_CHECK(gfx.pixels.size() == static_cast<size_t>(gfx.width) * gfx.height);
      FUZZ_CHECK(gfx.viewport.x1 >= 0 && gfx.viewport.x1 <= gfx.viewport.x2 &&
                 gfx.viewport.x2 < gfx.width);
      FUZZ_CHECK(gfx.viewport.y1 >= 0 && gfx.viewport.y1 <= gfx.viewport.y2 &&
                 gfx.viewport.y2 < gfx.height);
      // A viewport command draws nothing, so the check holds for it against either viewport.
      if (clipped) FUZZ_CHECK(fuzz::OutsideUnchanged(gfx, before));
    }
    FUZZ_CHECK(fuzz::ColorNumbersOnly(gfx));
  } catch (const ProgramEnded& ended) {
    FUZZ_CHECK(ended.exit_code == 203);
  }
  fm.End();
  return 0;
}
