// TextToInt against a plain reading of its rules: digits are gathered as text and the
// range is judged by counting significant digits, not by arithmetic that can overflow.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_machine.h"
#include "interp/interp.h"

namespace ansiscope::fuzz {
namespace {

struct Reading {
  int32_t value;
  int error_pos;
};

bool IsDigitOf(uint8_t c, bool hex) {
  if (c >= '0' && c <= '9') return true;
  return hex && ((c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'));
}

uint32_t HexValue(uint8_t c) {
  if (c <= '9') return c - '0';
  return (c | 0x20) - 'a' + 10;
}

Reading Reference(const uint8_t* text, size_t n) {
  const Reading kRanOut{0, static_cast<int>(n + 1)};
  size_t i = 0;
  while (i < n && text[i] == ' ') ++i;
  if (i == n) return kRanOut;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i++] == '-';
    if (i == n) return kRanOut;
  }
  bool hex = text[i] == '$';
  if (hex && ++i == n) return kRanOut;
  size_t first = i;
  std::string significant;  // digits after the leading zeros
  for (; i < n && IsDigitOf(text[i], hex); ++i) {
    if (significant.empty() && text[i] == '0') continue;
    significant.push_back(static_cast<char>(text[i]));
    // The digit that takes the magnitude out of range is where reading stops.
    bool too_big =
        hex ? significant.size() > 8
            : significant.size() > 10 || (significant.size() == 10 && significant > "2147483647");
    if (too_big) return {0, static_cast<int>(i + 1)};
  }
  if (i == first || i < n) return {0, static_cast<int>(i + 1)};
  uint32_t magnitude = 0;
  for (char d : significant) {
    magnitude = hex ? magnitude * 16 + HexValue(static_cast<uint8_t>(d))
                    : magnitude * 10 + static_cast<uint32_t>(d - '0');
  }
  uint32_t bits = negative ? ~magnitude + 1 : magnitude;
  int32_t value;
  std::memcpy(&value, &bits, sizeof value);
  return {value, 0};
}

}  // namespace
}  // namespace ansiscope::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ansiscope;
  int error_pos = -1;
  int32_t value = TextToInt(data, size, &error_pos);
  fuzz::Reading expected = fuzz::Reference(data, size);
  if (value != expected.value || error_pos != expected.error_pos) {
    std::fprintf(stderr, "TextToInt gave %d at %d, the rules give %d at %d\n", value, error_pos,
                 expected.value, expected.error_pos);
    std::abort();
  }
  // What a parameter slot keeps: the short text cuts at 255, then the low 16 bits.
  ShortText<255> text;
  text.Assign(std::string_view(reinterpret_cast<const char*>(data), size));
  fuzz::Reading cut = fuzz::Reference(text.chars, text.length);
  FUZZ_CHECK(ParamValue(text) == static_cast<int16_t>(static_cast<uint16_t>(cut.value)));
  // The reading kept as the characters arrive, as FeedBytes keeps it: at every length it
  // is what the rules make of the text so far.
  NumberReading reading;
  for (size_t n = 0;; ++n) {
    fuzz::Reading prefix = fuzz::Reference(data, n);
    FUZZ_CHECK(reading.value == static_cast<int16_t>(static_cast<uint16_t>(prefix.value)));
    if (n == size) break;
    reading = ReadNumber(reading, data[n]);
  }
  return 0;
}
