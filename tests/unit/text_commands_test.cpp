// Text commands that a screen dump cannot show: the pause's length and letters that are
// no command.
#include <gtest/gtest.h>

#include "test_support.h"

namespace ansiscope::testing {
namespace {

TEST(TextCommands, PauseWaitsSlotOneAsUnsignedMilliseconds) {
  struct Case {
    const char* sequence;
    uint64_t ms;
  } cases[] = {
      {"\x1b[500P", 500}, {"\x1b[0P", 0}, {"\x1b[P", 0}, {"\x1b[-1P", 65535}, {"\x1b[70000P", 4464},
  };
  for (const Case& c : cases) {
    TestMachine t;
    t.Feed(c.sequence);
    EXPECT_EQ(t.clock.NowUnits(), c.ms * kUnitsPerMs) << c.sequence + 1;
    EXPECT_EQ(t.m.interp.ParamIndex, 1);
  }
}

TEST(TextCommands, LettersThatAreNoCommandKeepTheSequenceOpen) {
  for (const char* letter : {"h", "l", "n", "r", "M", "j", "S", "U"}) {
    TestMachine t;
    t.Feed(std::string("\x1b[5") + letter + "xyz");
    EXPECT_EQ(t.Row(1), "") << letter;
    EXPECT_TRUE(t.m.interp.InSequence) << letter;
  }
}

TEST(TextCommands, ColourCommandReadsOnlyTheTenSlots) {
  TestMachine t;
  // Eleven parameters: the eleventh (31) has no slot and is dropped.
  t.Feed("\x1b[1;1;1;1;1;1;1;1;1;32;31mA");
  EXPECT_EQ(t.Attr(1, 1), 0x0A);
  EXPECT_EQ(t.m.interp.ParamIndex, 1);
}

}  // namespace
}  // namespace ansiscope::testing
