// The loaders of art written as text with codes of its own, one at a time: PCBoard's @X
// colours and @POS: moves, Avatar's ^V commands and ^Y repeats, Tundra's 24-bit colours.
// Byte 0 picks the loader; the rest is the file, its SAUCE record read as the host reads it.
// Each refuses the file in one line or gives a canvas within its bounds that draws, and
// gives the same canvas every time.
#include <cstddef>
#include <cstdint>
#include <string>

#include "art_checks.h"
#include "render/formats/art_canvas.h"
#include "render/formats/sauce.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ansiscope;
  if (size == 0) return 0;
  static constexpr ArtFormat kFormats[] = {ArtFormat::kPcBoard, ArtFormat::kAvatar,
                                           ArtFormat::kTundra};
  const ArtFormat format = kFormats[data[0] % 3];
  const std::string file(reinterpret_cast<const char*>(data + 1), size - 1);
  SauceRecord record;
  const bool has_sauce = ParseSauce(file, &record);
  const ArtSauce sauce = ArtSauceOf(record);
  const IceColours ice = data[0] & 0x10 ? IceColours::kOn : IceColours::kAuto;
  ArtCanvas canvas;
  std::string error;
  if (!LoadArt(format, file, has_sauce ? &sauce : nullptr, ice, &canvas, &error)) {
    FUZZ_CHECK(!error.empty() && canvas.cells.empty());
    FUZZ_CHECK(fuzz::TerminalSafe(error, false));
    return 0;
  }
  fuzz::CheckCanvas(canvas);
  fuzz::DrawSomeRows(canvas, fuzz::TestFont());
  ArtCanvas again;
  FUZZ_CHECK(LoadArt(format, file, has_sauce ? &sauce : nullptr, ice, &again, &error));
  FUZZ_CHECK(again.cells == canvas.cells && again.rgb == canvas.rgb &&
             again.columns == canvas.columns && again.rows == canvas.rows);
  return 0;
}
