/*
 * Holds the number parser to a table of texts, each with its expected 16-bit value and error
 * position, then holds the character-by-character reader to the parser. Both parameterized tests
 * draw on the same table, and ExpectReadingMatches also runs over generated short texts and texts
 * near the 32-bit limits. The last test checks full 32-bit results, which the 16-bit comparisons
 * cannot tell apart.
 */
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "interp/interp.h"

namespace ansiscope {
namespace {

struct TextToIntCase {
  std::string text;
  // The low 16 bits read as signed: 40000 is stored as 40000 - 65536 = -25536.
  int16_t stored;
  // 0 on success, otherwise the 1-based position where parsing stopped. Text that ends too early
  // gives one past its length, so "" gives 1 and "-" gives 2.
  int error_pos;
};

// The case's text, spaces shown as '_', names the test.
void PrintTo(const TextToIntCase& tc, std::ostream* os) {
  std::string shown = tc.text.empty() ? "empty" : tc.text;
  for (char& c : shown) {
    if (c == ' ') c = '_';
  }
  *os << shown;
}

class TextToIntTable : public ::testing::TestWithParam<TextToIntCase> {};

TEST_P(TextToIntTable, StoresLow16BitsAndErrorPosition) {
  const TextToIntCase& tc = GetParam();
  ShortText<255> text;
  text.Assign(tc.text);
  // Starts at a value no case expects, so success has to write the 0 itself.
  int error_pos = -1;
  int32_t value = TextToInt(text, &error_pos);
  EXPECT_EQ(static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF)), tc.stored) << tc.text;
  EXPECT_EQ(ParamValue(text), tc.stored) << tc.text;
  EXPECT_EQ(error_pos, tc.error_pos) << tc.text;
}

// Leading zeros do not count towards overflow: "$000000001" is 1, while "$100000000" fails at its
// ninth digit, position 10.
INSTANTIATE_TEST_SUITE_P(
    Table, TextToIntTable,
    ::testing::Values(
        TextToIntCase{"", 0, 1}, TextToIntCase{"5", 5, 0}, TextToIntCase{"   12", 12, 0},
        TextToIntCase{"12 ", 0, 3}, TextToIntCase{"-3", -3, 0}, TextToIntCase{"+7", 7, 0},
        TextToIntCase{"$1F", 31, 0}, TextToIntCase{"$ffff", -1, 0},
        TextToIntCase{"40000", -25536, 0}, TextToIntCase{"65536", 0, 0}, TextToIntCase{"3a", 0, 2},
        TextToIntCase{"--1", 0, 2}, TextToIntCase{"?25", 0, 1}, TextToIntCase{"2147483648", 0, 10},
        // Edges of the rules: spaces only, a bare sign or "$", 32-bit hex.
        TextToIntCase{"   ", 0, 4}, TextToIntCase{"-", 0, 2}, TextToIntCase{"$", 0, 2},
        TextToIntCase{"$FFFFFFFF", -1, 0}, TextToIntCase{"$100000000", 0, 10},
        TextToIntCase{"$000000001", 1, 0}, TextToIntCase{"2147483647", -1, 0},
        TextToIntCase{"-$10", -16, 0}, TextToIntCase{" -5", -5, 0}, TextToIntCase{"- 5", 0, 2}));

// The reading kept as characters arrive, at every length of the text, against TextToInt
// of the text so far.
void ExpectReadingMatches(const std::string& text) {
  NumberReading reading;
  // Compares before feeding, so the empty prefix tests a fresh reading and the last pass tests the
  // whole text. "12 " must go 0, 1, 12, then back to 0.
  for (size_t n = 0;; ++n) {
    ASSERT_EQ(reading.value, ParamValue(std::string_view(text).substr(0, n)))
        << "after " << n << " characters of \"" << text << "\"";
    if (n == text.size()) break;
    reading = ReadNumber(reading, static_cast<uint8_t>(text[n]));
  }
}

TEST_P(TextToIntTable, ReadingAsCharactersArriveGivesTheSameValue) {
  ExpectReadingMatches(GetParam().text);
}

TEST(TextToInt, ReadingAsCharactersArriveOnEveryShortText) {
  // Every text of up to five characters over the characters the rules tell apart.
  const std::string alphabet = " +-$09aFg";
  std::string text;
  // Depth-first over nine characters, 66,430 texts counting the empty one; push_back and pop_back
  // share one string.
  std::function<void(size_t)> all = [&](size_t left) {
    ExpectReadingMatches(text);
    // A failed ASSERT leaves only the helper, so the recursion has to stop itself.
    if (left == 0 || ::testing::Test::HasFatalFailure()) return;
    for (char c : alphabet) {
      text.push_back(c);
      all(left - 1);
      text.pop_back();
    }
  };
  all(5);
  // And the edges of the range, with every digit after them.
  for (const char* edge : {"214748364", "-214748364", "$FFFFFFF", "$0FFFFFFF", "-$8000000",
                           "00000000000214748364", " +$00000000FFFFFFF"}) {
    // For example, "214748364" still fits with '7' added but overflows with '8'.
    for (char d : std::string("0123456789aAfF ")) ExpectReadingMatches(std::string(edge) + d);
  }
}

TEST(TextToInt, FullRangeValues) {
  int pos;
  const uint8_t max[] = {'2', '1', '4', '7', '4', '8', '3', '6', '4', '7'};
  EXPECT_EQ(TextToInt(max, sizeof max, &pos), 2147483647);
  EXPECT_EQ(pos, 0);
  const uint8_t hex_min[] = {'$', '8', '0', '0', '0', '0', '0', '0', '0'};
  EXPECT_EQ(TextToInt(hex_min, sizeof hex_min, &pos), INT32_MIN);
  // Negating 80000000h in 32 bits gives the same value again, so the sign changes nothing.
  const uint8_t neg_hex_min[] = {'-', '$', '8', '0', '0', '0', '0', '0', '0', '0'};
  EXPECT_EQ(TextToInt(neg_hex_min, sizeof neg_hex_min, &pos), INT32_MIN);
  EXPECT_EQ(pos, 0);
}

}  // namespace
}  // namespace ansiscope
