// The music language: durations with their rounding, the note path with its prefixes and
// marks, numbers and the commands that read them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "output/trace.h"
#include "test_support.h"

namespace ansiscope::testing {
namespace {

struct Played {
  std::vector<uint32_t> tones;  // divisors in the order they sounded
  uint64_t idle_tick = 0;       // the tick that found the text used up
  uint16_t first_tone_ticks = 0;
  uint16_t first_gap_ticks = 0;
};

class ToneLog final : public SpeakerListener {
 public:
  void OnSpeaker(const SpeakerEvent& event) override {
    if (event.sounding) tones.push_back(event.divisor);
  }
  std::vector<uint32_t> tones;
};

Played Play(std::string_view text) {
  TestMachine tm;
  ToneLog log;
  tm.m.pc.listeners.push_back(&log);
  ShortText<255> t;
  t.Assign(text);
  PlayMusic(tm.m, t);
  Played out;
  tm.clock.IdleUntilTick();
  out.first_tone_ticks = tm.m.music.ToneTicks.load();
  out.first_gap_ticks = tm.m.music.GapTicks.load();
  while (MusicPlaying(tm.m) && tm.clock.TicksDelivered() < 1000000) tm.clock.IdleUntilTick();
  out.idle_tick = tm.clock.TicksDelivered();
  out.tones = log.tones;
  return out;
}

TEST(MusicLanguage, DurationTicksRoundHalfUpAndKeepSixteenBits) {
  struct Case {
    uint16_t tempo;
    double length;
    int dots;
    uint16_t ticks;
  } cases[] = {
      {120, 4, 0, 9},     {120, 8, 0, 5},  {120, 4, 1, 12},
      {120, 4, 2, 16},    {120, 1, 0, 36}, {32, 1, 0, 137},     // 136.5 goes up
      {182, 16, 0, 2},                                          // 1.5 goes up
      {255, 64, 0, 0},    {120, 8, 1, 6},  {32, 1, 22, 10986},  // 76,522 ticks, kept modulo 65,536
      {32, 1, 58, 65535},  // past the signed 32-bit range: the longest count
  };
  for (const Case& c : cases) {
    double f = c.length;
    for (int i = 0; i < c.dots; ++i) f *= 0.75;
    EXPECT_EQ(DurationTicks(c.tempo, f), c.ticks)
        << "T" << c.tempo << " L" << c.length << " dots " << c.dots;
  }
}

// Tone and gap counts of one note, as the command leaves them; the player's settings are
// the fresh ones unless the text changes them first.
TEST(MusicLanguage, NoteDurations) {
  const std::string dots57(57, '.');
  const std::string dots58(58, '.');
  const std::string dots250(250, '.');
  struct Case {
    std::string text;
    uint16_t tone_ticks;
    uint16_t gap_ticks;
  } cases[] = {
      {"C", 8, 1},
      {"MSC", 7, 2},
      {"MLC", 9, 0},
      {"C8", 5, 0},
      {"C.", 11, 1},
      {"C..", 14, 2},
      {"C2", 16, 2},
      {"C1", 32, 4},
      {"T32C1", 120, 17},
      {"T182MLC16", 2, 0},
      {"T255C64", 0, 0},
      {"C8.", 6, 0},
      {"L8C", 5, 0},
      {"L8C4", 8, 1},    // an explicit length beats the default
      {"L16C65", 2, 0},  // out of range: the default length
      {"P8", 5, 0},
      {"P", 8, 1},
      {"N37", 8, 1},
      {"T32C1" + dots57, 27568, 3938},  // 1,805,679,378 ticks, kept modulo 65,536
      // Past the signed 32-bit range the count is clamped to the longest tone.
      {"T32C1" + dots58, 57344, 8191},
      {"T32C1" + dots250, 57344, 8191},
  };
  for (const Case& c : cases) {
    Played p = Play(c.text);
    EXPECT_EQ(p.first_tone_ticks, c.tone_ticks) << c.text;
    EXPECT_EQ(p.first_gap_ticks, c.gap_ticks) << c.text;
  }
}

// What each text sounds: the divisors in order, and the tick that turns the player idle
// (a fresh quarter note, 8 + 1 ticks, is idle on tick 10).
TEST(MusicLanguage, NotePathsAndCommands) {
  struct Case {
    const char* text;
    std::vector<uint32_t> tones;
    uint64_t idle_tick;
  } cases[] = {
      {"C", {1126}, 10},
      {"a", {670}, 10},
      {"o3e", {1788}, 10},
      {"O3E", {1788}, 10},
      {"O0C", {18019}, 10},
      {"O6B#", {149}, 10},    // the sharp stops at the table's top
      {"O0C-", {18019}, 10},  // the flat stops at its bottom
      {"O6B+", {149}, 10},
      {"D-", {1063}, 10},
      {"C#-", {1126}, 10},
      {"C+-", {1126}, 10},
      {"C-#", {1193}, 11},       // the "#" is read and ignored on tick 10
      {">CC", {563, 1126}, 19},  // the prefix leaves the octave alone
      {">>C", {563, 1126}, 19},  // the second ">" is the first note's letter
      {"<>C", {2252, 1126}, 19},
      {"><C", {1126}, 10},
      {"O6>C", {282}, 10},
      {"O7<C", {282}, 10},
      {"O0<C", {18019}, 10},
      {">", {563}, 10},  // cut short by the end: C moved up, default length
      {"<", {2252}, 10},
      {">x", {563}, 10},  // any other letter sounds as C
      // Octave 7 has no divisors of its own: its notes sound as those of octave 6.
      {"O7C", {282}, 10},
      {"O7B", {149}, 10},
      {"O7C#", {266}, 10},
      {"O7B#", {149}, 10},
      {"O7>C", {282}, 10},
      {"N1", {18019}, 10},
      {"N84", {149}, 10},
      {"N0", {}, 10},  // rests of the default length
      {"N85", {}, 10},
      {"N", {}, 10},
      {"N0C", {1126}, 19},
      {"XABC;C", {1126}, 10},
      {"XABC", {}, 2},      // X without ";" skips the rest
      {"MXC", {1126}, 10},  // M consumes the X; articulation stays normal
      {"CM", {1126}, 11},
      {"OC", {18019}, 10},       // O alone selects octave 0
      {"O9C", {1126}, 10},       // out of range: octave 4
      {"O65536C", {18019}, 10},  // digits wrap at 16 bits
      {"T31C", {1126}, 10},
      {"T256C", {1126}, 10},
      {"L0C", {1126}, 10},
      {"L65C", {1126}, 10},
      {"L=x;C", {1126}, 10},
      {"T=5;C", {1126}, 10},
      {"O=7C", {}, 2},  // "=" without ";" skips the rest
      {"1234 !?\r\n", {}, 2},
  };
  for (const Case& c : cases) {
    Played p = Play(c.text);
    EXPECT_EQ(p.tones, c.tones) << c.text;
    EXPECT_EQ(p.idle_tick, c.idle_tick) << c.text;
  }
}

TEST(MusicLanguage, SettingsReadByNumbers) {
  struct Case {
    const char* text;
    uint16_t octave;
    uint16_t length;
    uint16_t tempo;
    uint16_t articulation;
  } cases[] = {
      {"O", 0, 4, 120, 7},          {"O9", 4, 4, 120, 7},    {"O7", 7, 4, 120, 7},
      {"L64T255MS", 4, 64, 255, 6}, {"L0T31", 4, 4, 120, 7}, {"L65T256", 4, 4, 120, 7},
      {"T32L1ML", 4, 1, 32, 8},     {"O2O", 0, 4, 120, 7},   {"O2MQ", 2, 4, 120, 7},
      {"mlms", 4, 4, 120, 6},       {"MSMN", 4, 4, 120, 7},
  };
  for (const Case& c : cases) {
    TestMachine tm;
    ShortText<255> t;
    t.Assign(c.text);
    PlayMusic(tm.m, t);
    tm.clock.IdleUntilTick();
    const MusicState& mu = tm.m.music;
    EXPECT_EQ(mu.Octave, c.octave) << c.text;
    EXPECT_EQ(mu.DefaultLength, c.length) << c.text;
    EXPECT_EQ(mu.Tempo, c.tempo) << c.text;
    EXPECT_EQ(mu.Articulation, c.articulation) << c.text;
  }
}

}  // namespace
}  // namespace ansiscope::testing
