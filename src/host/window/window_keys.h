// SDL's keyboard events as the PC keyboard's key words.
#pragma once

#include <cstdint>

namespace ansiscope {

// An SDL key as the BIOS keyboard buffer gets it (scan code << 8 | character), 0 when the
// key types nothing by itself (its character then comes as text). ctrl / alt: modifiers held.
uint16_t BiosKeyWord(int sdl_scancode, int sdl_keycode, bool ctrl, bool alt, bool shift);
// The scan code of an SDL scancode on the PC keyboard (0: none).
uint8_t PcScanCode(int sdl_scancode);
// The first code point of a UTF-8 text (0 when malformed).
uint32_t FirstCodePoint(const char* text);

}  // namespace ansiscope
