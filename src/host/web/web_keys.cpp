/*
 * Turns the browser's key events and key names into the PC's key words, with the scan code in the
 * high byte and the character in the low one. An event brings the physical key's code and the
 * character it typed: the code gives the scan code by way of the two tables, and the character
 * with the modifiers gives the low byte. Breaks have a test of their own, and names go through the
 * key script's parser before the tables are tried.
 */
#include "host/web/web_keys.h"

#include <string>
#include <vector>

namespace ansiscope {

namespace {

// The physical keys that type printable ASCII on the US layout.
constexpr struct {
  std::string_view code;
  uint8_t ascii;
} kDomAsciiKeys[] = {
    {"Backquote", '`'},    {"Minus", '-'},      {"Equal", '='},     {"BracketLeft", '['},
    {"BracketRight", ']'}, {"Backslash", '\\'}, {"Semicolon", ';'}, {"Quote", '\''},
    {"Comma", ','},        {"Period", '.'},     {"Slash", '/'},     {"Space", ' '},
};

constexpr struct {
  std::string_view code;
  PcKey key;
} kDomPcKeys[] = {
    {"Escape", PcKey::kEsc},
    {"Enter", PcKey::kEnter},
    {"NumpadEnter", PcKey::kKeypadEnter},
    {"Backspace", PcKey::kBackspace},
    {"Tab", PcKey::kTab},
    {"ArrowUp", PcKey::kUp},
    {"ArrowDown", PcKey::kDown},
    {"ArrowLeft", PcKey::kLeft},
    {"ArrowRight", PcKey::kRight},
    {"Home", PcKey::kHome},
    {"End", PcKey::kEnd},
    {"PageUp", PcKey::kPageUp},
    {"PageDown", PcKey::kPageDown},
    {"Insert", PcKey::kInsert},
    {"Delete", PcKey::kDelete},
    {"NumpadMultiply", PcKey::kKeypadMultiply},
    {"NumpadSubtract", PcKey::kKeypadMinus},
    {"NumpadAdd", PcKey::kKeypadPlus},
    {"F1", PcKey::kF1},
    {"F2", PcKey::kF2},
    {"F3", PcKey::kF3},
    {"F4", PcKey::kF4},
    {"F5", PcKey::kF5},
    {"F6", PcKey::kF6},
    {"F7", PcKey::kF7},
    {"F8", PcKey::kF8},
    {"F9", PcKey::kF9},
    {"F10", PcKey::kF10},
    {"F11", PcKey::kF11},
    {"F12", PcKey::kF12},
};

// These three keypad keys sit in the PC key table for their scan codes, but their low byte is
// worked out apart from PcKeyWord when they type a plain character.
bool IsTypedByModifiers(PcKey key) {
  return key == PcKey::kKeypadMultiply || key == PcKey::kKeypadMinus || key == PcKey::kKeypadPlus;
}

const PcKey* FindPcKey(std::string_view code) {
  for (const auto& entry : kDomPcKeys) {
    if (entry.code == code) return &entry.key;
  }
  return nullptr;
}

// The ASCII character the physical key types on the US layout, 0 for none.
uint8_t UsAscii(std::string_view code) {
  // The code names the key's place and not its letter, so "KeyQ" gives 'q' whatever the page's
  // layout or Shift; the exact length keeps longer names out.
  if (code.size() == 4 && code.substr(0, 3) == "Key" && code[3] >= 'A' && code[3] <= 'Z')
    return static_cast<uint8_t>(code[3] - 'A' + 'a');
  if (code.size() == 6 && code.substr(0, 5) == "Digit" && code[5] >= '0' && code[5] <= '9')
    return static_cast<uint8_t>(code[5]);
  for (const auto& entry : kDomAsciiKeys) {
    if (entry.code == code) return entry.ascii;
  }
  return 0;
}

// The scan code of the physical key (0: none on the PC keyboard).
uint8_t ScanOf(std::string_view code) {
  if (uint8_t ascii = UsAscii(code)) return AsciiScanCode(ascii);
  if (const PcKey* key = FindPcKey(code)) return PcKeyScan(*key);
  return 0;
}

bool IsLetter(uint32_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Folds case so that Ctrl with 'c' or 'C' gives the same code, 'c' - 'a' + 1 = 3.
uint8_t Lower(uint32_t c) {
  return static_cast<uint8_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
}

}  // namespace

uint16_t DomKeyWord(std::string_view code, uint32_t character, KeyModifiers mods) {
  const PcKey* key = FindPcKey(code);
  // Keys without a character of their own, or whose character the modifiers choose.
  if (key && !IsTypedByModifiers(*key)) return PcKeyWord(*key, mods);
  const uint8_t scan = ScanOf(code);
  // Browsers can report AltGr as Ctrl and Alt together. Such a key must skip the rules below and
  // type its character, or an '@' made with AltGr would be dropped.
  const bool alt_graph = mods.ctrl && mods.alt;
  if (!alt_graph) {
    // Ctrl with a letter types codes 1 to 26; Alt with a letter or digit, 0 and the scan code.
    if (IsLetter(character) && mods.ctrl)
      return static_cast<uint16_t>(scan << 8 | (Lower(character) - 'a' + 1));
    if (IsLetter(character) && mods.alt) return static_cast<uint16_t>(scan << 8);
    if (character >= '0' && character <= '9' && mods.alt)
      return AltKeyWord(static_cast<uint8_t>(character));
    // Any other key held with Ctrl or Alt alone types nothing, and 0 tells the caller so.
    if (mods.ctrl || mods.alt) return 0;
  }
  const uint8_t c = Cp437FromUnicode(character);
  // A character that gives no CP437 code yields no key word at all, rather than a bare scan code
  // that would read as a special key.
  if (c == 0) return 0;
  return static_cast<uint16_t>(scan << 8 | c);
}

// Ctrl+C goes by the character, so it follows the user's layout, and Shift makes no difference.
// DomKeyWord would turn the same event into code 3, so the two answers overlap.
bool DomKeyIsBreak(std::string_view code, uint32_t character, KeyModifiers mods) {
  if (code == "Pause" || code == "Cancel") return true;
  return mods.ctrl && !mods.alt && (character == 'c' || character == 'C');
}

bool NamedKey(std::string_view name, ScriptedKey* key) {
  std::vector<ScriptedKey> keys;
  std::string error;
  // The "@0" added here must be the only time in the text, and the size test accepts just one key.
  // A name with a comma or '@' skips the parser and matches nothing further down.
  if (!name.empty() && name.find_first_of(",@") == std::string_view::npos &&
      ParseKeyScript(std::string(name) + "@0", &keys, &error) && keys.size() == 1) {
    *key = keys[0];
    return true;
  }
  if (name == "Pause" || name == "Cancel") {
    *key = ScriptedKey{0, true, 0};
    return true;
  }
  const PcKey* pc_key = FindPcKey(name);
  if (!pc_key) return false;
  *key = ScriptedKey{};
  // With no event there is no typed character, so the sign is put in by hand: for the keypad
  // minus, a scan code of 0x4A would give 0x4A2D.
  key->word = IsTypedByModifiers(*pc_key)
                  ? static_cast<uint16_t>(PcKeyScan(*pc_key) << 8 |
                                          (*pc_key == PcKey::kKeypadMultiply ? '*'
                                           : *pc_key == PcKey::kKeypadMinus  ? '-'
                                                                             : '+'))
                  : PcKeyWord(*pc_key, KeyModifiers{});
  return true;
}

}  // namespace ansiscope
