// Music capture: what is collected out of the file, the hand-over at Ctrl-N, the flush of
// a full buffer and the music wait with the key it keeps.
#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

namespace ansiscope::testing {
namespace {

std::string Text(const ShortText<255>& t) {
  return std::string(t.View());
}

TEST(MusicCapture, WhatIsCollectedAndHandedOver) {
  struct Case {
    std::string input;
    std::string music_text;  // what the player was given
    std::string collected;   // ParamText afterwards
    bool capturing;
  } cases[] = {
      {"\x1b[MCDE\x0e", "CDE", "CDE", false},
      {"\x1b[ML 8 C\x0e", "L8C", "L8C", false},         // spaces are dropped
      {"\x1b[MC\r\nD\x0e", "C\r\nD", "C\r\nD", false},  // control characters are kept
      {"\x1b[MCD\x1b"
       "E\x0e",
       "E", "E", false},                         // an Escape empties the text
      {"\x1b[MAB\x1b[MC\x0e", "C", "C", false},  // a new Escape [ M starts over
      {"\x1b[MCDE", "", "CDE", true},            // the file ends: never played
      {"\x1b[M\x0e", "", "", false},
  };
  for (const Case& c : cases) {
    TestMachine tm;
    ASSERT_EQ(tm.Feed(c.input), -1) << c.input;
    EXPECT_EQ(Text(tm.m.music.MusicText), c.music_text) << c.input;
    EXPECT_EQ(std::string(ParamText(tm.m.interp)), c.collected) << c.input;
    EXPECT_EQ(tm.m.interp.CapturingMusic, c.capturing) << c.input;
    EXPECT_EQ(tm.Row(1), "") << c.input;  // nothing of the music is shown
  }
}

TEST(MusicCapture, PlaysInTheBackgroundWhileTheFileGoesOn) {
  TestMachine tm;
  ASSERT_EQ(tm.Feed("\x1b[MCDE\x0eHi"), -1);
  EXPECT_EQ(tm.Row(1), "Hi");
  EXPECT_TRUE(MusicPlaying(tm.m));
  EXPECT_EQ(tm.clock.TicksDelivered(), 0u);
}

TEST(MusicCapture, SecondPieceWaitsForTheFirst) {
  TestMachine tm;
  ASSERT_EQ(tm.Feed("\x1b[MC\x0e\x1b[MD\x0e"), -1);
  EXPECT_EQ(tm.clock.TicksDelivered(), 10u);  // C ends on tick 10
  EXPECT_EQ(Text(tm.m.music.MusicText), "D");
  EXPECT_EQ(tm.m.music.MusicPos.load(), 1);
}

// 253 characters fill the buffer; the 254th flushes them and is dropped.
TEST(MusicCapture, FullBufferIsFlushed) {
  const std::string piece = "D" + std::string(252, '!');
  for (bool music_before : {false, true}) {
    TestMachine tm;
    std::string input = music_before ? "\x1b[MC\x0e" : "";
    input += "\x1b[M" + piece + "EF";
    ASSERT_EQ(tm.Feed(input), -1);
    EXPECT_EQ(Text(tm.m.music.MusicText), piece);
    EXPECT_EQ(std::string(ParamText(tm.m.interp)), "F");
    EXPECT_TRUE(tm.m.interp.CapturingMusic);
    // With music playing the flush waits for it to end (tick 10), then plays its text.
    EXPECT_EQ(tm.clock.TicksDelivered(), music_before ? 10u : 0u);
    EXPECT_EQ(tm.m.music.MusicPos.load(), 1);
  }
}

TEST(MusicCapture, WaitKeyIsTheLastKeyReadAndStays) {
  TestMachine tm;
  ConTypeKey(tm.m.console, 'a');  // typed while no wait runs: stays in the buffer
  ASSERT_EQ(tm.Feed("\x1b[MC\x0eText"), -1);
  EXPECT_TRUE(ConKeyWaiting(tm.m.console));
  ASSERT_EQ(tm.Feed("\x1b[MD\x0e"), -1);
  EXPECT_EQ(tm.m.interp.WaitKey, 'a');
  EXPECT_EQ(tm.clock.TicksDelivered(), 10u);  // not Escape: the wait ran its course
  EXPECT_FALSE(ConKeyWaiting(tm.m.console));

  ConTypeKey(tm.m.console, 27);
  ASSERT_EQ(tm.Feed("\x1b[ME\x0e"), -1);
  EXPECT_EQ(tm.m.interp.WaitKey, 27);
  EXPECT_EQ(tm.clock.TicksDelivered(), 10u);  // D cut off at once
  ASSERT_EQ(tm.Feed("\x1b[MF\x0e"), -1);      // the kept Escape cuts E off too
  EXPECT_EQ(tm.clock.TicksDelivered(), 10u);
  EXPECT_EQ(Text(tm.m.music.MusicText), "F");
}

}  // namespace
}  // namespace ansiscope::testing
