// Indexed PNG pictures of the 16-colour screens: 4-bit palette, palette index = colour number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/output_file.h"

struct spng_ctx;

namespace ansiscope {

// The 16 standard colours as RGB, by colour number.
extern const uint8_t kPngPalette[16][3];

// Encodes a picture row by row, so that memory does not grow with its height.
class PngWriter {
 public:
  PngWriter() = default;
  ~PngWriter();
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;

  // Starts a width x height picture in file (opened by the caller, committed after End).
  bool Begin(OutputFile* file, int width, int height);
  // One row of width colour numbers (0 to 15), top to bottom.
  bool WriteRow(const uint8_t* colours);
  // After the last row: the rest of the file. False when any step failed.
  bool End();
  const std::string& error() const { return error_; }

 private:
  bool Fail(const std::string& what);
  spng_ctx* ctx_ = nullptr;
  OutputFile* file_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  int rows_written_ = 0;
  std::vector<uint8_t> packed_;
  std::string error_;
};

// A whole picture of width x height colour numbers into path; false with error set.
bool WritePng(const std::string& path, const uint8_t* pixels, int width, int height,
              std::string* error);

}  // namespace ansiscope
