// --canvas=full: the whole drawing as one picture, the scrollback followed by the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "output/output_file.h"
#include "output/outputs.h"
#include "output/png_writer.h"
#include "pc/console.h"
#include "render/font.h"
#include "render/scrollback.h"
#include "render/text_render.h"

namespace ansiscope {

// Its rows are DrawingRowsInUse's (render/scrollback.h), the rule the page's picture of
// the whole drawing keeps too.
// Renders and encodes cell row by cell row, so memory does not grow with the height.
// A drawing with nothing in it still gives one row of cells.
bool WriteCanvasPng(const OutputTarget& path, const Font& font, const Scrollback& scrollback,
                    const ScreenSnapshot& screen, const PictureLook& look, std::string* error);

// The raw bytes of one of its bands as written, for the picture's budget.
uint64_t CanvasPngBandBytes(const TextMode& mode, int cell_width, int scale);

// What every band of a full canvas is drawn with.
struct CanvasShape {
  const Font* font = nullptr;
  TextMode mode;
  CellLook cell_look;
  GlyphView glyphs;
  int width = 0;  // pixels
  bool stretch = false;
  int source_lines = 0;  // stretched: the lines of the cells, and of the picture
  int height = 0;
  int band_lines = 0;
  int prime_lines = 0;  // the most lines above a band that it deflates after
};

// The full canvas of one run, a scroll sink: it keeps the rows that scroll off the screen
// and, where it can, draws and deflates each band of them while the program still runs,
// a row that scrolled off never changing again. The file is then the one WriteCanvasPng
// would write at the end, byte for byte; where that cannot be known before the end (a
// stream, a stretched picture, a thumbnail, a scrollback past its bound, a mode changed
// since the start) it is written at the end as WriteCanvasPng writes it.
class CanvasPng final : public ScrollSink {
 public:
  // mode: the screen's at the start; max_rows: the most scrolled rows kept.
  CanvasPng(OutputTarget path, FontSource font, const TextMode& mode, const PictureLook& look,
            size_t max_rows);
  ~CanvasPng() override;
  CanvasPng(const CanvasPng&) = delete;
  CanvasPng& operator=(const CanvasPng&) = delete;

  void OnRowScrolledOff(const Cell* row, int columns) override;
  const Scrollback& scrollback() const { return scrollback_; }
  // Whether bands are being written before the end (for tests).
  bool writing_early() const { return png_ != nullptr; }
  // The picture of the drawing: the scrollback and this screen; false with error set.
  bool Write(const Font& font, const ScreenSnapshot& screen, std::string* error);
  // Drops what was written before the end (another picture is written instead).
  void Drop();

 private:
  bool StartEarly();
  void StopEarly();
  bool FinishEarly(const ScreenSnapshot& screen, uint64_t lines, std::string* error);

  // Declared first, so that the encoder's workers, which read its rows, end before it goes.
  Scrollback scrollback_;
  OutputTarget path_;
  FontSource font_;
  TextMode mode_;
  PictureLook look_;
  bool may_write_early_ = false;
  size_t band_rows_ = 1;  // rows of cells a band
  size_t rows_sent_ = 0;  // rows of cells in the bands written so far
  size_t next_try_ = 0;   // the rows kept when bands are next sent
  CanvasShape shape_;
  std::unique_ptr<OutputFile> file_;
  std::unique_ptr<PngBandWriter> png_;
};

}  // namespace ansiscope
