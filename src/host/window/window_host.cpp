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
#include "host/keys/pc_keyboard.h"
#include "host/keys/signals.h"
#include "host/runs/host.h"
#include "host/runs/run_messages.h"
#include "host/runs/screen_print.h"
#include "host/sources/font_files.h"
#include "host/time/realtime.h"
#include "host/time/shared_scrollback.h"
#include "host/window/sdl_audio.h"
#include "host/window/sdl_window.h"
#include "host/window/window_keys.h"
#include "host/window/window_picture.h"
#include "output/png_writer.h"
#include "render/formats/art_canvas.h"
#include "render/formats/art_text.h"

#ifdef ANSISCOPE_HAVE_SDL2
#include <SDL.h>
#endif

namespace ansiscope {

#ifdef ANSISCOPE_HAVE_SDL2

namespace {

using std::chrono::steady_clock;

// Rows a notch of the mouse wheel scrolls, as terminals do.
constexpr int kWheelRows = 3;

class WindowHost final : public Host {
 public:
  explicit WindowHost(const HostOptions& options) : options_(options) {}
  ~WindowHost() override { CloseWindow(); }

  ScriptedClock& BeginFile(const FileRun& run) override {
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

  void Attach(Machine& m) override { engine_->Attach(m); }

  int Run(Machine& m, const std::function<int()>& program) override {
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

  // An art file: its picture in the window, the view moved over its rows by the keys and
  // the wheel, until Enter, Space, Esc or q. Without a window, its text goes to the terminal.
  bool ShowArt(const FileRun& run, const ArtCanvas& canvas, bool more,
               std::string* error) override {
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

  bool Finish(Machine& m, int exit_code, bool more, std::string* error) override {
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

 private:
  // What the user chose once the file ended.
  enum class AfterEnd { kWaiting, kNext, kQuit };

  std::string WindowTitle() const { return "ansiscope - " + run_.label; }

  // The title says where a scrolled-back view stands (and while the program runs, how to
  // come back), after the end where the view is in a drawing taller than the screen and
  // what the keys do then, and while the program waits for its music, that it plays.
  void ShowTitle() {
    std::string title = WindowTitle();
    if (art_.canvas) {
      title += " - " + ArtViewTitle(art_);
    } else if (!shown_graphics_ && shown_scrolled_ > 0 && (view_.back > 0 || ended_)) {
      title += " - " + ScrollViewRows(view_, shown_scrolled_, shot_.screen.rows());
      if (!ended_) title += ", End: live";
    }
    if (!ended_ && engine_ && engine_->LineBaud() != 0)
      title += PacedLineTitle(engine_->LineBaud());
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

  // Why a tune is not heard.
  std::string SilenceReason() const { return options_.audio ? "no audio device" : "--audio=off"; }

  bool OpenWindow(std::string* error) {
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

  void CloseWindow() {
    CanvasFree(canvas_);
    if (window_) CloseSdlWindow(window_);
    window_ = nullptr;
  }

  // While the program runs: frames until it ends. Closing the window ends the program as
  // Ctrl-Break does, at once even in a pause.
  void RunLoop() {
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

  uint64_t FrameIndex(steady_clock::time_point t) const {
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t - start_).count();
    return ns <= 0 ? 0 : static_cast<uint64_t>(ns) * kVgaRefreshHz / 1000000000u;
  }

  // Sleeps until the next frame handling events, then redraws if anything changed.
  void Frame() {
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

  // An art file's frame: events until the next blink turn (or a while, with nothing
  // blinking in view), then the view drawn where it changed.
  void ArtFrame() {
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
                               BlinkVisible(FrameIndex(steady_clock::now())),
                               dirty_ || view_changed_, pixels_, &width, &height)) {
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

  steady_clock::time_point AtFrame(uint64_t frame) const {
    return start_ + std::chrono::nanoseconds(frame * 1000000000ull / kVgaRefreshHz);
  }

  // Events until next, or until the window closes; once woken, until woken_next (or at
  // once when that is not given) instead.
  void HandleEventsUntil(steady_clock::time_point next, bool end_when_chosen,
                         steady_clock::time_point woken_next = {}) {
    for (;;) {
      if (woken_) next = std::min(next, woken_next);
      auto now = steady_clock::now();
      if (now >= next || closed_ || (end_when_chosen && after_end_ != AfterEnd::kWaiting)) break;
      auto left_us = std::chrono::duration_cast<std::chrono::microseconds>(next - now).count();
      SDL_Event event;
      if (SDL_WaitEventTimeout(&event, static_cast<int>((left_us + 999) / 1000)) == 0) continue;
      HandleEvent(event);
      while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
        HandleEvent(event);
    }
  }

  // The program's screen moved on since it was last drawn.
  bool ScreenChanged() {
    if (m_->console.version.load(std::memory_order_acquire) != shown_con_version_) return true;
    std::lock_guard lock(m_->gfx.mutex);
    return m_->gfx.active != shown_graphics_;
  }

  // On the program's thread: it left a wait, so the screen may change again.
  static void OnWaitEnd(void* ctx) {
    auto* self = static_cast<WindowHost*>(ctx);
    SDL_Event event = {};
    event.type = self->wake_event_;
    SDL_PushEvent(&event);
  }

  void HandleEvent(const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT:
        closed_ = true;
        break;
      case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
        dirty_ = true;
        break;
      case SDL_KEYDOWN:
        OnKeyDown(event.key);
        break;
      case SDL_TEXTINPUT:
        OnText(event.text.text);
        break;
      case SDL_MOUSEWHEEL: {
        // Positive y: away from the user, up the drawing (unless the system flips it).
        const int notches =
            event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        if (notches != 0) MoveView(static_cast<int64_t>(notches) * kWheelRows);
        break;
      }
      default:
        if (event.type == wake_event_) woken_ = true;
        break;
    }
  }

  void OnKeyDown(const SDL_KeyboardEvent& key) {
    const SDL_Keycode code = key.keysym.sym;
    const Uint16 mod = key.keysym.mod;
    const bool ctrl = (mod & KMOD_CTRL) != 0, alt = (mod & KMOD_ALT) != 0;
    const bool shift = (mod & KMOD_SHIFT) != 0;
    if (code == SDLK_F11 || (alt && (code == SDLK_RETURN || code == SDLK_KP_ENTER))) {
      if (key.repeat == 0) ToggleFullscreen();
      return;
    }
    if (OnScrollKey(code, shift || art_.canvas)) return;
    if (ended_) {
      // After the end: Enter or Space goes on, Esc or q ends.
      if (code == SDLK_RETURN || code == SDLK_KP_ENTER || code == SDLK_SPACE) {
        after_end_ = AfterEnd::kNext;
      } else if (code == SDLK_ESCAPE || code == SDLK_q) {
        after_end_ = AfterEnd::kQuit;
      }
      return;
    }
    if (code == SDLK_PAUSE || code == SDLK_CANCEL || (ctrl && code == SDLK_c)) {
      engine_->RaiseBreak();
      return;
    }
    last_scan_ = PcScanCode(key.keysym.scancode);
    uint16_t word = BiosKeyWord(key.keysym.scancode, code, ctrl, alt, shift);
    if (word == kEndKeyWord && engine_->LineKey(word)) return;
    if (word != 0) {
      engine_->TypeKey(word);
      BackToLive();
    }
  }

  // A key that reaches the PC brings a scrolled-back view to the live screen.
  void BackToLive() {
    if (view_.back == 0) return;
    view_.back = 0;
    view_changed_ = woken_ = true;
  }

  // Shift+PgUp and Shift+PgDn scroll the view at any time (the program does not get
  // them); once the file has ended, PgUp, PgDn, the arrows, Home and End do too.
  bool OnScrollKey(SDL_Keycode code, bool shift) {
    const bool any = shift || ended_;
    switch (code) {
      case SDLK_PAGEUP:
        if (!any) return false;
        MoveView(PageRows());
        return true;
      case SDLK_PAGEDOWN:
        if (!any) return false;
        MoveView(-PageRows());
        return true;
      case SDLK_UP:
      case SDLK_DOWN:
        if (!ended_) return false;
        MoveView(code == SDLK_UP ? 1 : -1);
        return true;
      case SDLK_HOME:
      case SDLK_END:
        // While the program runs, End takes a scrolled-back view to the live screen.
        if (!ended_ && !(code == SDLK_END && view_.back > 0 && !art_.canvas)) return false;
        MoveView(code == SDLK_HOME ? INT64_MAX : INT64_MIN + 1);
        return true;
      default:
        return false;
    }
  }

  // A screen's worth of rows: the rows of an art file's picture the window shows.
  int64_t PageRows() const {
    return art_.canvas ? std::max(art_.shown_rows, 1) : shot_.screen.rows();
  }

  // Moves the view by rows (up when positive) over the rows kept. While the program runs
  // it stays on those rows, however many more scroll off, until End or a key for the PC.
  void MoveView(int64_t rows) {
    if (art_.canvas) {
      if (ArtViewMove(art_, rows)) view_changed_ = woken_ = true;
      return;
    }
    if (!m_ || shown_graphics_) return;
    // Over the rows above the screen that was last drawn: the view the user sees.
    const uint64_t kept = shown_scrolled_ - shown_first_;
    const uint64_t before = view_.back;
    ScrollViewMove(view_, rows, kept, shown_scrolled_);
    if (view_.back == before) return;
    view_changed_ = true;
    woken_ = true;  // drawn at the next frame, not after a long sleep
  }

  void OnText(const char* text) {
    if (ended_) return;
    uint8_t c = Cp437FromUnicode(FirstCodePoint(text));
    if ((c == '+' || c == '-') && engine_->LineKey(c)) return;
    if (c != 0) {
      engine_->TypeKey(static_cast<uint16_t>((last_scan_ << 8) | c));
      BackToLive();
    }
  }

  void ToggleFullscreen() {
    bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    dirty_ = true;
  }

  // Draws the frame when the screen, the blink phase it shows or the window changed.
  void Present(uint64_t frame) {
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
      if (back > 0 && !scrollback_.CopyRows(shot.scrolled - back, from_scrollback,
                                            back_rows_.data(), columns)) {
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
      width = TextPixelWidth(screen.mode, look.cell_width);
      height = TextPixelHeight(screen.mode);
      if (pixels_.size() != static_cast<size_t>(width) * height || pixels_graphics_) {
        pixels_.assign(static_cast<size_t>(width) * height, 0);
        text_cells_.Forget();
      }
      pixels_graphics_ = false;
      const bool cursor_shown = back == 0 && cursor_on;
      has_blink_ = text_cells_.Draw(*font_, view_rows_.data(), screen.mode, look,
                                    cursor_shown ? screen.row : 0, screen.column, pixels_.data());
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

  HostOptions options_;
  FileRun run_;
  std::unique_ptr<RealTimeEngine> engine_;
  bool shown_in_window_ = false;
  Machine* m_ = nullptr;
  std::shared_ptr<FontLibrary> fonts_ = std::make_shared<FontLibrary>(options_.font_path);
  const Font* font_ = nullptr;  // the shown file's, kept by fonts_

  SDL_Window* window_ = nullptr;
  WindowCanvas canvas_;
  steady_clock::time_point start_{};

  // The rows that scrolled off, shared with the program's thread, and the view over them.
  SharedScrollback scrollback_;
  ScrollView view_;
  bool view_changed_ = false;
  uint64_t shown_scrolled_ = 0;         // rows scrolled off when the view was last drawn
  uint64_t shown_first_ = 0;            // the oldest of them kept then
  std::vector<Cell> back_rows_;         // the view's rows from the scrollback
  std::vector<const Cell*> view_rows_;  // the view's rows, scrollback and screen
  std::string shown_title_;
  std::string end_words_;  // after the end: the exit code and what the keys do

  ScreenAndScrolled shot_;
  std::vector<uint8_t> pixels_;
  bool pixels_graphics_ = false;  // pixels_ holds the framebuffer rather than text
  TextCells text_cells_;          // what each text cell in pixels_ shows
  bool dirty_ = true;
  bool has_blink_ = false;
  bool shown_graphics_ = false;
  bool shown_cursor_ = false;
  bool shown_blink_ = false;
  uint64_t shown_con_version_ = ~0ull;
  uint64_t shown_gfx_version_ = ~0ull;

  bool closed_ = false;
  bool ended_ = false;
  bool woken_ = false;  // the program left a wait during this frame's sleep
  Uint32 wake_event_ = static_cast<Uint32>(-1);
  AfterEnd after_end_ = AfterEnd::kWaiting;
  uint8_t last_scan_ = 0;

  ArtView art_;  // the art file shown (not run), and the view over its rows
};

}  // namespace

std::unique_ptr<Host> MakeWindowHost(const HostOptions& options) {
  return std::make_unique<WindowHost>(options);
}

#else

std::unique_ptr<Host> MakeWindowHost(const HostOptions& options) {
  return MakeHeadlessHost(options);
}

#endif

}  // namespace ansiscope
