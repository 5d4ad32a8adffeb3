// A small colour picture of a whole picture, for gallery pages: the source's lines (4-bit
// colour numbers, as the PNG writer has them) averaged down by a box filter, written as
// a palette PNG when the averages come to 256 colours or fewer and that is smaller, else as
// a 24-bit one. Its memory does not grow with the height: rows are filtered as the lines
// pass, and both forms are held only while they are small and a palette is possible;
// after that the 24-bit one goes to the file as it is deflated.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "output/output_file.h"
#include "output/png_deflate.h"

namespace ansiscope {

// The most bytes of deflated rows held for the choice of the two forms.
inline constexpr size_t kThumbnailHeldBytes = size_t{2} << 20;

class ThumbnailWriter {
 public:
  ThumbnailWriter() = default;
  ~ThumbnailWriter();
  ThumbnailWriter(const ThumbnailWriter&) = delete;
  ThumbnailWriter& operator=(const ThumbnailWriter&) = delete;

  // A thumbnail width pixels wide (at most the source's width) of a source_width x
  // source_height picture whose colour numbers have the palette's RGB (null: a picture of
  // 24-bit lines); its height keeps the source's shape; deflated at level (zlib's 1 to 9,
  // as --png-level). False with error set when path cannot be written.
  bool Begin(const OutputTarget& path, int width, int source_width, int source_height,
             const uint8_t (*palette)[3], std::string* error, int level = kPngLevelDefault);
  // The source's next line, two pixels a byte, the left one in the high nibble; or 3 bytes
  // (R, G, B) a pixel.
  void Line(const uint8_t* packed);
  // After the source's last line: the picture written, not yet in place; false with error
  // set (nothing is left then).
  bool End(std::string* error);
  // Puts it in place, after the picture it shows.
  bool Commit(std::string* error);

  int width() const { return width_; }
  int height() const { return height_; }

 private:
  void EmitRow();
  // Gives up the palette form and writes the 24-bit one from here on.
  bool StartStreaming();
  bool WriteHeader(bool indexed);
  bool Deflate(z_stream& z, const uint8_t* data, size_t n, int flush, std::vector<uint8_t>* out);

  OutputFile file_;
  int width_ = 0, height_ = 0;
  int source_width_ = 0, source_height_ = 0;
  uint8_t palette_[16][3] = {};
  bool rgb_lines_ = false;
  int lines_ = 0;                     // source lines taken
  int row_ = 0;                       // thumbnail rows written
  int row_lines_ = 0;                 // source lines in the row being summed
  std::vector<int> column_of_;        // the thumbnail column of each source pixel
  std::vector<uint32_t> per_column_;  // source pixels a line in each thumbnail column
  std::vector<uint32_t> sums_;        // red, green and blue sums of each thumbnail column
  std::vector<uint8_t> rgb_row_, index_row_;
  z_stream rgb_z_ = {}, index_z_ = {};
  bool streams_ = false;
  std::vector<uint8_t> rgb_deflated_, index_deflated_;
  bool indexed_ = true;     // every colour so far is in the palette
  bool streaming_ = false;  // the 24-bit form goes to the file as it is deflated
  std::unordered_map<uint32_t, uint8_t> index_of_;
  std::vector<uint32_t> colours_;  // the palette, in the order the colours came
  bool failed_ = false;
};

}  // namespace ansiscope
