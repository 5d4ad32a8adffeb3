#include "interp/interp.h"

namespace ansiscope {

namespace {

int DigitValue(uint8_t c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (!hex) return -1;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

int32_t Fail(int* error_pos, size_t index) {
  *error_pos = static_cast<int>(index + 1);
  return 0;
}

}  // namespace

int32_t TextToInt(const uint8_t* text, size_t length, int* error_pos) {
  size_t i = 0;
  while (i < length && text[i] == ' ') ++i;
  if (i == length) return Fail(error_pos, i);
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    if (++i == length) return Fail(error_pos, i);
  }
  bool hex = false;
  if (text[i] == '$') {
    hex = true;
    if (++i == length) return Fail(error_pos, i);
  }
  size_t first_digit = i;
  uint32_t magnitude = 0;
  for (; i < length; ++i) {
    int digit = DigitValue(text[i], hex);
    if (digit < 0) break;
    if (hex) {
      if ((magnitude & 0xF0000000u) != 0) return Fail(error_pos, i);
      magnitude = (magnitude << 4) | static_cast<uint32_t>(digit);
    } else {
      uint64_t next = static_cast<uint64_t>(magnitude) * 10 + static_cast<uint64_t>(digit);
      if (next > 2147483647u) return Fail(error_pos, i);
      magnitude = static_cast<uint32_t>(next);
    }
  }
  if (i == first_digit || i < length) return Fail(error_pos, i);
  *error_pos = 0;
  uint32_t bits = negative ? 0u - magnitude : magnitude;
  return static_cast<int32_t>(bits);
}

int16_t ParamValue(std::string_view text) {
  int error_pos;
  int32_t value = TextToInt(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &error_pos);
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFF));
}

// TextToInt's reading, one character further: the same steps, taken as they arrive.
void NumberReading::Add(uint8_t c) {
  switch (phase) {
    case kSpaces:
      if (c == ' ') return;
      if (c == '+' || c == '-') {
        negative = c == '-';
        phase = kSign;
        return;
      }
      [[fallthrough]];
    case kSign:
      if (c == '$') {
        phase = kDollar;
        return;
      }
      if (c >= '0' && c <= '9') {
        magnitude = c - '0';
        phase = kDecimal;
        break;
      }
      phase = kStopped;
      return;
    case kDollar: {
      int digit = DigitValue(c, true);
      if (digit < 0) {
        phase = kStopped;
        return;
      }
      magnitude = static_cast<uint32_t>(digit);
      phase = kHex;
      break;
    }
    case kDecimal: {
      int digit = DigitValue(c, false);
      uint64_t next = static_cast<uint64_t>(magnitude) * 10 + static_cast<uint64_t>(digit);
      if (digit < 0 || next > 2147483647u) {
        phase = kStopped;
        value = 0;
        return;
      }
      magnitude = static_cast<uint32_t>(next);
      break;
    }
    case kHex: {
      int digit = DigitValue(c, true);
      if (digit < 0 || (magnitude & 0xF0000000u) != 0) {
        phase = kStopped;
        value = 0;
        return;
      }
      magnitude = (magnitude << 4) | static_cast<uint32_t>(digit);
      break;
    }
    case kStopped:
      return;
  }
  uint32_t bits = negative ? 0u - magnitude : magnitude;
  value = static_cast<int16_t>(static_cast<uint16_t>(bits & 0xFFFF));
}

}  // namespace ansiscope
