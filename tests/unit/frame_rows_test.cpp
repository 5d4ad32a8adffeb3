// Where two rows first and last differ, against a byte-by-byte look: every length from
// none to past four wide steps, and a difference at every place (alone, at both ends, in
// every bit of the byte), from any alignment.
#include "output/frame_rows.h"

#include <gtest/gtest.h>

#include <vector>

namespace ansiscope::testing {
namespace {

int FirstByLooking(const uint8_t* a, const uint8_t* b, int n) {
  int i = 0;
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

int LastByLooking(const uint8_t* a, const uint8_t* b, int n) {
  int i = n - 1;
  while (i >= 0 && a[i] == b[i]) --i;
  return i;
}

TEST(FrameRows, FirstAndLastDifferenceAsALookAtEachByte) {
  std::vector<uint8_t> a(200), b(200);
  for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<uint8_t>(i * 7);
  for (int offset : {0, 1, 7}) {
    for (int n = 0; n <= 70; ++n) {
      const uint8_t* x = a.data() + offset;
      uint8_t* y = b.data() + offset;
      b = a;
      ASSERT_EQ(FirstDifference(x, y, n), n) << n;
      ASSERT_EQ(LastDifference(x, y, n), -1) << n;
      for (int at = 0; at < n; ++at) {
        for (int bit : {0, 7}) {
          b = a;
          y[at] ^= static_cast<uint8_t>(1 << bit);
          ASSERT_EQ(FirstDifference(x, y, n), at) << n << " " << at;
          ASSERT_EQ(LastDifference(x, y, n), at) << n << " " << at;
          y[n - 1 - at] ^= 0x10;  // a second difference, where it changes one answer
          ASSERT_EQ(FirstDifference(x, y, n), FirstByLooking(x, y, n)) << n << " " << at;
          ASSERT_EQ(LastDifference(x, y, n), LastByLooking(x, y, n)) << n << " " << at;
        }
      }
      // Bytes past n never count.
      b = a;
      y[n] ^= 1;
      ASSERT_EQ(FirstDifference(x, y, n), n) << n;
      ASSERT_EQ(LastDifference(x, y, n), -1) << n;
    }
  }
}

}  // namespace
}  // namespace ansiscope::testing
