/*
 * Turns parameter text into numbers in two ways that must agree. TextToInt reads a whole string
 * into 32 bits or fails with a position, and ParamValue keeps the low 16 bits of its result.
 * ReadNumberSlow reaches the same 16 bits one character at a time, carrying its progress in the
 * NumberReading it takes and returns. A change to the syntax or the limits of one has to be made
 * in the other as well.
 */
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

// Positions count from 1, and text that ends too early gives length + 1: three spaces alone report
// 4.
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
      // The top four bits must be free before the shift: $FFFFFFFF passes and comes out as -1,
      // $100000000 fails at its ninth digit.
      if ((magnitude & 0xF0000000u) != 0) return Fail(error_pos, i);
      magnitude = (magnitude << 4) | static_cast<uint32_t>(digit);
    } else {
      uint64_t next = static_cast<uint64_t>(magnitude) * 10 + static_cast<uint64_t>(digit);
      // The limit applies before the sign, so -2147483648 is refused just as 2147483648 is.
      if (next > 2147483647u) return Fail(error_pos, i);
      magnitude = static_cast<uint32_t>(next);
    }
  }
  // Anything after the digits fails the whole text, even a space: "12 " gives 0 and position 3.
  if (i == first_digit || i < length) return Fail(error_pos, i);
  *error_pos = 0;
  uint32_t bits = negative ? 0u - magnitude : magnitude;
  return static_cast<int32_t>(bits);
}

int16_t ParamValue(std::string_view text) {
  int error_pos;
  int32_t value = TextToInt(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &error_pos);
  // A failed reading counts as 0, since the position is dropped; 40000 wraps to -25536.
  return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(value) & 0xFFFF));
}

// TextToInt's reading, one character further: the same steps, taken as they arrive.
NumberReading ReadNumberSlow(NumberReading r, uint8_t c) {
  switch (r.phase) {
    case NumberReading::kSpaces:
      if (c == ' ') return r;
      if (c == '+' || c == '-') {
        r.negative = c == '-';
        r.phase = NumberReading::kSign;
        return r;
      }
      // The sign is optional, so a character that is neither space nor sign is judged as if it
      // followed one.
      [[fallthrough]];
    case NumberReading::kSign:
      if (c == '$') {
        r.phase = NumberReading::kDollar;
        return r;
      }
      if (c >= '0' && c <= '9') {
        r.magnitude = c - '0';
        r.phase = NumberReading::kDecimal;
        break;
      }
      r.phase = NumberReading::kStopped;
      return r;
    case NumberReading::kDollar: {
      int digit = DigitValue(c, true);
      if (digit < 0) {
        r.phase = NumberReading::kStopped;
        return r;
      }
      r.magnitude = static_cast<uint32_t>(digit);
      r.phase = NumberReading::kHex;
      break;
    }
    case NumberReading::kDecimal: {
      int digit = DigitValue(c, false);
      uint64_t next = static_cast<uint64_t>(r.magnitude) * 10 + static_cast<uint64_t>(digit);
      // A digit of -1 makes next meaningless, but either test stops the reading. The value falls
      // back to 0, as TextToInt gives for "12x".
      if (digit < 0 || next > 2147483647u) {
        r.phase = NumberReading::kStopped;
        r.value = 0;
        return r;
      }
      r.magnitude = static_cast<uint32_t>(next);
      break;
    }
    case NumberReading::kHex: {
      int digit = DigitValue(c, true);
      if (digit < 0 || (r.magnitude & 0xF0000000u) != 0) {
        r.phase = NumberReading::kStopped;
        r.value = 0;
        return r;
      }
      r.magnitude = (r.magnitude << 4) | static_cast<uint32_t>(digit);
      break;
    }
    case NumberReading::kStopped:
      return r;
  }
  // Refreshed after each accepted digit, so value is current at every point: "-12" gives -1, then
  // -12.
  uint32_t bits = r.negative ? 0u - r.magnitude : r.magnitude;
  r.value = static_cast<int16_t>(static_cast<uint16_t>(bits & 0xFFFF));
  return r;
}

}  // namespace ansiscope
