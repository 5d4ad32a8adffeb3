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

struct InterpreterState {
  ShortText<3> EscPrefix;
  ShortText<255> ParamText;
  ShortText<255> SavedParamText;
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
};

void InitViewerState(Machine& m);
void FeedChar(Machine& m, uint8_t c);

// Signed 32-bit value of a decimal or "$" hexadecimal text; 0 and the 1-based position
// where reading stopped (length + 1 when the text ran out) on an error, else position 0.
int32_t TextToInt(const uint8_t* text, size_t length, int* error_pos);
template <size_t N>
int32_t TextToInt(const ShortText<N>& text, int* error_pos) {
  return TextToInt(text.chars, text.length, error_pos);
}
// The low 16 bits of TextToInt, read as signed: what a parameter slot keeps.
int16_t ParamValue(const ShortText<255>& text);

// Slot n (1-based); slots past the tenth read as 0.
inline int16_t Slot(const InterpreterState& st, int n) {
  return n >= 1 && n <= kParamSlots ? st.Params[n - 1] : 0;
}
inline void SetSlot(InterpreterState& st, int n, int16_t value) {
  if (n >= 1 && n <= kParamSlots) st.Params[n - 1] = value;
}

// Carries out a text-mode command letter; false when c is no command.
bool RunTextCommand(Machine& m, uint8_t c);

}  // namespace ansiscope
