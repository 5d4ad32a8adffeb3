// The picture deflater on arbitrary bytes, split into a history and the part to compress,
// at any level and cell shape: what zlib inflates must be the bytes given, whatever they
// are, and bands joined one after another must inflate as one stream.
#include "output/png_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_machine.h"

namespace {

// Inflates raw deflate blocks; false when zlib finds them broken.
bool Inflate(const std::vector<uint8_t>& deflated, size_t expected, std::vector<uint8_t>* out) {
  z_stream z = {};
  if (inflateInit2(&z, -15) != Z_OK) return false;
  out->assign(expected + 1, 0);
  z.next_in = const_cast<uint8_t*>(deflated.data());
  z.avail_in = static_cast<uInt>(deflated.size());
  z.next_out = out->data();
  z.avail_out = static_cast<uInt>(out->size());
  const int r = inflate(&z, Z_FINISH);
  out->resize(z.total_out);
  inflateEnd(&z);
  return r == Z_STREAM_END;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace ansiscope;
  if (size < 4) return 0;
  // The shape: level, line width, cell shape, where the first band ends.
  const int level = kPngLevelMin + data[0] % (kPngLevelMax - kPngLevelMin + 1);
  const size_t line_bytes = 1 + data[1] % 200;
  const int cell_bytes = (data[2] & 1) ? 4 : (data[2] & 2) ? 9 : 0;
  const int cell_lines = cell_bytes ? 1 + (data[2] >> 2) % 32 : 0;
  const uint8_t* picture = data + 4;
  const size_t bytes = size - 4;
  const size_t split = bytes ? data[3] * bytes / 255 : 0;
  const PictureRepeats repeats = RepeatsOf(line_bytes, cell_bytes, cell_lines);

  // One band, then two bands, the second reaching back into the first.
  PictureDeflater deflater(level);
  std::vector<uint8_t> whole, joined, inflated;
  deflater.Compress(picture, 0, bytes, repeats, true, &whole);
  FUZZ_CHECK(Inflate(whole, bytes, &inflated));
  FUZZ_CHECK(inflated.size() == bytes && std::equal(inflated.begin(), inflated.end(), picture));
  deflater.Compress(picture, 0, split, repeats, false, &joined);
  deflater.Compress(picture, split, bytes, repeats, true, &joined);
  FUZZ_CHECK(Inflate(joined, bytes, &inflated));
  FUZZ_CHECK(inflated.size() == bytes && std::equal(inflated.begin(), inflated.end(), picture));
  return 0;
}
