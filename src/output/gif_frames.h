// The frames of a GIF encoded beside the program's thread: each frame's rectangle and
// pixels go into a batch, and a worker thread encodes the batches in order while the
// program goes on. At each hand-over the bytes of the batch kDepth before come back (once
// encoded), so that the file is written on the caller's thread at the same points
// whatever the worker's pace; the rest come at the end. A GIF of one batch is encoded at
// the end on the caller's thread, with no worker, and so is each batch as it is handed
// over where the process may use one core only.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "output/gif_writer.h"

namespace ansiscope {

class GifFrameEncoder {
 public:
  GifFrameEncoder();
  ~GifFrameEncoder();
  GifFrameEncoder(const GifFrameEncoder&) = delete;
  GifFrameEncoder& operator=(const GifFrameEncoder&) = delete;

  // A frame as GifWriter takes one: its delay and rectangle, then exactly width * height
  // pixels (values below 16) through Pixels.
  void BeginFrame(uint16_t delay_cs, int left, int top, int width, int height);
  void Pixels(const uint8_t* pixels, size_t n) {
    filling_.pixels.insert(filling_.pixels.end(), pixels, pixels + n);
  }
  // Room for the next n pixels of the frame, to be written there: as Pixels, in place.
  uint8_t* PixelRoom(size_t n) {
    const size_t at = filling_.pixels.size();
    filling_.pixels.resize(at + n);
    return filling_.pixels.data() + at;
  }
  // The bytes of the frames encoded so far, in order, moved to the end of out.
  void TakeEncoded(std::vector<uint8_t>& out);
  // Every frame begun encoded, and the bytes not yet taken moved to the end of out.
  void Finish(std::vector<uint8_t>& out);

 private:
  // Pixels a batch gathers before it goes to the worker, and the batches handed over
  // before the first comes back: room for the worker to fall behind and catch up.
  static constexpr size_t kBatchPixels = size_t{1} << 16;
  static constexpr uint64_t kDepth = 8;
  struct Frame {
    uint16_t delay_cs;
    int left, top, width, height;
  };
  struct Batch {
    std::vector<Frame> frames;
    std::vector<uint8_t> pixels;  // the frames' pixels one after another
    std::vector<uint8_t> encoded;
  };
  static void Encode(GifWriter& writer, Batch& batch);
  void HandOver();
  // The oldest batch handed over, once encoded: its bytes to ready_ (mutex_ held).
  void TakeOldest(std::unique_lock<std::mutex>& lock);
  void WorkerLoop();
  void StopWorker();

  const bool one_core_;
  Batch filling_;               // the caller's
  Batch spare_;                 // a batch taken back, for its room
  std::vector<uint8_t> ready_;  // encoded, not yet taken
  // Shared with the worker under mutex_: the batches handed over and not yet taken back,
  // numbered from taken_ to handed_; the worker encodes them in order, encoded_ so far.
  // The worker alone touches the batch it is encoding and the writer.
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable work_done_;
  std::deque<Batch> batches_;
  uint64_t taken_ = 0;
  uint64_t encoded_ = 0;
  uint64_t handed_ = 0;
  bool stopping_ = false;
  GifWriter writer_;
  std::thread worker_;
};

}  // namespace ansiscope
