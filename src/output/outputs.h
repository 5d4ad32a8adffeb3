// What a run leaves behind besides the screen: dump, trace, PNG, WAV, GIF.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "output/png_writer.h"
#include "render/font.h"

namespace ansiscope {

struct PcDevices;

// What --png draws of the text screen: the 25 rows, or every row that scrolled off its top
// followed by the screen.
enum class CanvasKind { kScreen, kFull };

// How a picture draws the screen: dots per text cell (8, or 9 with the line-graphics
// column), iCE colours, rows stretched to the PC's 4:3 shape; and how hard a PNG is
// compressed.
// The widest and the tallest graphics display (VGA's 640x480).
inline constexpr int kGraphicsWidth = 640;
inline constexpr int kGraphicsHeight = 480;

struct PictureLook {
  int cell_width = 8;
  bool ice = false;
  bool stretch = false;
  unsigned threads = 0;  // cores a tall picture is deflated on; 0: every core
  int png_level = kPngLevelDefault;
  PngExtras extras;        // the pictures' scale (GIF too) and the PNG's thumbnail
  size_t canvas_rows = 0;  // the most scrolled rows a full canvas keeps; 0: the scrollback's
};

class RunOutput {
 public:
  virtual ~RunOutput() = default;
  // Before the program starts: open files, hook listeners. False with error set.
  virtual bool Attach(PcDevices& m, std::string* error) = 0;
  // After the program ended: write and commit. False with error set.
  virtual bool Finish(PcDevices& m, std::string* error) = 0;
  // After Finish: what the output has to say besides an error, one line, or "".
  const std::string& note() const { return note_; }

 protected:
  std::string note_;
};

std::unique_ptr<RunOutput> MakeDumpOutput(OutputTarget path);
std::unique_ptr<RunOutput> MakeTraceOutput(OutputTarget path);
// The font is asked for only when the picture shows text.
std::unique_ptr<RunOutput> MakePngOutput(OutputTarget path, FontSource font, CanvasKind canvas,
                                         PictureLook look);

// What the display shows now (text, or graphics at its size).
struct DisplayInfo;
DisplayInfo CurrentDisplay(PcDevices& m);

}  // namespace ansiscope
