// The recogniser's record step by step: prefix states, parameter slots and their bounds.
// Whole-screen results of the same rules are golden fixtures under fixtures/recognizer/.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace ansiscope::testing {
namespace {

// Escape [12;34H one character at a time: what the text parameter step leaves behind.
TEST(Recognizer, WorkedExampleCharacterByCharacter) {
  struct Step {
    char c;
    const char* param_text;
    int16_t slot1, slot2;
    int16_t param_index;
    bool in_sequence;
  } steps[] = {
      {'\x1b', "", 0, 0, 1, false}, {'[', "", 0, 0, 1, true},    {'1', "1", 0, 0, 1, true},
      {'2', "12", 1, 0, 1, true},   {';', "", 12, 0, 2, true},   {'3', "3", 12, 0, 2, true},
      {'4', "34", 12, 3, 2, true},  {'H', "", 12, 34, 1, false},
  };
  TestMachine t;
  for (const Step& s : steps) {
    t.Feed(std::string(1, s.c));
    SCOPED_TRACE(std::string("after ") + s.c);
    EXPECT_EQ(std::string(ParamText(t.m.interp)), s.param_text);
    EXPECT_EQ(Slot(t.m.interp, 1), s.slot1);
    EXPECT_EQ(Slot(t.m.interp, 2), s.slot2);
    EXPECT_EQ(t.m.interp.ParamIndex, s.param_index);
    EXPECT_EQ(t.m.interp.InSequence, s.in_sequence);
  }
  EXPECT_EQ(ConRow(t.m.console), 12);
  EXPECT_EQ(ConColumn(t.m.console), 34);
}

// The states are pairs (EscPrefix, InSequence); every input ends in one of the six.
TEST(Recognizer, StateAfterInput) {
  struct Case {
    const char* input;
    const char* prefix;  // E stands for Escape
    bool in_sequence;
  } cases[] = {
      {"", "", false},              // ground
      {"x", "", false},             // plain character stays in ground
      {"\x1b", "E", false},         // escape seen
      {"\x1bxy", "E", false},       // plain characters keep the prefix pending
      {"\x1b[", "E[", true},        // bracket seen
      {"\x1b[5", "", true},         // collecting
      {"\x1b[5;", "", true},        // ";" keeps collecting
      {"\x1b[5z", "", true},        // a letter that is no command keeps collecting
      {"\x1b[5H", "", false},       // a command letter closes the sequence
      {"\x1b[[", "E[[", true},      // double bracket, collecting
      {"\x1b[[[[", "E[[", true},    // the prefix keeps three characters
      {"\x1b[[5H", "E[[", false},   // double bracket, idle
      {"\x1b[[5Hx[", "E[[", true},  // from idle a "[" opens a sequence again
      {"\x1b[5\x1b", "E", false},   // Escape abandons an open sequence
      {"\x1b[2C[", "", false},      // "[" after a completed sequence is plain
  };
  for (const Case& c : cases) {
    TestMachine t;
    t.Feed(c.input);
    std::string prefix(t.m.interp.EscPrefix.View());
    for (char& ch : prefix) {
      if (ch == '\x1b') ch = 'E';
    }
    EXPECT_EQ(prefix, c.prefix) << "input " << ::testing::PrintToString(std::string(c.input));
    EXPECT_EQ(t.m.interp.InSequence, c.in_sequence)
        << "input " << ::testing::PrintToString(std::string(c.input));
    EXPECT_GE(t.m.interp.ParamIndex, 1);
  }
}

TEST(Recognizer, EscapeKeepsSlotsOfTheAbandonedSequence) {
  TestMachine t;
  t.Feed("\x1b[7;9;1\x1b");
  EXPECT_EQ(Slot(t.m.interp, 1), 7);
  EXPECT_EQ(Slot(t.m.interp, 2), 9);
  EXPECT_EQ(t.m.interp.ParamIndex, 1);
  EXPECT_EQ(ParamText(t.m.interp).size(), 0);
  t.Feed("[2H");  // slot 2 still holds 9
  EXPECT_EQ(ConRow(t.m.console), 2);
  EXPECT_EQ(ConColumn(t.m.console), 9);
}

TEST(Recognizer, ParametersPastTheTenthAreDropped) {
  TestMachine t;
  t.Feed("\x1b[1;2;3;4;5;6;7;8;9;10;11;12");
  for (int n = 1; n <= 10; ++n) EXPECT_EQ(t.m.interp.Params[n - 1], n);
  EXPECT_EQ(t.m.interp.ParamIndex, 12);
  // Nothing past the slots was written: the fields that follow them are intact.
  EXPECT_TRUE(t.m.interp.InSequence);
  EXPECT_FALSE(t.m.interp.CapturingMusic);
  EXPECT_FALSE(t.m.interp.GraphicsActive);
  EXPECT_EQ(t.m.interp.Foreground, 7);
}

TEST(Recognizer, SlotCountNeverWrapsBelowOne) {
  TestMachine t;
  t.Feed("\x1b[" + std::string(70000, ';'));
  EXPECT_GE(t.m.interp.ParamIndex, 1);
  t.Feed("H\x1b[3;4H");
  EXPECT_EQ(ConRow(t.m.console), 3);
  EXPECT_EQ(ConColumn(t.m.console), 4);
}

TEST(Recognizer, ParameterTextHoldsAtMost255Characters) {
  TestMachine t;
  t.Feed("\x1b[" + std::string(300, '0'));
  EXPECT_EQ(ParamText(t.m.interp).size(), 255);
  EXPECT_TRUE(t.m.interp.InSequence);
  t.Feed("7");  // dropped: the text is full
  EXPECT_EQ(ParamText(t.m.interp)[254], '0');
  t.Feed(";");  // the next slot starts empty
  EXPECT_EQ(ParamText(t.m.interp).size(), 0);
  EXPECT_EQ(t.m.interp.ParamIndex, 2);
}

TEST(Recognizer, ForegroundIsSetAtTheCommonStepOfEachCharacter) {
  TestMachine t;
  t.m.interp.BoldBits = 8;
  t.m.interp.BlinkBits = 16;
  t.m.interp.Foreground = 6;
  t.Feed("A");
  EXPECT_EQ(t.Attr(1, 1), 0x8E);  // 30 = 1Eh: foreground 14 with blink
}

TEST(Recognizer, SlotsClearedOnlyByACharacterOutsideASequence) {
  TestMachine t;
  t.Feed("\x1b[5;10H");
  EXPECT_EQ(Slot(t.m.interp, 2), 10);
  t.Feed("\x1b");  // no common step: slots stay
  EXPECT_EQ(Slot(t.m.interp, 2), 10);
  t.Feed("x");  // plain character in the escape-seen state: slots cleared
  EXPECT_EQ(Slot(t.m.interp, 2), 0);
}

TEST(Recognizer, InitViewerStateSetsEveryField) {
  TestMachine t;
  t.Feed("\x1b[3;4H\x1b[1;5;31m\x1b[[9");
  ConMoveTo(t.m.console, 20, 7);
  InitViewerState(t.m);
  const InterpreterState& st = t.m.interp;
  EXPECT_EQ(st.EscPrefix.length, 0);
  EXPECT_EQ(ParamText(st).size(), 0);
  EXPECT_EQ(SavedParamText(st).size(), 0);
  for (int16_t slot : st.Params) EXPECT_EQ(slot, 0);
  EXPECT_EQ(st.ParamIndex, 1);
  EXPECT_FALSE(st.InSequence || st.CapturingMusic || st.GraphicsActive);
  EXPECT_EQ(st.BoldBits, 0);
  EXPECT_EQ(st.BlinkBits, 0);
  EXPECT_EQ(st.Foreground, 7);
  EXPECT_EQ(st.SavedColumn, 20);
  EXPECT_EQ(st.SavedRow, 7);
  EXPECT_EQ(st.ColorMap.View(), "04261537");
  EXPECT_EQ(st.WaitKey, 0);
}

}  // namespace
}  // namespace ansiscope::testing
