#include "host/terminal/terminal_keys.h"

#include "render/cp437.h"

namespace ansiscope {

namespace {

// US-layout scan codes of the printable ASCII characters 20h to 7Eh.
constexpr uint8_t kAsciiScan[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,
};

constexpr uint8_t kScanUp = 0x48, kScanDown = 0x50, kScanLeft = 0x4B, kScanRight = 0x4D;
constexpr uint8_t kScanHome = 0x47, kScanEnd = 0x4F, kScanPageUp = 0x49, kScanPageDown = 0x51;
constexpr uint8_t kScanInsert = 0x52, kScanDelete = 0x53;

// F1 to F12 plain, with Shift, with Ctrl, with Alt.
constexpr uint8_t kFunctionScan[4][12] = {
    {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x85, 0x86},
    {0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x87, 0x88},
    {0x5E, 0x5F, 0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x89, 0x8A},
    {0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x8B, 0x8C},
};

// Alt with 1 to 9, 0: their own scan codes.
constexpr uint8_t kAltDigitScan[10] = {0x81, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F, 0x80};

constexpr int kMaxSequenceBytes = 24;

void Key(std::vector<KeyEvent>& out, uint16_t word) {
  out.push_back(KeyEvent{false, word});
}

void Extended(std::vector<KeyEvent>& out, uint8_t scan) {
  Key(out, static_cast<uint16_t>(scan << 8));
}

// F-key n (1-12) with the xterm modifier parameter (1 + Shift 1, Alt 2, Ctrl 4).
void FunctionKey(std::vector<KeyEvent>& out, int n, int modifier) {
  int bits = modifier > 1 ? modifier - 1 : 0;
  int set = (bits & 4) ? 2 : (bits & 2) ? 3 : (bits & 1) ? 1 : 0;
  Extended(out, kFunctionScan[set][n - 1]);
}

void Ground(KeyDecoder& d, uint8_t b, std::vector<KeyEvent>& out);

void PlainByte(uint8_t b, std::vector<KeyEvent>& out) {
  switch (b) {
    case 0x03:
      out.push_back(KeyEvent{true, 0});
      return;
    case 0x00:
      Key(out, 0x0300);  // Ctrl-2
      return;
    case 0x08:
    case 0x7F:
      Key(out, 0x0E08);  // the Backspace key, whichever byte the terminal sends for it
      return;
    case 0x09:
      Key(out, 0x0F09);
      return;
    case 0x0A:
      Key(out, 0x1C0A);  // Ctrl-Enter
      return;
    case 0x0D:
      Key(out, 0x1C0D);
      return;
    case 0x1C:
      Key(out, 0x2B1C);
      return;
    case 0x1D:
      Key(out, 0x1B1D);
      return;
    case 0x1E:
      Key(out, 0x071E);
      return;
    case 0x1F:
      Key(out, 0x0C1F);
      return;
    default:
      break;
  }
  if (b >= 0x01 && b <= 0x1A) {  // Ctrl with a letter: the letter's scan code
    Key(out, static_cast<uint16_t>((kAsciiScan['a' - 0x20 + b - 1] << 8) | b));
  } else if (b >= 0x20 && b <= 0x7E) {
    Key(out, static_cast<uint16_t>((kAsciiScan[b - 0x20] << 8) | b));
  }
}

// A character from beyond ASCII: its CP437 code when CP437 has it, as typed on the keypad
// with Alt (scan code 0); else nothing.
void UnicodeKey(uint32_t code_point, std::vector<KeyEvent>& out) {
  for (int c = 0x80; c < 0x100; ++c) {
    if (kCp437ToUnicode[c] == code_point) {
      Key(out, static_cast<uint16_t>(c));
      return;
    }
  }
}

// The arrows, Home and End end both CSI and SS3 sequences; false for any other byte.
bool CursorKeyFinal(uint8_t b, std::vector<KeyEvent>& out) {
  static constexpr struct {
    uint8_t final_byte;
    uint8_t scan;
  } kKeys[] = {{'A', kScanUp},   {'B', kScanDown}, {'C', kScanRight},
               {'D', kScanLeft}, {'H', kScanHome}, {'F', kScanEnd}};
  for (const auto& key : kKeys) {
    if (key.final_byte == b) {
      Extended(out, key.scan);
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
      Extended(out, 0x0F);  // Shift-Tab
      return;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      // CSI row ; column R is a cursor report, never asked for, and no F3.
      if (p0 <= 1) FunctionKey(out, final_byte - 'P' + 1, modifier);
      return;
    case '~':
      break;
    default:
      return;  // focus reports, cursor reports and the like are no keys
  }
  switch (p0) {
    case 1:
    case 7:
      Extended(out, kScanHome);
      return;
    case 2:
      Extended(out, kScanInsert);
      return;
    case 3:
      Extended(out, kScanDelete);
      return;
    case 4:
    case 8:
      Extended(out, kScanEnd);
      return;
    case 5:
      Extended(out, kScanPageUp);
      return;
    case 6:
      Extended(out, kScanPageDown);
      return;
    default:
      break;
  }
  // 11-15: F1-F5; 17-21: F6-F10; 23, 24: F11, F12.
  static constexpr int kTildeFunction[] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
  for (int n = 0; n < 12; ++n) {
    if (kTildeFunction[n] == p0) {
      FunctionKey(out, n + 1, modifier);
      return;
    }
  }
}

void Ss3Final(uint8_t b, std::vector<KeyEvent>& out) {
  if (CursorKeyFinal(b, out)) return;
  switch (b) {
    case 'M':
      Key(out, 0xE00D);  // keypad Enter
      return;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      FunctionKey(out, b - 'P' + 1, 1);
      return;
    default:
      return;
  }
}

// Escape followed by a byte that starts no sequence: Alt with a letter or digit, or else
// the Escape key and then the byte on its own.
void AfterEscape(KeyDecoder& d, uint8_t b, std::vector<KeyEvent>& out) {
  if (b >= 'a' && b <= 'z') {
    Extended(out, kAsciiScan[b - 0x20]);
  } else if (b >= 'A' && b <= 'Z') {
    Extended(out, kAsciiScan[b - 0x20]);
  } else if (b >= '0' && b <= '9') {
    Extended(out, kAltDigitScan[b - '0']);
  } else {
    Key(out, kEscapeKeyWord);
    Ground(d, b, out);
  }
}

void Ground(KeyDecoder& d, uint8_t b, std::vector<KeyEvent>& out) {
  d.state = KeyDecodeState::kGround;
  if (b == 0x1B) {
    d.state = KeyDecodeState::kEscape;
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
    case KeyDecodeState::kEscape:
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
        StartSequence(d, KeyDecodeState::kEscape);  // an unfinished sequence is dropped
      } else if (b < 0x20 || b > 0x7E) {
        d.state = KeyDecodeState::kGround;
      }
      // Other parameter and intermediate bytes (<, =, >, ?, space...) are skipped.
      return;
    case KeyDecodeState::kCsiBracket:
      d.state = KeyDecodeState::kGround;
      if (b >= 'A' && b <= 'E') FunctionKey(out, b - 'A' + 1, 1);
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
  if (d.state == KeyDecodeState::kEscape) Key(out, kEscapeKeyWord);
  // A sequence or a character cut short by the pause is dropped.
  d.state = KeyDecodeState::kGround;
}

bool KeyDecodePending(const KeyDecoder& d) {
  return d.state != KeyDecodeState::kGround;
}

}  // namespace ansiscope
