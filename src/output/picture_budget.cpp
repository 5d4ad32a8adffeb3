#include "output/picture_budget.h"

#include <sched.h>

#include <algorithm>
#include <thread>

#include "output/thumbnail.h"

namespace ansiscope {

namespace {

// A worker's deflater: its hash heads and chains and its block of tokens, with room.
constexpr uint64_t kDeflaterBytes = uint64_t{1} << 20;
// A thumbnail beside its held rows: two zlib streams at level 9 and its rows.
constexpr uint64_t kThumbnailStreamBytes = uint64_t{1} << 20;

std::string Figure(uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

std::string Size(const PictureSize& size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// The band each worker fills and deflates, the bands in flight as deflated (at most about
// as large) with the copy of each kept for a thumbnail, the workers' deflaters and the
// thumbnail's own. threads 0: the whole picture one band on the caller's thread.
uint64_t PngEncoderBytes(uint64_t band_bytes, unsigned threads, bool thumbnail) {
  const uint64_t workers = std::max(threads, 1u);
  const uint64_t in_flight = threads > 1 ? uint64_t{kBandsInFlightPerWorker} * threads : 1;
  return workers * (band_bytes + kDeflaterBytes) + in_flight * band_bytes * (thumbnail ? 2 : 1) +
         (thumbnail ? kThumbnailHeldBytes + kThumbnailStreamBytes : 0);
}

}  // namespace

unsigned UsableCores() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

uint64_t ThumbnailPixels(const PictureSize& picture, int thumbnail_width) {
  if (thumbnail_width <= 0 || picture.width == 0) return 0;
  const uint64_t width = std::min<uint64_t>(static_cast<uint64_t>(thumbnail_width), picture.width);
  const uint64_t height =
      std::clamp<uint64_t>((picture.height * width + picture.width / 2) / picture.width, 1,
                           std::max<uint64_t>(picture.height, 1));
  return width * height;
}

std::string PngOverBudget(const PictureSize& picture, uint64_t band_bytes, int thumbnail_width,
                          unsigned* threads, const char* what) {
  if (picture.pixels() > kMaxPicturePixels ||
      (picture.height > 0 && picture.width > kMaxPicturePixels / picture.height)) {
    return std::string(what) + " would be " + Size(picture) + " pixels, past the " +
           Figure(kMaxPicturePixels) + " a picture may have";
  }
  const uint64_t thumbnail = ThumbnailPixels(picture, thumbnail_width);
  if (thumbnail > kMaxThumbnailPixels) {
    return "its thumbnail would have " + Figure(thumbnail) + " pixels, past the " +
           Figure(kMaxThumbnailPixels) + " a thumbnail may have (a narrower --thumbnail fits)";
  }
  unsigned wanted = !threads ? 0 : *threads == 0 ? UsableCores() : *threads;
  while (wanted > 1 && PngEncoderBytes(band_bytes, wanted, thumbnail > 0) > kMaxEncoderBytes) {
    --wanted;
  }
  const uint64_t bytes = PngEncoderBytes(band_bytes, wanted, thumbnail > 0);
  if (bytes > kMaxEncoderBytes) {
    return std::string(what) + "'s encoder would hold " + Figure(bytes) + " bytes, past the " +
           Figure(kMaxEncoderBytes) + " it may";
  }
  if (threads) *threads = wanted;
  return "";
}

std::string GifOverBudget(const PictureSize& frame, uint64_t canvas_pixels) {
  if (frame.pixels() > kMaxGifFramePixels) {
    return "the GIF's frames would be " + Size(frame) + " pixels, past the " +
           Figure(kMaxGifFramePixels) + " a frame may have";
  }
  // Three canvases (written, shown, a fresh rendering) and a frame's codes, 12 bits a pixel
  // at worst.
  const uint64_t bytes = 3 * canvas_pixels + frame.pixels() * 3 / 2;
  if (bytes > kMaxEncoderBytes) {
    return "the GIF's encoder would hold " + Figure(bytes) + " bytes, past the " +
           Figure(kMaxEncoderBytes) + " it may";
  }
  return "";
}

uint64_t CanvasRowsWithinBudget(uint64_t width, uint64_t screen_lines, uint64_t screen_rows,
                                int thumbnail_width) {
  if (width == 0 || screen_lines == 0 || screen_rows == 0) return 0;
  // The lines the budget allows, then those of the thumbnail's: its pixels grow with the
  // square of its width over the picture's.
  uint64_t lines = kMaxPicturePixels / width;
  if (thumbnail_width > 0) {
    const uint64_t across = std::min<uint64_t>(static_cast<uint64_t>(thumbnail_width), width);
    lines = std::min(lines, kMaxThumbnailPixels / across * width / across);
  }
  return lines / screen_lines * screen_rows + (lines % screen_lines) * screen_rows / screen_lines;
}

}  // namespace ansiscope
