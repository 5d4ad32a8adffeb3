// Test helper: decodes an indexed PNG into one colour number per pixel.
#pragma once

#include <spng.h>

#include <cstdint>
#include <string>
#include <vector>

namespace ansiscope::testing {

// Only when ok is true do the other fields hold a whole picture: on failure pixels stays empty and
// error has libspng's text, though ihdr may already be filled in.
struct DecodedPng {
  bool ok = false;
  std::string error;
  spng_ihdr ihdr = {};
  spng_plte plte = {};
  std::vector<uint8_t> pixels;  // width x height palette indices
  // Unchecked: x must be below ihdr.width, or the index runs on into a later row, and y below
  // ihdr.height.
  uint8_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * ihdr.width + x]; }
};

inline DecodedPng DecodePng(const std::string& data) {
  DecodedPng png;
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_image_limits(ctx, 1u << 20, 1u << 24);
  spng_set_chunk_limits(ctx, 1u << 30, 1u << 30);
  int rc = spng_set_png_buffer(ctx, data.data(), data.size());
  if (rc == 0) rc = spng_get_ihdr(ctx, &png.ihdr);
  if (rc == 0) rc = spng_get_plte(ctx, &png.plte);
  size_t size = 0;
  if (rc == 0) rc = spng_decoded_image_size(ctx, SPNG_FMT_PNG, &size);
  std::vector<uint8_t> raw(size);
  // SPNG_FMT_PNG keeps the file's own packed indices instead of expanding them to RGB, so the
  // loops below unpack them.
  if (rc == 0) rc = spng_decode_image(ctx, raw.data(), size, SPNG_FMT_PNG, 0);
  spng_ctx_free(ctx);
  if (rc != 0) {
    png.error = spng_strerror(rc);
    return png;
  }
  const int depth = png.ihdr.bit_depth;
  // Rows start on whole bytes: 5 pixels at depth 4 are 20 bits, which take 3 bytes.
  const size_t stride = (static_cast<size_t>(png.ihdr.width) * depth + 7) / 8;
  png.pixels.resize(static_cast<size_t>(png.ihdr.width) * png.ihdr.height);
  for (uint32_t y = 0; y < png.ihdr.height; ++y) {
    for (uint32_t x = 0; x < png.ihdr.width; ++x) {
      const size_t bit = static_cast<size_t>(x) * depth;
      const uint8_t byte = raw[y * stride + bit / 8];
      // The leftmost pixel sits in the high bits: at depth 4, x = 0 shifts by 4 and x = 1 by 0.
      const int shift = 8 - depth - static_cast<int>(bit % 8);
      png.pixels[static_cast<size_t>(y) * png.ihdr.width + x] =
          static_cast<uint8_t>((byte >> shift) & ((1 << depth) - 1));
    }
  }
  png.ok = true;
  return png;
}

}  // namespace ansiscope::testing
