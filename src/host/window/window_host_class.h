// The window host's record, for its two files: window_host.cpp (the files' runs, the frames
// and what they draw) and window_events.cpp (SDL's events: the keys for the PC and for the
// view, the wheel, the window closed). Only they include it.
#pragma once

#ifdef ANSISCOPE_HAVE_SDL2

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/runs/host.h"
#include "host/sources/font_files.h"
#include "host/time/realtime.h"
#include "host/time/shared_scrollback.h"
#include "host/window/window_picture.h"
#include "render/formats/art_canvas.h"
#include "render/text_render.h"

namespace ansiscope {

class WindowHost final : public Host {
  using TimePoint = std::chrono::steady_clock::time_point;

 public:
  explicit WindowHost(const HostOptions& options) : options_(options) {}
  ~WindowHost() override { CloseWindow(); }

  ScriptedClock& BeginFile(const FileRun& run) override;

  void Attach(Machine& m) override { engine_->Attach(m); }

  int Run(Machine& m, const std::function<int()>& program) override;

  // An art file: its picture in the window, the view moved over its rows by the keys and
  // the wheel, until Enter, Space, Esc or q. Without a window, its text goes to the terminal.
  bool ShowArt(const FileRun& run, const ArtCanvas& canvas, bool more, std::string* error) override;

  bool Finish(Machine& m, int exit_code, bool more, std::string* error) override;

 private:
  // What the user chose once the file ended.
  enum class AfterEnd { kWaiting, kNext, kQuit };

  std::string WindowTitle() const { return "ansiscope - " + run_.label; }

  // The title says where a scrolled-back view stands (and while the program runs, how to
  // come back), after the end where the view is in a drawing taller than the screen and
  // what the keys do then, and while the program waits for its music, that it plays.
  void ShowTitle();

  // Why a tune is not heard.
  std::string SilenceReason() const { return options_.audio ? "no audio device" : "--audio=off"; }

  bool OpenWindow(std::string* error);

  void CloseWindow();

  // While the program runs: frames until it ends. Closing the window ends the program as
  // Ctrl-Break does, at once even in a pause.
  void RunLoop();

  uint64_t FrameIndex(TimePoint t) const;

  // Sleeps until the next frame handling events, then redraws if anything changed.
  void Frame();

  // An art file's frame: events until the next blink turn (or a while, with nothing
  // blinking in view), then the view drawn where it changed.
  void ArtFrame();

  TimePoint AtFrame(uint64_t frame) const;

  // Events until next, or until the window closes; once woken, until woken_next (or at
  // once when that is not given) instead.
  void HandleEventsUntil(TimePoint next, bool end_when_chosen, TimePoint woken_next = {});

  // The program's screen moved on since it was last drawn.
  bool ScreenChanged();

  // On the program's thread: it left a wait, so the screen may change again.
  static void OnWaitEnd(void* ctx);

  void HandleEvent(const SDL_Event& event);

  void OnKeyDown(const SDL_KeyboardEvent& key);

  // A key that reaches the PC brings a scrolled-back view to the live screen.
  void BackToLive();

  // Shift+PgUp and Shift+PgDn scroll the view at any time (the program does not get
  // them); once the file has ended, PgUp, PgDn, the arrows, Home and End do too.
  bool OnScrollKey(SDL_Keycode code, bool shift);

  // A screen's worth of rows: the rows of an art file's picture the window shows.
  int64_t PageRows() const;

  // Moves the view by rows (up when positive) over the rows kept. While the program runs
  // it stays on those rows, however many more scroll off, until End or a key for the PC.
  void MoveView(int64_t rows);

  void OnText(const char* text);

  void ToggleFullscreen();

  // Draws the frame when the screen, the blink phase it shows or the window changed.
  void Present(uint64_t frame);
  // The text screen into pixels_ in the window's cells, its rows from the scrollback above
  // it as far as the view is scrolled back.
  void DrawTextView(bool blink_on, bool cursor_on, int* width, int* height);

  HostOptions options_;
  FileRun run_;
  std::unique_ptr<RealTimeEngine> engine_;
  bool shown_in_window_ = false;
  Machine* m_ = nullptr;
  std::shared_ptr<FontLibrary> fonts_ = std::make_shared<FontLibrary>(options_.font_path);
  const Font* font_ = nullptr;  // the shown file's, kept by fonts_

  SDL_Window* window_ = nullptr;
  WindowCanvas canvas_;
  TimePoint start_{};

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

}  // namespace ansiscope

#endif  // ANSISCOPE_HAVE_SDL2
