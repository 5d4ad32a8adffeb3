/*
 * Encodes a picture as a PNG from rows drawn on demand, in bands that several threads can deflate
 * at once. A band's fill function travels in a job to a worker, which hands back the deflated
 * bytes and their checksum through a future. The caller's thread takes the futures in the order
 * the bands were given and writes the file, so it does not matter which worker finishes first.
 * Begin comes first, then bands from top to bottom until their rows equal the height, then End,
 * and CommitThumbnail once the picture's own file is committed.
 */
#include "output/png_writer.h"

#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "output/adler32.h"
#include "output/picture_budget.h"
#include "output/png_chunk.h"
#include "output/thumbnail.h"
#include "render/text_render.h"

namespace ansiscope {

namespace {

// Deflate matches reach back at most 32 KB, so rows further above a band than this cannot help it.
constexpr size_t kDeflateWindow = 32768;

// The bytes of a line of width pixels, its filter byte included.
size_t LineBytes(int width, bool true_colour) {
  const size_t w = static_cast<size_t>(width);
  // Packed rows round up to whole bytes: 5 pixels take 3 bytes and the filter byte makes 4,
  // against 16 in 24 bits.
  return 1 + (true_colour ? 3 * w : (w + 1) / 2);
}

// The repeats of a picture of this encoding: a text cell of 8 dots is 4 bytes; two of 9
// dots are 9; in 24 bits a cell is 3 bytes a dot.
PictureRepeats RepeatsFor(int width, const PngEncoding& encoding) {
  const size_t line_bytes = LineBytes(width, encoding.true_colour);
  const int cell_dots = encoding.cell_width;
  // An odd cell ends in the middle of a byte when packed, so the byte pattern repeats only every
  // second cell.
  const int cell_bytes = cell_dots <= 0         ? 0
                         : encoding.true_colour ? 3 * cell_dots
                         : cell_dots % 2 == 0   ? cell_dots / 2
                                                : cell_dots;
  return RepeatsOf(line_bytes, cell_bytes, encoding.cell_height);
}

// A 24-bit line of width pixels, each drawn scale times.
void ExpandRgb(const uint8_t* rgb, int width, int scale, uint8_t* out) {
  for (int x = 0; x < width; ++x, rgb += 3) {
    for (int k = 0; k < scale; ++k, out += 3) std::memcpy(out, rgb, 3);
  }
}

// A packed line of width pixels, each drawn scale times: (width * scale + 1) / 2 bytes.
void ExpandPacked(const uint8_t* packed, int width, int scale, uint8_t* out) {
  size_t at = 0;  // output pixels so far
  for (int x = 0; x < width; ++x) {
    const uint8_t pixel = x % 2 == 0 ? packed[x / 2] >> 4 : packed[x / 2] & 0x0F;
    for (int k = 0; k < scale; ++k, ++at) {
      // The left pixel of a byte is assigned, which clears the right nibble, and the right pixel
      // is then merged in; out needs no clearing beforehand. Width 3 at scale 3 gives 9 pixels in
      // 5 bytes, the last low nibble staying 0.
      if (at % 2 == 0) {
        out[at / 2] = static_cast<uint8_t>(pixel << 4);
      } else {
        out[at / 2] |= pixel;
      }
    }
  }
}

}  // namespace

// Keeps the first error, since later ones tend to follow from it, and prefers the file's own
// message to what. Returns false so that callers can return its result directly.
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
  return WritePngChunk(*file_, type, data, n) || Fail("write failed");
}

bool PngBandWriter::Begin(OutputFile* file, int width, int height, unsigned threads,
                          size_t idat_chunk_bytes, const uint8_t (*palette)[3],
                          const PngEncoding& encoding, const PngExtras& extras) {
  file_ = file;
  encoding_ = encoding;
  encoding_.level = std::clamp(encoding.level, kPngLevelMin, kPngLevelMax);
  idat_chunk_bytes_ = idat_chunk_bytes;
  scale_ = std::clamp(extras.scale, 1, kPngMaxScale);
  source_width_ = width;
  width_ = width * scale_;
  height_ = height;
  line_bytes_ = LineBytes(width_, encoding.true_colour);
  error_.clear();
  if (width <= 0 || height <= 0) return Fail("PNG encoding failed: empty picture");
  // PNG heights end at 2^31 - 1. Computed in 64 bits, because the product may not fit an int: at
  // scale 8, 268435455 rows pass and 268435456 do not. Later int products of height and scale rely
  // on this check.
  if (static_cast<int64_t>(height) * scale_ > 0x7FFFFFFF) {
    return Fail("the picture is too large for a PNG");
  }
  // The cells repeat at their scaled size.
  PngEncoding scaled = encoding_;
  scaled.cell_width *= scale_;
  scaled.cell_height *= scale_;
  repeats_ = RepeatsFor(width_, scaled);
  thumbnail_.reset();
  if (!extras.thumbnail.path.empty()) {
    thumbnail_ = std::make_unique<ThumbnailWriter>();
    std::string why;
    // The thumbnail is fed scaled lines, so it gets the scaled size; a null palette tells it that
    // they are 24-bit.
    if (!thumbnail_->Begin(extras.thumbnail, extras.thumbnail_width, width_, height * scale_,
                           encoding.true_colour ? nullptr : palette, &why, encoding.level)) {
      error_ = why;
      return false;
    }
  }
  if (threads == 0) threads = UsableCores();
  // Bounds the bands queued, being deflated or waiting to be written, and with them the memory
  // they hold.
  max_in_flight_ = kBandsInFlightPerWorker * threads;
  threads_ = threads;
  height_later_ = false;
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (!file_->Write(kSignature, 8)) return Fail("write failed");
  if (!WriteHeader(height)) return false;
  if (encoding.true_colour) return true;
  uint8_t plte[16 * 3];
  // Copies 48 bytes, so palette must have 16 entries; true colour has returned already and does
  // not read it.
  std::memcpy(plte, palette, sizeof plte);
  return WriteChunk("PLTE", plte, sizeof plte);
}

bool PngBandWriter::WriteHeader(int height) {
  uint8_t ihdr[13];
  PutBe32(ihdr, static_cast<uint32_t>(width_));
  PutBe32(ihdr + 4, static_cast<uint32_t>(height * scale_));
  ihdr[8] = encoding_.true_colour ? 8 : 4;  // bit depth
  ihdr[9] = encoding_.true_colour ? 2 : 3;  // RGB, or indexed colour
  ihdr[10] = 0;                             // deflate
  ihdr[11] = 0;                             // adaptive filtering, filter none on every line here
  ihdr[12] = 0;                             // not interlaced
  return WriteChunk("IHDR", ihdr, sizeof ihdr);
}

bool PngBandWriter::BeginHeightLater(OutputFile* file, int width, unsigned threads,
                                     const PngEncoding& encoding, int scale) {
  // Tested before Begin writes anything. file_ is set first so that Fail can name the path.
  if (!file->seekable()) {
    file_ = file;
    return Fail("PNG encoding failed: the height cannot be written later");
  }
  PngExtras extras;
  extras.scale = scale;
  // A height of one row until SetHeight.
  if (!Begin(file, width, 1, threads, 0, kPcPaletteRgb, encoding, extras)) return false;
  height_later_ = true;
  // The largest height the scale allows, so that WriteBand accepts rows and marks no band as last
  // before SetHeight gives the real figure. At scale 3 it is 715827882.
  height_ = 0x7FFFFFFF / scale_;
  return true;
}

bool PngBandWriter::SetHeight(int height) {
  if (!error_.empty()) return false;
  // The height must exceed the rows already given: those bands were queued as not last, and a
  // further one has to end the deflate stream.
  if (!height_later_ || height <= rows_submitted_ ||
      static_cast<int64_t>(height) * scale_ > 0x7FFFFFFF) {
    return Fail("PNG encoding failed: rows");
  }
  height_ = height;
  return true;
}

// A compressor with its row buffer, kept from band to band by the thread that uses it.
struct PngBandWriter::Deflater {
  explicit Deflater(int level) : deflater(level) {}

  // Fills the band, the rows of the window above it first, and deflates it. Each source
  // row is scale lines of the picture, each pixel scale pixels.
  Band Run(int source_width, int scale, bool true_colour, const PictureRepeats& repeats,
           const Job& job) {
    Band band;
    const size_t line_bytes = LineBytes(source_width * scale, true_colour);
    const size_t row_bytes = line_bytes * static_cast<size_t>(scale);
    // Enough rows to cover the window, rounded up. A packed line of 640 pixels is 321 bytes, so at
    // scale 1 the cap is (32768 + 320) / 321 = 103 rows, or 33063 bytes; 102 would fall 26 bytes
    // short.
    const int prime =
        std::min(job.prime_rows, static_cast<int>((kDeflateWindow + row_bytes - 1) / row_bytes));
    const size_t history = row_bytes * static_cast<size_t>(prime);
    const size_t total = history + row_bytes * static_cast<size_t>(job.rows);
    raw.resize(total);
    if (scale > 1) source.resize(LineBytes(source_width, true_colour) - 1);
    // Negative rows are the history above the band; adding prime puts the first of them at the
    // start of raw.
    for (int r = -prime; r < job.rows; ++r) {
      uint8_t* line = raw.data() + row_bytes * static_cast<size_t>(r + prime);
      line[0] = 0;  // filter: none
      if (scale == 1) {
        job.fill(r, line + 1);
        continue;
      }
      job.fill(r, source.data());
      if (true_colour) {
        ExpandRgb(source.data(), source_width, scale, line + 1);
      } else {
        ExpandPacked(source.data(), source_width, scale, line + 1);
      }
      // The scaled line is built once and copied with its filter byte for the other scale - 1
      // lines.
      for (int k = 1; k < scale; ++k) std::memcpy(line + k * line_bytes, line, line_bytes);
    }
    band.raw_bytes = total - history;
    // The history is left out, as its bytes are counted by the bands they belong to. Starting from
    // 1 makes this a complete Adler-32 of the band, which WriteOldestBand can combine with the
    // others.
    band.adler = Adler32(1, raw.data() + history, band.raw_bytes);
    deflater.Compress(raw.data(), history, total, repeats, job.last, &band.deflated);
    return band;
  }

  PictureDeflater deflater;
  std::vector<uint8_t> raw;
  std::vector<uint8_t> source;  // a source row, packed, before it is scaled
};

PngBandWriter::PngBandWriter() = default;

// Setting the flag under the mutex keeps a worker from missing it between testing its condition
// and going to sleep. Workers finish the band in hand but leave queued ones, and are joined before
// the members they use are destroyed.
PngBandWriter::~PngBandWriter() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void PngBandWriter::WorkerLoop() {
  // Each worker has its own compressor and buffers. The scale, width, encoding and repeats are
  // read without the lock, because Begin sets them before the first worker starts and WriteBand
  // leaves them alone.
  Deflater deflater(encoding_.level);
  for (;;) {
    Job job;
    {
      // The lock covers the queue alone; holding it while deflating would make the workers take
      // turns.
      std::unique_lock lock(mutex_);
      work_ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (stopping_) break;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    Band band = deflater.Run(source_width_, scale_, encoding_.true_colour, repeats_, job);
    // The fill goes back with the band so that FeedThumbnail can draw the rows again; it must
    // therefore give the same rows twice.
    if (job.keep_fill) band.fill = std::move(job.fill), band.rows = job.rows;
    job.done.set_value(std::move(band));
  }
}

bool PngBandWriter::WriteBand(int rows, int prime_rows, FillRow fill) {
  if (!error_.empty()) return false;
  // Subtracting avoids the overflow that rows_submitted_ + rows could have. Prime rows cannot
  // outnumber the rows above the band, so the first band has none.
  if (rows <= 0 || rows > height_ - rows_submitted_ || prime_rows < 0 ||
      prime_rows > rows_submitted_) {
    return Fail("PNG encoding failed: rows");
  }
  rows_submitted_ += rows;
  Job job;
  job.rows = rows;
  job.prime_rows = prime_rows;
  job.last = rows_submitted_ == height_;
  job.keep_fill = thumbnail_ != nullptr;
  job.fill = std::move(fill);
  // The future is taken before the job is moved to the queue, and its place in in_flight_ fixes
  // the band's place in the file.
  in_flight_.push_back(job.done.get_future());
  if (threads_ == 1) {
    // One core: the band is deflated here, with no thread to start.
    if (!inline_deflater_) inline_deflater_ = std::make_unique<Deflater>(encoding_.level);
    Band band = inline_deflater_->Run(source_width_, scale_, encoding_.true_colour, repeats_, job);
    if (job.keep_fill) band.fill = std::move(job.fill), band.rows = job.rows;
    job.done.set_value(std::move(band));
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
  // Waits for the oldest band when the limit is reached, which holds a fast caller back to the
  // pace of the workers.
  while (in_flight_.size() >= max_in_flight_) {
    if (!WriteOldestBand()) return false;
  }
  return true;
}

bool PngBandWriter::Ready() {
  if (!error_.empty() || threads_ <= 1) return false;
  // Only the front is polled: a later band that is finished still has to wait for those before it.
  while (!in_flight_.empty() &&
         in_flight_.front().wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    if (!WriteOldestBand()) return false;
  }
  // WriteBand adds its band before it compares with the limit. With a limit of 8, 6 in flight
  // leave room, while a band added to 7 would make it wait.
  return in_flight_.size() + 1 < max_in_flight_;
}

// Draws the band's own rows again, without the prime rows, on the thread that writes the file. The
// buffers are a byte shorter than a PNG line because the thumbnail takes no filter byte.
void PngBandWriter::FeedThumbnail(Band& band) {
  const bool rgb = encoding_.true_colour;
  thumbnail_source_.resize(LineBytes(source_width_, rgb) - 1);
  if (scale_ > 1) thumbnail_line_.resize(line_bytes_ - 1);
  for (int r = 0; r < band.rows; ++r) {
    band.fill(r, thumbnail_source_.data());
    const uint8_t* line = thumbnail_source_.data();
    if (scale_ > 1) {
      if (rgb) {
        ExpandRgb(thumbnail_source_.data(), source_width_, scale_, thumbnail_line_.data());
      } else {
        ExpandPacked(thumbnail_source_.data(), source_width_, scale_, thumbnail_line_.data());
      }
      line = thumbnail_line_.data();
    }
    for (int k = 0; k < scale_; ++k) thumbnail_->Line(line);
  }
}

// Needs a band in flight, and blocks in get() until it is deflated. The zlib header goes before
// the first band's bytes and the checksum after the last one's, which makes the joined pieces one
// stream.
bool PngBandWriter::WriteOldestBand() {
  Band band = in_flight_.front().get();
  in_flight_.pop_front();
  if (thumbnail_) FeedThumbnail(band);
  // adler32_combine derives the checksum of the joined data from the two sums and the second
  // length, so no row is read again.
  adler_ = header_written_ ? static_cast<uint32_t>(adler32_combine(
                                 adler_, band.adler, static_cast<z_off_t>(band.raw_bytes)))
                           : band.adler;
  if (!header_written_) {
    // zlib header: deflate with a 32 KB window, and the effort (fastest, fast, default,
    // smallest) in the check byte's level field.
    const int level = encoding_.level;
    // Zlib requires the two header bytes, read as one big-endian number, to be a multiple of 31,
    // and each of these is: 0x789C is 30876, or 31 * 996.
    const uint8_t effort = level == 1 ? 0x01 : level < 6 ? 0x5E : level == 6 ? 0x9C : 0xDA;
    band.deflated.insert(band.deflated.begin(), {0x78, effort});
    header_written_ = true;
  }
  // True for the last band alone: nothing is left in flight and every row has been submitted. With
  // a later height, this depends on SetHeight having come before that band.
  if (in_flight_.empty() && rows_submitted_ == height_) {
    uint8_t trailer[4];
    PutBe32(trailer, adler_);
    band.deflated.insert(band.deflated.end(), trailer, trailer + 4);
  }
  // Chunks of a fixed size where asked, else one a band.
  const size_t total = band.deflated.size();
  // The step is at least 1, so the loop always advances. With chunks of 8192, 20000 bytes become
  // 8192, 8192 and 3616.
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
  if (!WriteChunk("IEND", nullptr, 0)) return false;
  // The chunk's place: after the 8-byte signature.
  if (height_later_ && !(file_->Seek(8) && WriteHeader(height_))) return Fail("write failed");
  if (thumbnail_) {
    std::string why;
    if (!thumbnail_->End(&why)) {
      error_ = why;
      return false;
    }
  }
  return true;
}

bool PngBandWriter::CommitThumbnail() {
  if (!thumbnail_) return true;
  std::string why;
  const bool ok = thumbnail_->Commit(&why);
  if (!ok && error_.empty()) error_ = why;
  // Dropped whether or not the commit worked, so a second call finds no thumbnail and returns
  // true.
  thumbnail_.reset();
  return ok;
}

bool WritePackedPng(const OutputTarget& path, int width, int height,
                    const std::function<void(int y, uint8_t* packed)>& row, std::string* error,
                    int out_height, const PngEncoding& encoding, const PngExtras& extras) {
  OutputFile file;
  PngBandWriter png;
  if (out_height <= 0) out_height = height;
  // Holds row by reference, which is enough here: with one thread, WriteBand runs the fill on this
  // thread before it returns.
  auto fill = [&row, height, out_height](int y, uint8_t* packed) {
    row(out_height == height ? y : StretchSourceRow(y, height, out_height), packed);
  };
  PngEncoding stretched = encoding;
  if (out_height != height && height > 0) {
    // Rounded to the nearest row: cells of 16 rows in a picture stretched from 200 to 240 become
    // (3840 + 100) / 200 = 19.
    stretched.cell_height = (encoding.cell_height * out_height + height / 2) / height;
  }
  // Each step runs only if those before it succeeded, so the thumbnail is put in place after the
  // picture.
  bool ok = file.Open(path) &&
            png.Begin(&file, width, out_height, 1, kSinglePictureIdatBytes, kPcPaletteRgb,
                      stretched, extras) &&
            png.WriteBand(out_height, 0, fill) && png.End() && file.Commit() &&
            png.CommitThumbnail();
  if (!ok) *error = !png.error().empty() ? png.error() : file.error();
  return ok;
}

bool WritePng(const OutputTarget& path, const uint8_t* pixels, int width, int height,
              std::string* error, int out_height, const PngEncoding& encoding,
              const PngExtras& extras) {
  const size_t row_bytes = static_cast<size_t>(width);
  // pixels holds one colour number a byte, of which the low 4 bits count: 1 and 14 pack to 0x1E.
  // An odd last pixel takes the high nibble, with 0 below it.
  auto pack = [pixels, width, row_bytes](int y, uint8_t* packed) {
    const uint8_t* row = pixels + static_cast<size_t>(y) * row_bytes;
    int x = 0;
    for (; x + 1 < width; x += 2) {
      packed[x / 2] = static_cast<uint8_t>((row[x] & 0x0F) << 4 | (row[x + 1] & 0x0F));
    }
    if (x < width) packed[x / 2] = static_cast<uint8_t>((row[x] & 0x0F) << 4);
  };
  return WritePackedPng(path, width, height, pack, error, out_height, encoding, extras);
}

}  // namespace ansiscope
