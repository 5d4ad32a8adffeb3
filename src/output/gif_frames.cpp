#include "output/gif_frames.h"

#include "output/picture_budget.h"

namespace ansiscope {

GifFrameEncoder::GifFrameEncoder() : one_core_(UsableCores() <= 1) {}

GifFrameEncoder::~GifFrameEncoder() {
  StopWorker();
}

void GifFrameEncoder::BeginFrame(uint16_t delay_cs, int left, int top, int width, int height) {
  // A batch holds whole frames: it goes over before the next frame begins.
  if (filling_.pixels.size() >= kBatchPixels) HandOver();
  filling_.frames.push_back({delay_cs, left, top, width, height});
}

void GifFrameEncoder::Encode(GifWriter& writer, Batch& batch) {
  const uint8_t* pixels = batch.pixels.data();
  for (const Frame& f : batch.frames) {
    writer.BeginFrame(f.delay_cs, f.left, f.top, f.width, f.height);
    const size_t n = static_cast<size_t>(f.width) * static_cast<size_t>(f.height);
    writer.Pixels(pixels, n);
    pixels += n;
  }
  batch.encoded.swap(writer.bytes());
  writer.bytes().clear();
  batch.frames.clear();
  batch.pixels.clear();
}

void GifFrameEncoder::TakeOldest(std::unique_lock<std::mutex>& lock) {
  work_done_.wait(lock, [this] { return encoded_ > taken_; });
  Batch& oldest = batches_.front();
  ready_.insert(ready_.end(), oldest.encoded.begin(), oldest.encoded.end());
  oldest.encoded.clear();
  spare_ = std::move(oldest);
  batches_.pop_front();
  ++taken_;
}

void GifFrameEncoder::HandOver() {
  if (one_core_) {
    // No core for a worker: the batch is encoded now, its bytes the next to go out.
    Encode(writer_, filling_);
    ready_.insert(ready_.end(), filling_.encoded.begin(), filling_.encoded.end());
    filling_.encoded.clear();
    return;
  }
  {
    std::unique_lock lock(mutex_);
    if (handed_ - taken_ >= kDepth) TakeOldest(lock);
    batches_.push_back(std::move(filling_));
    ++handed_;
  }
  filling_ = std::move(spare_);
  filling_.frames.clear();
  filling_.pixels.clear();
  if (!worker_.joinable()) {
    worker_ = std::thread([this] { WorkerLoop(); });
  } else {
    work_ready_.notify_one();
  }
}

void GifFrameEncoder::WorkerLoop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    work_ready_.wait(lock, [this] { return encoded_ < handed_ || stopping_; });
    if (encoded_ == handed_) return;
    // Its place in the queue holds while it is encoded: the caller takes back only
    // batches already encoded, and adds at the other end.
    Batch& batch = batches_[encoded_ - taken_];
    lock.unlock();
    Encode(writer_, batch);
    lock.lock();
    ++encoded_;
    work_done_.notify_one();
  }
}

void GifFrameEncoder::StopWorker() {
  if (!worker_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_one();
  worker_.join();
}

void GifFrameEncoder::TakeEncoded(std::vector<uint8_t>& out) {
  if (ready_.empty()) return;
  out.insert(out.end(), ready_.begin(), ready_.end());
  ready_.clear();
}

void GifFrameEncoder::Finish(std::vector<uint8_t>& out) {
  // The worker ends once every batch handed over is encoded; they go out in order, then
  // the last.
  StopWorker();
  {
    std::unique_lock lock(mutex_);
    while (taken_ < handed_) TakeOldest(lock);
  }
  Encode(writer_, filling_);
  ready_.insert(ready_.end(), filling_.encoded.begin(), filling_.encoded.end());
  filling_.encoded.clear();
  TakeEncoded(out);
}

}  // namespace ansiscope
