// ArtRun: the text and the text-mode sequences that art is made of, an element at a time
// rather than a character at a time, with FeedChar's effect on each: a whole sequence is
// read before any of it is carried out, and one that is not of the common form is left to
// the character-at-a-time paths from its Escape on, with nothing of it done.
#include <array>
#include <cstring>

#include "driver/machine.h"
#include "interp/sequence_cache.h"
#include "interp/steps.h"

namespace ansiscope {

namespace {

constexpr uint8_t kSemicolon = ';';
// Characters written under one taking of a shared screen's lock.
constexpr size_t kBatchBytes = 4096;

enum : int { kBold, kBlink, kFore, kBack };
constexpr uint32_t Byte(int which, uint32_t value) {
  return value << (8 * which);
}

// TextToInt of the map's character n + 1: a digit's value, else 0.
uint8_t MapColour(const InterpreterState& st, int n) {
  const uint8_t digit = st.ColorMap.At(static_cast<size_t>(n) + 1);
  return digit >= '0' && digit <= '9' ? static_cast<uint8_t>(digit - '0') : 0;
}

}  // namespace

void MakeSgrTable(const InterpreterState& st, SgrTable& t) {
  for (SgrEffect& e : t.of) e = {0xFFFFFFFF, 0};
  t.of[0] = {0, Byte(kFore, 7)};
  t.of[1] = {~Byte(kBold, 0xFF), Byte(kBold, 8)};
  t.of[5] = {~Byte(kBlink, 0xFF), Byte(kBlink, 16)};
  t.of[7] = {Byte(kBold, 0xFF) | Byte(kBlink, 0xFF), Byte(kBack, 7)};
  t.of[8] = {Byte(kBold, 0xFF) | Byte(kBlink, 0xFF), 0};
  for (int n = 0; n < 8; ++n) {
    t.of[30 + n] = {~Byte(kFore, 0xFF), Byte(kFore, MapColour(st, n))};
    t.of[40 + n] = {~Byte(kBack, 0xFF), Byte(kBack, MapColour(st, n) & 7u)};
  }
}

namespace {

// A sequence as read: Escape, "[", one to ten parameters of at most five decimal digits
// separated by ";", and a command letter.
struct Sequence {
  int count = 0;                  // parameters; "Escape [ m" has one, empty
  const uint8_t* last = nullptr;  // the last parameter's digits
  uint32_t last_length = 0;
  uint32_t last_magnitude = 0;
  uint8_t command = 0;
  const uint8_t* end = nullptr;  // past the command letter
};

// The weight of each of five digits in a number of 0 to 5 digits: 10^(count - 1 - k) for
// the k-th of count, 0 past them.
constexpr auto kDigitWeights = [] {
  std::array<std::array<uint32_t, 5>, 6> weights{};
  for (int count = 0; count <= 5; ++count) {
    uint32_t w = 1;
    for (int k = count - 1; k >= 0; --k, w *= 10) weights[count][k] = w;
  }
  return weights;
}();

// The count of decimal digits at q (up to five) and their value, without a branch or a
// chain of steps through the digits: q has six bytes or more.
[[gnu::always_inline]] inline uint32_t Digits(const uint8_t* q, uint32_t* magnitude) {
  uint32_t d[5];
  uint32_t count = 0;
  uint32_t going = 1;
#pragma GCC unroll 5
  for (int k = 0; k < 5; ++k) {
    d[k] = static_cast<uint32_t>(q[k]) - '0';
    going &= static_cast<uint32_t>(d[k] <= 9);
    count += going;
  }
  const std::array<uint32_t, 5>& w = kDigitWeights[count];
  *magnitude = d[0] * w[0] + d[1] * w[1] + d[2] * w[2] + d[3] * w[3] + d[4] * w[4];
  return count;
}

// Reads the sequence whose Escape is at p, its values into the slots; false when it is not
// of that form or not whole before end, the slots then as they were.
[[gnu::always_inline]] inline bool ReadSequence(const uint8_t* p, const uint8_t* end,
                                                int16_t (&slots)[kParamSlots], Sequence& s) {
  if (end - p < 3 || p[1] != kBracket) return false;
  int16_t kept[kParamSlots];
  std::memcpy(kept, slots, sizeof kept);
  const uint8_t* q = p + 2;
  for (int k = 0; k < kParamSlots; ++k) {
    uint32_t magnitude = 0;
    uint32_t length = 0;
    if (end - q >= 6) {
      length = Digits(q, &magnitude);
    } else {
      while (q + length < end && length < 5 && static_cast<uint8_t>(q[length] - '0') <= 9) {
        magnitude = magnitude * 10 + static_cast<uint32_t>(q[length] - '0');
        ++length;
      }
    }
    if (q + length >= end) break;
    const uint8_t c = q[length];
    slots[k] = static_cast<int16_t>(static_cast<uint16_t>(magnitude & 0xFFFF));
    if (c == kSemicolon) {
      q += length + 1;
      continue;
    }
    if (!kFastCommands[c]) break;
    s.count = k + 1;
    s.last = q;
    s.last_length = length;
    s.last_magnitude = magnitude;
    s.command = c;
    s.end = q + length + 1;
    return true;
  }
  std::memcpy(slots, kept, sizeof kept);
  return false;
}

// The parameter texts, slots and slot number as the text parameter step leaves them after
// the sequence's command letter: the last parameter is the saved text, and the text is
// empty in the other buffer.
void StoreParameters(InterpreterState& st, const Sequence& s, const uint8_t* end) {
  // The prefix step's clearing moves the text off the saved text's buffer; each ";" then
  // moves it to the other.
  uint8_t first = st.ParamText.buffer;
  if (first == st.SavedParamText.buffer) first ^= 1;
  const auto last = static_cast<uint8_t>(first ^ ((s.count - 1) & 1));
  if (end - s.last >= 5) {
    std::memcpy(st.ParamBuffers[last], s.last, 5);  // past the length: never read
  } else {
    std::memcpy(st.ParamBuffers[last], s.last, s.last_length);
  }
  NumberReading reading;
  if (s.last_length != 0) {
    reading = {NumberReading::kDecimal, false,
               static_cast<int16_t>(static_cast<uint16_t>(s.last_magnitude & 0xFFFF)),
               s.last_magnitude};
  }
  st.SavedParamText = {last, static_cast<uint16_t>(s.last_length), reading};
  st.ParamText = {static_cast<uint8_t>(last ^ 1), 0, {}};
  st.ParamIndex = static_cast<int16_t>(s.count);
  st.InSequence = false;
}

// SetColours over the sequence's values, a table's effect for each.
void SetColoursFast(Machine& m, const Sequence& s, const SgrTable& table) {
  InterpreterState& st = m.interp;
  uint32_t bits = Byte(kBold, st.BoldBits & 0xFF) | Byte(kBlink, st.BlinkBits & 0xFF) |
                  Byte(kFore, st.Foreground & 0xFF) | Byte(kBack, (m.console.attr >> 4) & 7u);
  for (int i = 0; i < s.count; ++i) {
    const auto v = static_cast<uint16_t>(st.Params[i]);
    const SgrEffect& e = table.of[v < kSgrValues ? v : kSgrValues];
    bits = (bits & e.keep) | e.set;
  }
  st.BoldBits = static_cast<uint16_t>((bits >> (8 * kBold)) & 0xFF);
  st.BlinkBits = static_cast<uint16_t>((bits >> (8 * kBlink)) & 0xFF);
  st.Foreground = static_cast<uint16_t>((bits >> (8 * kFore)) & 0xFF);
  ConSetBackgroundInBatch(m.console, static_cast<uint8_t>(bits >> (8 * kBack)));
  st.ParamIndex = 1;
}

[[gnu::always_inline]] inline void SetForeground(Machine& m) {
  const InterpreterState& st = m.interp;
  ConSetForegroundInBatch(m.console,
                          static_cast<uint8_t>(st.Foreground + st.BlinkBits + st.BoldBits));
}

// One batch: elements from p until the batch's bytes are done or one is not taken here.
const uint8_t* ArtBatch(Machine& m, const uint8_t* p, const uint8_t* end, const SgrTable& table) {
  InterpreterState& st = m.interp;
  Console& con = m.console;
  const uint8_t* const batch_end =
      end - p > static_cast<ptrdiff_t>(kBatchBytes) ? p + kBatchBytes : end;
  ConBatch batch(con);
  while (p < batch_end) {
    // A break to take in, and a sounding speaker for the common step to stop, are the
    // character-at-a-time paths' to handle.
    if (ConBreakPending(con) || (m.pc.port61_bits.load(std::memory_order_relaxed) & 0x03) != 0) {
      break;
    }
    if (*p == kEscape) {
      Sequence s;
      if (m.gfx.active || !ReadSequence(p, end, st.Params, s)) break;
      // The prefix step's closing of graphics, when it is not open.
      m.gfx.result = kGfxNotInGraphicsMode;
      st.GraphicsActive = false;
      SetForeground(m);
      StoreParameters(st, s, end);
      p = s.end;
      if (s.command == 'm') {
        SetColoursFast(m, s, table);
      } else {
        RunTextCommand(m, s.command);
      }
      continue;
    }
    // Plain characters, up to the next Escape or bell.
    SetForeground(m);
    std::memset(st.Params, 0, sizeof st.Params);
    const uint8_t c = *p;
    if (c >= 32 && batch_end - p >= 2 && p[1] == kEscape) {
      ConPutGlyphInBatch(con, c);  // one glyph between two sequences
      ++p;
      // A break raised as a row left (the wrap's scroll) ends the program after it.
      if (con.break_requests.load(std::memory_order_relaxed) != 0) ConTakeBreakNow(con);
      continue;
    }
    const size_t written = ConPutRun(con, p, static_cast<size_t>(batch_end - p), 1u << kEscape);
    if (written == 0) break;  // a bell
    p += written;
  }
  return p;
}

}  // namespace

const uint8_t* ArtRun(Machine& m, const uint8_t* p, const uint8_t* end) {
  p = ArtLoop(m, p, end);
  // The cache's table for the colour map, made once, not once a call: a paced file's runs
  // are a few bytes each.
  SgrTable own;
  const SgrTable* table = &own;
  if (const SequenceCache* cache = CacheOf(m.interp)) {
    table = &cache->table;
  } else {
    MakeSgrTable(m.interp, own);
  }
  while (p < end) {
    const uint8_t* next = ArtBatch(m, p, end, *table);
    if (next == p) break;
    p = next;
    if (next < end && (ConBreakPending(m.console) || m.interp.InSequence)) break;
  }
  return p;
}

}  // namespace ansiscope
