// The font parsers on arbitrary bytes: a --font file and a VGA BIOS image are the user's
// or the system's files, and a broken one must be refused, never read past its end.
#include "render/font.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ansiscope;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  Font font;
  std::string error;
  if (!ParseFontFile(bytes, &font, &error)) FUZZ_CHECK(!error.empty());
  FindVgaFontTable(bytes, &font);
  return 0;
}
