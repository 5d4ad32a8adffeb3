#include "host/window/window_host.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver/machine.h"
#include "host/keys/signals.h"
#include "host/runs/host.h"
#include "host/runs/run_messages.h"
#include "host/runs/screen_print.h"
#include "host/sources/font_files.h"
#include "host/time/realtime.h"
#include "host/time/shared_scrollback.h"
#include "host/window/sdl_audio.h"
#include "host/window/sdl_window.h"
#include "host/window/window_host_class.h"
#include "host/window/window_picture.h"
#include "output/png_writer.h"
#include "render/formats/art_canvas.h"
#include "render/formats/art_text.h"

#ifdef ANSISCOPE_HAVE_SDL2
#include <SDL.h>
#endif

namespace ansiscope {

#ifdef ANSISCOPE_HAVE_SDL2

using std::chrono::steady_clock;

ScriptedClock& WindowHost::BeginFile(const FileRun& run) {
  run_ = run;
  engine_ = std::make_unique<RealTimeEngine>();
  m_ = nullptr;
  ended_ = false;
  after_end_ = AfterEnd::kWaiting;
  dirty_ = true;
  shown_con_version_ = shown_gfx_version_ = ~0ull;
  view_ = ScrollView{};
  shown_scrolled_ = shown_first_ = 0;
  end_words_.clear();
  return *engine_;
}

int WindowHost::Run(Machine& m, const std::function<int()>& program) {
  m_ = &m;
  // A file that cannot be opened ends the program before it draws anything: its one
  // line then belongs in the terminal, with no window.
  bool shown = !closed_ && RunFileMissing(run_) == 0;
  std::string error;
  // The glyphs of the file's text mode and code page.
  if (shown && !(font_ = fonts_->Get(run_.setup.screen.font, &error))) {
    ProcessMessages().Line(error);
    shown = false;
  }
  if (shown && !window_ && !OpenWindow(&error)) {
    ProcessMessages().Line("cannot open a window: " + error);
    shown = false;
  }
  shown_in_window_ = shown && window_;
  if (shown_in_window_) {
    ShowTitle();
    if (wake_event_ == static_cast<Uint32>(-1)) wake_event_ = SDL_RegisterEvents(1);
    if (wake_event_ != static_cast<Uint32>(-1)) engine_->SetWaitEndHook(&OnWaitEnd, this);
  }
  // The rows that scroll off are kept for the view (and go on to the canvas picture's sink).
  ScrollSink* outputs_sink = m.console.scroll_sink;
  scrollback_.Reset(outputs_sink, m.console.shared ? &m.console.mutex : nullptr);
  if (shown_in_window_) m.console.scroll_sink = &scrollback_;
  engine_->Start(options_.audio && shown ? &OpenSdlAudio : nullptr);
  engine_->StartProgram(program);
  if (shown_in_window_) RunLoop();
  int exit_code = engine_->JoinProgram();
  engine_->Stop();
  m.console.scroll_sink = outputs_sink;
  return exit_code;
}

bool WindowHost::ShowArt(const FileRun& run, const ArtCanvas& canvas, bool more,
                         std::string* error) {
  run_ = run;
  if (closed_) return false;
  std::string why;
  if (!(font_ = fonts_->Get(FontChoice{}, &why))) {
    *error = why;
    return false;
  }
  if (!window_ && !OpenWindow(&why)) {
    ProcessMessages().Line("cannot open a window: " + why);
    PrintBytes(
        ArtText(canvas, isatty(STDOUT_FILENO) == 1 ? ArtTextColours::k16 : ArtTextColours::kNone),
        error);
    return true;
  }
  ArtViewStart(art_, canvas);
  ended_ = true;
  after_end_ = AfterEnd::kWaiting;
  view_ = ScrollView{};
  shown_scrolled_ = shown_first_ = 0;
  end_words_ =
      more ? " (Enter or Space: next file; Esc or q: quit)" : " (Enter, Space, Esc or q: close)";
  CanvasSetPalette(canvas_, canvas.palette);
  dirty_ = true;
  while (!closed_ && after_end_ == AfterEnd::kWaiting && !StopSignalReceived()) ArtFrame();
  art_.canvas = nullptr;
  CanvasInit(canvas_);
  dirty_ = true;
  shown_con_version_ = shown_gfx_version_ = ~0ull;
  text_cells_.Forget();
  ended_ = false;
  const bool go_on = more && !closed_ && after_end_ == AfterEnd::kNext && !StopSignalReceived();
  if (!go_on) CloseWindow();
  return go_on;
}

bool WindowHost::Finish(Machine& m, int exit_code, bool more, std::string* error) {
  if (!shown_in_window_) {
    // No window was shown: what the program wrote goes to the terminal.
    PrintScreen(m, false, error);
    return !closed_;
  }
  if (!closed_) {
    end_words_ = " - ended, exit code " + std::to_string(exit_code) +
                 (more ? " (Enter or Space: next file; Esc or q: quit)"
                       : " (Enter, Space, Esc or q: close)");
    dirty_ = true;
    ended_ = true;
    ShowTitle();
    while (!closed_ && after_end_ == AfterEnd::kWaiting && !StopSignalReceived()) Frame();
  }
  const bool go_on = more && !closed_ && after_end_ == AfterEnd::kNext && !StopSignalReceived();
  if (!go_on) CloseWindow();
  m_ = nullptr;
  return go_on;
}

void WindowHost::ShowTitle() {
  std::string title = WindowTitle();
  if (art_.canvas) {
    title += " - " + ArtViewTitle(art_);
  } else if (!shown_graphics_ && shown_scrolled_ > 0 && (view_.back > 0 || ended_)) {
    title += " - " + ScrollViewRows(view_, shown_scrolled_, shot_.screen.rows());
    if (!ended_) title += ", End: live";
  }
  if (!ended_ && engine_ && engine_->LineBaud() != 0) title += PacedLineTitle(engine_->LineBaud());
  if (!ended_ && engine_ && engine_->InMusicWait()) {
    title += engine_->audio_live()
                 ? " - music playing, Esc stops"
                 : " - music playing, not heard (" + SilenceReason() + "), Esc stops";
  }
  if (ended_) title += end_words_;
  if (title == shown_title_) return;
  shown_title_ = title;
  SDL_SetWindowTitle(window_, title.c_str());
}

bool WindowHost::OpenWindow(std::string* error) {
  shown_title_ = WindowTitle();
  int base_w = 0, base_h = 0;
  WindowBaseSize(m_ ? m_->console.mode : TextMode{}, run_.setup.window_cell_width,
                 run_.setup.window_square, &base_w, &base_h);
  window_ = OpenSdlWindow(shown_title_, base_w, base_h, error);
  if (!window_) return false;
  CanvasInit(canvas_);
  start_ = steady_clock::now();
  return true;
}

void WindowHost::CloseWindow() {
  CanvasFree(canvas_);
  if (window_) CloseSdlWindow(window_);
  window_ = nullptr;
}

void WindowHost::RunLoop() {
  steady_clock::time_point forced{};
  while (!engine_->ProgramDone()) {
    if (closed_) {
      engine_->WaitForChange(steady_clock::now() + std::chrono::milliseconds(20));
    } else {
      Frame();
    }
    if (closed_ && forced == steady_clock::time_point{}) {
      SDL_HideWindow(window_);
      engine_->RaiseBreak();
      engine_->RaiseBreak();
      forced = steady_clock::now();
    }
    // A program that does not reach a wait or a console write in time is let through.
    if (closed_ && steady_clock::now() - forced > std::chrono::seconds(2)) engine_->Stop();
  }
}

uint64_t WindowHost::FrameIndex(steady_clock::time_point t) const {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t - start_).count();
  return ns <= 0 ? 0 : static_cast<uint64_t>(ns) * kVgaRefreshHz / 1000000000u;
}

void WindowHost::Frame() {
  uint64_t frame = FrameIndex(steady_clock::now());
  uint64_t next_frame = frame + 1;
  const bool screen_still = ended_ || (engine_->ProgramWaiting() && !ScreenChanged());
  if (screen_still && !dirty_ && !view_changed_) {
    // Nothing can change but the blinking (the program's end or its next wait wakes
    // us): sleep until the blinking's next turn; a view without the cursor or a
    // blinking cell has none.
    const bool blinks = view_.back == 0 || has_blink_;
    next_frame = shown_graphics_ || !blinks ? frame + kVgaRefreshHz
                                            : (frame / kCursorHalfFrames + 1) * kCursorHalfFrames;
  }
  woken_ = false;
  // Woken from a long sleep, the next frame comes at its usual time: at most one picture
  // per frame, however often the program comes out of a wait.
  HandleEventsUntil(AtFrame(next_frame), false, AtFrame(frame + 1));
  if (closed_) return;
  Present(FrameIndex(steady_clock::now()));
  ShowTitle();
}

void WindowHost::ArtFrame() {
  const uint64_t frame = FrameIndex(steady_clock::now());
  const uint64_t next_frame = dirty_ || view_changed_ ? frame
                              : art_.blinks ? (frame / kBlinkHalfFrames + 1) * kBlinkHalfFrames
                                            : frame + kVgaRefreshHz;
  woken_ = false;
  HandleEventsUntil(AtFrame(next_frame), true);
  if (closed_) return;
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  int width = 0, height = 0;
  const bool full = dirty_;
  if (surface && ArtViewDraw(art_, *font_, run_.setup.window_cell_width, surface->w, surface->h,
                             BlinkVisible(FrameIndex(steady_clock::now())), dirty_ || view_changed_,
                             pixels_, &width, &height)) {
    pixels_graphics_ = true;  // the text screen's cells are all drawn again after this
    if (art_.canvas->true_colour()) {
      CanvasDraw(canvas_, window_, art_.argb, width, height, full, true);
    } else {
      CanvasDraw(canvas_, window_, pixels_, width, height, full, true);
    }
  }
  dirty_ = view_changed_ = false;
  ShowTitle();
}

steady_clock::time_point WindowHost::AtFrame(uint64_t frame) const {
  return start_ + std::chrono::nanoseconds(frame * 1000000000ull / kVgaRefreshHz);
}

bool WindowHost::ScreenChanged() {
  if (m_->console.version.load(std::memory_order_acquire) != shown_con_version_) return true;
  std::lock_guard lock(m_->gfx.mutex);
  return m_->gfx.active != shown_graphics_;
}

void WindowHost::DrawTextView(bool blink_on, bool cursor_on, int* width, int* height) {
  // The screen and the rows scrolled off by then, together: the view's rows from the
  // scrollback above the screen's.
  ScreenAndScrolled& shot = shot_;
  scrollback_.Snapshot(m_->console, shot);
  const ScreenSnapshot& screen = shot.screen;
  shown_scrolled_ = shot.scrolled;
  shown_first_ = shot.first;
  const int rows = screen.rows(), columns = screen.columns();
  // A view scrolled back stays on its rows: as many more rows back as have scrolled
  // off since it was moved, as far as the oldest row kept.
  ScrollViewKeep(view_, shot.scrolled, shot.first);
  uint64_t back = std::min(view_.back, shot.scrolled - shot.first);
  int from_scrollback = static_cast<int>(std::min<uint64_t>(back, rows));
  back_rows_.resize(static_cast<size_t>(rows) * columns);
  if (back > 0 &&
      !scrollback_.CopyRows(shot.scrolled - back, from_scrollback, back_rows_.data(), columns)) {
    back = 0;  // dropped meanwhile beyond the bound
    from_scrollback = 0;
  }
  view_.back = back;
  view_rows_.resize(static_cast<size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    view_rows_[r] = r < from_scrollback ? back_rows_.data() + static_cast<size_t>(r) * columns
                                        : screen.cells[r - static_cast<int>(back)];
  }
  const CellLook look{run_.setup.window_cell_width, blink_on, run_.setup.ice};
  *width = TextPixelWidth(screen.mode, look.cell_width);
  *height = TextPixelHeight(screen.mode);
  if (pixels_.size() != static_cast<size_t>(*width) * *height || pixels_graphics_) {
    pixels_.assign(static_cast<size_t>(*width) * *height, 0);
    text_cells_.Forget();
  }
  pixels_graphics_ = false;
  const bool cursor_shown = back == 0 && cursor_on;
  has_blink_ = text_cells_.Draw(*font_, view_rows_.data(), screen.mode, look,
                                cursor_shown ? screen.row : 0, screen.column, pixels_.data());
}

void WindowHost::Present(uint64_t frame) {
  const bool blink_on = BlinkVisible(frame);
  const bool cursor_on = CursorVisible(frame);
  const uint64_t con_version = m_->console.version.load(std::memory_order_acquire);
  uint64_t gfx_version;
  bool gfx_active;
  {
    std::lock_guard lock(m_->gfx.mutex);
    gfx_version = m_->gfx.version;
    gfx_active = m_->gfx.active;
  }
  // Graphics bring a scrolled-back view to the live screen (new text does not).
  if (view_.back > 0 && gfx_active) {
    view_.back = 0;
    view_changed_ = true;
  }
  bool changed = dirty_ || view_changed_ || gfx_active != shown_graphics_;
  if (gfx_active) {
    // The framebuffer is compared by content: Draw puts only what differs on the window.
    changed = changed || !ended_ || gfx_version != shown_gfx_version_;
  } else {
    changed = changed || con_version != shown_con_version_ ||
              (view_.back == 0 && cursor_on != shown_cursor_) ||
              (has_blink_ && blink_on != shown_blink_);
  }
  if (!changed) return;

  int width = 0, height = 0;
  bool graphics = gfx_active && GfxCopyFramebuffer(m_->gfx, pixels_, &width, &height);
  if (!graphics) {
    DrawTextView(blink_on, cursor_on, &width, &height);
  } else {
    pixels_graphics_ = true;
  }
  // Text at its screen's shape on the monitor; graphics at 4:3.
  canvas_.shape_w = graphics ? 4 : width;
  canvas_.shape_h = graphics ? 3 : StretchedTextHeight(shot_.screen.mode, width, height);
  CanvasDraw(canvas_, window_, pixels_, width, height, dirty_, run_.setup.window_square);

  dirty_ = false;
  view_changed_ = false;
  shown_graphics_ = gfx_active;
  shown_gfx_version_ = gfx_version;
  shown_con_version_ = con_version;
  shown_cursor_ = cursor_on;
  shown_blink_ = blink_on;
}

std::unique_ptr<Host> MakeWindowHost(const HostOptions& options) {
  return std::make_unique<WindowHost>(options);
}

#else

std::unique_ptr<Host> MakeWindowHost(const HostOptions& options) {
  return MakeHeadlessHost(options);
}

#endif

}  // namespace ansiscope
