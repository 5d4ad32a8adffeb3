// FeedBytes: FeedChar's effect on many characters at a time. Between two characters of a
// run of plain text, or of an open text-mode sequence before its command letter, the
// pipeline runs no command and waits for nothing, so the common step of the run's first
// character holds for all of them; every other character takes FeedChar itself.
#include <cstring>

#include "machine.h"

namespace ansiscope {

namespace {

constexpr uint8_t kBracket = '[';
constexpr uint8_t kSemicolon = ';';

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

// Whether the prefix step ends the call for c or changes the state before the common
// step: an Escape, a "[" after a pending Escape, and any character after Escape [.
bool PrefixActs(const InterpreterState& st, uint8_t c) {
  if (c == kEscape) return true;
  if (st.EscPrefix.length == 0 || st.EscPrefix.chars[0] != kEscape) return false;
  return c == kBracket || (st.EscPrefix.length == 2 && st.EscPrefix.chars[1] == kBracket);
}

// The common step of a run's first character, which its other characters would repeat
// to no effect.
void CommonStepOfRun(Machine& m) {
  InterpreterState& st = m.interp;
  ConSetForeground(m.console, static_cast<uint8_t>(st.Foreground + st.BlinkBits + st.BoldBits));
  if (!MusicPlaying(m)) ConSpeakerOff(m.console);
  if (!st.InSequence) std::memset(st.Params, 0, sizeof st.Params);
}

// Plain characters from p (one, at least): up to the next Escape, or "[" while an Escape
// is pending, and up to and including a bell, whose wait lets time run on; not past a
// break raised meanwhile, which FeedChar takes in.
const uint8_t* PlainRun(Machine& m, const uint8_t* p, const uint8_t* end) {
  const InterpreterState& st = m.interp;
  const uint8_t* stop;
  if (st.EscPrefix.length == 0) {
    stop = static_cast<const uint8_t*>(std::memchr(p, kEscape, static_cast<size_t>(end - p)));
    if (!stop) stop = end;
  } else {
    stop = p;
    while (stop < end && *stop != kEscape && *stop != kBracket) ++stop;
  }
  CommonStepOfRun(m);
  p += ConPutRun(m.console, p, static_cast<size_t>(stop - p));
  if (p < stop && !ConBreakPending(m.console)) ConPutChar(m.console, *p++);  // the bell
  return p;
}

// The characters of an open text-mode sequence from p (one, at least), as the text
// parameter step takes them, with the slot's value read as they arrive: up to and
// including the command letter, and not past an Escape or a break raised meanwhile.
const uint8_t* TextParamRun(Machine& m, const uint8_t* p, const uint8_t* end) {
  InterpreterState& st = m.interp;
  CommonStepOfRun(m);
  while (p < end) {
    const uint8_t c = *p;
    if (c == kEscape || ConBreakPending(m.console)) break;
    ++p;
    SetSlot(st, st.ParamIndex, st.ParamText.reading.value);
    SaveParamText(st);
    if (c == kSemicolon) {
      NextSlot(st);
      ClearParamText(st);
    } else if (IsTextCommand(c)) {
      st.InSequence = false;
      ClearParamText(st);
      RunTextCommand(m, c);
      break;
    } else {
      AppendParamText(st, c);  // ParamText := SavedParamText followed by c
    }
  }
  return p;
}

}  // namespace

void FeedBytes(Machine& m, const uint8_t* text, size_t n) {
  const InterpreterState& st = m.interp;
  const uint8_t* p = text;
  const uint8_t* const end = text + n;
  while (p < end) {
    const uint8_t c = *p;
    if (ConBreakPending(m.console) || st.CapturingMusic || PrefixActs(st, c)) {
      FeedChar(m, c);
      ++p;
    } else if (!st.InSequence) {
      p = PlainRun(m, p, end);
    } else if (!st.GraphicsActive && st.EscPrefix.length == 0) {
      p = TextParamRun(m, p, end);
    } else {
      FeedChar(m, c);
      ++p;
    }
  }
}

}  // namespace ansiscope
