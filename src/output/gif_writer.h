// A GIF89a stream of 16-colour frames: the header and colour table, comments, frames with
// their delay, and an LZW encoder made for small frames of few colours (a table of codes
// indexed directly, reset in time proportional to what was added). The codes are those of
// the common encoder's rule: clear code first, widths raised once a code is due, a clear
// when the table is full.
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
};

}  // namespace ansiscope
