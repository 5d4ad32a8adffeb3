// PNG pictures of the 16-colour screens (4-bit palette, palette index = colour number), and
// 24-bit ones of the art whose colours go past 16.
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
#include "output/png_deflate.h"
#include "render/palette.h"

namespace ansiscope {

// How a picture is deflated: the effort, and the cells it is drawn in, whose repeats the
// compressor looks for first.
struct PngEncoding {
  int level = kPngLevelDefault;  // kPngLevelMin (fastest) to kPngLevelMax (smallest)
  int cell_width = 0;            // dots of a text cell; 0: the picture has no cells
  int cell_height = 0;           // picture rows of a row of cells; 0: none
  bool true_colour = false;      // 24-bit RGB rows, 3 bytes a pixel; no palette
};

inline constexpr int kPngMaxScale = 8;

// What a picture adds to its pixels: each one drawn scale x scale, and a thumbnail of the
// whole picture (as written, scaled) beside it.
struct PngExtras {
  int scale = 1;
  OutputTarget thumbnail;  // its path empty: none
  int thumbnail_width = 0;
};

class ThumbnailWriter;

// Encodes a tall picture in bands of rows, each band filled and deflated on its own core.
// The bands' deflate streams are joined (each but the last ending on a byte boundary after
// an empty stored block), so the file is one ordinary zlib stream in IDAT chunks: a
// standard PNG, every line unfiltered (filters only cost size on 4-bit palette art).
class PngBandWriter {
 public:
  // Writes row `row` of the band packed, two colour numbers a byte with the left pixel in
  // the high nibble ((width + 1) / 2 bytes), or with true_colour 3 bytes (R, G, B) a pixel;
  // rows from -prime_rows to -1 are the picture's rows just above the band. Runs on a
  // worker thread, so it owns what it captured.
  using FillRow = std::function<void(int row, uint8_t* packed)>;

  PngBandWriter();
  ~PngBandWriter();
  PngBandWriter(const PngBandWriter&) = delete;
  PngBandWriter& operator=(const PngBandWriter&) = delete;

  // threads 0: every core; 1: each band deflated at once, on the caller's thread.
  // idat_chunk_bytes 0: one IDAT chunk a band; else chunks of that many bytes.
  // palette: the RGB of colour numbers 0 to 15. width and height are the source's; the
  // picture is extras.scale times both, each source row given once to fill. The thumbnail,
  // if any, is written by End.
  bool Begin(OutputFile* file, int width, int height, unsigned threads = 0,
             size_t idat_chunk_bytes = 0, const uint8_t (*palette)[3] = kPcPaletteRgb,
             const PngEncoding& encoding = {}, const PngExtras& extras = {});
  // A picture whose height only its end will tell, into a seekable file, with no
  // thumbnail: Begin's, its height left for SetHeight, which comes before the last band.
  // End then writes it into the header, so the file is the one Begin would have written.
  bool BeginHeightLater(OutputFile* file, int width, unsigned threads, const PngEncoding& encoding,
                        int scale);
  bool SetHeight(int height);
  // Writes the bands already deflated, in order, without waiting for any: whether
  // WriteBand would now take one without waiting (never with one thread, which deflates
  // each band as it is given).
  bool Ready();
  // The next rows of the picture, top to bottom; the bands' rows must add up to the height.
  // The prime rows, redrawn above the band, give its matches the history a single stream
  // would have had, so that splitting costs almost nothing in size; at most the rows of
  // the 32 KB window count.
  bool WriteBand(int rows, int prime_rows, FillRow fill);
  bool End();
  // After the picture's own file is in place: the thumbnail's too (true when there is none).
  bool CommitThumbnail();
  const std::string& error() const { return error_; }

 private:
  struct Band {
    std::vector<uint8_t> deflated;
    uint32_t adler = 1;
    size_t raw_bytes = 0;
    // For a thumbnail: the band's rows drawn again as it is written, so that no copy of
    // them waits with the bands in flight.
    FillRow fill;
    int rows = 0;
  };
  struct Job {
    int rows = 0;
    int prime_rows = 0;
    bool last = false;
    bool keep_fill = false;
    FillRow fill;
    std::promise<Band> done;
  };
  struct Deflater;
  bool Fail(const std::string& what);
  bool WriteChunk(const char type[4], const uint8_t* data, size_t n);
  bool WriteOldestBand();
  bool WriteHeader(int height);
  void FeedThumbnail(Band& band);
  void WorkerLoop();

  OutputFile* file_ = nullptr;
  int width_ = 0;   // the picture's, scaled
  int height_ = 0;  // the source's rows
  int source_width_ = 0;
  int scale_ = 1;
  size_t line_bytes_ = 0;  // a picture line, its filter byte included
  std::unique_ptr<ThumbnailWriter> thumbnail_;
  std::vector<uint8_t> thumbnail_source_, thumbnail_line_;  // a row, and it scaled
  int rows_submitted_ = 0;
  bool height_later_ = false;  // the header's height is written again by End
  PngEncoding encoding_;
  PictureRepeats repeats_;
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
// middle. encoding: its cells are those of the source rows.
bool WritePng(const OutputTarget& path, const uint8_t* pixels, int width, int height,
              std::string* error, int out_height = 0, const PngEncoding& encoding = {},
              const PngExtras& extras = {});
// The same for a picture that row(y, out) gives a row at a time, packed two pixels a byte
// (the left one in the high nibble): no picture in memory but its deflate window.
bool WritePackedPng(const OutputTarget& path, int width, int height,
                    const std::function<void(int y, uint8_t* packed)>& row, std::string* error,
                    int out_height = 0, const PngEncoding& encoding = {},
                    const PngExtras& extras = {});

}  // namespace ansiscope
