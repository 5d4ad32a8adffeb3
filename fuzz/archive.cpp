// A ZIP pack of any bytes, read from memory member by member under small bounds: nothing
// crashes or leaks, no member's bytes pass the bound, and every name and line that would
// reach a terminal or a path is harmless.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_machine.h"
#include "host/sources/art_pack.h"

namespace {

bool SafePart(std::string_view part) {
  return !part.empty() && part != "." && part != ".." && part.find('/') == std::string_view::npos &&
         ansiscope::fuzz::TerminalSafe(part, false) && part.find('\n') == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ansiscope;
  ArtLimits limits;
  limits.member_bytes = 256 * 1024;
  limits.bomb_min_bytes = 64 * 1024;
  ArtPack pack;
  std::string refusal;
  if (!pack.OpenMemory(data, size, "fuzz.zip", "fuzz", limits, &refusal)) {
    FUZZ_CHECK(fuzz::TerminalSafe(refusal, false) && refusal.find('\n') == std::string::npos);
    return 0;
  }
  ArtItem item;
  ArtCounts counts;
  uint64_t steps = 0;
  for (ArtStep step; (step = pack.Next(&item, &refusal, &counts)) != ArtStep::kEnd; ++steps) {
    if (step == ArtStep::kRefused) {
      FUZZ_CHECK(fuzz::TerminalSafe(refusal, false) && refusal.find('\n') == std::string::npos);
      continue;
    }
    FUZZ_CHECK(item.place == ArtPlace::kMemory);
    FUZZ_CHECK(item.bytes.size() <= limits.member_bytes);
    FUZZ_CHECK(item.bytes.capacity() <= limits.member_bytes);
    FUZZ_CHECK(fuzz::TerminalSafe(item.label, false) && item.label.find('\n') == std::string::npos);
    FUZZ_CHECK(SafePart(item.file_name) && SafePart(item.stem));
    std::string_view folder = item.folder;
    for (size_t slash; (slash = folder.find('/')) != std::string_view::npos;) {
      FUZZ_CHECK(SafePart(folder.substr(0, slash)));
      folder.remove_prefix(slash + 1);
    }
    FUZZ_CHECK(SafePart(folder));
  }
  FUZZ_CHECK(!pack.is_open());
  FUZZ_CHECK(counts.items + counts.refused == steps);
  return 0;
}
