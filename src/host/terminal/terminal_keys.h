// The terminal's keyboard bytes as BIOS key words (scan code high, character low): plain
// keys with their US-layout scan codes, the escape sequences of arrows, Home, F-keys and
// the like as character 0 with the key's scan code, UTF-8 letters that CP437 has as their
// CP437 code, and Ctrl-C as the break. A lone Escape byte is the Escape key once no other
// byte follows it within kEscapeTimeoutMs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/keys/pc_keyboard.h"

namespace ansiscope {

inline constexpr int kEscapeTimeoutMs = 50;

struct KeyEvent {
  bool is_break = false;  // Ctrl-C: the break, no key word
  uint16_t word = 0;
  bool operator==(const KeyEvent&) const = default;
};

enum class KeyDecodeState { kGround, kAfterEscape, kCsi, kCsiBracket, kSs3, kUtf8 };

struct KeyDecoder {
  KeyDecodeState state = KeyDecodeState::kGround;
  int params[4] = {};  // numeric parameters of an escape sequence
  int param_count = 0;
  int csi_length = 0;       // bytes of the sequence so far, to give up on runaway ones
  uint32_t code_point = 0;  // UTF-8 being collected
  int utf8_remaining = 0;
};

// One byte from the terminal; appends the keys it completes.
void KeyDecodeByte(KeyDecoder& d, uint8_t byte, std::vector<KeyEvent>& out);
void KeyDecodeBytes(KeyDecoder& d, const uint8_t* bytes, size_t n, std::vector<KeyEvent>& out);
// No byte came for kEscapeTimeoutMs: an Escape on its own is the Escape key.
void KeyDecodeTimeout(KeyDecoder& d, std::vector<KeyEvent>& out);
// True while bytes wait for the rest of a sequence (then the timeout applies).
bool KeyDecodePending(const KeyDecoder& d);

}  // namespace ansiscope
