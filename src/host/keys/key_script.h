// --keys: keys typed at given ticks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ansiscope {

struct Console;

struct ScriptedKey {
  uint64_t tick = 0;
  bool is_break = false;  // Ctrl-Break rather than a key word
  uint16_t word = 0;      // scan code in the high byte, character in the low
};

// Parses KEY@TICK[,KEY@TICK]...; false with error set on a bad list. Keeps list order.
bool ParseKeyScript(std::string_view text, std::vector<ScriptedKey>* keys, std::string* error);

// Types a key script into a console as its ticks are handled, for every clock.
struct KeyScriptPlayer {
  std::vector<ScriptedKey> keys;  // by tick, list order kept within a tick
  size_t next = 0;
};

void KeyScriptLoad(KeyScriptPlayer& player, std::vector<ScriptedKey> keys);
// Types (or raises, for a break) every key due once `tick` ticks have been handled.
void KeyScriptTypeDue(KeyScriptPlayer& player, Console& console, uint64_t tick);
// True while keys are still to come.
inline bool KeyScriptPending(const KeyScriptPlayer& player) {
  return player.next < player.keys.size();
}

}  // namespace ansiscope
