// The sequence cache: an entry worked out from a sequence's text, by the rules of
// RunTextCommand and SetColours applied to the slots the text sets.
#include "interp/sequence_cache.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ANSISCOPE_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ANSISCOPE_ASAN 1
#endif

namespace ansiscope {

namespace {

constexpr size_t kCacheBytes = sizeof(SequenceCache) + SequenceCache::kEntryBytes + 64;

// A zeroed cache from the system rather than the allocator: its pages come zeroed as they
// are first touched, so that a small file pays for the few entries it uses, where the
// allocator (which the host has keep freed memory) would clear the whole megabyte. The
// AddressSanitizer build takes it from the allocator, which it watches.
void* NewZeroedCache() {
#ifdef ANSISCOPE_ASAN
  return std::calloc(1, kCacheBytes);
#else
  void* block =
      mmap(nullptr, kCacheBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return block == MAP_FAILED ? nullptr : block;
#endif
}

void DeleteCache(SequenceCache* cache) {
  if (cache == nullptr) return;
#ifdef ANSISCOPE_ASAN
  std::free(cache);
#else
  munmap(cache, kCacheBytes);
#endif
}

// The cache of this thread's last machine, kept for its next: an entry holds for any
// machine whose colour map it was made for, and a new cache would have to be cleared.
struct SpareCache {
  SequenceCache* cache = nullptr;
  ~SpareCache() { DeleteCache(cache); }
};
thread_local SpareCache spare;

}  // namespace

void SequenceCacheFree::operator()(SequenceCache* cache) const {
  if (spare.cache == nullptr) {
    spare.cache = cache;
  } else {
    DeleteCache(cache);
  }
}

SequenceCache* CacheOf(InterpreterState& st) {
  if (!st.sequences && spare.cache != nullptr) {
    st.sequences.reset(spare.cache);
    spare.cache = nullptr;
  }
  if (!st.sequences) {
    void* memory = NewZeroedCache();
    if (memory == nullptr) return nullptr;
    st.sequences.reset(static_cast<SequenceCache*>(memory));
    const auto after = reinterpret_cast<uintptr_t>(st.sequences.get() + 1);
    st.sequences->entries = reinterpret_cast<CachedSequence*>((after + 63) & ~uintptr_t{63});
  }
  SequenceCache& cache = *st.sequences;
  uint8_t map[8] = {};
  std::memcpy(map, st.ColorMap.chars, std::min<size_t>(st.ColorMap.length, 8));
  if (!cache.made || std::memcmp(map, cache.colour_map, 8) != 0) {
    if (cache.made) std::memset(static_cast<void*>(cache.entries), 0, SequenceCache::kEntryBytes);
    std::memcpy(cache.colour_map, map, 8);
    MakeSgrTable(st, cache.table);
    cache.made = true;
  }
  return &cache;
}

namespace {

constexpr uint8_t kSemicolon = ';';

// A cursor word's add of a column and a row change, each mod 256.
uint32_t AddOf(int column, int row) {
  return (static_cast<uint32_t>(column) & 0xFF) | (static_cast<uint32_t>(row) & 0xFF) * kRowUnit;
}

// The cursor part of an entry: the command's rules on slots 1 and 2 (the entry's own).
void WorkOutCursor(uint8_t letter, CachedSequence& e) {
  e.kind = kMove;
  e.from_cursor = 0xFFFFFFFF;  // no move: the cursor stays
  e.from_saved = 0;
  e.add = 0;
  e.saves = 0;
  switch (letter) {
    case 'H':
    case 'f': {
      if (e.count < 2) {
        e.kind = kPositionOneParameter;
        return;
      }
      int16_t& first = e.slots[0];
      int16_t& second = e.slots[1];
      if (first < 1 && second < 1) first = second = 1;
      if (first < 1 && second > 0) first = 1;
      e.from_cursor = 0;
      e.add = AddOf(second < 1 ? 1 : second, first);
      return;
    }
    case 'A':
    case 'B':
    case 'C':
    case 'D': {
      if (e.slots[0] == 0) e.slots[0] = 1;
      const int count = e.slots[0];
      e.add = letter == 'A'   ? AddOf(0, -count)
              : letter == 'B' ? AddOf(0, count)
              : letter == 'C' ? AddOf(count, 0)
                              : AddOf(-count, 0);
      return;
    }
    case 's':
      e.saves = 0xFFFFFFFF;
      return;
    case 'u':
      e.from_cursor = 0;
      e.from_saved = 0xFFFFFFFF;
      return;
    case 'J':
      e.kind = kClearScreen;
      return;
    case 'K':
    case 'k':
      e.kind = kEraseLine;
      return;
    default:  // "m"
      return;
  }
}

// An effect on the bytes of SgrEffect (bold, blink, foreground, background) as an effect
// on the colour word.
uint32_t ColourKeep(uint32_t keep) {
  return 0xFFFFF8C0u | (keep & 0xFF ? kColourBold : 0) | (keep & 0xFF00 ? kColourBlink : 0) |
         (keep & 0xFF0000 ? 0x0F : 0) | (keep & 0xFF000000 ? 7u << kColourBackShift : 0);
}
uint32_t ColourSet(uint32_t set) {
  return (set & 0xFF ? kColourBold : 0) | (set & 0xFF00 ? kColourBlink : 0) | ((set >> 16) & 0x0F) |
         ((set >> 24) & 7) << kColourBackShift;
}

}  // namespace

bool WorkOut(const uint8_t* p, int letter, const SgrTable& table, CachedSequence& e) {
  if (!kFastCommands[p[letter]]) return false;
  CachedSequence out{};
  uint32_t keep = 0xFFFFFFFF, set = 0;
  int count = 0;
  for (int k = 2;; ++k) {  // past each ";"
    if (count == kParamSlots) return false;
    const int start = k;
    uint32_t magnitude = 0;
    for (; k < letter && p[k] != kSemicolon; ++k) {
      if (k - start == 5) return false;
      magnitude = magnitude * 10 + static_cast<uint32_t>(p[k] - '0');
    }
    const auto value = static_cast<uint16_t>(magnitude & 0xFFFF);
    out.slots[count++] = static_cast<int16_t>(value);
    const SgrEffect& effect = table.of[value < kSgrValues ? value : kSgrValues];
    set = (set & effect.keep) | effect.set;
    keep &= effect.keep;
    if (k == letter) break;
  }
  if (letter < 16) std::memcpy(out.key, p, static_cast<size_t>(letter) + 1);
  out.letter = static_cast<uint8_t>(letter);
  out.count = static_cast<uint8_t>(count);
  out.parity = static_cast<uint8_t>(count & 1);
  const bool colours = p[letter] == 'm';
  out.colour_keep = colours ? ColourKeep(keep) : 0xFFFFFFFF;
  out.colour_set = colours ? ColourSet(set) : 0;
  WorkOutCursor(p[letter], out);
  if (out.kind != kMove) out.key[15] |= 0x80;
  e = out;
  return true;
}

LastParameter LastParameterOf(const uint8_t* p) {
  const uint8_t* start = p + 2;
  const uint8_t* q = start;
  for (; static_cast<uint8_t>(*q - '0') <= 9 || *q == kSemicolon; ++q) {
    if (*q == kSemicolon) start = q + 1;
  }
  LastParameter last{start, static_cast<uint8_t>(q - start), 0};
  for (const uint8_t* d = start; d < q; ++d) last.magnitude = last.magnitude * 10 + (*d - '0');
  return last;
}

bool ColourWordOf(const InterpreterState& st, uint8_t attr, uint32_t* word) {
  if ((st.BoldBits != 0 && st.BoldBits != 8) || (st.BlinkBits != 0 && st.BlinkBits != 16) ||
      st.Foreground > 15) {
    return false;
  }
  *word = st.Foreground | (st.BoldBits != 0 ? kColourBold : 0) |
          (st.BlinkBits != 0 ? kColourBlink : 0) | ((attr >> 4) & 7u) << kColourBackShift;
  return true;
}

void StoreColourWord(InterpreterState& st, uint32_t word) {
  st.BoldBits = word & kColourBold ? 8 : 0;
  st.BlinkBits = word & kColourBlink ? 16 : 0;
  st.Foreground = static_cast<uint16_t>(word & 0x0F);
}

}  // namespace ansiscope
