// The console in every text mode the video BIOS can say: columns, rows and the character
// height from the input's first bytes (any value, as the program reads the BIOS data), then
// FeedBytes against FeedChar on the input as feed_bytes takes it (its work bounded as
// there). Both feeds give the same screens, rows, speaker and state; the cursor stays in
// the mode after every byte; the final screen's dump, its text and its picture are made
// within their sizes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "feed_differential.h"
#include "output/dump.h"
#include "output/outputs.h"
#include "render/font.h"
#include "render/text_render.h"

namespace {

using namespace ansiscope;

FUZZ_NO_COVERAGE void CheckFinalScreen(const std::vector<uint8_t>& text,
                                       const std::vector<fuzz::FeedEvent>& events, Adapter adapter,
                                       const fuzz::FeedBounds& bounds, int cell_width) {
  static const Font font = [] {
    Font f;
    for (int g = 0; g < 256; ++g) {
      for (int y = 0; y < kGlyphHeight; ++y) f.glyphs[g][y] = static_cast<uint8_t>(g * 7 ^ y);
    }
    return f;
  }();
  fuzz::FuzzMachine fm(adapter, true, bounds.escape_every_ticks, 32, bounds.bios);
  fm.clock.SetLimit(bounds.max_ticks * kUnitsPerTick, VirtualClock::Limit::kTimeout);
  Machine& m = fm.m;
  const TextMode mode = m.console.mode;
  FUZZ_CHECK(mode.columns >= 1 && mode.columns <= kMaxColumns);
  FUZZ_CHECK(mode.rows >= 1 && mode.rows <= kMaxRows);
  try {
    size_t e = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      for (; e < events.size() && events[e].at <= i; ++e) {
        if (events[e].kind == fuzz::FeedEvent::kKey) ConTypeKey(m.console, events[e].value);
      }
      FeedChar(m, text[i]);
      FUZZ_CHECK(m.console.column >= 1 && m.console.column <= m.console.mode.columns);
      FUZZ_CHECK(m.console.row >= 1 && m.console.row <= m.console.mode.rows);
    }
  } catch (const ProgramEnded&) {
  }
  ScreenSnapshot screen;
  ConSnapshot(m.console, screen);
  FUZZ_CHECK(screen.columns() == mode.columns && screen.rows() == mode.rows);
  const std::string dump = FormatDump(screen, CurrentDisplay(m));
  FUZZ_CHECK(!dump.empty());
  FUZZ_CHECK(fuzz::TerminalSafe(FormatScreenText(screen, true), true));
  // The picture, in the buffer its size says (AddressSanitizer tells a write past it).
  const size_t width = static_cast<size_t>(TextPixelWidth(mode, cell_width));
  const size_t height = static_cast<size_t>(TextPixelHeight(mode));
  std::vector<uint8_t> pixels(width * height);
  RenderTextScreen(font, screen, CellLook{cell_width, true, false}, true, pixels.data());
  fm.End();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  VideoBiosData bios;
  bios.mode = data[0] & 0x80 ? 1 : data[0] & 0x40 ? 7 : 3;
  bios.columns = data[1];
  bios.rows_minus_one = data[2];
  static constexpr uint8_t kHeights[] = {8, 14, 16, 16};
  bios.char_height = kHeights[data[3] & 3];
  bios.ega_vga = (data[0] & 1) == 0;
  bios.mode3_char_height = data[0] & 2 ? 14 : 16;
  std::vector<uint8_t> text;
  std::vector<fuzz::FeedEvent> events;
  const Adapter adapter = fuzz::DecodeFeedInput(data + 3, size - 3, text, events);
  fuzz::FeedBounds bounds{1u << 10, 1u << 15, &bios, 8};
  fuzz::FeedRecord reference = fuzz::RunFeed(text, events, false, adapter, {}, 0, false, bounds);
  text.resize(reference.text_end);
  fuzz::FeedRecord batched = fuzz::RunFeed(text, events, true, adapter, {}, 0, false, bounds);
  const std::string difference = fuzz::FirstDifference(reference, batched);
  if (!difference.empty()) {
    std::fprintf(stderr, "FeedBytes and FeedChar differ in %dx%d (height %d): %s\n", bios.columns,
                 bios.rows_minus_one + 1, bios.char_height, difference.c_str());
    std::abort();
  }
  CheckFinalScreen(text, events, adapter, bounds, data[0] & 4 ? kVgaCellWidth : kGlyphWidth);
  return 0;
}
