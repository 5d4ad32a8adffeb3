#include "output/png_deflate.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "output/deflate_tables.h"

namespace ansiscope {

namespace {

constexpr size_t kWindowBytes = 32768;
constexpr size_t kMinMatch = 3;
constexpr size_t kMaxMatch = 258;
constexpr int kHashBits = 16;
constexpr size_t kHashSlots = size_t{1} << kHashBits;
// Tokens a block: smaller blocks follow the picture's changes better, each costs a header.
constexpr size_t kBlockTokens = 16384;
constexpr int kLiteralLengthCodes = 286;
constexpr int kFixedLiteralLengthCodes = 288;
constexpr int kDistanceCodes = 30;
constexpr int kCodeLengthCodes = 19;
constexpr int kMaxCodeBits = 15;
constexpr int kMaxCodeLengthBits = 7;

constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistanceBase[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic block's header gives the code length code's lengths.
constexpr uint8_t kCodeLengthOrder[kCodeLengthCodes] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                        11, 4,  12, 3, 13, 2, 14, 1, 15};

struct LengthSymbols {
  uint8_t of[kMaxMatch + 1] = {};
  constexpr LengthSymbols() {
    int symbol = 0;
    for (size_t length = kMinMatch; length <= kMaxMatch; ++length) {
      while (symbol < 28 && kLengthBase[symbol + 1] <= length) ++symbol;
      of[length] = static_cast<uint8_t>(symbol);
    }
  }
};
constexpr LengthSymbols kLengthSymbols;

int DistanceSymbol(uint32_t distance) {
  if (distance <= 2) return static_cast<int>(distance) - 1;
  const uint32_t v = distance - 1;
  const int top = 31 - __builtin_clz(v);
  return 2 * top + static_cast<int>((v >> (top - 1)) & 1);
}

// Bytes a and b have in common from the start, up to max.
inline size_t MatchLength(const uint8_t* a, const uint8_t* b, size_t max) {
  size_t n = 0;
  while (n + 8 <= max) {
    uint64_t x, y;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    if (x != y) return n + static_cast<size_t>(__builtin_ctzll(x ^ y) >> 3);
    n += 8;
  }
  while (n < max && a[n] == b[n]) ++n;
  return n;
}

inline uint32_t Hash4(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return (v * 2654435761u) >> (32 - kHashBits);
}

// Huffman code lengths of at most max_bits for the symbols of freq (0 for those unused);
// at least two symbols get a code, as a decoder wants a complete code.
void BuildLengths(const uint32_t* freq, int n, int max_bits, uint8_t* lengths) {
  struct Leaf {
    uint32_t freq;
    int symbol;
  };
  Leaf leaves[kLiteralLengthCodes];
  int used = 0;
  for (int s = 0; s < n; ++s) {
    lengths[s] = 0;
    if (freq[s] > 0) leaves[used++] = {freq[s], s};
  }
  for (int s = 0; used < 2 && s < n; ++s) {
    if (freq[s] == 0) leaves[used++] = {1, s};
  }
  std::sort(leaves, leaves + used, [](const Leaf& a, const Leaf& b) {
    return a.freq != b.freq ? a.freq < b.freq : a.symbol < b.symbol;
  });
  // Minimum-redundancy lengths computed in place over the sorted weights.
  uint32_t a[kLiteralLengthCodes] = {};
  for (int i = 0; i < used; ++i) a[i] = leaves[i].freq;
  a[0] += a[1];
  int root = 0, leaf = 2;
  for (int next = 1; next < used - 1; ++next) {
    if (leaf >= used || a[root] < a[leaf]) {
      a[next] = a[root];
      a[root++] = static_cast<uint32_t>(next);
    } else {
      a[next] = a[leaf++];
    }
    if (leaf >= used || (root < next && a[root] < a[leaf])) {
      a[next] += a[root];
      a[root++] = static_cast<uint32_t>(next);
    } else {
      a[next] += a[leaf++];
    }
  }
  a[used - 2] = 0;
  for (int next = used - 3; next >= 0; --next) a[next] = a[a[next]] + 1;
  int available = 1, taken = 0, depth = 0;
  root = used - 2;
  int next = used - 1;
  while (available > 0) {
    while (root >= 0 && static_cast<int>(a[root]) == depth) {
      ++taken;
      --root;
    }
    while (available > taken) {
      a[next--] = static_cast<uint32_t>(depth);
      --available;
    }
    available = 2 * taken;
    ++depth;
    taken = 0;
  }
  // Codes longer than allowed are shortened, and the code made complete again by moving
  // the longest allowed codes down a level.
  int count[kMaxCodeBits + 2] = {};
  for (int i = 0; i < used; ++i) ++count[std::min<int>(static_cast<int>(a[i]), max_bits + 1)];
  count[max_bits] += count[max_bits + 1];
  count[max_bits + 1] = 0;
  uint32_t kraft = 0;
  for (int bits = 1; bits <= max_bits; ++bits) kraft += count[bits] << (max_bits - bits);
  while (kraft > (1u << max_bits)) {
    --count[max_bits];
    for (int bits = max_bits - 1; bits > 0; --bits) {
      if (count[bits] > 0) {
        --count[bits];
        count[bits + 1] += 2;
        break;
      }
    }
    --kraft;
  }
  // The rarest symbols take the longest codes.
  int i = 0;
  for (int bits = max_bits; bits > 0; --bits) {
    for (int k = 0; k < count[bits]; ++k) lengths[leaves[i++].symbol] = static_cast<uint8_t>(bits);
  }
}

// Canonical codes for lengths, bit-reversed, as deflate sends them lowest bit first.
void BuildCodes(const uint8_t* lengths, int n, uint16_t* codes) {
  int count[kMaxCodeBits + 1] = {};
  for (int s = 0; s < n; ++s) ++count[lengths[s]];
  count[0] = 0;
  uint16_t next[kMaxCodeBits + 1] = {};
  uint32_t code = 0;
  for (int bits = 1; bits <= kMaxCodeBits; ++bits) {
    code = (code + static_cast<uint32_t>(count[bits - 1])) << 1;
    next[bits] = static_cast<uint16_t>(code);
  }
  for (int s = 0; s < n; ++s) {
    const int bits = lengths[s];
    if (bits == 0) {
      codes[s] = 0;
      continue;
    }
    uint32_t c = next[bits]++;
    uint32_t reversed = 0;
    for (int b = 0; b < bits; ++b) {
      reversed = reversed << 1 | (c & 1);
      c >>= 1;
    }
    codes[s] = static_cast<uint16_t>(reversed);
  }
}

struct Level {
  int hash_depth;        // hash table entries tried after the repeats
  size_t hash_below;     // the table is searched only when the repeats' best is shorter
  int lazy_below;        // a match shorter than this waits a byte for a better one
  size_t insert_stride;  // within a long match, every this many positions go in the table
};
// Measured on text canvases (generated and real art, 8 and 9 dots, text-heavy art): the
// repeats alone find most matches; the hash table finds the short matches of text.
constexpr Level kLevels[kPngLevelMax + 1] = {
    {0, 0, 0, 1},        // unused
    {0, 0, 0, 1},        // 1
    {1, 16, 16, 8},      // 2
    {2, 16, 32, 4},      // 3
    {4, 16, 32, 4},      // 4
    {16, 16, 32, 4},     // 5
    {32, 16, 32, 4},     // 6
    {64, 32, 64, 4},     // 7
    {128, 64, 258, 1},   // 8
    {256, 258, 258, 1},  // 9
};
// Matches are weighed in bits saved: each byte covered saves about what a literal costs in
// these pictures; a distance's extra bits are paid, and one outside the repeats pays for its
// rarer, longer code.
constexpr long kBitsPerByte = 3;
constexpr long kOtherDistanceBits = 4;
// A match at most this long has every position go in the hash table.
constexpr size_t kDenseInsertBytes = 32;

}  // namespace

PictureRepeats RepeatsOf(size_t line_bytes, int cell_bytes, int cell_lines) {
  PictureRepeats r;
  auto add = [&r](size_t distance) {
    if (distance == 0 || distance > kWindowBytes || r.count == PictureRepeats::kMax) return;
    for (int i = 0; i < r.count; ++i) {
      if (r.distances[i] == distance) return;
    }
    r.distances[r.count++] = static_cast<uint32_t>(distance);
  };
  add(1);
  if (cell_bytes > 0) add(static_cast<size_t>(cell_bytes));
  for (size_t k : {1, 2, 3, 4, 8}) add(k * line_bytes);
  if (cell_lines > 0) add(static_cast<size_t>(cell_lines) * line_bytes);
  return r;
}

void PictureDeflater::GiveBack::operator()(int32_t* tables) const {
  GiveDeflateTables(tables);
}

PictureDeflater::PictureDeflater(int level)
    : level_(std::clamp(level, kPngLevelMin, kPngLevelMax)),
      hash_depth_(kLevels[level_].hash_depth),
      lazy_below_(kLevels[level_].lazy_below),
      insert_stride_(kLevels[level_].insert_stride) {
  if (hash_depth_ > 0) {
    bool zeroed = false;
    tables_.reset(TakeDeflateTables(kHashSlots + kWindowBytes, &zeroed));
    head_ = tables_.get();
    // The chain needs no clearing: a position's entry is written before it is read.
    chain_ = tables_.get() + kHashSlots;
    head_used_ = !zeroed;
  }
  tokens_.reserve(kBlockTokens);
}

void PictureDeflater::PutBits(uint32_t value, int count) {
  bits_ |= static_cast<uint64_t>(value) << bit_count_;
  bit_count_ += count;
  if (bit_count_ >= 32) {
    const uint8_t b[4] = {static_cast<uint8_t>(bits_), static_cast<uint8_t>(bits_ >> 8),
                          static_cast<uint8_t>(bits_ >> 16), static_cast<uint8_t>(bits_ >> 24)};
    out_->insert(out_->end(), b, b + 4);
    bits_ >>= 32;
    bit_count_ -= 32;
  }
}

void PictureDeflater::AlignToByte() {
  while (bit_count_ > 0) {
    out_->push_back(static_cast<uint8_t>(bits_));
    bits_ >>= 8;
    bit_count_ = std::max(0, bit_count_ - 8);
  }
  bits_ = 0;
}

size_t PictureDeflater::FindMatch(const uint8_t* data, size_t at, size_t end, size_t* distance,
                                  long* score) const {
  *score = 0;
  const size_t max = std::min(kMaxMatch, end - at);
  if (max < kMinMatch) return 0;
  size_t best = 0;
  const uint8_t* here = data + at;
  for (int i = 0; i < repeats_->count; ++i) {
    const size_t d = repeats_->distances[i];
    if (d > at) continue;
    const size_t n = MatchLength(here, here - d, max);
    if (n < kMinMatch) continue;
    const long s = static_cast<long>(n) * kBitsPerByte - kDistanceExtra[DistanceSymbol(d)];
    if (s > *score) {
      best = n;
      *score = s;
      *distance = d;
      if (n == max) return best;
    }
  }
  if (hash_depth_ == 0 || max < 4 || best >= kLevels[level_].hash_below) return best;
  int32_t q = head_[Hash4(here)] - 1;
  for (int k = 0; k < hash_depth_ && q >= 0; ++k) {
    const size_t from = static_cast<size_t>(q);
    if (from >= at || at - from > kWindowBytes) break;
    // Only a match longer than the best so far can score better.
    if (best < max && data[from + best] == here[best]) {
      const size_t n = MatchLength(here, data + from, max);
      const long s = static_cast<long>(n) * kBitsPerByte -
                     kDistanceExtra[DistanceSymbol(static_cast<uint32_t>(at - from))] -
                     kOtherDistanceBits;
      if (n >= kMinMatch && s > *score) {
        best = n;
        *score = s;
        *distance = at - from;
        if (n == max) break;
      }
    }
    if (hash_depth_ == 1) break;
    q = chain_[from % kWindowBytes] - 1;
  }
  return best;
}

void PictureDeflater::Insert(const uint8_t* data, size_t at, size_t end) {
  if (at + 4 > end) return;
  int32_t& slot = head_[Hash4(data + at)];
  // A ring of the window's positions: an entry is overwritten only once its position is
  // out of reach.
  if (hash_depth_ > 1) chain_[at % kWindowBytes] = slot;
  slot = static_cast<int32_t>(at + 1);
}

void PictureDeflater::Compress(const uint8_t* data, size_t history, size_t size,
                               const PictureRepeats& repeats, bool last,
                               std::vector<uint8_t>* out) {
  out_ = out;
  bits_ = 0;
  bit_count_ = 0;
  repeats_ = &repeats;
  tokens_.clear();
  size_t inserted = history > kWindowBytes ? history - kWindowBytes : 0;
  if (hash_depth_ > 0 && head_used_) {
    // A fresh table each call, so that what a thread did before does not show.
    std::memset(head_, 0, kHashSlots * sizeof(int32_t));
  }
  head_used_ = true;
  auto insert_up_to = [&](size_t end_at) {
    if (hash_depth_ == 0) return;
    const size_t step = end_at - inserted > kDenseInsertBytes ? insert_stride_ : 1;
    for (; inserted < end_at; inserted += step) Insert(data, inserted, size);
    inserted = end_at;
  };
  insert_up_to(history);
  auto literal = [this](uint8_t byte) { tokens_.push_back({0, byte}); };
  size_t at = history;
  size_t block_begin = history;
  size_t distance = 0;
  long score = 0;
  size_t length = at < size ? FindMatch(data, at, size, &distance, &score) : 0;
  while (at < size) {
    if (length == 0) {
      literal(data[at]);
      insert_up_to(++at);
    } else {
      if (length < static_cast<size_t>(lazy_below_) && at + 1 < size) {
        insert_up_to(at + 1);
        size_t next_distance = 0;
        long next_score = 0;
        const size_t next = FindMatch(data, at + 1, size, &next_distance, &next_score);
        // Worth a literal when the match a byte on saves more than that byte costs.
        if (next > 0 && next_score >= score + kBitsPerByte) {
          score = next_score;
          literal(data[at]);
          ++at;
          length = next;
          distance = next_distance;
          continue;
        }
      }
      tokens_.push_back({static_cast<uint16_t>(length), static_cast<uint16_t>(distance)});
      at += length;
      insert_up_to(at);
    }
    if (tokens_.size() >= kBlockTokens) {
      FlushBlock(data, block_begin, at, false);
      block_begin = at;
    }
    length = at < size ? FindMatch(data, at, size, &distance, &score) : 0;
  }
  FlushBlock(data, block_begin, size, last);
  if (!last) {
    // An empty stored block brings the stream to a byte boundary.
    PutBits(0, 3);
    AlignToByte();
    static constexpr uint8_t kEmptyStored[4] = {0x00, 0x00, 0xFF, 0xFF};
    out_->insert(out_->end(), kEmptyStored, kEmptyStored + 4);
  } else {
    AlignToByte();
  }
  out_ = nullptr;
}

void PictureDeflater::FlushBlock(const uint8_t* data, size_t begin, size_t end, bool final) {
  uint32_t lit_freq[kLiteralLengthCodes] = {};
  uint32_t dist_freq[kDistanceCodes] = {};
  uint64_t extra_bits = 0;
  for (const Token& t : tokens_) {
    if (t.length == 0) {
      ++lit_freq[t.value];
      continue;
    }
    const int ls = kLengthSymbols.of[t.length];
    ++lit_freq[257 + ls];
    const int ds = DistanceSymbol(t.value);
    ++dist_freq[ds];
    extra_bits += kLengthExtra[ls] + kDistanceExtra[ds];
  }
  lit_freq[256] = 1;

  // Room for the fixed code's 288 symbols, whose last two are never sent but take codes.
  uint8_t lit_len[kFixedLiteralLengthCodes];
  uint8_t dist_len[kDistanceCodes];
  BuildLengths(lit_freq, kLiteralLengthCodes, kMaxCodeBits, lit_len);
  BuildLengths(dist_freq, kDistanceCodes, kMaxCodeBits, dist_len);
  int lit_count = kLiteralLengthCodes;
  while (lit_count > 257 && lit_len[lit_count - 1] == 0) --lit_count;
  int dist_count = kDistanceCodes;
  while (dist_count > 1 && dist_len[dist_count - 1] == 0) --dist_count;

  // The two tables' lengths run-length coded as one sequence: 16 repeats the last length
  // 3-6 times, 17 and 18 give 3-10 and 11-138 zeros.
  uint8_t all[kLiteralLengthCodes + kDistanceCodes];
  std::memcpy(all, lit_len, static_cast<size_t>(lit_count));
  std::memcpy(all + lit_count, dist_len, static_cast<size_t>(dist_count));
  const int total = lit_count + dist_count;
  struct Run {
    uint8_t symbol;
    uint8_t extra;
  };
  Run runs[kLiteralLengthCodes + kDistanceCodes];
  int run_count = 0;
  uint32_t cl_freq[kCodeLengthCodes] = {};
  for (int i = 0; i < total;) {
    const uint8_t v = all[i];
    int n = 1;
    while (i + n < total && all[i + n] == v) ++n;
    i += n;
    if (v == 0) {
      while (n >= 11) {
        const int k = std::min(n, 138);
        runs[run_count++] = {18, static_cast<uint8_t>(k - 11)};
        n -= k;
      }
      if (n >= 3) {
        runs[run_count++] = {17, static_cast<uint8_t>(n - 3)};
        n = 0;
      }
    } else {
      runs[run_count++] = {v, 0};
      --n;
      while (n >= 3) {
        const int k = std::min(n, 6);
        runs[run_count++] = {16, static_cast<uint8_t>(k - 3)};
        n -= k;
      }
    }
    while (n-- > 0) runs[run_count++] = {v, 0};
  }
  for (int i = 0; i < run_count; ++i) ++cl_freq[runs[i].symbol];
  uint8_t cl_len[kCodeLengthCodes];
  BuildLengths(cl_freq, kCodeLengthCodes, kMaxCodeLengthBits, cl_len);
  int cl_count = kCodeLengthCodes;
  while (cl_count > 4 && cl_len[kCodeLengthOrder[cl_count - 1]] == 0) --cl_count;

  // The size of the block each way, to send the smallest.
  uint64_t dynamic_bits = 3 + 5 + 5 + 4 + 3 * static_cast<uint64_t>(cl_count) + extra_bits;
  for (int i = 0; i < run_count; ++i) {
    const uint8_t s = runs[i].symbol;
    dynamic_bits += cl_len[s] + (s == 16 ? 2 : s == 17 ? 3 : s == 18 ? 7 : 0);
  }
  uint64_t fixed_bits = 3 + extra_bits;
  for (int s = 0; s < kLiteralLengthCodes; ++s) {
    dynamic_bits += static_cast<uint64_t>(lit_freq[s]) * lit_len[s];
    fixed_bits += static_cast<uint64_t>(lit_freq[s]) * (s < 144   ? 8
                                                        : s < 256 ? 9
                                                        : s < 280 ? 7
                                                                  : 8);
  }
  for (int s = 0; s < kDistanceCodes; ++s) {
    dynamic_bits += static_cast<uint64_t>(dist_freq[s]) * dist_len[s];
    fixed_bits += static_cast<uint64_t>(dist_freq[s]) * 5;
  }
  const size_t raw = end - begin;
  const uint64_t stored_blocks = std::max<uint64_t>(1, (raw + 65534) / 65535);
  const uint64_t stored_bits = stored_blocks * (3 + 7 + 32) + 8 * static_cast<uint64_t>(raw);

  if (stored_bits < dynamic_bits && stored_bits < fixed_bits) {
    size_t at = begin;
    for (uint64_t b = 0; b < stored_blocks; ++b) {
      const size_t n = std::min<size_t>(65535, end - at);
      PutBits(final && b + 1 == stored_blocks ? 1 : 0, 3);
      AlignToByte();
      const uint8_t head[4] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                               static_cast<uint8_t>(~n), static_cast<uint8_t>(~n >> 8)};
      out_->insert(out_->end(), head, head + 4);
      out_->insert(out_->end(), data + at, data + at + n);
      at += n;
    }
    tokens_.clear();
    return;
  }

  uint16_t lit_code[kFixedLiteralLengthCodes];
  uint16_t dist_code[kDistanceCodes];
  int lit_codes = kLiteralLengthCodes;
  if (fixed_bits <= dynamic_bits) {
    lit_codes = kFixedLiteralLengthCodes;
    for (int s = 0; s < kFixedLiteralLengthCodes; ++s) {
      lit_len[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    }
    std::fill(dist_len, dist_len + kDistanceCodes, 5);
    PutBits(final ? 1 : 0, 1);
    PutBits(1, 2);
  } else {
    PutBits(final ? 1 : 0, 1);
    PutBits(2, 2);
    PutBits(static_cast<uint32_t>(lit_count - 257), 5);
    PutBits(static_cast<uint32_t>(dist_count - 1), 5);
    PutBits(static_cast<uint32_t>(cl_count - 4), 4);
    for (int i = 0; i < cl_count; ++i) PutBits(cl_len[kCodeLengthOrder[i]], 3);
    uint16_t cl_code[kCodeLengthCodes];
    BuildCodes(cl_len, kCodeLengthCodes, cl_code);
    for (int i = 0; i < run_count; ++i) {
      const uint8_t s = runs[i].symbol;
      PutBits(cl_code[s], cl_len[s]);
      if (s >= 16) PutBits(runs[i].extra, s == 16 ? 2 : s == 17 ? 3 : 7);
    }
  }
  BuildCodes(lit_len, lit_codes, lit_code);
  BuildCodes(dist_len, kDistanceCodes, dist_code);
  for (const Token& t : tokens_) {
    if (t.length == 0) {
      PutBits(lit_code[t.value], lit_len[t.value]);
      continue;
    }
    const int ls = kLengthSymbols.of[t.length];
    PutBits(lit_code[257 + ls], lit_len[257 + ls]);
    PutBits(t.length - kLengthBase[ls], kLengthExtra[ls]);
    const int ds = DistanceSymbol(t.value);
    PutBits(dist_code[ds], dist_len[ds]);
    PutBits(t.value - kDistanceBase[ds], kDistanceExtra[ds]);
  }
  PutBits(lit_code[256], lit_len[256]);
  tokens_.clear();
}

}  // namespace ansiscope
