/*
 * Makes the dump, the trace and the PNG of a run, each as a RunOutput with Attach called before
 * the program and Finish after it. The dump does its work in Finish, the trace writes lines while
 * the program runs, and the picture listens during the run only for a full canvas. Trace and
 * canvas leave plain pointers to objects they own in the machine, so an output must outlive the
 * machine's use of them.
 */
#include "output/outputs.h"

#include "output/canvas.h"
#include "output/display_picture.h"
#include "output/dump.h"
#include "output/gif_output.h"
#include "output/output_file.h"
#include "output/png_writer.h"
#include "output/trace.h"
#include "output/wav.h"
#include "pc/devices.h"
#include "render/cp437.h"
#include "render/font.h"
#include "render/scrollback.h"
#include "render/text_render.h"

namespace ansiscope {

// The size follows the adapter even while text is shown; graphics says whether it applies.
DisplayInfo CurrentDisplay(PcDevices& m) {
  DisplayInfo info;
  info.graphics = m.gfx.active;
  info.width = 640;
  info.height = m.gfx.adapter == Adapter::kEga ? 350 : 480;
  return info;
}

namespace {

class DumpOutput final : public RunOutput {
 public:
  explicit DumpOutput(OutputTarget path) : path_(std::move(path)) {}
  // Nothing is opened yet, so a target that cannot be written shows only in Finish.
  bool Attach(PcDevices&, std::string*) override { return true; }
  bool Finish(PcDevices& m, std::string* error) override {
    ScreenSnapshot screen;
    ConSnapshot(m.console, screen);
    return WriteWholeFile(path_, FormatDump(screen, CurrentDisplay(m)), error);
  }

 private:
  OutputTarget path_;
};

class TraceOutput final : public RunOutput {
 public:
  explicit TraceOutput(OutputTarget path) : path_(std::move(path)) {}
  bool Attach(PcDevices& m, std::string* error) override {
    // Opened before the program starts, so a bad path is reported without a run.
    if (!file_.Open(path_)) {
      *error = file_.error();
      return false;
    }
    // The recorder takes a plain function and a pointer, so the lambda captures nothing and gets
    // the file as its argument. The result of Write is dropped because the first error sticks in
    // the file and Commit reports it.
    recorder_ = std::make_unique<TraceRecorder>(
        [](void* file, const char* line, size_t n) {
          static_cast<OutputFile*>(file)->Write(line, n);
        },
        &file_);
    // The list gets a bare pointer; recorder_ stays the owner.
    m.pc.listeners.push_back(recorder_.get());
    return true;
  }
  bool Finish(PcDevices&, std::string* error) override {
    if (file_.Commit()) return true;
    *error = file_.error();
    return false;
  }

 private:
  OutputTarget path_;
  OutputFile file_;
  std::unique_ptr<TraceRecorder> recorder_;
};

// What the display shows at the end: the framebuffer in graphics mode, else the text screen,
// or with --canvas=full the text screen below every row that scrolled off its top.
class PngOutput final : public RunOutput {
 public:
  PngOutput(OutputTarget path, FontSource font, CanvasKind canvas, PictureLook look)
      : path_(std::move(path)), font_(std::move(font)), canvas_(canvas), look_(look) {}
  bool Attach(PcDevices& m, std::string*) override {
    // Rows are lost once they scroll off, so a full canvas has to collect them from the start. A
    // canvas_rows of 0 stands for kScrollbackMaxRows.
    if (canvas_ == CanvasKind::kFull) {
      canvas_png_ = std::make_unique<CanvasPng>(
          path_, font_, m.console.mode, look_,
          look_.canvas_rows > 0 ? look_.canvas_rows : kScrollbackMaxRows);
      m.console.scroll_sink = canvas_png_.get();
    }
    return true;
  }
  bool Finish(PcDevices& m, std::string* error) override {
    // Unhooked before any return, and only if the sink is still this output's own.
    if (m.console.scroll_sink == canvas_png_.get()) m.console.scroll_sink = nullptr;
    if (canvas_png_ && !m.gfx.active) {
      const Font* font = font_(error);
      if (!font) return false;
      ScreenSnapshot screen;
      ConSnapshot(m.console, screen);
      const Scrollback& scrollback = canvas_png_->scrollback();
      // Dropped rows are no error: the picture is still written and note_ tells of the loss.
      if (scrollback.dropped() > 0) {
        note_ = HarmlessText(path_.path) + ": the picture leaves out the first " +
                std::to_string(scrollback.dropped()) + " rows of the drawing (only the last " +
                std::to_string(scrollback.size()) + " scrolled rows are kept)";
      }
      return canvas_png_->Write(*font, screen, error);
    }
    // Graphics at the end: the framebuffer's picture, not the bands begun.
    if (canvas_png_) canvas_png_->Drop();
    const CellLook cells{look_.cell_width, true, look_.ice};
    // A text screen whose look can be packed is drawn line by line; graphics and other looks go
    // through a whole picture in memory.
    if (!m.gfx.active && CanPackTextScreen(cells)) return WriteTextScreen(m, cells, error);
    DisplayPicture picture;
    // It gets the font's source and not a font, so that graphics need not load one.
    if (!TakeDisplayPicture(m, font_, cells, &picture, error)) return false;
    // Text is deflated knowing its cells, which repeat.
    const PngEncoding encoding =
        picture.text ? PngEncoding{look_.png_level, TextCellPixels(picture.mode, look_.cell_width),
                                   picture.mode.char_height}
                     : PngEncoding{look_.png_level, 0, 0};
    return WritePng(path_, picture.pixels.data(), picture.width, picture.height, error,
                    look_.stretch ? StretchedPictureHeight(picture) : 0, encoding, look_.extras);
  }

 private:
  // The text screen as TakeDisplayPicture draws it, a packed line at a time.
  bool WriteTextScreen(PcDevices& m, const CellLook& cells, std::string* error) {
    // A null font means that the source has set error.
    const Font* font = font_(error);
    if (!font) return false;
    ScreenSnapshot screen;
    ConSnapshot(m.console, screen);
    const int width = TextPixelWidth(screen.mode, cells.cell_width);
    const int height = TextPixelHeight(screen.mode);
    const PngEncoding encoding{look_.png_level, TextCellPixels(screen.mode, cells.cell_width),
                               screen.mode.char_height};
    // The lambda refers to locals of this function, the screen and the cell look among them, so it
    // may be called only until WritePackedPng returns.
    auto row = [&](int y, uint8_t* packed) {
      RenderTextScreenLinePacked(*font, screen, cells, y, packed);
    };
    // A height of 0 asks for no stretching.
    return WritePackedPng(path_, width, height, row, error,
                          look_.stretch ? StretchedTextHeight(screen.mode, width, height) : 0,
                          encoding, look_.extras);
  }

  OutputTarget path_;
  FontSource font_;
  CanvasKind canvas_;
  PictureLook look_;
  std::unique_ptr<CanvasPng> canvas_png_;
};

}  // namespace

std::unique_ptr<RunOutput> MakeDumpOutput(OutputTarget path) {
  return std::make_unique<DumpOutput>(std::move(path));
}

std::unique_ptr<RunOutput> MakeTraceOutput(OutputTarget path) {
  return std::make_unique<TraceOutput>(std::move(path));
}

std::unique_ptr<RunOutput> MakePngOutput(OutputTarget path, FontSource font, CanvasKind canvas,
                                         PictureLook look) {
  return std::make_unique<PngOutput>(std::move(path), std::move(font), canvas, look);
}

}  // namespace ansiscope
