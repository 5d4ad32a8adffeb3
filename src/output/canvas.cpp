#include "output/canvas.h"

#include <algorithm>
#include <vector>

#include "output/picture_budget.h"

namespace ansiscope {

namespace {

// 64 rows of cells: 1024 lines, about 330 KB to deflate in one piece; smaller bands cost
// size, since each starts its own deflate blocks.
constexpr size_t kBandCellRows = 64;
// Enough rows above a band to fill deflate's 32 KB window (321 bytes a line at 80 columns).
constexpr size_t kPrimeCellRows = 7;
constexpr uint64_t kMaxPngLines = 0x7FFFFFFF;

// The band's rows of cells: as many bytes as written at scale 1, whatever the scale.
int BandCellRows(int scale) {
  const int scaled = std::max(scale, 1);
  return std::max(1, static_cast<int>(kBandCellRows) / (scaled * scaled));
}

CanvasShape ShapeOf(const Font& font, const TextMode& mode, const PictureLook& look) {
  CanvasShape shape;
  shape.font = &font;
  shape.mode = mode;
  shape.cell_look = CellLook{look.cell_width, true, look.ice, mode.double_width};
  shape.glyphs = GlyphsOf(font);
  shape.glyphs.height = std::min(font.height, mode.char_height);
  shape.width = TextPixelWidth(mode, look.cell_width);
  shape.stretch = look.stretch;
  shape.band_lines = BandCellRows(look.extras.scale) * mode.char_height;
  shape.prime_lines = static_cast<int>(kPrimeCellRows) * mode.char_height;
  return shape;
}

// The picture's lines for so many rows of cells (stretched where the look says).
uint64_t CanvasLines(const CanvasShape& shape, size_t cell_rows) {
  const uint64_t source_lines = cell_rows * static_cast<uint64_t>(shape.mode.char_height);
  if (!shape.stretch) return source_lines;
  const uint64_t screen_lines = static_cast<uint64_t>(TextPixelHeight(shape.mode));
  return source_lines *
         static_cast<uint64_t>(
             StretchedTextHeight(shape.mode, shape.width, static_cast<int>(screen_lines))) /
         screen_lines;
}

int SourceLine(const CanvasShape& shape, int line) {
  return shape.stretch ? StretchSourceRow(line, shape.source_lines, shape.height) : line;
}

// One line of a band into packed, from its rows of cells (top the first of them).
void FillCanvasLine(const CanvasShape& shape, const std::vector<const Cell*>& rows, size_t top,
                    int line, uint8_t* packed, std::vector<uint8_t>& line_pixels) {
  const int source = SourceLine(shape, line);
  const int cell_height = shape.mode.char_height;
  const Cell* row = rows[static_cast<size_t>(source / cell_height) - top];
  const int columns = shape.mode.columns;
  const int glyph_line = source % cell_height;
  if (glyph_line >= shape.glyphs.height) {
    // Below a shorter font's glyphs: the cells' backgrounds.
    std::fill(packed, packed + (shape.width + 1) / 2, 0);
    return;
  }
  const CellLook& look = shape.cell_look;
  if (look.cell_width == kGlyphWidth) {
    RenderCellLinePacked(*shape.font, row, columns, glyph_line, packed, look.ice,
                         look.double_width);
    return;
  }
  line_pixels.resize(static_cast<size_t>(shape.width));
  RenderCellLine(shape.glyphs, row, columns, glyph_line, look, line_pixels.data());
  for (size_t x = 0; x < line_pixels.size(); x += 2) {
    const uint8_t lo = x + 1 < line_pixels.size() ? line_pixels[x + 1] : 0;
    packed[x / 2] = static_cast<uint8_t>(line_pixels[x] << 4 | lo);
  }
}

// The bands of the picture's lines first_line to end_line - 1, first_line on a band's
// start. Each band reads its rows of cells where they stay put until the picture is done
// (the scrollback's, when they are the screen's width), else a copy of them, so that it
// can be drawn on another core. screen: null when every row is the scrollback's.
bool SendBands(PngBandWriter& png, const CanvasShape& shape, const Scrollback& scrollback,
               const ScreenSnapshot* screen, int first_line, int end_line) {
  const int columns = shape.mode.columns;
  const int cell_height = shape.mode.char_height;
  const size_t kept = scrollback.size();
  const bool in_place = scrollback.columns() == columns;
  for (int first = first_line; first < end_line; first += shape.band_lines) {
    const int count = std::min(shape.band_lines, end_line - first);
    const int prime = std::min(shape.prime_lines, first);
    const size_t top = static_cast<size_t>(SourceLine(shape, first - prime) / cell_height);
    const size_t bottom = static_cast<size_t>(SourceLine(shape, first + count - 1) / cell_height);
    std::vector<const Cell*> rows(bottom - top + 1);
    const size_t shared = in_place ? std::min(std::max(kept, top), bottom + 1) - top : 0;
    std::vector<Cell> copies((rows.size() - shared) * static_cast<size_t>(columns));
    Cell* copy = copies.data();
    for (size_t i = 0; i < rows.size(); ++i) {
      const size_t r = top + i;
      if (i < shared) {
        rows[i] = scrollback.row(r);
        continue;
      }
      if (r < kept) {
        CopyRowCells(scrollback.row(r), scrollback.columns(), copy, columns);
      } else {
        const Cell* row = screen->cells[static_cast<int>(r - kept)];
        std::copy(row, row + columns, copy);
      }
      rows[i] = copy;
      copy += columns;
    }
    // The copies move with the band: their cells stay where the rows point.
    auto fill = [shape, first, top, rows = std::move(rows), copies = std::move(copies),
                 line_pixels = std::vector<uint8_t>()](int y, uint8_t* packed) mutable {
      FillCanvasLine(shape, rows, top, first + y, packed, line_pixels);
    };
    if (!png.WriteBand(count, prime, std::move(fill))) return false;
  }
  return true;
}

}  // namespace

uint64_t CanvasPngBandBytes(const TextMode& mode, int cell_width, int scale) {
  const uint64_t width = static_cast<uint64_t>(TextPixelWidth(mode, cell_width));
  const uint64_t scaled = static_cast<uint64_t>(std::max(scale, 1));
  const uint64_t lines =
      static_cast<uint64_t>(BandCellRows(scale)) * static_cast<uint64_t>(mode.char_height);
  return lines * scaled * (1 + (width * scaled + 1) / 2);
}

bool WriteCanvasPng(const OutputTarget& path, const Font& font, const Scrollback& scrollback,
                    const ScreenSnapshot& screen, const PictureLook& look, std::string* error) {
  const TextMode& mode = screen.mode;
  CanvasShape shape = ShapeOf(font, mode, look);
  const size_t cell_rows = DrawingRowsInUse(scrollback, screen, look.ice);
  const size_t drawn_rows = cell_rows == 0 ? 1 : cell_rows;
  const uint64_t lines = CanvasLines(shape, drawn_rows);
  if (lines > kMaxPngLines) {
    *error = path.path + ": the drawing is too tall for a PNG";
    return false;
  }
  shape.height = static_cast<int>(lines);
  shape.source_lines = static_cast<int>(drawn_rows * static_cast<uint64_t>(mode.char_height));
  // The cells' rows, in picture rows (stretched, the nearest whole number).
  const uint64_t source_lines = static_cast<uint64_t>(shape.source_lines);
  const int shown_cell_height = static_cast<int>(
      (static_cast<uint64_t>(mode.char_height) * lines + source_lines / 2) / source_lines);
  OutputFile file;
  PngBandWriter png;
  const bool ok = file.Open(path) &&
                  png.Begin(&file, shape.width, shape.height, look.threads, 0, kPcPaletteRgb,
                            PngEncoding{look.png_level, TextCellPixels(mode, look.cell_width),
                                        shown_cell_height},
                            look.extras) &&
                  SendBands(png, shape, scrollback, &screen, 0, shape.height) && png.End() &&
                  file.Commit() && png.CommitThumbnail();
  if (!ok) *error = !png.error().empty() ? png.error() : file.error();
  return ok;
}

CanvasPng::CanvasPng(OutputTarget path, FontSource font, const TextMode& mode,
                     const PictureLook& look, size_t max_rows)
    : scrollback_(max_rows),
      path_(std::move(path)),
      font_(std::move(font)),
      mode_(mode),
      look_(look),
      // The height goes into the header at the end: a file written whole, not a stream.
      // On one core the bands would be deflated on the program's own thread anyway.
      may_write_early_(path_.planned && path_.whole() && path_.failure.empty() && !look.stretch &&
                       look.extras.thumbnail.path.empty() &&
                       (look.threads > 1 || (look.threads == 0 && UsableCores() > 1))),
      band_rows_(static_cast<size_t>(BandCellRows(look.extras.scale))),
      next_try_(band_rows_ + 1) {}

CanvasPng::~CanvasPng() = default;

void CanvasPng::OnRowScrolledOff(const Cell* row, int columns) {
  // Past its bound the scrollback writes over its oldest rows, which bands may still be
  // reading, and the picture leaves them out: it is written at the end.
  if (png_ && scrollback_.full()) StopEarly();
  scrollback_.OnRowScrolledOff(row, columns);
  const size_t kept = scrollback_.size();
  if (!may_write_early_ || kept < next_try_) return;
  // A band goes once a row below it shows something, so that the blank rows that end a
  // drawing are never in one; the last band waits for the end, which gives the height.
  if (RowIsBlank(scrollback_.row(kept - 1), scrollback_.columns(), look_.ice)) return;
  if (!png_ && !StartEarly()) return;
  // Only as many as the workers take at once: the program never waits for them, and what
  // a scrollback past its bound throws away is what they did while they would have idled.
  const int cell_height = mode_.char_height;
  while (rows_sent_ + band_rows_ < kept && png_->Ready()) {
    const int first_line = static_cast<int>(rows_sent_) * cell_height;
    if (static_cast<uint64_t>(rows_sent_ + band_rows_) * static_cast<uint64_t>(cell_height) >
            kMaxPngLines ||
        !SendBands(*png_, shape_, scrollback_, nullptr, first_line,
                   first_line + static_cast<int>(band_rows_) * cell_height)) {
      // Too tall, or the file failed: the end tells why.
      StopEarly();
      return;
    }
    rows_sent_ += band_rows_;
  }
  next_try_ = std::max(rows_sent_, kept) + band_rows_;
}

bool CanvasPng::StartEarly() {
  std::string ignored;  // the end's own attempt says what failed
  const Font* font = scrollback_.columns() == mode_.columns ? font_(&ignored) : nullptr;
  if (font) {
    shape_ = ShapeOf(*font, mode_, look_);
    file_ = std::make_unique<OutputFile>();
    png_ = std::make_unique<PngBandWriter>();
    const PngEncoding encoding{look_.png_level, TextCellPixels(mode_, look_.cell_width),
                               mode_.char_height};
    if (file_->Open(path_) && png_->BeginHeightLater(file_.get(), shape_.width, look_.threads,
                                                     encoding, look_.extras.scale)) {
      return true;
    }
  }
  StopEarly();
  return false;
}

void CanvasPng::StopEarly() {
  png_.reset();  // its workers end first
  if (file_) file_->Abandon();
  file_.reset();
  may_write_early_ = false;
  rows_sent_ = 0;
}

void CanvasPng::Drop() {
  StopEarly();
}

bool CanvasPng::FinishEarly(const ScreenSnapshot& screen, uint64_t lines, std::string* error) {
  const int sent_lines = static_cast<int>(rows_sent_) * mode_.char_height;
  const bool ok =
      png_->SetHeight(static_cast<int>(lines)) &&
      SendBands(*png_, shape_, scrollback_, &screen, sent_lines, static_cast<int>(lines)) &&
      png_->End() && file_->Commit();
  if (!ok) *error = !png_->error().empty() ? png_->error() : file_->error();
  StopEarly();
  return ok;
}

bool CanvasPng::Write(const Font& font, const ScreenSnapshot& screen, std::string* error) {
  if (png_) {
    // The bands written so far hold the rows the end would give them, drawn alike.
    const size_t cell_rows = DrawingRowsInUse(scrollback_, screen, look_.ice);
    const uint64_t lines = CanvasLines(shape_, cell_rows);
    if (screen.mode == mode_ && scrollback_.dropped() == 0 && cell_rows > rows_sent_ &&
        lines <= kMaxPngLines && &font == shape_.font) {
      return FinishEarly(screen, lines, error);
    }
    StopEarly();
  }
  return WriteCanvasPng(path_, font, scrollback_, screen, look_, error);
}

}  // namespace ansiscope
