// --keys through ParseKeyScript and a player: a refusal says why (the option's line makes
// it harmless); an accepted list has a key for every item, and a player typing it into a
// console over the ticks gives every key once, at its tick or after, in tick order.
#include "host/keys/key_script.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_machine.h"
#include "pc/console.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ansiscope;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<ScriptedKey> keys;
  std::string error;
  if (!ParseKeyScript(text, &keys, &error)) {
    FUZZ_CHECK(!error.empty());
    return 0;
  }
  FUZZ_CHECK(error.empty());
  FUZZ_CHECK(!keys.empty());
  size_t items = 1;
  for (char c : text) items += c == ',';
  FUZZ_CHECK(keys.size() == items);
  for (const ScriptedKey& key : keys) FUZZ_CHECK(key.tick <= UINT32_MAX);
  // Played over the ticks: every key once, in tick order, list order within a tick.
  KeyScriptPlayer player;
  KeyScriptLoad(player, keys);
  for (size_t i = 1; i < player.keys.size(); ++i) {
    FUZZ_CHECK(player.keys[i - 1].tick <= player.keys[i].tick);
  }
  Console con;
  ConStartup(con);
  size_t typed = 0, breaks = 0;
  std::vector<uint64_t> ticks;
  for (const ScriptedKey& k : player.keys) {
    if (ticks.empty() || ticks.back() != k.tick) ticks.push_back(k.tick);
  }
  for (uint64_t tick : ticks) {
    const size_t before = player.next;
    KeyScriptTypeDue(player, con, tick);
    for (size_t i = before; i < player.next; ++i) {
      FUZZ_CHECK(player.keys[i].tick <= tick);
      player.keys[i].is_break ? ++breaks : ++typed;
    }
    for (uint16_t word; KbdPop(con.keyboard, word);) {
    }
  }
  FUZZ_CHECK(!KeyScriptPending(player));
  FUZZ_CHECK(typed + breaks == keys.size());
  return 0;
}
