// The music language: the command step that the tick handler runs when the previous
// tone, pause or silence has run out.
#include <cmath>
#include <cstdint>

#include "driver/machine.h"
#include "music/music.h"

namespace ansiscope {

namespace {

constexpr uint16_t kLongestTicks = 0xFFFF;
constexpr int kLastDivisor = kDivisorEntries - 1;

uint8_t Upper(uint8_t c) {
  return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 'a' + 'A') : c;
}

bool IsDigit(uint8_t c) {
  return c >= '0' && c <= '9';
}

uint16_t Pos(const MusicState& mu) {
  return mu.MusicPos.load();
}

void SetPos(MusicState& mu, uint16_t pos) {
  mu.MusicPos.store(pos);
}

bool WithinText(const MusicState& mu) {
  return Pos(mu) <= mu.MusicText.length;
}

// The character at MusicPos; past the length none, which no test of a character matches.
uint8_t Here(const MusicState& mu) {
  return mu.MusicText.At(Pos(mu));
}

void Advance(MusicState& mu) {
  SetPos(mu, static_cast<uint16_t>(Pos(mu) + 1));
}

// Moves MusicPos past the next ";" (or to the end of the text when none follows).
void SkipPastSemicolon(MusicState& mu) {
  while (WithinText(mu) && Here(mu) != ';') Advance(mu);
  if (WithinText(mu)) Advance(mu);
}

int Semitone(uint8_t c) {
  switch (c) {
    case 'C':
      return 0;
    case 'D':
      return 2;
    case 'E':
      return 4;
    case 'F':
      return 5;
    case 'G':
      return 7;
    case 'A':
      return 9;
    case 'B':
      return 11;
    default:
      return 0;  // any other character sounds as C
  }
}

// Takes the character at MusicPos as the note letter, when one is left.
uint8_t TakeLetter(MusicState& mu, uint8_t c) {
  if (WithinText(mu)) c = Upper(Here(mu));
  Advance(mu);
  return c;
}

void NotePath(Machine& m, uint8_t c) {
  MusicState& mu = m.music;
  int n = 12 * mu.Octave;
  if (c == '>') {
    c = TakeLetter(mu, c);
    if (n <= 71) n += 12;
  }
  if (c == '<') {
    c = TakeLetter(mu, c);
    if (n >= 12) n -= 12;
  }
  n += Semitone(c);
  // Octave 7 has no divisors: its notes sound as those of octave 6, marks and all.
  while (n > kLastDivisor) n -= 12;
  if (Here(mu) == '#' || Here(mu) == '+') {
    Advance(mu);
    if (n < kLastDivisor) ++n;
  }
  if (Here(mu) == '-') {
    Advance(mu);
    if (n > 0) --n;
  }
  SilenceSpeaker(m);
  StartTone(m, mu.DivisorTable[n]);
  SetNoteDuration(m);
}

}  // namespace

uint16_t ReadMusicNumber(Machine& m, uint16_t min, uint16_t max, uint16_t default_value) {
  MusicState& mu = m.music;
  if (Here(mu) == '=') {
    SkipPastSemicolon(mu);
    return default_value;
  }
  uint16_t value = 0;
  while (IsDigit(Here(mu))) {
    value = static_cast<uint16_t>(value * 10u + (Here(mu) - '0'));
    Advance(mu);
  }
  return min <= value && value <= max ? value : default_value;
}

uint16_t DurationTicks(uint16_t tempo, double length_value) {
  double quotient = 4368.0 / (static_cast<double>(tempo) * length_value);
  double rounded = std::floor(quotient + 0.5);
  // Long chains of dots leave every 32-bit count behind: the longest tone stands in.
  if (!(rounded <= static_cast<double>(INT32_MAX))) return kLongestTicks;
  return static_cast<uint16_t>(static_cast<uint32_t>(rounded) & 0xFFFF);
}

void SetNoteDuration(Machine& m) {
  MusicState& mu = m.music;
  uint16_t length = ReadMusicNumber(m, 1, 64, mu.DefaultLength);
  double f = length;
  while (Here(mu) == '.') {
    Advance(mu);
    f *= 0.75;
  }
  uint16_t ticks = DurationTicks(mu.Tempo, f);
  uint16_t gap = 0;
  if (mu.Articulation < 8) {
    gap = static_cast<uint16_t>(((8u - mu.Articulation) * ticks & 0xFFFF) / 8);
  }
  mu.ToneTicks.store(static_cast<uint16_t>(ticks - gap));
  mu.GapTicks.store(gap);
}

void NextMusicEvent(Machine& m) {
  MusicState& mu = m.music;
  for (;;) {
    if (!WithinText(mu)) return;
    uint8_t c = Upper(Here(mu));
    Advance(mu);
    switch (c) {
      case 'O':
        mu.Octave = ReadMusicNumber(m, 0, 7, 4);
        break;
      case 'L':
        mu.DefaultLength = ReadMusicNumber(m, 1, 64, 4);
        break;
      case 'T':
        mu.Tempo = ReadMusicNumber(m, 32, 255, 120);
        break;
      case 'M':
        if (WithinText(mu)) {
          uint8_t style = Upper(Here(mu));
          Advance(mu);
          if (style == 'L') mu.Articulation = 8;
          if (style == 'N') mu.Articulation = 7;
          if (style == 'S') mu.Articulation = 6;
        }
        break;
      case 'P':
        SilenceSpeaker(m);
        SetNoteDuration(m);
        return;
      case 'A':
      case 'B':
      case 'C':
      case 'D':
      case 'E':
      case 'F':
      case 'G':
      case '>':
      case '<':
        NotePath(m, c);
        return;
      case 'N': {
        uint16_t number = ReadMusicNumber(m, 1, 84, 0);
        SilenceSpeaker(m);
        if (number != 0) StartTone(m, mu.DivisorTable[number - 1]);
        SetNoteDuration(m);
        return;
      }
      case 'X':
        SkipPastSemicolon(mu);
        break;
      default:
        break;  // not a command: digits, spaces, marks, control characters, other letters
    }
  }
}

}  // namespace ansiscope
