// What a text-mode sequence's text means, worked out once and kept by the text: the slots it
// leaves, its colour effect and its cursor move as a formula on the cursor and the saved
// position. ArtLoop finds a sequence's entry with one 16-byte compare.
#pragma once

#include <cstddef>
#include <cstdint>

#include "interp/steps.h"

namespace ansiscope {

// How a sequence moves the cursor. kMove is a formula of the entry's fields: the colours,
// save, restore, the relative moves and the positioning with two parameters. The rest
// take the slots the sequence leaves (positioning with one parameter reads the second
// slot as it was) or the console (the erases: of the line, and of the screen).
enum SequenceKind : uint8_t { kMove, kPositionOneParameter, kEraseLine, kClearScreen };

// The colour state in one word, as the entries' effects work on it: the foreground in
// bits 0-3, bold in bit 4, blink in bit 5 and the background in bits 8-10.
inline constexpr uint32_t kColourBold = 0x10, kColourBlink = 0x20;
inline constexpr int kColourBackShift = 8;

// A cursor position in one word: the column in bits 0-15, the row in bits 16-31.
inline constexpr uint32_t kRowUnit = 0x10000;

struct CachedSequence {
  // Escape to letter, zero after (key[0] 0 when unused); the top bit of key[15], which no
  // text sets, set for the kinds other than kMove, whose key ArtLoop's first test misses.
  uint8_t key[16];
  int16_t slots[10];  // slots 1 to count as the command leaves them, zero after
  uint8_t count;      // parameters, 1 to 10; at most 8 in the cache
  uint8_t kind;       // SequenceKind
  uint8_t letter;     // the letter's offset from the Escape
  uint8_t parity;     // count & 1
  uint32_t saves;     // all ones for "s": the saved position := the cursor
  // kMove's target, a cursor word: (cursor & from_cursor) + (saved & from_saved) + add,
  // each half & 0xFF (the add's halves are taken mod 256); taken when it is on the screen.
  uint32_t from_cursor;
  uint32_t from_saved;
  uint32_t add;
  uint32_t colour_keep;  // the colour word := (word & keep) | set
  uint32_t colour_set;
};
static_assert(sizeof(CachedSequence) == 64);

// Zeroed, the entries after it on a cache line's boundary: the block comes as pages the
// system zeroes when first touched (sequence_cache.cpp), so that a small file pays only
// for the entries it uses. 16,384 entries: the sequences of real art seldom meet in one.
struct SequenceCache {
  static constexpr int kBits = 14;
  static constexpr size_t kEntryBytes = sizeof(CachedSequence) << kBits;
  CachedSequence* entries;
  SgrTable table;
  bool made;  // the table and the entries are for colour_map
  uint8_t colour_map[8];
};

// The record's cache, made on first use and emptied when the colour map is not the one its
// effects were made for; null when there is no memory for it.
SequenceCache* CacheOf(InterpreterState& st);

// The sequence whose Escape is at p, with only digits and ";" from p + 2 to its letter at
// p[letter], worked out into e; false when it is not of the common form (more than ten
// parameters, one of more than five digits, a letter the fast paths do not take), e then
// as it was. The cache keeps the sequences of up to 16 bytes and 8 parameters.
bool WorkOut(const uint8_t* p, int letter, const SgrTable& table, CachedSequence& e);

// The last parameter of the sequence at p (of the common form): where its digits start,
// how many, and their value.
struct LastParameter {
  const uint8_t* digits;
  uint8_t length;
  uint32_t magnitude;
};
LastParameter LastParameterOf(const uint8_t* p);

// The colour word of the record's bold bits, blink bits, foreground and background; false
// when they are not of the values the colour commands set.
bool ColourWordOf(const InterpreterState& st, uint8_t attr, uint32_t* word);
// The record's bold bits, blink bits and foreground from a colour word.
void StoreColourWord(InterpreterState& st, uint32_t word);
// The attribute the common step sets from a colour word: its background, and the
// foreground of bold + blink + foreground as the console takes it.
inline constexpr auto kAttributeOfColours = [] {
  std::array<uint8_t, 0x800> attrs{};
  for (uint32_t word = 0; word < 0x800; ++word) {
    const uint32_t n =
        (word & 0x0F) + (word & kColourBold ? 8 : 0) + (word & kColourBlink ? 16 : 0);
    attrs[word] = static_cast<uint8_t>((n & 0x0F) | ((n & 0xF0) != 0 ? 0x80 : 0) |
                                       ((word >> kColourBackShift) & 7) << 4);
  }
  return attrs;
}();

}  // namespace ansiscope
