/*
 * Encodes colour numbers 0 to 15 as an indexed PNG, row by row, into an OutputFile. Begin sets up
 * the encoder, WriteRow must follow once per row from the top, and End checks the count. Failures
 * inside these steps go through Fail, which frees the context, and a null ctx_ makes later
 * WriteRow and End calls return false. WritePng runs the whole sequence and commits the file only
 * if each step worked.
 */
#include "platform/host/png_writer.h"

#include <spng.h>

namespace ansiscope {

const uint8_t kPngPalette[16][3] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

namespace {

int WriteToFile(spng_ctx*, void* user, void* data, size_t length) {
  auto* file = static_cast<OutputFile*>(user);
  return file->Write(data, length) ? 0 : SPNG_IO_ERROR;
}

}  // namespace

PngWriter::~PngWriter() {
  if (ctx_) spng_ctx_free(ctx_);
}

bool PngWriter::Fail(const std::string& what) {
  // The first error is kept. The file's own message is preferred, since the encoder knows only
  // that its write callback failed.
  if (error_.empty()) {
    if (file_ && !file_->error().empty()) {
      error_ = file_->error();
    } else {
      error_ = (file_ ? file_->path() + ": " : std::string()) + what;
    }
  }
  if (ctx_) {
    spng_ctx_free(ctx_);
    ctx_ = nullptr;
  }
  return false;
}

bool PngWriter::Begin(OutputFile* file, int width, int height) {
  file_ = file;
  width_ = width;
  height_ = height;
  rows_written_ = 0;
  error_.clear();
  // Two pixels share a byte, rounded up: a width of 5 needs 3 bytes.
  packed_.assign(static_cast<size_t>(width + 1) / 2, 0);
  ctx_ = spng_ctx_new(SPNG_CTX_ENCODER);
  if (!ctx_) return Fail("out of memory for the PNG encoder");
  spng_ihdr ihdr = {};
  ihdr.width = static_cast<uint32_t>(width);
  ihdr.height = static_cast<uint32_t>(height);
  ihdr.bit_depth = 4;
  ihdr.color_type = SPNG_COLOR_TYPE_INDEXED;
  spng_plte plte = {};
  plte.n_entries = 16;
  for (int i = 0; i < 16; ++i) {
    plte.entries[i].red = kPngPalette[i][0];
    plte.entries[i].green = kPngPalette[i][1];
    plte.entries[i].blue = kPngPalette[i][2];
  }
  int rc = spng_set_png_stream(ctx_, &WriteToFile, file_);
  if (rc == 0) rc = spng_set_ihdr(ctx_, &ihdr);
  if (rc == 0) rc = spng_set_plte(ctx_, &plte);
  if (rc == 0) {
    // Progressive mode takes no pixels here; they come through spng_encode_row. The finalize flag
    // has the PNG's end written after the last row.
    rc = spng_encode_image(ctx_, nullptr, 0, SPNG_FMT_PNG,
                           SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
  }
  if (rc != 0) return Fail(std::string("PNG encoding failed: ") + spng_strerror(rc));
  return true;
}

bool PngWriter::WriteRow(const uint8_t* colours) {
  if (!ctx_) return false;
  for (size_t i = 0; i < packed_.size(); ++i) {
    const uint8_t hi = colours[2 * i] & 0x0F;
    // With an odd width the last low half is 0, which avoids reading past the row. Colours 7 and
    // 12 pack to 0x7C.
    const uint8_t lo = 2 * i + 1 < static_cast<size_t>(width_) ? colours[2 * i + 1] & 0x0F : 0;
    packed_[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  int rc = spng_encode_row(ctx_, packed_.data(), packed_.size());
  ++rows_written_;
  // The encoder answers the last row with SPNG_EOI, which counts as success only when height_ rows
  // are in; earlier it falls through to the failure below.
  if (rc == SPNG_EOI && rows_written_ == height_) return true;
  if (rc != 0) return Fail(std::string("PNG encoding failed: ") + spng_strerror(rc));
  return true;
}

bool PngWriter::End() {
  if (!ctx_) return false;
  if (rows_written_ != height_) return Fail("PNG encoding failed: rows missing");
  spng_ctx_free(ctx_);
  ctx_ = nullptr;
  return error_.empty();
}

bool WritePng(const std::string& path, const uint8_t* pixels, int width, int height,
              std::string* error) {
  OutputFile file;
  PngWriter png;
  bool ok = file.Open(path) && png.Begin(&file, width, height);
  for (int y = 0; ok && y < height; ++y) {
    ok = png.WriteRow(pixels + static_cast<size_t>(y) * static_cast<size_t>(width));
  }
  ok = ok && png.End() && file.Commit();
  // If opening or committing failed, png has no message and the file's is used.
  if (!ok) *error = !png.error().empty() ? png.error() : file.error();
  return ok;
}

}  // namespace ansiscope
