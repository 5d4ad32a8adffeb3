// FeedChar: one character through the pipeline of named steps, in order.
#include "driver/machine.h"
#include "interp/steps.h"

namespace ansiscope {

namespace {

constexpr uint8_t kSemicolon = ';';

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
  if (PrefixStep(m, c)) FeedCharAfterPrefix(m, c);
}

void FeedCharAfterPrefix(Machine& m, uint8_t c) {
  InterpreterState& st = m.interp;
  CommonStep(m, c);
  CaptureMusicChar(m, c);
  if (st.GraphicsActive && st.InSequence) GraphicsParamStep(m, c);
  if (st.InSequence && !st.GraphicsActive) TextParamStep(m, c);
}

}  // namespace ansiscope
