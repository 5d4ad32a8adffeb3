// The picture deflater's streams, inflated by zlib: every level gives back the bytes, alone or
// as pieces that reach back into the piece before.
#include "output/png_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace ansiscope::testing {
namespace {

// Inflates a raw deflate stream whose matches may reach into dictionary; empty on error.
std::vector<uint8_t> Inflate(const std::vector<uint8_t>& stream, const uint8_t* dictionary,
                             size_t dictionary_bytes, size_t expected_bytes, std::string* why) {
  std::vector<uint8_t> out(expected_bytes + 1);
  z_stream z = {};
  inflateInit2(&z, -15);
  if (dictionary_bytes > 0) {
    const size_t keep = std::min<size_t>(dictionary_bytes, 32768);
    inflateSetDictionary(&z, dictionary + dictionary_bytes - keep, static_cast<uInt>(keep));
  }
  z.next_in = const_cast<uint8_t*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int rc = inflate(&z, Z_FINISH);
  if (rc != Z_STREAM_END || z.avail_in != 0) {
    *why = "inflate: " + std::to_string(rc) + (z.msg ? std::string(" ") + z.msg : "") + ", left " +
           std::to_string(z.avail_in) + " bytes";
    inflateEnd(&z);
    return {};
  }
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

// The kinds of data that take each of the encoder's paths: stored blocks (noise, and more
// of it than one stored block holds), the fixed code (a few bytes), dynamic codes with
// long and short matches, all 256 byte values, and text-cell pictures.
std::vector<uint8_t> Data(const std::string& kind, size_t line_bytes) {
  std::mt19937 rng(7);
  std::vector<uint8_t> d;
  if (kind == "noise") {
    d.resize(200000);
    for (uint8_t& b : d) b = static_cast<uint8_t>(rng());
  } else if (kind == "few bytes") {
    d = {1, 2, 3, 1, 2, 3, 1, 2, 3, 9};
  } else if (kind == "one byte") {
    d = {0xC4};
  } else if (kind == "one value") {
    d.assign(100000, 0x77);
  } else if (kind == "every value") {
    for (int i = 0; i < 5000; ++i) d.push_back(static_cast<uint8_t>(i * 37 + i / 256));
  } else if (kind == "cells") {
    // Lines of 4-byte cells, a glyph of 16 lines in each, the cells' glyphs drawn at random.
    const size_t rows = std::clamp<size_t>(200000 / line_bytes, 40, 600);
    d.resize(rows * line_bytes);
    std::vector<uint32_t> cell_of((line_bytes - 1) / 4 + 1);
    for (size_t y = 0; y < rows; ++y) {
      if (y % 16 == 0) {
        for (uint32_t& c : cell_of) c = rng() % 40;
      }
      uint8_t* line = &d[y * line_bytes];
      line[0] = 0;
      for (size_t x = 1; x < line_bytes; ++x) {
        const uint32_t c = cell_of[(x - 1) / 4];
        line[x] = static_cast<uint8_t>((c * 0x9E3779B1u >> ((y % 16) + (x - 1) % 4)) & 0x33);
      }
    }
  }
  return d;
}

TEST(PictureDeflate, EveryLevelInflatesBackToItsInput) {
  const char* kinds[] = {"noise", "few bytes", "one byte", "one value", "every value", "cells"};
  for (const char* kind : kinds) {
    // Lines of 8-dot and 9-dot text, tiny lines, and lines wider than the window.
    for (size_t line_bytes : {size_t{321}, size_t{361}, size_t{5}, size_t{40001}}) {
      const std::vector<uint8_t> data = Data(kind, line_bytes);
      const PictureRepeats repeats = RepeatsOf(line_bytes, line_bytes == 361 ? 9 : 4, 16);
      for (int level = kPngLevelMin; level <= kPngLevelMax; ++level) {
        SCOPED_TRACE(std::string(kind) + ", lines of " + std::to_string(line_bytes) + ", level " +
                     std::to_string(level));
        PictureDeflater deflater(level);
        std::vector<uint8_t> stream;
        deflater.Compress(data.data(), 0, data.size(), repeats, true, &stream);
        std::string why;
        EXPECT_EQ(Inflate(stream, nullptr, 0, data.size(), &why), data) << why;
        // Noise goes stored, a single value in long matches.
        if (std::string(kind) == "noise") {
          EXPECT_LT(stream.size(), data.size() + 100);
        }
        if (std::string(kind) == "one value") {
          EXPECT_LT(stream.size(), 1000u);
        }
      }
    }
  }
  PictureDeflater deflater;
  std::vector<uint8_t> stream;
  deflater.Compress(nullptr, 0, 0, RepeatsOf(321, 4, 16), true, &stream);
  std::string why;
  EXPECT_TRUE(Inflate(stream, nullptr, 0, 0, &why).empty()) << why;
  EXPECT_TRUE(why.empty()) << why;
}

// Pieces deflated apart, each reaching back into the piece before, join into one stream;
// a deflater's output does not depend on what it deflated before.
TEST(PictureDeflate, PiecesJoinAndReachIntoTheRowsAbove) {
  const size_t line_bytes = 321;
  const std::vector<uint8_t> data = Data("cells", line_bytes);
  const PictureRepeats repeats = RepeatsOf(line_bytes, 4, 16);
  for (int level : {1, 4, 6, 9}) {
    SCOPED_TRACE("level " + std::to_string(level));
    PictureDeflater deflater(level);
    // Pieces of 37 lines, the ones after the first with 20 lines above them as history.
    const size_t piece = 37 * line_bytes, history = 20 * line_bytes;
    std::vector<uint8_t> joined, first_piece;
    for (size_t at = 0; at < data.size(); at += piece) {
      const size_t before = std::min(at, history);
      const size_t end = std::min(data.size(), at + piece);
      std::vector<uint8_t> out;
      deflater.Compress(data.data() + at - before, before, end - at + before, repeats,
                        end == data.size(), &out);
      if (at == 0) first_piece = out;
      if (end != data.size()) {
        // Each piece but the last ends on the empty stored block that aligns it.
        ASSERT_GE(out.size(), 4u);
        EXPECT_EQ(0, std::memcmp(out.data() + out.size() - 4, "\x00\x00\xFF\xFF", 4));
      }
      joined.insert(joined.end(), out.begin(), out.end());
    }
    std::string why;
    EXPECT_EQ(Inflate(joined, nullptr, 0, data.size(), &why), data) << why;

    std::vector<uint8_t> again;
    deflater.Compress(data.data(), 0, piece, repeats, false, &again);
    EXPECT_EQ(again, first_piece) << "the first piece deflated again differs";
    PictureDeflater fresh(level);
    std::vector<uint8_t> from_fresh;
    fresh.Compress(data.data(), 0, piece, repeats, false, &from_fresh);
    EXPECT_EQ(from_fresh, first_piece) << "a fresh deflater differs";
  }
}

// Deflaters hand their tables on to the next ones, and what one left in them must not show.
// Only an entry for a 4-byte string not yet seen could: the one before saw the string where
// the next one's data has only its first 3 bytes, so that a table not cleared would turn the
// string's first place in the next data into a 3-byte match.
TEST(PictureDeflate, TablesLeftBehindDoNotShow) {
  const uint8_t four[4] = {0x51, 0x52, 0x53, 0x54};
  std::mt19937 rng(11);
  std::vector<uint8_t> before(4000), after;
  for (uint8_t& v : before) v = static_cast<uint8_t>(rng() % 200 + 56);
  after = before;
  std::memcpy(&before[1000], four, 4);
  std::memcpy(&after[1000], four, 3);
  after[1003] = 0x01;
  std::memcpy(&after[1020], four, 4);
  const PictureRepeats repeats = RepeatsOf(321, 4, 16);
  for (int level : {3, 6, 9}) {
    SCOPED_TRACE("level " + std::to_string(level));
    // More deflaters at once than any test before left tables for: the last has new ones.
    std::vector<std::unique_ptr<PictureDeflater>> held;
    for (int i = 0; i < 40; ++i) held.push_back(std::make_unique<PictureDeflater>(level));
    std::vector<uint8_t> from_new, out;
    held.back()->Compress(after.data(), 0, after.size(), repeats, true, &from_new);
    for (auto& deflater : held) deflater->Compress(before.data(), 0, 1010, repeats, true, &out);
    held.clear();
    PictureDeflater reused(level);
    std::vector<uint8_t> from_reused;
    reused.Compress(after.data(), 0, after.size(), repeats, true, &from_reused);
    EXPECT_EQ(from_reused, from_new);
  }
}

}  // namespace
}  // namespace ansiscope::testing
