// --keys: keys typed at given ticks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ansiscope {

struct ScriptedKey {
  uint64_t tick = 0;
  bool is_break = false;  // Ctrl-Break rather than a key word
  uint16_t word = 0;      // scan code in the high byte, character in the low
};

// Parses KEY@TICK[,KEY@TICK]...; false with error set on a bad list. Keeps list order.
bool ParseKeyScript(std::string_view text, std::vector<ScriptedKey>* keys, std::string* error);

}  // namespace ansiscope
