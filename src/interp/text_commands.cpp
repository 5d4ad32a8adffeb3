// The text-mode command letters: cursor moves, save and restore, erase, pause, colours.
#include "driver/machine.h"

namespace ansiscope {

namespace {

// Slot arithmetic is signed 16-bit; the console takes the low 8 bits of a target.
uint8_t Low8(int value) {
  return static_cast<uint8_t>(value & 0xFF);
}
int16_t Wrap16(int value) {
  return static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF));
}

void CursorPosition(Machine& m) {
  InterpreterState& st = m.interp;
  if (Slot(st, 1) < 1 && Slot(st, 2) < 1) {
    SetSlot(st, 1, 1);
    SetSlot(st, 2, 1);
  }
  if (Slot(st, 1) < 1 && Slot(st, 2) > 0) SetSlot(st, 1, 1);
  if (Slot(st, 2) < 1) {
    ConMoveTo(m.console, 1, Low8(Slot(st, 1)));
  } else {
    ConMoveTo(m.console, Low8(Slot(st, 2)), Low8(Slot(st, 1)));
  }
}

// Up, down, forward and back by slot 1; a target outside the window is ignored.
void CursorMove(Machine& m, uint8_t letter) {
  InterpreterState& st = m.interp;
  if (Slot(st, 1) == 0) SetSlot(st, 1, 1);
  int count = Slot(st, 1);
  int column = ConColumn(m.console);
  int row = ConRow(m.console);
  switch (letter) {
    case 'A':
      row = Wrap16(row - count);
      break;
    case 'B':
      row = Wrap16(row + count);
      break;
    case 'C':
      column = Wrap16(column + count);
      break;
    default:
      column = Wrap16(column - count);
      break;
  }
  ConMoveTo(m.console, Low8(column), Low8(row));
}

void SaveCursor(Machine& m) {
  m.interp.SavedColumn = ConColumn(m.console);
  m.interp.SavedRow = ConRow(m.console);
}

void RestoreCursor(Machine& m) {
  ConMoveTo(m.console, Low8(m.interp.SavedColumn), Low8(m.interp.SavedRow));
}

// 80 spaces from column 1, whatever the window's width, then back to where the cursor was.
void EraseLine(Machine& m) {
  uint8_t column = ConColumn(m.console);
  uint8_t row = ConRow(m.console);
  ConMoveTo(m.console, 1, row);
  // Ten spaces eight times: one text of 80 writes the same characters in the same order.
  static constexpr char kSpaces[81] =
      "                                                                                ";
  ConWriteText(m.console, std::string_view(kSpaces, 80));
  ConMoveTo(m.console, column, row);
}

void Pause(Machine& m) {
  ConDelay(m.console, static_cast<uint16_t>(Slot(m.interp, 1)));
}

// TextToInt of the one character at position n + 1 of the map: a digit's value, and 0
// for any other character (an error).
uint8_t ConsoleColour(const InterpreterState& st, int ansi_colour) {
  uint8_t digit = st.ColorMap.At(static_cast<size_t>(ansi_colour) + 1);
  return digit >= '0' && digit <= '9' ? static_cast<uint8_t>(digit - '0') : 0;
}

void SetColours(Machine& m) {
  InterpreterState& st = m.interp;
  int last = st.ParamIndex < kParamSlots ? st.ParamIndex : kParamSlots;
  for (int i = 1; i <= last; ++i) {
    int v = Slot(st, i);
    if (v == 0) {
      st.BoldBits = 0;
      st.BlinkBits = 0;
      st.Foreground = 7;
      ConSetBackground(m.console, 0);
    } else if (v == 1) {
      st.BoldBits = 8;
    } else if (v == 5) {
      st.BlinkBits = 16;
    } else if (v == 7) {
      st.Foreground = 0;
      ConSetBackground(m.console, 7);
    } else if (v == 8) {
      st.Foreground = 0;
      ConSetBackground(m.console, 0);
    } else if (v >= 30 && v <= 37) {
      st.Foreground = ConsoleColour(st, v - 30);
    } else if (v >= 40 && v <= 47) {
      ConSetBackground(m.console, ConsoleColour(st, v - 40));
    }
  }
}

}  // namespace

bool RunTextCommand(Machine& m, uint8_t c) {
  switch (c) {
    case 'H':
    case 'f':
      CursorPosition(m);
      break;
    case 'A':
    case 'B':
    case 'C':
    case 'D':
      CursorMove(m, c);
      break;
    case 's':
      SaveCursor(m);
      break;
    case 'u':
      RestoreCursor(m);
      break;
    case 'J':
      ConClear(m.console);
      break;
    case 'K':
    case 'k':
      EraseLine(m);
      break;
    case 'P':
      Pause(m);
      break;
    case 'm':
      SetColours(m);
      break;
    default:
      return false;
  }
  m.interp.ParamIndex = 1;
  return true;
}

}  // namespace ansiscope
