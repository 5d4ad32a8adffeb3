// A GIF89a stream of 16-colour frames: the header and colour table, comments, frames with
// their delay, and an LZW encoder made for small frames of few colours (a table of codes
// indexed directly, reset in time proportional to what was added). The codes are those of
// the common encoder's rule: clear code first, widths raised once a code is due, a clear
// when the table is full. A frame given whole whose pixels were encoded before takes the
// bytes they made then: art repeats its glyphs, and each frame's codes begin afresh.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace ansiscope {

class GifWriter {
 public:
  GifWriter();

  // "GIF89a", the logical screen of width x height and the 16 colours (RGB triples).
  void Header(int width, int height, const uint8_t (&rgb)[16][3]);
  // A comment extension of at most 255 bytes.
  void Comment(std::string_view text);
  // A frame shown for delay_cs, drawn over the frames before it (no disposal): its
  // rectangle, then exactly width * height pixels (values below 16) through Pixels.
  void BeginFrame(uint16_t delay_cs, int left, int top, int width, int height);
  void Pixels(const uint8_t* pixels, size_t n);
  void Trailer();

  // Frames given whole (one Pixels call) and found among those encoded before.
  uint64_t frames_recalled() const { return frames_recalled_; }

  // The bytes made so far, to be written out and then cleared.
  std::vector<uint8_t>& bytes() { return out_; }

 private:
  static constexpr int kMinCodeBits = 4;
  static constexpr uint32_t kClear = 1u << kMinCodeBits;
  static constexpr uint32_t kEnd = kClear + 1;
  static constexpr uint32_t kMaxCode = 4095;
  static constexpr uint32_t kNone = 0xFFFF;

  void Code(uint32_t code);
  // The low byte of the bits into the data sub-block, which goes out when full.
  void BlockByte();
  void EndFrame();
  void ResetTable();
  // A whole frame's pixels: its data sub-blocks (codes, then the end of the blocks) from
  // the bytes these pixels made before, or encoded and kept for next time.
  void WholeFrame(const uint8_t* pixels, size_t n);
  void Encode(const uint8_t* pixels, size_t n);
  void Byte(uint8_t b) { out_.push_back(b); }
  void Word(int v) {
    out_.push_back(static_cast<uint8_t>(v & 0xFF));
    out_.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  }

  std::vector<uint8_t> out_;
  // The string (prefix code, pixel) at prefix * 16 + pixel: its code times 16, where its
  // own extensions begin (at most 65,520), so that the next look-up needs no multiply;
  // kNone if none.
  std::vector<uint16_t> next_;
  // For each code made since the last reset, the entry of next_ that holds it.
  std::vector<uint32_t> key_of_code_;
  uint8_t block_[256] = {};  // the data sub-block being filled: its length, then bytes
  uint64_t bits_ = 0;
  int bit_count_ = 0;
  int code_bits_ = kMinCodeBits + 1;
  uint32_t next_code_ = kEnd + 1;
  uint32_t code_limit_ = 1u << (kMinCodeBits + 1);
  uint32_t current_ = kNone;  // the code of the string read so far
  size_t pixels_left_ = 0;

  // Frames encoded before, by their pixels: a table of slots indexed by the pixels' hash,
  // each naming its pixels and their data sub-blocks in store_. Emptied once it holds
  // kRecallBytes or its slots are half used; frames past kRecallMaxPixels are not kept.
  static constexpr size_t kRecallSlots = 4096;
  static constexpr size_t kRecallMaxPixels = 16 * 1024;
  static constexpr size_t kRecallBytes = 2 * 1024 * 1024;
  struct Recalled {
    uint64_t hash = 0;
    uint32_t pixels_at = 0;  // in store_: the pixels, then the bytes they made
    uint32_t pixel_count = 0;
    uint32_t byte_count = 0;  // 0: an empty slot
  };
  std::vector<Recalled> recalled_;
  std::vector<uint8_t> store_;
  size_t recalled_count_ = 0;
  uint64_t frames_recalled_ = 0;
};

}  // namespace ansiscope
