// FeedBytes: FeedChar's effect on many characters at a time. Between two characters of a
// run of plain text, or of an open text-mode sequence before its command letter, the
// pipeline runs no command and waits for nothing, so the common step of the run's first
// character holds for all of them; every other character takes FeedChar itself.
#include <array>
#include <cstring>

#include "driver/machine.h"
#include "interp/steps.h"

namespace ansiscope {

namespace {

constexpr uint8_t kSemicolon = ';';
constexpr uint8_t kBell = 7;

// RunTextCommand's letters.
constexpr bool IsTextCommand(uint8_t c) {
  switch (c) {
    case 'H':
    case 'f':
    case 'A':
    case 'B':
    case 'C':
    case 'D':
    case 's':
    case 'u':
    case 'J':
    case 'K':
    case 'k':
    case 'P':
    case 'm':
      return true;
    default:
      return false;
  }
}

// What the text parameter step does with a character: appends it, moves to the next
// slot, or runs the command.
enum class ParamClass : uint8_t { kText, kNextSlot, kCommand };
constexpr auto kParamClasses = [] {
  std::array<ParamClass, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    classes[c] = c == kSemicolon                          ? ParamClass::kNextSlot
                 : IsTextCommand(static_cast<uint8_t>(c)) ? ParamClass::kCommand
                                                          : ParamClass::kText;
  }
  return classes;
}();

constexpr bool IsDecimalDigit(uint8_t c) {
  return static_cast<uint8_t>(c - '0') <= 9;
}

// The phases in which a decimal digit goes on reading a decimal number.
constexpr unsigned kDecimalPhases =
    1u << NumberReading::kSpaces | 1u << NumberReading::kSign | 1u << NumberReading::kDecimal;

// The reading of a decimal number of the given magnitude (in range).
NumberReading DecimalReading(bool negative, uint32_t magnitude) {
  const uint32_t bits = negative ? 0u - magnitude : magnitude;
  return {NumberReading::kDecimal, negative,
          static_cast<int16_t>(static_cast<uint16_t>(bits & 0xFFFF)), magnitude};
}

// Whether the prefix step ends the call for c or changes the state before the common
// step: an Escape, a "[" after a pending Escape, and any character after Escape [.
bool PrefixActs(const InterpreterState& st, uint8_t c) {
  if (c == kEscape) return true;
  if (st.EscPrefix.length == 0 || st.EscPrefix.chars[0] != kEscape) return false;
  return c == kBracket || (st.EscPrefix.length == 2 && st.EscPrefix.chars[1] == kBracket);
}

// Whether c after Escape [ opens a text-mode sequence (the prefix step's last case).
constexpr bool OpensTextSequence(uint8_t c) {
  return c != kEscape && c != kBracket && c != 'M' && c != 'G';
}

// Whether Escape [ and a character that opens a text-mode sequence start at p.
bool OpensTextSequenceAt(const uint8_t* p, const uint8_t* end) {
  return end - p >= 3 && p[0] == kEscape && p[1] == kBracket && OpensTextSequence(p[2]);
}

// The three prefix steps of Escape, "[" and a character that opens a text-mode sequence,
// taken together; that character then goes on to the common step.
void OpenTextSequence(Machine& m) {
  InterpreterState& st = m.interp;
  ClearParamText(st);  // three times in the steps: the first moves it, if at all
  st.ParamIndex = 1;
  st.InSequence = true;
  GfxClose(m.gfx);
  st.GraphicsActive = false;
  st.EscPrefix.Clear();
}

// The common step of a run's first character, which its other characters would repeat
// to no effect.
[[gnu::always_inline]] inline void CommonStepOfRun(Machine& m) {
  InterpreterState& st = m.interp;
  ConSetForeground(m.console, static_cast<uint8_t>(st.Foreground + st.BlinkBits + st.BoldBits));
  // ConSpeakerOff's own first test, without the call: the speaker is mostly off.
  if ((m.pc.port61_bits.load(std::memory_order_relaxed) & 0x03) != 0 && !MusicPlaying(m)) {
    ConSpeakerOff(m.console);
  }
  if (!st.InSequence) std::memset(st.Params, 0, sizeof st.Params);
}

// Plain characters from p (one, at least): up to the next Escape, or "[" while an Escape
// is pending, and up to and including a bell, whose wait lets time run on; not past a
// break raised meanwhile, which FeedChar takes in.
const uint8_t* PlainRun(Machine& m, const uint8_t* p, const uint8_t* end) {
  const InterpreterState& st = m.interp;
  const uint8_t* stop = end;
  if (st.EscPrefix.length != 0) {
    stop = p;
    while (stop < end && *stop != kBracket) ++stop;
  }
  CommonStepOfRun(m);
  p += ConPutRun(m.console, p, static_cast<size_t>(stop - p), 1u << kEscape);
  if (p < stop && *p == kBell && !ConBreakPending(m.console)) ConPutChar(m.console, *p++);
  return p;
}

// The characters of an open text-mode sequence from p (one, at least, past its prefix
// step), as the text parameter step takes them, with the slot's value read as they
// arrive: up to and including the command letter, and not past an Escape or a break
// raised meanwhile. The texts and the slot number stay in registers until the end.
const uint8_t* TextParamRun(Machine& m, const uint8_t* p, const uint8_t* end) {
  InterpreterState& st = m.interp;
  CommonStepOfRun(m);
  ParamTextRef text = st.ParamText;
  ParamTextRef saved = st.SavedParamText;
  int16_t index = st.ParamIndex;
  uint8_t command = 0;
  for (bool first = true; p < end; first = false) {
    const uint8_t c = *p;
    // Only the prefix step's Escape, and a break to take in, stop a sequence here.
    if (!first && (c == kEscape || m.console.break_requests.load(std::memory_order_relaxed) != 0)) {
      break;
    }
    ++p;
    const ParamClass kind = kParamClasses[c];
    if (kind == ParamClass::kText && IsDecimalDigit(c)) {
      // A span of decimal digits at once while the value stays well in range: each digit
      // stores the value of the text before it, saves that text and appends itself.
      const uint8_t* digits_end = p;
      while (digits_end < end && IsDecimalDigit(*digits_end) && digits_end - p < 4) ++digits_end;
      const size_t count = static_cast<size_t>(digits_end - p) + 1;
      const NumberReading r = text.reading;
      // At most five digits on at most four: below 10^9, in range whatever they are.
      if (((kDecimalPhases >> r.phase) & 1) && r.magnitude <= 9999 &&
          text.length + count <= kParamTextCapacity) {
        uint8_t* out = st.ParamBuffers[text.buffer] + text.length;
        uint32_t magnitude = r.magnitude;
        uint32_t before = magnitude;
        for (const uint8_t* q = p - 1; q < digits_end; ++q) {
          before = magnitude;
          magnitude = magnitude * 10 + static_cast<uint32_t>(*q - '0');
          *out++ = *q;
        }
        saved = text;
        if (count > 1) saved.reading = DecimalReading(r.negative, before);
        saved.length = static_cast<uint16_t>(text.length + count - 1);
        text.length = static_cast<uint16_t>(text.length + count);
        text.reading = DecimalReading(r.negative, magnitude);
        SetSlot(st, index, saved.reading.value);
        p = digits_end;
        continue;
      }
    }
    SetSlot(st, index, text.reading.value);
    saved = text;  // SavedParamText := ParamText
    if (kind == ParamClass::kText) {
      if (text.length < kParamTextCapacity) {  // ParamText := SavedParamText + c
        st.ParamBuffers[text.buffer][text.length++] = c;
        text.reading = ReadNumber(text.reading, c);
      }
    } else if (kind == ParamClass::kNextSlot) {
      if (index < INT16_MAX) ++index;  // NextSlot
      ClearText(text, saved);
    } else {
      ClearText(text, saved);
      command = c;
      break;
    }
  }
  st.ParamText = text;
  st.SavedParamText = saved;
  st.ParamIndex = index;
  if (command != 0) {
    st.InSequence = false;
    RunTextCommand(m, command);
  }
  return p;
}

// A text-mode sequence just opened (its parameter text empty, its slot number 1), from
// its first character at p: the parameters of up to five decimal digits each, separated
// by ";", and the command letter, a parameter at a time. Each parameter ends as the text
// parameter step leaves it: the slot holds its value, it is the saved text, and the next
// one starts empty in the other buffer. Anything else, from the start of the parameter
// it is in, is TextParamRun's.
const uint8_t* OpenedTextSequence(Machine& m, const uint8_t* p, const uint8_t* end) {
  InterpreterState& st = m.interp;
  CommonStepOfRun(m);
  uint8_t buffer = st.ParamText.buffer;
  int16_t index = st.ParamIndex;
  while (index < kParamSlots && m.console.break_requests.load(std::memory_order_relaxed) == 0) {
    const uint8_t* q = p;
    uint32_t magnitude = 0;
    uint8_t* out = st.ParamBuffers[buffer];
    while (q < end && IsDecimalDigit(*q) && q - p < 5) {
      magnitude = magnitude * 10 + static_cast<uint32_t>(*q - '0');
      *out++ = *q++;
    }
    if (q == end) break;
    const uint8_t c = *q;
    const ParamClass kind = kParamClasses[c];
    if (kind != ParamClass::kNextSlot && kind != ParamClass::kCommand) break;
    const auto length = static_cast<uint16_t>(q - p);
    ParamTextRef done{buffer, length, length ? DecimalReading(false, magnitude) : NumberReading{}};
    SetSlot(st, index, done.reading.value);
    st.SavedParamText = done;
    buffer ^= 1;  // the saved text keeps this buffer: the next text takes the other
    p = q + 1;
    if (kind == ParamClass::kNextSlot) {
      ++index;
      continue;
    }
    st.ParamText = {buffer, 0, {}};
    st.ParamIndex = index;
    st.InSequence = false;
    RunTextCommand(m, c);
    return p;
  }
  // On from the start of this parameter, with the text empty in its buffer. An Escape
  // there is the prefix step's, and a break raised meanwhile FeedChar's to take in.
  st.ParamText = {buffer, 0, {}};
  st.ParamIndex = index;
  if (p == end || *p == kEscape || ConBreakPending(m.console)) return p;
  return TextParamRun(m, p, end);
}

}  // namespace

size_t ClockFreeBytes(Machine& m, const uint8_t* text, size_t n, size_t drawing_ok, bool* draws) {
  const InterpreterState& st = m.interp;
  *draws = false;
  if (st.CapturingMusic || st.GraphicsActive || m.gfx.active || ConBreakPending(m.console) ||
      (m.pc.port61_bits.load(std::memory_order_relaxed) & 0x03) != 0) {
    return 0;
  }
  // The prefix step and the sequence as FeedChar keeps them, so that a character's effect
  // is known: the prefix's characters, and whether a text-mode sequence is open.
  ShortText<3> prefix = st.EscPrefix;
  bool in_sequence = st.InSequence;
  bool& drawn = *draws;
  for (size_t i = 0; i < n; ++i) {
    if (drawn && i >= drawing_ok) return i;
    const uint8_t c = text[i];
    if (c == kBell) return i;
    if (c == kEscape) {
      prefix.chars[0] = kEscape;
      prefix.length = 1;
      in_sequence = false;
      continue;
    }
    if (prefix.length != 0 && prefix.chars[0] == kEscape && c == kBracket) {
      prefix.Append(kBracket);
      in_sequence = true;
      continue;
    }
    if (prefix.length == 2 && prefix.chars[0] == kEscape && prefix.chars[1] == kBracket) {
      if (c == 'M' || c == 'G') return i;  // music or graphics
      prefix.Clear();
    }
    if (!in_sequence) {
      drawn = drawn || (c != '\r' && c != '\b');  // a cell, or a line feed that may scroll
    } else if (kParamClasses[c] == ParamClass::kCommand) {
      if (c == 'P') return i;  // the pause
      drawn = drawn || c == 'J' || c == 'K' || c == 'k';
      in_sequence = false;
    }
  }
  return n;
}

void FeedBytes(Machine& m, const uint8_t* text, size_t n) {
  const InterpreterState& st = m.interp;
  const uint8_t* p = text;
  const uint8_t* const end = text + n;
  while (p < end) {
    const uint8_t c = *p;
    if (ConBreakPending(m.console) || st.CapturingMusic) {
      FeedChar(m, c);
      ++p;
      continue;
    }
    if (!st.InSequence && st.EscPrefix.length == 0) {
      const uint8_t* next = ArtRun(m, p, end);
      if (next != p) {
        p = next;
        continue;
      }
    }
    if (!st.InSequence && !PrefixActs(st, c)) {
      p = PlainRun(m, p, end);
    } else if (OpensTextSequenceAt(p, end)) {
      OpenTextSequence(m);
      p = OpenedTextSequence(m, p + 2, end);
    } else if (!PrefixStep(m, c)) {
      ++p;
    } else if (st.InSequence && !st.GraphicsActive && st.EscPrefix.length == 0 &&
               !st.CapturingMusic) {
      p = TextParamRun(m, p, end);
    } else {
      FeedCharAfterPrefix(m, c);
      ++p;
    }
  }
}

}  // namespace ansiscope
