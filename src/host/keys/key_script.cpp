/*
 * Turns the text of a key list into key words with ticks, then feeds them to a console as time
 * passes. KeyScriptLoad sorts the parsed keys and rewinds the player, and KeyScriptTypeDue moves
 * through them once, which relies on that order.
 */
#include "host/keys/key_script.h"

#include <algorithm>
#include <charconv>

#include "pc/console.h"

namespace ansiscope {

namespace {

bool ParseNumber(std::string_view text, uint64_t max, uint64_t* value) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  // The end must be reached, so "12x" fails; a number too large for 64 bits fails through ec,
  // before the value is looked at.
  return ec == std::errc() && end == text.data() + text.size() && *value <= max;
}

bool ParseKey(std::string_view name, ScriptedKey* key) {
  if (name == "esc") {
    key->word = 0x011B;
  } else if (name == "enter") {
    key->word = 0x1C0D;
  } else if (name == "space") {
    key->word = 0x3920;
  } else if (name == "break") {
    key->is_break = true;
  } else if (name.size() == 1 && name[0] >= 33 && name[0] <= 126 && name[0] != '@') {
    // These words have 0 as their scan code: "a" gives 0061h. A "#" alone is the character itself,
    // while "#35" goes to the next branch. A comma has to be written "#44", since the list is
    // split at commas first.
    key->word = static_cast<uint8_t>(name[0]);
  } else if (name.size() >= 2 && name[0] == '#') {
    uint64_t code;
    if (!ParseNumber(name.substr(1), 255, &code)) return false;
    key->word = static_cast<uint16_t>(code);
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool ParseKeyScript(std::string_view text, std::vector<ScriptedKey>* keys, std::string* error) {
  keys->clear();
  size_t start = 0;
  // With <= an empty text or a trailing comma still yields one empty item, which is refused. The
  // last item sets start to one past the size and ends the loop.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string_view::npos) comma = text.size();
    std::string_view item = text.substr(start, comma - start);
    size_t at = item.rfind('@');
    ScriptedKey key;
    uint64_t tick;
    if (at == std::string_view::npos || at == 0 || !ParseKey(item.substr(0, at), &key) ||
        !ParseNumber(item.substr(at + 1), UINT32_MAX, &tick)) {
      *error = "bad key '" + std::string(item) + "' (expected KEY@TICK)";
      return false;
    }
    key.tick = tick;
    keys->push_back(key);
    start = comma + 1;
  }
  return true;
}

void KeyScriptLoad(KeyScriptPlayer& player, std::vector<ScriptedKey> keys) {
  // Stable, so that keys of one tick stay as listed: b@5,a@2,c@5 plays a, b, c.
  std::stable_sort(keys.begin(), keys.end(),
                   [](const ScriptedKey& a, const ScriptedKey& b) { return a.tick < b.tick; });
  player.keys = std::move(keys);
  player.next = 0;
}

void KeyScriptTypeDue(KeyScriptPlayer& player, Console& console, uint64_t tick) {
  // The <= also catches keys whose tick was passed over between calls. Since next moves on with
  // each key, a second call for the same tick types nothing again.
  while (player.next < player.keys.size() && player.keys[player.next].tick <= tick) {
    const ScriptedKey& key = player.keys[player.next++];
    if (key.is_break) {
      ConRaiseBreak(console);
    } else {
      ConTypeKey(console, key.word);
    }
  }
}

}  // namespace ansiscope
