#include "output/png_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "render/text_render.h"

namespace ansiscope {

namespace {

void PutBe32(uint8_t* out, uint32_t v) {
  out[0] = static_cast<uint8_t>(v >> 24);
  out[1] = static_cast<uint8_t>(v >> 16);
  out[2] = static_cast<uint8_t>(v >> 8);
  out[3] = static_cast<uint8_t>(v);
}

}  // namespace

bool PngBandWriter::Fail(const std::string& what) {
  if (error_.empty()) {
    if (file_ && !file_->error().empty()) {
      error_ = file_->error();
    } else {
      error_ = (file_ ? file_->path() + ": " : std::string()) + what;
    }
  }
  return false;
}

bool PngBandWriter::WriteChunk(const char type[4], const uint8_t* data, size_t n) {
  uint8_t head[8];
  PutBe32(head, static_cast<uint32_t>(n));
  std::memcpy(head + 4, type, 4);
  uLong crc = crc32(0, head + 4, 4);
  if (n > 0) crc = crc32_z(crc, data, n);
  uint8_t tail[4];
  PutBe32(tail, static_cast<uint32_t>(crc));
  if (!file_->Write(head, 8) || (n > 0 && !file_->Write(data, n)) || !file_->Write(tail, 4)) {
    return Fail("write failed");
  }
  return true;
}

bool PngBandWriter::Begin(OutputFile* file, int width, int height, unsigned threads,
                          size_t idat_chunk_bytes, const uint8_t (*palette)[3]) {
  file_ = file;
  idat_chunk_bytes_ = idat_chunk_bytes;
  width_ = width;
  height_ = height;
  error_.clear();
  if (width <= 0 || height <= 0) return Fail("PNG encoding failed: empty picture");
  if (threads == 0) threads = std::max(1u, std::thread::hardware_concurrency());
  // One band waits to be written while the others are deflated.
  max_in_flight_ = threads + 1;
  threads_ = threads;
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  uint8_t ihdr[13];
  PutBe32(ihdr, static_cast<uint32_t>(width));
  PutBe32(ihdr + 4, static_cast<uint32_t>(height));
  ihdr[8] = 4;   // bit depth
  ihdr[9] = 3;   // indexed colour
  ihdr[10] = 0;  // deflate
  ihdr[11] = 0;  // adaptive filtering, filter 0 on every line here
  ihdr[12] = 0;  // not interlaced
  uint8_t plte[16 * 3];
  std::memcpy(plte, palette, sizeof plte);
  if (!file_->Write(kSignature, 8)) return Fail("write failed");
  return WriteChunk("IHDR", ihdr, sizeof ihdr) && WriteChunk("PLTE", plte, sizeof plte);
}

namespace {

constexpr size_t kDeflateWindow = 32768;

// Deflates what is in z's input, growing out as needed; false on a deflate error.
bool DeflateInto(z_stream& z, int flush, std::vector<uint8_t>* out, size_t* produced) {
  for (;;) {
    if (out->size() - *produced < 4096) out->resize(out->size() * 2 + 4096);
    z.next_out = out->data() + *produced;
    z.avail_out = static_cast<uInt>(out->size() - *produced);
    const int rc = deflate(&z, flush);
    *produced = out->size() - z.avail_out;
    if (rc == Z_STREAM_END) return true;
    if (rc != Z_OK && rc != Z_BUF_ERROR) return false;
    if (rc == Z_BUF_ERROR && z.avail_out > 0 && flush == Z_FINISH) return false;  // stuck
    // Done when the input is taken and deflate had room to spare for what it flushed.
    if (z.avail_in == 0 && z.avail_out > 0 && flush != Z_FINISH) return true;
  }
}

// Fills, packs and deflates one band on a worker, with the worker's buffer and stream. The
// rows go through a small buffer a few at a time, so a band's pixels are never all held.
bool DeflateBand(int width, int rows, int prime_rows, bool last, const PngBandWriter::FillRow& fill,
                 std::vector<uint8_t>& chunk, z_stream& z, std::vector<uint8_t>* out,
                 uint32_t* adler, size_t* raw_bytes) {
  const size_t line_bytes = 1 + (static_cast<size_t>(width) + 1) / 2;
  const int chunk_rows = static_cast<int>(std::max<size_t>(1, kDeflateWindow / line_bytes));
  chunk.resize(line_bytes * static_cast<size_t>(chunk_rows));
  auto render = [&](int first, int count) {
    for (int r = 0; r < count; ++r) {
      uint8_t* line = chunk.data() + line_bytes * static_cast<size_t>(r);
      line[0] = 0;  // filter: none, as for every palette picture
      fill(first + r, line + 1);
    }
    return line_bytes * static_cast<size_t>(count);
  };
  if (deflateReset(&z) != Z_OK) return false;
  // The rows just above the band, as much as fits the window, become its history.
  if (prime_rows > 0) {
    const int count = std::min(prime_rows, chunk_rows);
    const size_t n = render(-count, count);
    if (deflateSetDictionary(&z, chunk.data(), static_cast<uInt>(n)) != Z_OK) return false;
  }
  *adler = 1;
  *raw_bytes = 0;
  size_t produced = 0;
  out->clear();
  for (int first = 0; first < rows; first += chunk_rows) {
    const size_t n = render(first, std::min(chunk_rows, rows - first));
    *adler = static_cast<uint32_t>(adler32_z(*adler, chunk.data(), n));
    *raw_bytes += n;
    z.next_in = chunk.data();
    z.avail_in = static_cast<uInt>(n);
    if (!DeflateInto(z, Z_NO_FLUSH, out, &produced)) return false;
  }
  z.avail_in = 0;
  if (!DeflateInto(z, last ? Z_FINISH : Z_SYNC_FLUSH, out, &produced)) return false;
  out->resize(produced);
  return true;
}

}  // namespace

// A deflate stream with its row buffer, kept from band to band by the thread that uses it.
struct PngBandWriter::Deflater {
  Deflater() {
    // The default level, raw deflate: the zlib header and checksum are written once.
    ok = deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~Deflater() {
    if (ok) deflateEnd(&z);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;

  Band Run(int width, const Job& job) {
    Band band;
    band.ok = ok && DeflateBand(width, job.rows, job.prime_rows, job.last, job.fill, raw, z,
                                &band.deflated, &band.adler, &band.raw_bytes);
    return band;
  }

  z_stream z = {};
  bool ok = false;
  std::vector<uint8_t> raw;
};

PngBandWriter::PngBandWriter() = default;

PngBandWriter::~PngBandWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void PngBandWriter::WorkerLoop() {
  Deflater deflater;
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      work_ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) break;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    job.done.set_value(deflater.Run(width_, job));
  }
}

bool PngBandWriter::WriteBand(int rows, int prime_rows, FillRow fill) {
  if (!error_.empty()) return false;
  if (rows <= 0 || rows > height_ - rows_submitted_ || prime_rows < 0 ||
      prime_rows > rows_submitted_) {
    return Fail("PNG encoding failed: rows");
  }
  rows_submitted_ += rows;
  Job job;
  job.rows = rows;
  job.prime_rows = prime_rows;
  job.last = rows_submitted_ == height_;
  job.fill = std::move(fill);
  in_flight_.push_back(job.done.get_future());
  if (threads_ == 1) {
    // One core: the band is deflated here, with no thread to start.
    if (!inline_deflater_) inline_deflater_ = std::make_unique<Deflater>();
    job.done.set_value(inline_deflater_->Run(width_, job));
    return WriteOldestBand();
  }
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
  }
  // Workers start as the bands come, up to one a core.
  if (workers_.size() < threads_ && workers_.size() < in_flight_.size()) {
    workers_.emplace_back([this] { WorkerLoop(); });
  }
  work_ready_.notify_one();
  while (in_flight_.size() >= max_in_flight_) {
    if (!WriteOldestBand()) return false;
  }
  return true;
}

bool PngBandWriter::WriteOldestBand() {
  Band band = in_flight_.front().get();
  in_flight_.pop_front();
  if (!band.ok) return Fail("PNG encoding failed: deflate");
  adler_ = header_written_ ? static_cast<uint32_t>(adler32_combine(
                                 adler_, band.adler, static_cast<z_off_t>(band.raw_bytes)))
                           : band.adler;
  if (!header_written_) {
    // zlib header: deflate with a 32 KB window, default level.
    band.deflated.insert(band.deflated.begin(), {0x78, 0x9C});
    header_written_ = true;
  }
  if (in_flight_.empty() && rows_submitted_ == height_) {
    uint8_t trailer[4];
    PutBe32(trailer, adler_);
    band.deflated.insert(band.deflated.end(), trailer, trailer + 4);
  }
  // Chunks of a fixed size where asked, else one a band.
  const size_t total = band.deflated.size();
  const size_t step = idat_chunk_bytes_ > 0 ? idat_chunk_bytes_ : std::max<size_t>(total, 1);
  for (size_t at = 0; at < total; at += step) {
    if (!WriteChunk("IDAT", band.deflated.data() + at, std::min(step, total - at))) return false;
  }
  return total > 0 || WriteChunk("IDAT", nullptr, 0);
}

bool PngBandWriter::End() {
  if (!error_.empty()) return false;
  if (rows_submitted_ != height_) return Fail("PNG encoding failed: rows missing");
  while (!in_flight_.empty()) {
    if (!WriteOldestBand()) return false;
  }
  return WriteChunk("IEND", nullptr, 0);
}

bool WritePng(const std::string& path, const uint8_t* pixels, int width, int height,
              std::string* error, int out_height) {
  OutputFile file;
  PngBandWriter png;
  const size_t row_bytes = static_cast<size_t>(width);
  if (out_height <= 0) out_height = height;
  auto pack = [pixels, width, row_bytes, height, out_height](int y, uint8_t* packed) {
    const int source = out_height == height ? y : StretchSourceRow(y, height, out_height);
    const uint8_t* row = pixels + static_cast<size_t>(source) * row_bytes;
    for (int x = 0; x < width; x += 2) {
      const uint8_t lo = x + 1 < width ? row[x + 1] & 0x0F : 0;
      packed[x / 2] = static_cast<uint8_t>((row[x] & 0x0F) << 4 | lo);
    }
  };
  bool ok = file.Open(path) && png.Begin(&file, width, out_height, 1, kSinglePictureIdatBytes) &&
            png.WriteBand(out_height, 0, pack) && png.End() && file.Commit();
  if (!ok) *error = !png.error().empty() ? png.error() : file.error();
  return ok;
}

}  // namespace ansiscope
