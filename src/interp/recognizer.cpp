// FeedChar: one character through the pipeline of named steps, in order.
#include "machine.h"

namespace ansiscope {

namespace {

enum class Flow { kEnd, kGoOn };

constexpr uint8_t kBracket = '[';
constexpr uint8_t kSemicolon = ';';

bool PrefixIsEscapeBracket(const InterpreterState& st) {
  return st.EscPrefix.length == 2 && st.EscPrefix.chars[0] == kEscape &&
         st.EscPrefix.chars[1] == kBracket;
}

// Step 1: Escape, "[", and the letter after Escape [ (music, graphics, or a text sequence).
Flow PrefixStep(Machine& m, uint8_t c) {
  InterpreterState& st = m.interp;
  if (c == kEscape) {
    st.EscPrefix.Assign(std::string_view("\x1b", 1));
    ClearParamText(st);
    st.ParamIndex = 1;
    st.InSequence = false;
    return Flow::kEnd;
  }
  if (st.EscPrefix.length > 0 && st.EscPrefix.chars[0] == kEscape && c == kBracket) {
    st.EscPrefix.Append(kBracket);
    st.InSequence = true;
    ClearParamText(st);
    return Flow::kEnd;
  }
  if (PrefixIsEscapeBracket(st)) {
    if (c == 'M') {
      st.EscPrefix.Clear();
      ClearParamText(st);
      st.ParamIndex = 1;
      st.CapturingMusic = true;
      st.InSequence = false;
      return Flow::kEnd;
    }
    if (c == 'G') {
      st.EscPrefix.Clear();
      st.ParamIndex = 1;
      ClearParamText(st);
      if (!st.GraphicsActive) EnterGraphics(m);
      return Flow::kEnd;
    }
    GfxClose(m.gfx);
    st.GraphicsActive = false;
    ClearParamText(st);
    st.ParamIndex = 1;
    st.EscPrefix.Clear();
  }
  return Flow::kGoOn;
}

// Step 2: colour, speaker, slots outside a sequence, plain output.
void CommonStep(Machine& m, uint8_t c) {
  InterpreterState& st = m.interp;
  ConSetForeground(m.console, static_cast<uint8_t>(st.Foreground + st.BlinkBits + st.BoldBits));
  if (!MusicPlaying(m)) ConSpeakerOff(m.console);
  if (!st.InSequence) {
    for (int16_t& slot : st.Params) slot = 0;
  }
  if (!st.InSequence && !st.CapturingMusic) ConPutChar(m.console, c);
}

// The slot's value from the text itself: the reference for the reading FeedBytes keeps.
void GraphicsParamStep(Machine& m, uint8_t c) {
  InterpreterState& st = m.interp;
  st.InSequence = false;
  SetSlot(st, st.ParamIndex, ParamValue(ParamText(st)));
  if (c == kSemicolon) {
    ClearParamText(st);
    NextSlot(st);
  }
  if (RunGraphicsCommand(m, c)) return;
  if (c != kSemicolon) AppendParamText(st, c);
  st.InSequence = true;
}

void TextParamStep(Machine& m, uint8_t c) {
  InterpreterState& st = m.interp;
  st.InSequence = false;
  SetSlot(st, st.ParamIndex, ParamValue(ParamText(st)));
  if (c == kSemicolon) NextSlot(st);
  SaveParamText(st);
  ClearParamText(st);
  if (RunTextCommand(m, c)) return;
  if (c != kSemicolon) {
    RestoreParamText(st);
    AppendParamText(st, c);
  }
  st.InSequence = true;
}

}  // namespace

void InitViewerState(Machine& m) {
  InterpreterState& st = m.interp;
  st = InterpreterState{};
  // Before the screen is cleared: the saved position is where the cursor stood at start.
  st.SavedColumn = ConColumn(m.console);
  st.SavedRow = ConRow(m.console);
}

void FeedChar(Machine& m, uint8_t c) {
  InterpreterState& st = m.interp;
  if (PrefixStep(m, c) == Flow::kEnd) return;
  CommonStep(m, c);
  CaptureMusicChar(m, c);
  if (st.GraphicsActive && st.InSequence) GraphicsParamStep(m, c);
  if (st.InSequence && !st.GraphicsActive) TextParamStep(m, c);
}

}  // namespace ansiscope
