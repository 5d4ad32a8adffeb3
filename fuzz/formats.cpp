// The art loaders (BIN, XBin, ADF, IDF, PCBoard, Avatar, Tundra) on arbitrary bytes: a file from a
// pack is anyone's, so every loader either refuses it in one line or gives a canvas within its
// bounds whose rows draw without reading past the cells or the font.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "art_checks.h"
#include "render/formats/art_canvas.h"
#include "render/formats/sauce.h"
#include "render/text_render.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ansiscope;
  const Font& font = fuzz::TestFont();
  const std::string file(reinterpret_cast<const char*>(data), size);
  SauceRecord record;
  const bool has_sauce = ParseSauce(file, &record);
  const ArtSauce sauce = ArtSauceOf(record);
  FUZZ_CHECK(ArtData(file).size() <= file.size());
  DetectArtFormat("x.bin", has_sauce ? &sauce : nullptr, file);
  for (ArtFormat format : {ArtFormat::kBin, ArtFormat::kXBin, ArtFormat::kAdf, ArtFormat::kIdf,
                           ArtFormat::kPcBoard, ArtFormat::kAvatar, ArtFormat::kTundra}) {
    ArtCanvas canvas;
    std::string error;
    if (!LoadArt(format, file, has_sauce ? &sauce : nullptr, IceColours::kAuto, &canvas, &error)) {
      FUZZ_CHECK(!error.empty() && canvas.cells.empty());
      FUZZ_CHECK(fuzz::TerminalSafe(error, false));
      continue;
    }
    fuzz::CheckCanvas(canvas);
    fuzz::DrawSomeRows(canvas, font);
  }
  return 0;
}
