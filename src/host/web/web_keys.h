// The page's keyboard as the PC keyboard's key words, through the one PC keyboard table,
// by the window's rules: `code` names the physical key (KeyboardEvent.code, the US layout's
// places), `character` is the code point it types (from KeyboardEvent.key, 0 for none).
#pragma once

#include <cstdint>
#include <string_view>

#include "host/keys/key_script.h"
#include "host/keys/pc_keyboard.h"

namespace ansiscope {

// The key word the BIOS buffer gets, 0 when the key types nothing.
uint16_t DomKeyWord(std::string_view code, uint32_t character, KeyModifiers modifiers);
// Ctrl-Break as the window takes it: Pause, Cancel, or Ctrl with C.
bool DomKeyIsBreak(std::string_view code, uint32_t character, KeyModifiers modifiers);
// A key of the script API by name: a --keys name (esc, enter, space, break, a character,
// #N) or a KeyboardEvent.code without modifiers ("ArrowUp", "F1"). False for no such key.
bool NamedKey(std::string_view name, ScriptedKey* key);

}  // namespace ansiscope
