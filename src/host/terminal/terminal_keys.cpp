#include "host/terminal/terminal_keys.h"

namespace ansiscope {

namespace {

constexpr int kMaxSequenceBytes = 24;

void Key(std::vector<KeyEvent>& out, uint16_t word) {
  out.push_back(KeyEvent{false, word});
}

void Extended(std::vector<KeyEvent>& out, PcKey key) {
  Key(out, PcKeyWord(key, {}));
}

// F-key n (1-12) with the xterm modifier parameter (1 + Shift 1, Alt 2, Ctrl 4).
void FunctionKeyEvent(std::vector<KeyEvent>& out, int n, int modifier) {
  const int bits = modifier > 1 ? modifier - 1 : 0;
  const KeyModifiers held{(bits & 1) != 0, (bits & 4) != 0, (bits & 2) != 0};
  Key(out, PcKeyWord(FunctionKey(n), held));
}

void Ground(KeyDecoder& d, uint8_t b, std::vector<KeyEvent>& out);

void PlainByte(uint8_t b, std::vector<KeyEvent>& out) {
  switch (b) {
    case 0x03:
      out.push_back(KeyEvent{true, 0});
      return;
    case 0x08:
    case 0x7F:
      Extended(out, PcKey::kBackspace);  // whichever byte the terminal sends for the key
      return;
    case 0x09:
      Extended(out, PcKey::kTab);
      return;
    case 0x0A:
      Key(out, PcKeyWord(PcKey::kEnter, {.ctrl = true}));
      return;
    case 0x0D:
      Extended(out, PcKey::kEnter);
      return;
    default:
      break;
  }
  if (b < 0x20) {
    if (uint16_t word = CtrlKeyWord(b)) Key(out, word);
  } else if (b <= 0x7E) {
    Key(out, AsciiKeyWord(b));
  }
}

// A character from beyond ASCII: its CP437 code when CP437 has it, as typed on the keypad
// with Alt (scan code 0); else nothing.
void UnicodeKey(uint32_t code_point, std::vector<KeyEvent>& out) {
  if (code_point < 0x80) return;
  if (uint8_t c = Cp437FromUnicode(code_point)) Key(out, c);
}

// The arrows, Home and End end both CSI and SS3 sequences; false for any other byte.
bool CursorKeyFinal(uint8_t b, std::vector<KeyEvent>& out) {
  static constexpr struct {
    uint8_t final_byte;
    PcKey key;
  } kKeys[] = {{'A', PcKey::kUp},   {'B', PcKey::kDown}, {'C', PcKey::kRight},
               {'D', PcKey::kLeft}, {'H', PcKey::kHome}, {'F', PcKey::kEnd}};
  for (const auto& key : kKeys) {
    if (key.final_byte == b) {
      Extended(out, key.key);
      return true;
    }
  }
  return false;
}

void CsiFinal(KeyDecoder& d, uint8_t final_byte, std::vector<KeyEvent>& out) {
  int p0 = d.param_count > 0 ? d.params[0] : 0;
  int modifier = d.param_count > 1 ? d.params[1] : 1;
  if (CursorKeyFinal(final_byte, out)) return;
  switch (final_byte) {
    case 'Z':
      Key(out, PcKeyWord(PcKey::kTab, {.shift = true}));
      return;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      // CSI row ; column R is a cursor report, never asked for, and no F3.
      if (p0 <= 1) FunctionKeyEvent(out, final_byte - 'P' + 1, modifier);
      return;
    case '~':
      break;
    default:
      return;  // focus reports, cursor reports and the like are no keys
  }
  switch (p0) {
    case 1:
    case 7:
      Extended(out, PcKey::kHome);
      return;
    case 2:
      Extended(out, PcKey::kInsert);
      return;
    case 3:
      Extended(out, PcKey::kDelete);
      return;
    case 4:
    case 8:
      Extended(out, PcKey::kEnd);
      return;
    case 5:
      Extended(out, PcKey::kPageUp);
      return;
    case 6:
      Extended(out, PcKey::kPageDown);
      return;
    default:
      break;
  }
  // 11-15: F1-F5; 17-21: F6-F10; 23, 24: F11, F12.
  static constexpr int kTildeFunction[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
  for (int n = 0; n < 12; ++n) {
    if (kTildeFunction[n] == p0) {
      FunctionKeyEvent(out, n + 1, modifier);
      return;
    }
  }
}

void Ss3Final(uint8_t b, std::vector<KeyEvent>& out) {
  if (CursorKeyFinal(b, out)) return;
  switch (b) {
    case 'M':
      Extended(out, PcKey::kKeypadEnter);
      return;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      FunctionKeyEvent(out, b - 'P' + 1, 1);
      return;
    default:
      return;
  }
}

// Escape followed by a byte that starts no sequence: Alt with a letter or digit, or else
// the Escape key and then the byte on its own.
void AfterEscape(KeyDecoder& d, uint8_t b, std::vector<KeyEvent>& out) {
  if (uint16_t word = AltKeyWord(b)) {
    Key(out, word);
  } else {
    Key(out, kEscapeKeyWord);
    Ground(d, b, out);
  }
}

void Ground(KeyDecoder& d, uint8_t b, std::vector<KeyEvent>& out) {
  d.state = KeyDecodeState::kGround;
  if (b == 0x1B) {
    d.state = KeyDecodeState::kAfterEscape;
  } else if (b < 0x80) {
    PlainByte(b, out);
  } else if ((b & 0xE0) == 0xC0) {
    d.code_point = b & 0x1F;
    d.utf8_remaining = 1;
    d.state = KeyDecodeState::kUtf8;
  } else if ((b & 0xF0) == 0xE0) {
    d.code_point = b & 0x0F;
    d.utf8_remaining = 2;
    d.state = KeyDecodeState::kUtf8;
  } else if ((b & 0xF8) == 0xF0) {
    d.code_point = b & 0x07;
    d.utf8_remaining = 3;
    d.state = KeyDecodeState::kUtf8;
  }
  // A stray continuation byte or an invalid lead byte is dropped.
}

void StartSequence(KeyDecoder& d, KeyDecodeState state) {
  d.state = state;
  d.param_count = 0;
  for (int& p : d.params) p = 0;
  d.csi_length = 2;
}

}  // namespace

void KeyDecodeByte(KeyDecoder& d, uint8_t b, std::vector<KeyEvent>& out) {
  switch (d.state) {
    case KeyDecodeState::kGround:
      Ground(d, b, out);
      return;
    case KeyDecodeState::kAfterEscape:
      if (b == '[') {
        StartSequence(d, KeyDecodeState::kCsi);
      } else if (b == 'O') {
        StartSequence(d, KeyDecodeState::kSs3);
      } else if (b == 0x1B) {
        Key(out, kEscapeKeyWord);  // Escape typed twice: the first one stands alone
      } else {
        d.state = KeyDecodeState::kGround;
        AfterEscape(d, b, out);
      }
      return;
    case KeyDecodeState::kCsi:
      ++d.csi_length;
      if (b == '[' && d.csi_length == 3) {
        d.state = KeyDecodeState::kCsiBracket;  // the Linux console's F1-F5: ESC [ [ A-E
      } else if (b >= '0' && b <= '9') {
        if (d.param_count == 0) d.param_count = 1;
        int& p = d.params[d.param_count - 1];
        if (p < 10000) p = p * 10 + (b - '0');
      } else if (b == ';') {
        if (d.param_count == 0) d.param_count = 1;
        if (d.param_count < 4) ++d.param_count;
      } else if (b >= 0x40 && b <= 0x7E) {
        d.state = KeyDecodeState::kGround;
        // A runaway sequence is no key: it is swallowed up to its end.
        if (d.csi_length <= kMaxSequenceBytes) CsiFinal(d, b, out);
      } else if (b == 0x1B) {
        StartSequence(d, KeyDecodeState::kAfterEscape);  // an unfinished sequence is dropped
      } else if (b < 0x20 || b > 0x7E) {
        d.state = KeyDecodeState::kGround;
      }
      // Other parameter and intermediate bytes (<, =, >, ?, space...) are skipped.
      return;
    case KeyDecodeState::kCsiBracket:
      d.state = KeyDecodeState::kGround;
      if (b >= 'A' && b <= 'E') FunctionKeyEvent(out, b - 'A' + 1, 1);
      return;
    case KeyDecodeState::kSs3:
      d.state = KeyDecodeState::kGround;
      Ss3Final(b, out);
      return;
    case KeyDecodeState::kUtf8:
      if ((b & 0xC0) != 0x80) {
        Ground(d, b, out);  // the character was cut short: drop it, take the new byte
        return;
      }
      d.code_point = (d.code_point << 6) | (b & 0x3F);
      if (--d.utf8_remaining == 0) {
        d.state = KeyDecodeState::kGround;
        UnicodeKey(d.code_point, out);
      }
      return;
  }
}

void KeyDecodeBytes(KeyDecoder& d, const uint8_t* bytes, size_t n, std::vector<KeyEvent>& out) {
  for (size_t i = 0; i < n; ++i) KeyDecodeByte(d, bytes[i], out);
}

void KeyDecodeTimeout(KeyDecoder& d, std::vector<KeyEvent>& out) {
  if (d.state == KeyDecodeState::kAfterEscape) Key(out, kEscapeKeyWord);
  // A sequence or a character cut short by the pause is dropped.
  d.state = KeyDecodeState::kGround;
}

bool KeyDecodePending(const KeyDecoder& d) {
  return d.state != KeyDecodeState::kGround;
}

}  // namespace ansiscope
