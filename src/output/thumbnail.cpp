/*
 * Shrinks a picture to a thumbnail PNG by averaging the source pixels that fall in each thumbnail
 * pixel. Begin maps source columns to thumbnail columns, Line adds each source line to running
 * sums, and EmitRow turns the sums into a row once a line of a later row arrives. Rows are
 * deflated as 24-bit colour and, while the palette form lasts, as palette indexes too. End writes
 * the smaller form, unless too many colours or held bytes have already sent the 24-bit one to the
 * file; Commit follows a successful End.
 */
#include "output/thumbnail.h"

#include <algorithm>
#include <cstring>

#include "output/png_chunk.h"

namespace ansiscope {

namespace {

// The 24-bit form's IDAT chunks, once it goes to the file as it comes.
constexpr size_t kStreamChunkBytes = size_t{64} << 10;

}  // namespace

ThumbnailWriter::~ThumbnailWriter() {
  // Set only once both streams are initialised, so a Begin that failed leaves nothing to end here.
  if (streams_) {
    deflateEnd(&rgb_z_);
    deflateEnd(&index_z_);
  }
}

bool ThumbnailWriter::Begin(const OutputTarget& path, int width, int source_width,
                            int source_height, const uint8_t (*palette)[3], std::string* error,
                            int level) {
  if (width <= 0 || source_width <= 0 || source_height <= 0) {
    *error = path.path + ": the picture is empty";
    return false;
  }
  if (!file_.Open(path)) {
    *error = file_.error();
    return false;
  }
  rgb_lines_ = palette == nullptr;
  if (palette) std::memcpy(palette_, palette, sizeof palette_);
  source_width_ = source_width;
  source_height_ = source_height;
  // The thumbnail is not enlarged past the source. The height follows in 64 bits: 640 x 10000 at
  // width 160 gives (1600000 + 320) / 640 = 2500 rows, and a very flat picture still gets 1.
  width_ = std::min(width, source_width);
  // The source's shape, rounded, never more rows than the source has.
  height_ = static_cast<int>(std::clamp<int64_t>(
      (static_cast<int64_t>(source_height) * width_ + source_width / 2) / source_width, 1,
      source_height));
  column_of_.resize(static_cast<size_t>(source_width));
  per_column_.assign(static_cast<size_t>(width_), 0);
  // Spreads the source pixels as evenly as whole pixels allow: 5 over 2 columns go 0, 0, 0, 1, 1,
  // so the columns count 3 and 2. As width_ is at most source_width, no column is left empty.
  for (int x = 0; x < source_width; ++x) {
    const int column = static_cast<int>(static_cast<int64_t>(x) * width_ / source_width);
    column_of_[static_cast<size_t>(x)] = column;
    ++per_column_[static_cast<size_t>(column)];
  }
  sums_.assign(static_cast<size_t>(width_) * 3, 0);
  // Byte 0 of each row buffer is the PNG filter byte; it stays 0, for no filter, as EmitRow writes
  // from index 1 on.
  rgb_row_.assign(1 + static_cast<size_t>(width_) * 3, 0);
  index_row_.assign(1 + static_cast<size_t>(width_), 0);
  if (deflateInit(&rgb_z_, level) != Z_OK) return false;
  if (deflateInit(&index_z_, level) != Z_OK) {
    // Ended here because streams_ is still false and the destructor would pass it by.
    deflateEnd(&rgb_z_);
    return false;
  }
  streams_ = true;
  return true;
}

bool ThumbnailWriter::Deflate(z_stream& z, const uint8_t* data, size_t n, int flush,
                              std::vector<uint8_t>* out) {
  z.next_in = const_cast<uint8_t*>(data);
  z.avail_in = static_cast<uInt>(n);
  uint8_t buffer[16384];
  int r;
  // A full buffer may mean that more output is pending, so deflate is called again; finishing also
  // goes on until the stream's end. Z_BUF_ERROR, which a repeated call gives when nothing was
  // left, does not count as a failure.
  do {
    z.next_out = buffer;
    z.avail_out = sizeof buffer;
    r = deflate(&z, flush);
    if (r == Z_STREAM_ERROR) return false;
    out->insert(out->end(), buffer, buffer + (sizeof buffer - z.avail_out));
  } while (z.avail_out == 0 || (flush == Z_FINISH && r != Z_STREAM_END));
  return true;
}

void ThumbnailWriter::Line(const uint8_t* packed) {
  // Lines past the stated height are ignored, as is everything after a failure, which End then
  // reports.
  if (failed_ || lines_ >= source_height_) return;
  // The row this line belongs to; the rows before it are done.
  const int row = static_cast<int>(static_cast<int64_t>(lines_) * height_ / source_height_);
  while (row_ < row) EmitRow();
  for (int x = 0; x < source_width_; ++x) {
    const uint8_t pixel = x % 2 == 0 ? packed[x / 2] >> 4 : packed[x / 2] & 0x0F;
    const uint8_t* rgb = rgb_lines_ ? packed + 3 * static_cast<size_t>(x) : palette_[pixel];
    uint32_t* sum = &sums_[static_cast<size_t>(column_of_[static_cast<size_t>(x)]) * 3];
    sum[0] += rgb[0];
    sum[1] += rgb[1];
    sum[2] += rgb[2];
  }
  ++row_lines_;
  ++lines_;
}

void ThumbnailWriter::EmitRow() {
  for (int c = 0; c < width_; ++c) {
    // The source pixels behind this average; at least 1, so that a row which got no lines does not
    // divide by zero.
    const uint32_t count = std::max<uint32_t>(
        per_column_[static_cast<size_t>(c)] * static_cast<uint32_t>(row_lines_), 1);
    uint32_t rgb = 0;
    for (int k = 0; k < 3; ++k) {
      const uint32_t sum = sums_[static_cast<size_t>(c) * 3 + static_cast<size_t>(k)];
      // Rounded to nearest: a sum of 1000 over 16 pixels gives 1008 / 16 = 63.
      const uint8_t v = static_cast<uint8_t>((sum + count / 2) / count);
      rgb_row_[1 + static_cast<size_t>(c) * 3 + static_cast<size_t>(k)] = v;
      rgb = rgb << 8 | v;
    }
    if (indexed_) {
      auto [it, added] = index_of_.emplace(rgb, static_cast<uint8_t>(colours_.size()));
      if (added) {
        // The 257th colour ends the palette form. Its index does not fit a byte, but this index
        // row is no longer deflated, so the value stored below does not matter.
        if (colours_.size() == 256) {
          indexed_ = false;
        } else {
          colours_.push_back(rgb);
        }
      }
      index_row_[1 + static_cast<size_t>(c)] = it->second;
    }
  }
  std::fill(sums_.begin(), sums_.end(), 0);
  row_lines_ = 0;
  ++row_;
  // The 24-bit form is deflated even while a palette is possible, so giving the palette up loses
  // no earlier rows.
  if (!Deflate(rgb_z_, rgb_row_.data(), rgb_row_.size(), Z_NO_FLUSH, &rgb_deflated_))
    failed_ = true;
  if (indexed_ &&
      !Deflate(index_z_, index_row_.data(), index_row_.size(), Z_NO_FLUSH, &index_deflated_)) {
    failed_ = true;
  }
  if (failed_) return;
  // From the switch on, the 24-bit bytes leave in chunks of at least 64 KB, which keeps memory
  // independent of the height.
  if (!streaming_ &&
      (!indexed_ || rgb_deflated_.size() + index_deflated_.size() > kThumbnailHeldBytes)) {
    if (!StartStreaming()) failed_ = true;
  } else if (streaming_ && rgb_deflated_.size() >= kStreamChunkBytes) {
    if (!WritePngChunk(file_, "IDAT", rgb_deflated_.data(), rgb_deflated_.size())) failed_ = true;
    rgb_deflated_.clear();
  }
}

bool ThumbnailWriter::WriteHeader(bool indexed) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  uint8_t ihdr[13];
  PutBe32(ihdr, static_cast<uint32_t>(width_));
  PutBe32(ihdr + 4, static_cast<uint32_t>(height_));
  ihdr[8] = 8;                // bit depth
  ihdr[9] = indexed ? 3 : 2;  // indexed colour, or RGB
  ihdr[10] = ihdr[11] = ihdr[12] = 0;
  return file_.Write(kSignature, 8) && WritePngChunk(file_, "IHDR", ihdr, sizeof ihdr);
}

bool ThumbnailWriter::StartStreaming() {
  streaming_ = true;
  indexed_ = false;
  // Swapping with an empty vector releases the storage, which clear() would keep.
  std::vector<uint8_t>().swap(index_deflated_);
  index_of_.clear();
  const bool ok = WriteHeader(false) &&
                  WritePngChunk(file_, "IDAT", rgb_deflated_.data(), rgb_deflated_.size());
  rgb_deflated_.clear();
  return ok;
}

// Emits the last row first, as no later line arrives to push it out.
bool ThumbnailWriter::End(std::string* error) {
  while (!failed_ && row_ < height_) EmitRow();
  bool ok = !failed_ && Deflate(rgb_z_, nullptr, 0, Z_FINISH, &rgb_deflated_);
  // A failure here only gives up the palette form, since the 24-bit one is already complete.
  if (ok && indexed_) indexed_ = Deflate(index_z_, nullptr, 0, Z_FINISH, &index_deflated_);
  if (!ok) {
    *error =
        file_.error().empty() ? file_.path() + ": the thumbnail's encoding failed" : file_.error();
    file_.Abandon();
    return false;
  }
  if (streaming_) {
    // The header and earlier chunks are in the file already; what remains is the tail that
    // finishing the stream produced.
    ok = WritePngChunk(file_, "IDAT", rgb_deflated_.data(), rgb_deflated_.size()) &&
         WritePngChunk(file_, "IEND", nullptr, 0);
    if (!ok) *error = file_.error();
    return ok;
  }
  // The palette picture when it is the smaller, its palette counted in.
  const bool use_index =
      indexed_ && index_deflated_.size() + 3 * colours_.size() + 12 < rgb_deflated_.size();
  // The header states the colour type, so the choice has to be made before it. The palette is
  // counted as 3 bytes a colour and 12 for its chunk's length, type and CRC: 200 colours add 612
  // bytes.
  ok = WriteHeader(use_index);
  if (ok && use_index) {
    std::vector<uint8_t> plte;
    // An index is a colour's position in colours_, so the palette must be written in that order.
    for (uint32_t rgb : colours_) {
      plte.push_back(static_cast<uint8_t>(rgb >> 16));
      plte.push_back(static_cast<uint8_t>(rgb >> 8));
      plte.push_back(static_cast<uint8_t>(rgb));
    }
    ok = WritePngChunk(file_, "PLTE", plte.data(), plte.size());
  }
  const std::vector<uint8_t>& idat = use_index ? index_deflated_ : rgb_deflated_;
  ok = ok && WritePngChunk(file_, "IDAT", idat.data(), idat.size()) &&
       WritePngChunk(file_, "IEND", nullptr, 0);
  if (!ok) *error = file_.error();
  return ok;
}

bool ThumbnailWriter::Commit(std::string* error) {
  if (file_.Commit()) return true;
  *error = file_.error();
  return false;
}

}  // namespace ansiscope
