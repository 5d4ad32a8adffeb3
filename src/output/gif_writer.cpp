#include "output/gif_writer.h"

#include <cstring>

namespace ansiscope {

namespace {

// A hash of n bytes, two words a step in two lanes.
uint64_t PixelHash(const uint8_t* p, size_t n) {
  constexpr uint64_t kMul = 0x9E3779B97F4A7C15u;
  uint64_t a = n * kMul, b = ~n;
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    uint64_t x, y;
    std::memcpy(&x, p + i, 8);
    std::memcpy(&y, p + i + 8, 8);
    a = (a ^ x) * kMul;
    b = (b ^ y) * kMul;
    a ^= a >> 29;
    b ^= b >> 31;
  }
  uint64_t x = 0, y = 0;
  const size_t rest = n - i;
  std::memcpy(&x, p + i, rest < 8 ? rest : 8);
  if (rest > 8) std::memcpy(&y, p + i + 8, rest - 8);
  a = (a ^ x) * kMul;
  b = (b ^ y) * kMul;
  const uint64_t h = (a ^ (b >> 32) ^ (b << 32)) * kMul;
  return h ^ (h >> 32);
}

}  // namespace

GifWriter::GifWriter() = default;

void GifWriter::Header(int width, int height, const uint8_t (&rgb)[16][3]) {
  for (char c : std::string_view("GIF89a")) Byte(static_cast<uint8_t>(c));
  Word(width);
  Word(height);
  Byte(0x80 | (3 << 4) | 3);  // a global table of 16 colours, 4 bits of colour resolution
  Byte(0);                    // background colour
  Byte(0);                    // no aspect ratio
  for (const auto& colour : rgb) out_.insert(out_.end(), colour, colour + 3);
}

void GifWriter::Comment(std::string_view text) {
  Byte(0x21);
  Byte(0xFE);
  Byte(static_cast<uint8_t>(text.size()));
  out_.insert(out_.end(), text.begin(), text.end());
  Byte(0);
}

void GifWriter::BeginFrame(uint16_t delay_cs, int left, int top, int width, int height) {
  // Graphic control: no disposal, no transparent colour.
  for (uint8_t b : {0x21, 0xF9, 0x04, 0x04}) Byte(b);
  Word(delay_cs);
  Byte(0xFF);
  Byte(0);
  Byte(0x2C);
  Word(left);
  Word(top);
  Word(width);
  Word(height);
  Byte(0);  // no local table, not interlaced
  Byte(kMinCodeBits);
  if (next_.empty()) {  // made for the first frame: a writer of the header alone needs none
    next_.assign((kMaxCode + 1) * 16, static_cast<uint16_t>(kNone));
    key_of_code_.assign(kMaxCode + 1, 0);
  }
  ResetTable();
  bits_ = 0;
  bit_count_ = 0;
  block_[0] = 0;
  current_ = kNone;
  pixels_left_ = static_cast<size_t>(width) * static_cast<size_t>(height);
  Code(kClear);
}

void GifWriter::ResetTable() {
  for (uint32_t code = kEnd + 1; code < next_code_; ++code) {
    next_[key_of_code_[code]] = static_cast<uint16_t>(kNone);
  }
  code_bits_ = kMinCodeBits + 1;
  next_code_ = kEnd + 1;
  code_limit_ = 1u << code_bits_;
}

void GifWriter::BlockByte() {
  block_[++block_[0]] = static_cast<uint8_t>(bits_);
  if (block_[0] == 255) {
    out_.insert(out_.end(), block_, block_ + 256);
    block_[0] = 0;
  }
  bits_ >>= 8;
  bit_count_ -= 8;
}

void GifWriter::Code(uint32_t code) {
  bits_ |= static_cast<uint64_t>(code) << bit_count_;
  bit_count_ += code_bits_;
  while (bit_count_ >= 8) BlockByte();
  // The width grows once a code past what it holds has been made.
  if (next_code_ >= code_limit_ && code <= kMaxCode) code_limit_ = 1u << ++code_bits_;
}

void GifWriter::Pixels(const uint8_t* pixels, size_t n) {
  if (n == 0) return;
  if (n == pixels_left_ && current_ == kNone && n <= kRecallMaxPixels) {
    WholeFrame(pixels, n);
  } else {
    Encode(pixels, n);
  }
}

void GifWriter::WholeFrame(const uint8_t* pixels, size_t n) {
  if (recalled_.empty()) recalled_.resize(kRecallSlots);
  const uint64_t hash = PixelHash(pixels, n);
  size_t slot = hash % kRecallSlots;
  for (; recalled_[slot].byte_count != 0; slot = (slot + 1) % kRecallSlots) {
    const Recalled& r = recalled_[slot];
    if (r.hash != hash || r.pixel_count != n || std::memcmp(&store_[r.pixels_at], pixels, n) != 0) {
      continue;
    }
    // The codes began as every frame's do, after the clear code: the same bytes follow.
    const uint8_t* made = &store_[r.pixels_at + n];
    out_.insert(out_.end(), made, made + r.byte_count);
    bits_ = 0;
    bit_count_ = 0;
    pixels_left_ = 0;
    ++frames_recalled_;
    return;
  }
  const size_t start = out_.size();
  Encode(pixels, n);
  const size_t made = out_.size() - start;
  if (store_.size() + n + made > kRecallBytes || recalled_count_ >= kRecallSlots / 2) {
    std::fill(recalled_.begin(), recalled_.end(), Recalled{});
    store_.clear();
    recalled_count_ = 0;
    slot = hash % kRecallSlots;
  }
  recalled_[slot] = {hash, static_cast<uint32_t>(store_.size()), static_cast<uint32_t>(n),
                     static_cast<uint32_t>(made)};
  ++recalled_count_;
  store_.insert(store_.end(), pixels, pixels + n);
  store_.insert(store_.end(), out_.begin() + static_cast<ptrdiff_t>(start), out_.end());
}

void GifWriter::Encode(const uint8_t* pixels, size_t n) {
  size_t i = 0;
  // The string read so far (as where its extensions begin) and the table in registers: a
  // pixel that extends a known string, most of them, costs an add and a load.
  uint32_t row = current_ * 16;
  if (current_ == kNone) row = pixels[i++] * 16u;
  const uint16_t* const next = next_.data();
  for (; i < n; ++i) {
    const uint32_t pixel = pixels[i] & 0x0F;
    const uint32_t key = row + pixel;
    const uint16_t found = next[key];
    if (found != kNone) {
      row = found;
      continue;
    }
    Code(row / 16);
    row = pixel * 16;
    if (next_code_ >= kMaxCode) {
      Code(kClear);
      ResetTable();
    } else {
      key_of_code_[next_code_] = key;
      next_[key] = static_cast<uint16_t>(next_code_++ * 16);
    }
  }
  current_ = row / 16;
  pixels_left_ -= n;
  if (pixels_left_ == 0) EndFrame();
}

void GifWriter::EndFrame() {
  Code(current_);
  Code(kEnd);
  while (bit_count_ > 0) BlockByte();
  bits_ = 0;
  bit_count_ = 0;
  if (block_[0] != 0) out_.insert(out_.end(), block_, block_ + block_[0] + 1);
  block_[0] = 0;
  Byte(0);  // the end of the data sub-blocks
}

void GifWriter::Trailer() {
  Byte(0x3B);
}

}  // namespace ansiscope
