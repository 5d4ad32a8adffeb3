// The yardstick of bench/gif.sh: giflib alone encoding the frames of a GIF (each frame's
// rectangle, delay and disposal as the file has them) into memory, best of RUNS runs.
// Prints the milliseconds and the bytes it made.
//   usage: gif_giflib FILE.gif [RUNS]
#include <gif_lib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// giflib calls this with each piece of output. UserData is the vector pointer handed to EGifOpen,
// and returning n reports that the whole piece was taken; a smaller count would be a write error.
int Collect(GifFileType* gif, const GifByteType* bytes, int n) {
  auto* out = static_cast<std::vector<unsigned char>*>(gif->UserData);
  out->insert(out->end(), bytes, bytes + n);
  return n;
}

bool Encode(const GifFileType* in, std::vector<unsigned char>& out) {
  int error = 0;
  GifFileType* gif = EGifOpen(&out, Collect, &error);
  if (!gif) return false;
  // Must come before the screen descriptor, which writes the signature: graphics control
  // extensions belong to GIF89a.
  EGifSetGifVersion(gif, true);
  bool ok = EGifPutScreenDesc(gif, in->SWidth, in->SHeight, in->SColorResolution,
                              in->SBackGroundColor, in->SColorMap) == GIF_OK;
  for (int f = 0; ok && f < in->ImageCount; ++f) {
    const SavedImage& image = in->SavedImages[f];
    GraphicsControlBlock gcb;
    // Fills the block with defaults first, so a frame without a control extension gets no delay
    // and no transparent colour. The cast is there because giflib takes a non-const pointer.
    DGifSavedExtensionToGCB(const_cast<GifFileType*>(in), f, &gcb);
    GifByteType extension[4];
    EGifGCBToExtension(&gcb, extension);
    const GifImageDesc& d = image.ImageDesc;
    // The control extension applies to the image that follows it, so it is written first.
    ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK &&
         EGifPutImageDesc(gif, d.Left, d.Top, d.Width, d.Height, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < d.Height; ++y) {
      // The raster holds one byte a pixel without padding: in a frame 100 wide, row 3 starts at
      // byte 300.
      ok = EGifPutLine(gif, image.RasterBits + static_cast<size_t>(y) * d.Width, d.Width) == GIF_OK;
    }
  }
  // The close stands first in the condition so that it also runs after a failure, and the encoder
  // is released either way.
  return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: gif_giflib FILE.gif [RUNS]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  int error = 0;
  GifFileType* in = DGifOpenFileName(argv[1], &error);
  // All frames are decoded here, before timing starts, so the figures hold encoding alone.
  if (!in || DGifSlurp(in) != GIF_OK) {
    std::fprintf(stderr, "cannot read %s\n", argv[1]);
    return 1;
  }
  double best_ms = 1e30;
  size_t bytes = 0;
  for (int r = 0; r < runs; ++r) {
    std::vector<unsigned char> out;
    // 64 MiB are reserved outside the timed part, so smaller outputs never make the vector
    // reallocate while the clock runs.
    out.reserve(64 << 20);
    const auto start = std::chrono::steady_clock::now();
    if (!Encode(in, out)) {
      std::fprintf(stderr, "encoding failed\n");
      return 1;
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (ms < best_ms) best_ms = ms;
    bytes = out.size();
  }
  std::printf("%.1f %zu %d\n", best_ms, bytes, in->ImageCount);
  DGifCloseFile(in, &error);
  return 0;
}
