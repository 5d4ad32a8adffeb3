// Deflate for pictures of text cells: a picture of this kind repeats itself at a few known
// distances (the byte before, the cell before, the line above, the glyph rows above, the
// cell row above), so matches are looked for there first, then in a small hash table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace ansiscope {

inline constexpr int kPngLevelMin = 1;
inline constexpr int kPngLevelMax = 9;
inline constexpr int kPngLevelDefault = 6;

// The distances, in bytes, at which a picture is most likely to repeat, most likely first.
struct PictureRepeats {
  static constexpr int kMax = 10;
  uint32_t distances[kMax] = {};
  int count = 0;
};

// The repeats of a picture of line_bytes-byte lines (filter byte included) drawn in cells
// cell_bytes wide (whole bytes: 4 for 8 dots at 4 bits, 9 for two 9-dot cells) and
// cell_lines tall; 0 where the picture has no cells.
PictureRepeats RepeatsOf(size_t line_bytes, int cell_bytes, int cell_lines);

// One compressor's state, reused from call to call by the thread that owns it.
class PictureDeflater {
 public:
  explicit PictureDeflater(int level = kPngLevelDefault);
  PictureDeflater(const PictureDeflater&) = delete;
  PictureDeflater& operator=(const PictureDeflater&) = delete;

  // Appends to *out the raw deflate blocks of data[history, size), whose matches may reach
  // back into data[0, history) (the rows above, deflated by someone else). last: the final
  // block; else the output ends with an empty stored block, on a byte boundary, so that the
  // next caller's blocks can follow it. The output depends only on the arguments.
  void Compress(const uint8_t* data, size_t history, size_t size, const PictureRepeats& repeats,
                bool last, std::vector<uint8_t>* out);

  int level() const { return level_; }

 private:
  struct Token {
    uint16_t length;  // 0: a literal
    uint16_t value;   // the literal, or the distance
  };
  // The best match at data[at] (0: none), its distance and its score in bits saved.
  size_t FindMatch(const uint8_t* data, size_t at, size_t end, size_t* distance, long* score) const;
  void Insert(const uint8_t* data, size_t at, size_t end);
  void FlushBlock(const uint8_t* data, size_t begin, size_t end, bool final);

  int level_;
  int hash_depth_;
  int lazy_below_;
  size_t insert_stride_;
  const PictureRepeats* repeats_ = nullptr;
  // The last position + 1 of each hash (0: none), and of each position's hash before it,
  // in one block of tables shared out among the deflaters.
  struct GiveBack {
    void operator()(int32_t* tables) const;
  };
  std::unique_ptr<int32_t[], GiveBack> tables_;
  int32_t* head_ = nullptr;
  int32_t* chain_ = nullptr;
  bool head_used_ = false;
  std::vector<Token> tokens_;
  // The bit writer.
  std::vector<uint8_t>* out_ = nullptr;
  uint64_t bits_ = 0;
  int bit_count_ = 0;
  void PutBits(uint32_t value, int count);
  void AlignToByte();
};

}  // namespace ansiscope
