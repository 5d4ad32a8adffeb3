/*
 * Turns SDL's key presses into the key words and scan codes of a PC keyboard, with the help of two
 * tables: the keys that type a character on the US layout, and keys such as F1 or Home. PcScanCode
 * looks a physical key up in both. BiosKeyWord goes by the key's meaning in the user's layout and
 * asks PcScanCode only for the scan half of a letter's word. Where it gives 0, the character is
 * left to come as text, and FirstCodePoint reads such text.
 */
#include "host/window/window_keys.h"

#include "host/keys/pc_keyboard.h"

#ifdef ANSISCOPE_HAVE_SDL2
#include <SDL.h>
#endif

namespace ansiscope {

// Decodes sequences of one to three bytes: C3 A9 gives (3 << 6) | 0x29 = 0xE9. A four-byte
// sequence gives 0, so nothing above 0xFFFF comes out, and an empty text gives 0 too.
uint32_t FirstCodePoint(const char* text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text);
  if (s[0] < 0x80) return s[0];
  // The order of the tests keeps the reads inside the text: its terminating zero is no
  // continuation byte, so a sequence cut short fails before the byte after the zero is read.
  if ((s[0] & 0xE0) == 0xC0 && (s[1] & 0xC0) == 0x80) return ((s[0] & 0x1F) << 6) | (s[1] & 0x3F);
  if ((s[0] & 0xF0) == 0xE0 && (s[1] & 0xC0) == 0x80 && (s[2] & 0xC0) == 0x80)
    return ((s[0] & 0x0F) << 12) | ((s[1] & 0x3F) << 6) | (s[2] & 0x3F);
  return 0;
}

#ifdef ANSISCOPE_HAVE_SDL2

namespace {

// SDL's physical keys on the PC keyboard: by the character they type on the US layout, or
// by the key they are.
constexpr struct {
  SDL_Scancode sdl;
  uint8_t ascii;
} kSdlAsciiKeys[] = {
    {SDL_SCANCODE_1, '1'},           {SDL_SCANCODE_2, '2'},
    {SDL_SCANCODE_3, '3'},           {SDL_SCANCODE_4, '4'},
    {SDL_SCANCODE_5, '5'},           {SDL_SCANCODE_6, '6'},
    {SDL_SCANCODE_7, '7'},           {SDL_SCANCODE_8, '8'},
    {SDL_SCANCODE_9, '9'},           {SDL_SCANCODE_0, '0'},
    {SDL_SCANCODE_MINUS, '-'},       {SDL_SCANCODE_EQUALS, '='},
    {SDL_SCANCODE_Q, 'q'},           {SDL_SCANCODE_W, 'w'},
    {SDL_SCANCODE_E, 'e'},           {SDL_SCANCODE_R, 'r'},
    {SDL_SCANCODE_T, 't'},           {SDL_SCANCODE_Y, 'y'},
    {SDL_SCANCODE_U, 'u'},           {SDL_SCANCODE_I, 'i'},
    {SDL_SCANCODE_O, 'o'},           {SDL_SCANCODE_P, 'p'},
    {SDL_SCANCODE_LEFTBRACKET, '['}, {SDL_SCANCODE_RIGHTBRACKET, ']'},
    {SDL_SCANCODE_A, 'a'},           {SDL_SCANCODE_S, 's'},
    {SDL_SCANCODE_D, 'd'},           {SDL_SCANCODE_F, 'f'},
    {SDL_SCANCODE_G, 'g'},           {SDL_SCANCODE_H, 'h'},
    {SDL_SCANCODE_J, 'j'},           {SDL_SCANCODE_K, 'k'},
    {SDL_SCANCODE_L, 'l'},           {SDL_SCANCODE_SEMICOLON, ';'},
    {SDL_SCANCODE_APOSTROPHE, '\''}, {SDL_SCANCODE_GRAVE, '`'},
    {SDL_SCANCODE_BACKSLASH, '\\'},  {SDL_SCANCODE_Z, 'z'},
    {SDL_SCANCODE_X, 'x'},           {SDL_SCANCODE_C, 'c'},
    {SDL_SCANCODE_V, 'v'},           {SDL_SCANCODE_B, 'b'},
    {SDL_SCANCODE_N, 'n'},           {SDL_SCANCODE_M, 'm'},
    {SDL_SCANCODE_COMMA, ','},       {SDL_SCANCODE_PERIOD, '.'},
    {SDL_SCANCODE_SLASH, '/'},       {SDL_SCANCODE_SPACE, ' '},
};

constexpr struct {
  SDL_Scancode sdl;
  // BiosKeyWord matches this one and PcScanCode the scancode above; on a remapped keyboard the two
  // may come from different entries for the same press.
  SDL_Keycode keycode;
  PcKey key;
} kSdlPcKeys[] = {
    {SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, PcKey::kEsc},
    {SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, PcKey::kBackspace},
    {SDL_SCANCODE_TAB, SDLK_TAB, PcKey::kTab},
    {SDL_SCANCODE_RETURN, SDLK_RETURN, PcKey::kEnter},
    {SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER, PcKey::kKeypadEnter},
    {SDL_SCANCODE_KP_MULTIPLY, SDLK_KP_MULTIPLY, PcKey::kKeypadMultiply},
    {SDL_SCANCODE_KP_MINUS, SDLK_KP_MINUS, PcKey::kKeypadMinus},
    {SDL_SCANCODE_KP_PLUS, SDLK_KP_PLUS, PcKey::kKeypadPlus},
    {SDL_SCANCODE_F1, SDLK_F1, PcKey::kF1},
    {SDL_SCANCODE_F2, SDLK_F2, PcKey::kF2},
    {SDL_SCANCODE_F3, SDLK_F3, PcKey::kF3},
    {SDL_SCANCODE_F4, SDLK_F4, PcKey::kF4},
    {SDL_SCANCODE_F5, SDLK_F5, PcKey::kF5},
    {SDL_SCANCODE_F6, SDLK_F6, PcKey::kF6},
    {SDL_SCANCODE_F7, SDLK_F7, PcKey::kF7},
    {SDL_SCANCODE_F8, SDLK_F8, PcKey::kF8},
    {SDL_SCANCODE_F9, SDLK_F9, PcKey::kF9},
    {SDL_SCANCODE_F10, SDLK_F10, PcKey::kF10},
    {SDL_SCANCODE_F11, SDLK_F11, PcKey::kF11},
    {SDL_SCANCODE_F12, SDLK_F12, PcKey::kF12},
    {SDL_SCANCODE_HOME, SDLK_HOME, PcKey::kHome},
    {SDL_SCANCODE_UP, SDLK_UP, PcKey::kUp},
    {SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, PcKey::kPageUp},
    {SDL_SCANCODE_LEFT, SDLK_LEFT, PcKey::kLeft},
    {SDL_SCANCODE_RIGHT, SDLK_RIGHT, PcKey::kRight},
    {SDL_SCANCODE_END, SDLK_END, PcKey::kEnd},
    {SDL_SCANCODE_DOWN, SDLK_DOWN, PcKey::kDown},
    {SDL_SCANCODE_PAGEDOWN, SDLK_PAGEDOWN, PcKey::kPageDown},
    {SDL_SCANCODE_INSERT, SDLK_INSERT, PcKey::kInsert},
    {SDL_SCANCODE_DELETE, SDLK_DELETE, PcKey::kDelete},
};

}  // namespace

uint8_t PcScanCode(int sdl_scancode) {
  // No scancode stands in both tables, so the order of the two searches does not matter; a key
  // added to both would be answered from this one.
  for (const auto& entry : kSdlAsciiKeys) {
    if (entry.sdl == sdl_scancode) return AsciiScanCode(entry.ascii);
  }
  for (const auto& entry : kSdlPcKeys) {
    if (entry.sdl == sdl_scancode) return PcKeyScan(entry.key);
  }
  return 0;
}

uint16_t BiosKeyWord(int sdl_scancode, int sdl_keycode, bool ctrl, bool alt, bool shift) {
  for (const auto& entry : kSdlPcKeys) {
    // Keys without a character of their own, or whose character the modifiers choose.
    if (entry.keycode == sdl_keycode && entry.key != PcKey::kKeypadMultiply &&
        entry.key != PcKey::kKeypadMinus && entry.key != PcKey::kKeypadPlus) {
      return PcKeyWord(entry.key, KeyModifiers{shift, ctrl, alt});
    }
  }
  // Ctrl with a letter types codes 1 to 26; Alt with a letter or digit, 0 and the scan code.
  const uint8_t scan = PcScanCode(sdl_scancode);
  // The letter comes from the layout but the scan code from the physical key: on a French
  // keyboard, Ctrl with the A that sits at the US Q gives Q's scan code and character 1.
  if (sdl_keycode >= SDLK_a && sdl_keycode <= SDLK_z) {
    // Tested before Alt, so with both held Ctrl decides. With neither, the letter falls through to
    // 0 and comes as text.
    if (ctrl) return static_cast<uint16_t>((scan << 8) | (sdl_keycode - SDLK_a + 1));
    if (alt) return static_cast<uint16_t>(scan << 8);
  }
  // SDL's keycodes for the digits are their ASCII codes, so the cast loses nothing. Unlike a
  // letter's, this word is made from the character alone, not from the physical key.
  if (alt && sdl_keycode >= SDLK_0 && sdl_keycode <= SDLK_9) {
    return AltKeyWord(static_cast<uint8_t>(sdl_keycode));
  }
  // The keypad's *, - and + end here too, as the loop above passes them over.
  return 0;
}

#else

// Without SDL no key events exist to translate, so both lookups answer "none".
uint8_t PcScanCode(int) {
  return 0;
}

uint16_t BiosKeyWord(int, int, bool, bool, bool) {
  return 0;
}

#endif

}  // namespace ansiscope
