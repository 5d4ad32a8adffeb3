// The outputs one run leaves, in the order they are attached and finished.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/options/options.h"
#include "host/plan/run_plan.h"
#include "host/sources/font_files.h"
#include "output/outputs.h"
#include "render/font.h"
#include "render/formats/art_canvas.h"

namespace ansiscope {

// The run's outputs for a machine in this text mode; false, with the line, when a picture
// is past its budget (output/picture_budget.h): nothing is opened then.
bool MakeRunOutputs(const HostOptions& options, const FileRun& run, FontSource font,
                    const TextMode& mode, std::vector<std::unique_ptr<RunOutput>>* outputs,
                    std::string* refusal);

// A binary art file's picture against its budget: "" with *threads as many cores as fit,
// else the line.
std::string ArtPictureOverBudget(const HostOptions& options, const FileRun& run,
                                 const ArtCanvas& canvas, unsigned* threads);

// The fonts of the runs: each file's glyphs (its text mode's height and code page, or the
// --font), loaded once and shared by runs side by side.
struct RunFonts {
  explicit RunFonts(const HostOptions& options);
  std::shared_ptr<FontLibrary> library;
  FontSource art;            // the 16-line CP437 glyphs of art files' pictures
  int user_font_height = 0;  // the --font's lines, once Check has read it
  // Before the first run: the --font's height, and whether the pictures asked for have a
  // font (false with error set to one line).
  bool Check(const HostOptions& options, std::string* error);
  FontSource For(const FileSetup& setup) const;
  // The line that refuses a file whose text mode's cells are not as high as the --font
  // when its run draws text; "" when none.
  std::string Refusal(const HostOptions& options, const FileSetup& setup, bool headless) const;
};

}  // namespace ansiscope
