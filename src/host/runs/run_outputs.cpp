/*
 * Turns the output targets of one run into output objects, once the pictures they would draw are
 * known to fit their budget. MakeRunOutputs fills a PictureLook from the options and the run, lets
 * FitRunPictures refuse it or adjust its threads and canvas rows, and then hands that look to the
 * PNG and GIF outputs. Art files drawn without a machine take the shorter check in
 * ArtPictureOverBudget. RunFonts supplies the glyphs, and its Check must come before Refusal,
 * which relies on the font height read there.
 */
#include "host/runs/run_outputs.h"

#include <algorithm>

#include "host/sources/font_files.h"
#include "output/art_png.h"
#include "output/canvas.h"
#include "output/gif_output.h"
#include "output/picture_budget.h"
#include "output/wav.h"
#include "render/scrollback.h"
#include "render/text_render.h"

namespace ansiscope {

namespace {

// The run's pictures against their budget, before anything is opened: "" with the look's
// cores and the full canvas's rows what fits, else the line.
std::string FitRunPictures(const HostOptions& options, const FileRun& run, const TextMode& mode,
                           PictureLook* look) {
  // The GIF is checked first and by itself, so a run that asks for both pictures is refused when
  // either is too large.
  if (!run.target(OutputKind::kGif).path.empty()) {
    const GifSize gif = GifSizeOf(mode, *look);
    std::string why = GifOverBudget(gif.frame, gif.canvas_pixels);
    if (!why.empty()) return why;
  }
  if (run.target(OutputKind::kPng).path.empty()) return "";
  const uint64_t scale = static_cast<uint64_t>(std::max(look->extras.scale, 1));
  const int text_width = TextPixelWidth(mode, look->cell_width);
  const int text_height = TextPixelHeight(mode);
  const uint64_t text_lines = static_cast<uint64_t>(
      look->stretch ? StretchedTextHeight(mode, text_width, text_height) : text_height);
  const int thumbnail = look->extras.thumbnail_width;
  if (options.canvas == CanvasKind::kFull) {
    const uint64_t width = static_cast<uint64_t>(text_width) * scale;
    const uint64_t rows = static_cast<uint64_t>(mode.rows);
    const uint64_t fit = CanvasRowsWithinBudget(width, text_lines * scale, rows, thumbnail);
    // The rows that fit include the screen itself, so only the surplus is left for scrolled-off
    // rows, up to the scrollback's limit. If 1000 rows fit and the screen has 25, the surplus is
    // 975.
    if (fit > rows) look->canvas_rows = std::min<uint64_t>(kScrollbackMaxRows, fit - rows);
    // With no surplus, one row above the screen is still measured, so the check covers more than
    // the bare screen.
    const uint64_t kept = look->canvas_rows > 0 ? look->canvas_rows : 1;
    // text_lines is the height of a whole screen, so it is divided by rows, and last, to lose no
    // fraction of a stretched row. With 25 rows in 400 lines and 100 kept rows, 125 * 400 / 25
    // gives 2000 lines at scale 1.
    const PictureSize most{width, (kept + rows) * text_lines * scale / rows};
    return PngOverBudget(most, CanvasPngBandBytes(mode, look->cell_width, look->extras.scale),
                         thumbnail, &look->threads, "the full canvas");
  }
  // The screen, text or graphics, the larger of the two; one band on this thread.
  const uint64_t graphics_lines = static_cast<uint64_t>(
      look->stretch ? StretchedGraphicsHeight(kGraphicsWidth) : kGraphicsHeight);
  const PictureSize screen{static_cast<uint64_t>(std::max(text_width, kGraphicsWidth)) * scale,
                           std::max(text_lines, graphics_lines) * scale};
  // The band is counted as two pixels a byte, rounded up, plus one byte for each line: a width of
  // 720 takes 361 bytes a line.
  return PngOverBudget(screen, screen.height * (1 + (screen.width + 1) / 2), thumbnail, nullptr);
}

}  // namespace

bool MakeRunOutputs(const HostOptions& options, const FileRun& run, FontSource font,
                    const TextMode& mode, std::vector<std::unique_ptr<RunOutput>>* outputs_out,
                    std::string* refusal) {
  std::vector<std::unique_ptr<RunOutput>>& outputs = *outputs_out;
  PictureLook look{run.setup.picture_cell_width,
                   run.setup.ice,
                   run.setup.picture_stretch,
                   run.picture_threads,
                   options.png_level,
                   {options.scale, run.target(OutputKind::kThumbnail), options.thumbnail_width}};
  *refusal = FitRunPictures(options, run, mode, &look);
  if (!refusal->empty()) return false;
  // Outputs are appended in the order of the OutputKind values, which index run.targets; an empty
  // path means the kind was not asked for.
  for (int k = 0; k < kOutputKinds; ++k) {
    const OutputTarget& path = run.targets[k];
    if (path.path.empty()) continue;
    switch (static_cast<OutputKind>(k)) {
      case OutputKind::kTrace:
        outputs.push_back(MakeTraceOutput(path));
        break;
      case OutputKind::kDump:
        outputs.push_back(MakeDumpOutput(path));
        break;
      case OutputKind::kPng:
        outputs.push_back(MakePngOutput(path, font, options.canvas, look));
        break;
      case OutputKind::kWav:
        outputs.push_back(MakeWavOutput(path));
        break;
      case OutputKind::kGif:
        outputs.push_back(MakeGifOutput(path, font, look, options.gif_hold_ms));
        break;
      case OutputKind::kThumbnail:
        break;  // written with the PNG, from its pixels
    }
  }
  return true;
}

std::string ArtPictureOverBudget(const HostOptions& options, const FileRun& run,
                                 const ArtCanvas& canvas, unsigned* threads) {
  // Negative columns or rows count as 0, as the cast to unsigned would otherwise make them huge.
  // 80 columns of 9 pixels at scale 2 give a width of 1440.
  const int cell_width = run.setup.picture_cell_width;
  const uint64_t scale = static_cast<uint64_t>(std::max(options.scale, 1));
  const PictureSize picture{static_cast<uint64_t>(std::max(canvas.columns, 0)) *
                                static_cast<uint64_t>(cell_width) * scale,
                            static_cast<uint64_t>(std::max(canvas.rows, 0)) *
                                static_cast<uint64_t>(ArtLineHeight(canvas)) * scale};
  return PngOverBudget(picture, ArtPngBandBytes(canvas, cell_width, options.scale),
                       options.thumbnail_width, threads);
}

RunFonts::RunFonts(const HostOptions& options)
    : library(std::make_shared<FontLibrary>(options.font_path)),
      art(FontSourceFor(library, FontChoice{})) {}

// A --font is probed even when no picture is asked for, because a window also draws with it and
// Refusal needs its height. A failed probe makes this return false only when a PNG or GIF is
// wanted. Without a --font, the art glyphs are loaded here as the test.
bool RunFonts::Check(const HostOptions& options, std::string* error) {
  user_font_height = 0;
  const bool read =
      !options.font_path.empty() && ProbeFontFile(options.font_path, &user_font_height, error);
  if (!options.output(OutputKind::kPng) && !options.output(OutputKind::kGif)) return true;
  return options.font_path.empty() ? art(error) != nullptr : read;
}

FontSource RunFonts::For(const FileSetup& setup) const {
  return FontSourceFor(library, setup.screen.font);
}

std::string RunFonts::Refusal(const HostOptions& options, const FileSetup& setup,
                              bool headless) const {
  // A headless run with neither PNG nor GIF draws no glyphs, so a font of the wrong height does
  // not matter to it.
  const bool draws =
      options.output(OutputKind::kPng) || options.output(OutputKind::kGif) || !headless;
  return draws ? FontHeightRefusal(options, user_font_height, setup) : "";
}

}  // namespace ansiscope
