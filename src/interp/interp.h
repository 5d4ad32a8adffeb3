// The escape-sequence interpreter: its one record, the per-character pipeline, the
// text-to-integer conversion and the text-mode commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "pc/short_text.h"

namespace ansiscope {

struct Machine;

inline constexpr uint8_t kEscape = 27;
inline constexpr int kParamSlots = 10;

inline constexpr uint16_t kParamTextCapacity = 255;

// What TextToInt makes of a text so far, kept up to date as its characters arrive one at
// a time: a text only ever grows at its end, and once reading has stopped (a character
// that is no digit, or a magnitude out of range) the text is an error for good.
struct NumberReading {
  enum Phase : uint8_t { kSpaces, kSign, kDollar, kDecimal, kHex, kStopped };
  Phase phase = kSpaces;  // leading spaces only (the empty text too)
  bool negative = false;
  int16_t value = 0;  // the low 16 bits of the value as a slot keeps them; 0 on an error
  uint32_t magnitude = 0;
};

// The reading of a text with c appended. By value, so that a caller's reading can stay in
// registers.
NumberReading ReadNumberSlow(NumberReading reading, uint8_t c);
inline NumberReading ReadNumber(NumberReading reading, uint8_t c) {
  // Decimal digits that keep the magnitude in range, the common case, at once.
  // The magnitude is still 0 before the first digit, so one test and one step serve the
  // leading spaces, the sign and the digits alike.
  constexpr unsigned kDecimalPhases =
      1u << NumberReading::kSpaces | 1u << NumberReading::kSign | 1u << NumberReading::kDecimal;
  const uint32_t digit = static_cast<uint32_t>(c) - '0';
  if ((digit <= 9) & ((kDecimalPhases >> reading.phase) & 1) & (reading.magnitude <= 214748363))
      [[likely]] {
    reading.magnitude = reading.magnitude * 10 + digit;
    reading.phase = NumberReading::kDecimal;
    const uint32_t bits = reading.negative ? 0u - reading.magnitude : reading.magnitude;
    reading.value = static_cast<int16_t>(static_cast<uint16_t>(bits & 0xFFFF));
    return reading;
  }
  return ReadNumberSlow(reading, c);
}

// A parameter text: which of the two buffers holds it, its length and its reading.
struct ParamTextRef {
  uint8_t buffer = 0;
  uint16_t length = 0;
  NumberReading reading;
};

// The text-mode sequences the fast path has met, each with its effect worked out once.
struct SequenceCache;
struct SequenceCacheFree {
  void operator()(SequenceCache* cache) const;
};

struct InterpreterState {
  ShortText<3> EscPrefix;
  // ParamText and SavedParamText (read them with the procedures below). The saved text
  // may be ParamText's own buffer, a prefix of it, so that saving ParamText and taking it
  // back, as every character of a sequence does, copies no characters.
  uint8_t ParamBuffers[2][kParamTextCapacity] = {};
  ParamTextRef ParamText;
  ParamTextRef SavedParamText{1, 0, {}};
  int16_t Params[kParamSlots] = {};  // slots 1 to 10 at indices 0 to 9
  int16_t ParamIndex = 1;
  bool InSequence = false;
  bool CapturingMusic = false;
  bool GraphicsActive = false;
  uint16_t BoldBits = 0;
  uint16_t BlinkBits = 0;
  uint16_t Foreground = 7;
  uint16_t SavedColumn = 1;
  uint16_t SavedRow = 1;
  ShortText<8> ColorMap{std::string_view("04261537")};  // SGR colour digit to PC colour
  std::unique_ptr<uint8_t[]> SavedImage;  // the region of the last save, in the library's layout
  uint32_t SavedImageSize = 0;
  uint8_t WaitKey = 0;
  // Made (or taken over from this thread's last machine) when the fast path first runs:
  // no state of the pipeline, only a memo of what each sequence's text means.
  std::unique_ptr<SequenceCache, SequenceCacheFree> sequences;
};

void InitViewerState(Machine& m);
// One character through the pipeline, step by step as written: the reference for
// FeedBytes, and its path for the characters that no run covers.
void FeedChar(Machine& m, uint8_t c);
// The same effect as FeedChar on each of text[0..n) in turn. Runs of plain characters go
// to the console's cells at once, with the common step taken once for the run, and the
// parameters of a text-mode sequence are read as their characters arrive.
void FeedBytes(Machine& m, const uint8_t* text, size_t n);
// How many of text[0..n), from the state the pipeline is in, FeedBytes can take with no
// wait and no look at the clock among them: none while music is captured, graphics are on,
// a break is pending or the speaker sounds, and up to a bell, a pause, or the "M" or "G"
// that opens music or graphics after Escape [. Past the first drawing_ok, only while
// none of them may draw on the text screen (write, clear or scroll its cells); *draws:
// whether one of those taken may.
size_t ClockFreeBytes(Machine& m, const uint8_t* text, size_t n, size_t drawing_ok, bool* draws);

inline std::string_view ParamTextView(const InterpreterState& st, const ParamTextRef& t) {
  return {reinterpret_cast<const char*>(st.ParamBuffers[t.buffer]), t.length};
}
inline std::string_view ParamText(const InterpreterState& st) {
  return ParamTextView(st, st.ParamText);
}
inline std::string_view SavedParamText(const InterpreterState& st) {
  return ParamTextView(st, st.SavedParamText);
}
// A text := empty. When the saved text shares its buffer, the text moves to the other.
inline void ClearText(ParamTextRef& text, const ParamTextRef& saved) {
  if (text.buffer == saved.buffer) text.buffer ^= 1;
  text.length = 0;
  text.reading = NumberReading{};
}
inline void ClearParamText(InterpreterState& st) {
  ClearText(st.ParamText, st.SavedParamText);
}
// Appends c to ParamText; dropped when it holds 255 characters already.
[[gnu::always_inline]] inline void AppendParamText(InterpreterState& st, uint8_t c) {
  if (st.ParamText.length >= kParamTextCapacity) return;
  st.ParamBuffers[st.ParamText.buffer][st.ParamText.length++] = c;
  st.ParamText.reading = ReadNumber(st.ParamText.reading, c);
}
// SavedParamText := ParamText, and back: the same buffer, nothing copied.
inline void SaveParamText(InterpreterState& st) {
  st.SavedParamText = st.ParamText;
}
inline void RestoreParamText(InterpreterState& st) {
  st.ParamText = st.SavedParamText;
}

// Signed 32-bit value of a decimal or "$" hexadecimal text; 0 and the 1-based position
// where reading stopped (length + 1 when the text ran out) on an error, else position 0.
int32_t TextToInt(const uint8_t* text, size_t length, int* error_pos);
template <size_t N>
int32_t TextToInt(const ShortText<N>& text, int* error_pos) {
  return TextToInt(text.chars, text.length, error_pos);
}
// The low 16 bits of TextToInt, read as signed: what a parameter slot keeps.
int16_t ParamValue(std::string_view text);
inline int16_t ParamValue(const ShortText<255>& text) {
  return ParamValue(text.View());
}

// Slot n (1-based); slots past the tenth read as 0.
inline int16_t Slot(const InterpreterState& st, int n) {
  return n >= 1 && n <= kParamSlots ? st.Params[n - 1] : 0;
}
inline void SetSlot(InterpreterState& st, int n, int16_t value) {
  if (n >= 1 && n <= kParamSlots) st.Params[n - 1] = value;
}

// ";" moves to the next slot; the slots beyond the tenth are dropped, and the count
// stops at the largest 16-bit value so that it never wraps below 1.
inline void NextSlot(InterpreterState& st) {
  if (st.ParamIndex < INT16_MAX) ++st.ParamIndex;
}

// Carries out a text-mode command letter; false when c is no command.
bool RunTextCommand(Machine& m, uint8_t c);

}  // namespace ansiscope
