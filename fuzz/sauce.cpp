// The SAUCE record at the end of a file: any tail parses or is refused, and what --info
// prints of it carries the file's bytes as glyphs only.
#include "render/formats/sauce.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ansiscope;
  SauceRecord record;
  std::string tail(reinterpret_cast<const char*>(data), size);
  if (!ParseSauce(tail, &record)) return 0;
  FUZZ_CHECK(record.comments.size() <= 255);
  FUZZ_CHECK(fuzz::TerminalSafe(FormatSauce(record), false));
  return 0;
}
