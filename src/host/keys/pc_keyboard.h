// The PC keyboard as the BIOS buffer gets it: key words of scan code (high byte) and
// character (low byte), with the US layout's scan codes. The window's and the terminal's
// key decoders map their own key events onto these.
#pragma once

#include <cstdint>

namespace ansiscope {

// Keys that type no character of their own, or one that depends on the modifiers.
enum class PcKey : uint8_t {
  kEsc,
  kEnter,
  kKeypadEnter,
  kBackspace,
  kTab,
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kInsert,
  kDelete,
  kKeypadMultiply,
  kKeypadMinus,
  kKeypadPlus,
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
};

struct KeyModifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

inline constexpr uint16_t kEscapeKeyWord = 0x011B;

// The scan code of a key.
uint8_t PcKeyScan(PcKey key);
// What the BIOS buffer gets for the key with the modifiers held (0: nothing): the control
// characters of Escape, Enter, Backspace and Tab, else 0 with the scan code, F-keys taking
// the scan code of their Shift, Ctrl or Alt set.
uint16_t PcKeyWord(PcKey key, KeyModifiers modifiers);
// The F-key n (1 to 12) as PcKey.
PcKey FunctionKey(int n);

// The scan code of the key that types printable ASCII c (20h to 7Eh), 0 for other codes.
uint8_t AsciiScanCode(uint8_t c);
// Printable ASCII typed by its key: the scan code and the character.
uint16_t AsciiKeyWord(uint8_t c);
// A control code typed with Ctrl (Ctrl+A to Ctrl+Z give 1 to 26; also Ctrl+2, Ctrl+\, Ctrl+],
// Ctrl+6, Ctrl+-): the scan code of the key and the code; 0 for others.
uint16_t CtrlKeyWord(uint8_t code);
// Alt with a letter or a digit: 0 with the key's own scan code (Alt+1 to Alt+0 have 78h to
// 81h); 0 for other characters.
uint16_t AltKeyWord(uint8_t c);

// The CP437 code of a Unicode character typed as text (0: none).
uint8_t Cp437FromUnicode(uint32_t code_point);

}  // namespace ansiscope
