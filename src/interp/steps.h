// The steps of FeedChar that FeedBytes takes too: the prefix step, inline for both, and
// the rest of the pipeline after it.
#pragma once

#include <array>

#include "driver/machine.h"

namespace ansiscope {

inline constexpr uint8_t kBracket = '[';

inline bool PrefixIsEscapeBracket(const InterpreterState& st) {
  return st.EscPrefix.length == 2 && st.EscPrefix.chars[0] == kEscape &&
         st.EscPrefix.chars[1] == kBracket;
}

// Step 1: Escape, "[", and the letter after Escape [ (music, graphics, or a text sequence).
// False when the call ends here.
inline bool PrefixStep(Machine& m, uint8_t c) {
  InterpreterState& st = m.interp;
  if (c == kEscape) {
    st.EscPrefix.chars[0] = kEscape;
    st.EscPrefix.length = 1;
    ClearParamText(st);
    st.ParamIndex = 1;
    st.InSequence = false;
    return false;
  }
  if (st.EscPrefix.length == 0) return true;
  if (st.EscPrefix.chars[0] == kEscape && c == kBracket) {
    st.EscPrefix.Append(kBracket);
    st.InSequence = true;
    ClearParamText(st);
    return false;
  }
  if (PrefixIsEscapeBracket(st)) {
    if (c == 'M') {
      st.EscPrefix.Clear();
      ClearParamText(st);
      st.ParamIndex = 1;
      st.CapturingMusic = true;
      st.InSequence = false;
      return false;
    }
    if (c == 'G') {
      st.EscPrefix.Clear();
      st.ParamIndex = 1;
      ClearParamText(st);
      if (!st.GraphicsActive) EnterGraphics(m);
      return false;
    }
    GfxClose(m.gfx);
    st.GraphicsActive = false;
    ClearParamText(st);
    st.ParamIndex = 1;
    st.EscPrefix.Clear();
  }
  return true;
}

// What one colour value does to the bold bits, the blink bits, the foreground and the
// background: each becomes (x & keep) | set, a byte each in that order.
struct SgrEffect {
  uint32_t keep;
  uint32_t set;
};
inline constexpr int kSgrValues = 48;  // 0 to 47; every other value changes nothing
// The effects of the values 0 to 47 and, at index 48, of any other.
struct SgrTable {
  SgrEffect of[kSgrValues + 1];
};
// The table for the record's colour map.
void MakeSgrTable(const InterpreterState& st, SgrTable& t);

// The command letters the fast paths take: every one of RunTextCommand's but the pause,
// which waits.
inline constexpr auto kFastCommands = [] {
  std::array<bool, 256> fast{};
  for (uint8_t c : {'H', 'f', 'A', 'B', 'C', 'D', 's', 'u', 'J', 'K', 'k', 'm'}) fast[c] = true;
  return fast;
}();

// Steps 2 to 5, for a character that the prefix step let through.
void FeedCharAfterPrefix(Machine& m, uint8_t c);

// From a state with no sequence open, no Escape pending, no music captured and no break:
// the plain text and the text-mode sequences of the common form from p, whole elements
// each with FeedChar's effect on its characters, up to the first that is not (or end).
const uint8_t* ArtRun(Machine& m, const uint8_t* p, const uint8_t* end);
// ArtRun's loop for all but the last bytes of a block (it reads ahead of each element):
// from the same state, the same effect, with the record's fields kept in registers and
// each sequence's meaning looked up by its text. Returns where it stopped.
const uint8_t* ArtLoop(Machine& m, const uint8_t* p, const uint8_t* end);

}  // namespace ansiscope
