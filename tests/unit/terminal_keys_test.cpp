// The terminal's keyboard bytes as BIOS key words: a table of byte strings and the keys
// they make, with the Escape timeout between feeds where the case needs it.
#include "host/terminal/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ansiscope::testing {
namespace {

// The high byte is the BIOS scan code and the low byte the character: 0x1E61 is scan code 0x1E
// with 'a' (0x61). Keys without a character, such as the arrows, have a zero low byte (0x4800),
// and the non-ASCII letters in the table have a zero scan code with their CP437 byte (0x0082).
constexpr KeyEvent K(uint16_t word) {
  return KeyEvent{false, word};
}
// The break travels in the same event list as the keys, so its order counts: a, Ctrl-C, b must
// give 0x1E61, this event, 0x3062.
constexpr KeyEvent kBreak{true, 0};

struct KeyCase {
  const char* name;
  std::vector<std::string> feeds;  // the timeout passes after each feed
  std::vector<KeyEvent> want;
};

// A new decoder for each call keeps an unfinished sequence from leaking into the next case. Since
// the timeout also follows the last feed, a lone Escape is settled before the events are returned.
// With the feeds "\x1b[1;" and "a", the first timeout discards the partial sequence and only
// 0x1E61 comes out.
std::vector<KeyEvent> Decode(const std::vector<std::string>& feeds) {
  KeyDecoder d;
  std::vector<KeyEvent> out;
  for (const std::string& feed : feeds) {
    KeyDecodeBytes(d, reinterpret_cast<const uint8_t*>(feed.data()), feed.size(), out);
    KeyDecodeTimeout(d, out);
  }
  return out;
}

TEST(TerminalKeys, BytesBecomeBiosKeyWords) {
  // A hex escape in a literal takes in every hex digit that follows, so "\x03b" would be the
  // single byte 0x3B; splitting the string before such a character keeps the two bytes apart.
  const KeyCase cases[] = {
      {"letters with their scan codes", {"aZ"}, {K(0x1E61), K(0x2C5A)}},
      {"digits and punctuation",
       {"1!;/ "},
       {K(0x0231), K(0x0221), K(0x273B), K(0x352F), K(0x3920)}},
      {"Enter, Tab, both backspaces",
       {"\r\t\x7f\x08"},
       {K(0x1C0D), K(0x0F09), K(0x0E08), K(0x0E08)}},
      {"Ctrl with letters", {"\x01\x1a"}, {K(0x1E01), K(0x2C1A)}},
      {"Ctrl-C is the break",
       {"a\x03"
        "b"},
       {K(0x1E61), kBreak, K(0x3062)}},
      {"Escape alone, after the pause", {"\x1b"}, {K(kEscapeKeyWord)}},
      {"Escape twice", {"\x1b\x1b"}, {K(kEscapeKeyWord), K(kEscapeKeyWord)}},
      {"Escape then a key that starts no sequence", {"\x1b\r"}, {K(kEscapeKeyWord), K(0x1C0D)}},
      {"arrows", {"\x1b[A\x1b[B\x1b[C\x1b[D"}, {K(0x4800), K(0x5000), K(0x4D00), K(0x4B00)}},
      {"arrows in application mode", {"\x1bOA\x1bOD"}, {K(0x4800), K(0x4B00)}},
      {"arrows with modifiers are the arrows", {"\x1b[1;5A"}, {K(0x4800)}},
      {"Home and End both ways",
       {"\x1b[H\x1b[F\x1b[1~\x1b[4~\x1bOH"},
       {K(0x4700), K(0x4F00), K(0x4700), K(0x4F00), K(0x4700)}},
      {"Insert, Delete, Page Up, Page Down",
       {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~"},
       {K(0x5200), K(0x5300), K(0x4900), K(0x5100)}},
      {"F1-F4 as SS3 and F5, F10, F12 as CSI ~",
       {"\x1bOP\x1bOS\x1b[15~\x1b[21~\x1b[24~"},
       {K(0x3B00), K(0x3E00), K(0x3F00), K(0x4400), K(0x8600)}},
      {"F-keys with Shift, Ctrl, Alt",
       {"\x1b[1;2P\x1b[15;5~\x1b[24;3~"},
       {K(0x5400), K(0x6200), K(0x8C00)}},
      {"the Linux console's F1 and F5", {"\x1b[[A\x1b[[E"}, {K(0x3B00), K(0x3F00)}},
      {"Alt with a letter and a digit",
       {"\x1bx\x1b"
        "1"},
       {K(0x2D00), K(0x7800)}},
      {"Shift-Tab", {"\x1b[Z"}, {K(0x0F00)}},
      {"UTF-8 letters that CP437 has",
       {"\xc3\xa9\xc3\x87\xe2\x96\x91"},
       {K(0x0082), K(0x0080), K(0x00B0)}},
      {"characters CP437 lacks are dropped",
       {"\xe2\x82\xac"
        "a"},
       {K(0x1E61)}},
      {"focus and cursor reports are no keys", {"\x1b[I\x1b[O\x1b[12;40R"}, {}},
      {"a sequence cut short by the pause is dropped", {"\x1b[1;", "a"}, {K(0x1E61)}},
      {"a runaway sequence gives up",
       {"\x1b[" + std::string(40, '1') +
        "A"
        "b"},
       {K(0x3062)}},
      {"a stray continuation byte is dropped",
       {"\x80"
        "a"},
       {K(0x1E61)}},
  };
  for (const KeyCase& c : cases) {
    // Comparing whole lists catches surplus events as well as missing ones, which is what the
    // cases expecting no keys rely on.
    EXPECT_EQ(Decode(c.feeds), c.want) << c.name;
  }
}

// Drives the decoder directly because Decode would run the timeout between the two parts and turn
// the first byte into an Escape key.
TEST(TerminalKeys, EscapeWaitsForTheRestOfASequence) {
  KeyDecoder d;
  std::vector<KeyEvent> out;
  KeyDecodeByte(d, 0x1b, out);
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(KeyDecodePending(d));  // the host waits kEscapeTimeoutMs before deciding
  const std::string rest = "[A";
  KeyDecodeBytes(d, reinterpret_cast<const uint8_t*>(rest.data()), rest.size(), out);
  EXPECT_FALSE(KeyDecodePending(d));
  EXPECT_EQ(out, std::vector<KeyEvent>{K(0x4800)});
  // A timeout with nothing pending must not add an Escape key after the arrow.
  KeyDecodeTimeout(d, out);  // nothing left to decide
  EXPECT_EQ(out.size(), 1u);
}

}  // namespace
}  // namespace ansiscope::testing
