// Indexed PNG pictures of the 16-colour screens: 4-bit palette, palette index = colour number.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "output/output_file.h"
#include "render/palette.h"

namespace ansiscope {

// Encodes a tall picture in bands of rows, each band filled and deflated on its own core.
// The bands' deflate streams are joined (byte-aligned with a sync flush, the last one
// finished), so the file is one ordinary zlib stream in IDAT chunks: a standard PNG.
class PngBandWriter {
 public:
  // Writes row `row` of the band packed, two colour numbers a byte with the left pixel in
  // the high nibble ((width + 1) / 2 bytes); rows from -prime_rows to -1 are the picture's
  // rows just above the band. Runs on a worker thread, so it owns what it captured.
  using FillRow = std::function<void(int row, uint8_t* packed)>;

  PngBandWriter();
  ~PngBandWriter();
  PngBandWriter(const PngBandWriter&) = delete;
  PngBandWriter& operator=(const PngBandWriter&) = delete;

  // threads 0: every core; 1: each band deflated at once, on the caller's thread.
  // idat_chunk_bytes 0: one IDAT chunk a band; else chunks of that many bytes.
  // palette: the RGB of colour numbers 0 to 15.
  bool Begin(OutputFile* file, int width, int height, unsigned threads = 0,
             size_t idat_chunk_bytes = 0, const uint8_t (*palette)[3] = kPcPaletteRgb);
  // The next rows of the picture, top to bottom; the bands' rows must add up to the height.
  // The prime rows, redrawn above the band, give its deflate the history a single stream
  // would have had, so that splitting costs almost nothing in size.
  bool WriteBand(int rows, int prime_rows, FillRow fill);
  bool End();
  const std::string& error() const { return error_; }

 private:
  struct Band {
    std::vector<uint8_t> deflated;
    uint32_t adler = 1;
    size_t raw_bytes = 0;
    bool ok = true;
  };
  struct Job {
    int rows = 0;
    int prime_rows = 0;
    bool last = false;
    FillRow fill;
    std::promise<Band> done;
  };
  struct Deflater;
  bool Fail(const std::string& what);
  bool WriteChunk(const char type[4], const uint8_t* data, size_t n);
  bool WriteOldestBand();
  void WorkerLoop();

  OutputFile* file_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  int rows_submitted_ = 0;
  unsigned max_in_flight_ = 1;
  bool header_written_ = false;
  uint32_t adler_ = 1;
  std::deque<std::future<Band>> in_flight_;
  std::string error_;
  // Workers keep their buffers and deflate state from band to band.
  size_t idat_chunk_bytes_ = 0;
  unsigned threads_ = 1;
  std::unique_ptr<Deflater> inline_deflater_;
  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
};

// A single picture's IDAT chunks, the size common PNG encoders use.
inline constexpr size_t kSinglePictureIdatBytes = 8192;

// A whole picture of width x height colour numbers into path, as one band on the caller's
// thread; false with error set.
// out_height (0: height) stretches the rows, each picture row the source row nearest its
// middle.
bool WritePng(const std::string& path, const uint8_t* pixels, int width, int height,
              std::string* error, int out_height = 0);

}  // namespace ansiscope
