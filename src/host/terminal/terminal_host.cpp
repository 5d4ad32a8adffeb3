#include "host/terminal/terminal_host.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "driver/driver.h"
#include "driver/machine.h"
#include "host/keys/signals.h"
#include "host/runs/host.h"
#include "host/runs/run_messages.h"
#include "host/runs/screen_print.h"
#include "host/sources/font_files.h"
#include "host/terminal/terminal_graphics.h"
#include "host/terminal/terminal_keys.h"
#include "host/terminal/terminal_mode.h"
#include "host/terminal/terminal_pixel_art.h"
#include "host/terminal/terminal_pixel_view.h"
#include "host/terminal/terminal_probe.h"
#include "host/terminal/terminal_render.h"
#include "host/time/realtime.h"
#include "host/time/shared_scrollback.h"
#include "output/dump.h"
#include "pc/write_all.h"
#include "render/code_pages.h"
#include "render/formats/art_text.h"
#include "render/text_render.h"

namespace ansiscope {

namespace {

using std::chrono::steady_clock;

constexpr auto kFramePeriod = std::chrono::nanoseconds(1000000000 / kTerminalFramesPerSecond);
constexpr auto kSignalGrace = std::chrono::seconds(3);

// One frame, one write: retried only for what a slow terminal did not take at once. A
// terminal that is gone has nothing more to show.
void WriteFrame(const std::string& bytes) {
  WriteAll(STDOUT_FILENO, bytes.data(), bytes.size());
}

// The question between two files, and erasing it once answered.
constexpr char kNextPrompt[] = "\x1b[0m-- Enter or Space: next file; Esc or q: quit --";
constexpr char kErasePrompt[] = "\r\x1b[K";

class TerminalHost final : public Host {
 public:
  TerminalHost(const HostOptions& options, LiveAudioOpener open_audio)
      : options_(options), open_audio_(open_audio) {}
  ~TerminalHost() override {
    StopInput();
    PictureFree(picture_);
  }

  ScriptedClock& BeginFile(const FileRun& run) override {
    run_ = run;
    engine_ = std::make_unique<RealTimeEngine>();
    shown_ = false;
    plain_text_.clear();
    {
      std::lock_guard lock(report_mutex_);
      report_.clear();
    }
    return *engine_;
  }

  void Attach(Machine& m) override {
    engine_->Attach(m);
    // The report line of a run-time error goes below the picture once the terminal is back.
    m.runtime.write_stdout = [this](const char* bytes, size_t n) {
      std::lock_guard lock(report_mutex_);
      report_.append(bytes, n);
    };
  }

  int Run(Machine& m, const std::function<int()>& program) override {
    // A file that is not there: the program only writes its message, which goes out as a
    // plain line at the user's cursor with nothing of the terminal taken or cleared.
    if (RunFileMissing(run_) != 0) {
      engine_->Start();
      int exit_code = engine_->RunProgram(program);
      engine_->Stop();
      ScreenSnapshot screen;
      ConSnapshot(m.console, screen);
      plain_text_ = FormatScreenText(screen, false);
      return exit_code;
    }
    shown_ = true;
    return RunShown(m, program);
  }

  // An art file's picture goes below the cursor in a terminal that shows images, else its
  // rows as text (the file's own font cannot be shown, its colours can); either passes
  // into the terminal's own scrollback.
  bool ShowArt(const FileRun& run, const ArtCanvas& canvas, bool more, std::string*) override {
    int columns = 0, rows = 0;
    if (!TermModeSize(STDOUT_FILENO, &columns, &rows) || columns <= 0) columns = kDefaultColumns;
    const ArtShown shown = ShowArtPixels(run, canvas, columns, rows);
    if (shown == ArtShown::kText && !ShowArtText(canvas, columns)) return false;
    if (shown == ArtShown::kStopped) return false;
    if (!more || StopSignalReceived()) return !StopSignalReceived();
    return AskForNext();
  }

  bool Finish(Machine&, int, bool more, std::string* error) override {
    std::string text = plain_text_;
    {
      std::lock_guard lock(report_mutex_);
      text += report_;
    }
    PrintBytes(text, error);
    if (!more || !shown_ || StopSignalReceived()) return !StopSignalReceived();
    return AskForNext();
  }

 private:
  enum class ArtShown { kText, kPixels, kStopped };  // kText: it is to be shown as text

  // The exact picture where the terminal shows images and it fits across.
  ArtShown ShowArtPixels(const FileRun& run, const ArtCanvas& canvas, int columns, int rows) {
    if (!probed_) {
      const bool raw = TermModeTake(STDIN_FILENO, STDOUT_FILENO);
      ProbeOnce();
      if (raw) TermModeGiveBackQuietly();
    }
    if (pixel_terminal_.target.protocol == PixelProtocol::kNone) return ArtShown::kText;
    std::string why;
    const Font* font = fonts_->Get(FontChoice{}, &why);
    const int cell_width = run.setup.window_cell_width;
    const int scale = font ? ArtPixelScale(pixel_terminal_, canvas, cell_width, columns, &why) : 0;
    if (scale == 0) {
      ProcessMessages().Line(why);
      return ArtShown::kText;
    }
    const bool written = WriteArtPixels(
        pixel_terminal_, canvas, *font, cell_width, scale, rows, [](const std::string& bytes) {
          return !StopSignalReceived() && WriteAll(STDOUT_FILENO, bytes.data(), bytes.size());
        });
    return written ? ArtShown::kPixels : ArtShown::kStopped;
  }

  // The rows as text, cut to the terminal's width; false when the terminal is gone or a
  // signal came.
  bool ShowArtText(const ArtCanvas& canvas, int columns) {
    const ArtTextColours colours =
        ColoursFromEnvironment(std::getenv("COLORTERM")) == TerminalColours::kTrue
            ? ArtTextColours::kTrue
            : ArtTextColours::k16;
    const int shown_rows = ArtTextRows(canvas, colours);
    std::string bytes;
    // A slice at a time, so that a signal ends a tall picture soon.
    constexpr int kSliceRows = 256;
    for (int first = 0; first < shown_rows && !StopSignalReceived(); first += kSliceRows) {
      bytes.clear();
      AppendArtText(bytes, canvas, first, std::min(kSliceRows, shown_rows - first), columns,
                    colours);
      if (!WriteAll(STDOUT_FILENO, bytes.data(), bytes.size())) return false;
    }
    if (columns < canvas.columns) {
      ProcessMessages().Line("the terminal is " + std::to_string(columns) +
                             " columns wide; it shows the left " + std::to_string(columns) +
                             " of the picture's " + std::to_string(canvas.columns));
    }
    return !StopSignalReceived();
  }

  // Once: the terminal stays the same from file to file (the keyboard in raw mode, to
  // read its answers).
  void ProbeOnce() {
    if (probed_) return;
    probed_ = true;
    pixel_terminal_ =
        ProbePixelTerminal(options_.terminal_pixels, STDIN_FILENO, STDOUT_FILENO, &typed_ahead_);
    if (!pixel_terminal_.why_text.empty()) ProcessMessages().Line(pixel_terminal_.why_text);
  }

  // Between two files: Enter or Space goes on, Esc, q or Ctrl-C ends. Without a keyboard
  // (standard input is no terminal) the files simply follow one another.
  bool AskForNext() {
    if (isatty(STDIN_FILENO) != 1 || !TermModeTake(STDIN_FILENO, STDOUT_FILENO)) return true;
    WriteFrame(kNextPrompt);
    KeyDecoder decoder;
    std::vector<KeyEvent> keys;
    int choice = 0;  // 1: next, -1: quit
    while (choice == 0 && !StopSignalReceived()) {
      pollfd pfd{STDIN_FILENO, POLLIN, 0};
      const int ready = poll(&pfd, 1, KeyDecodePending(decoder) ? kEscapeTimeoutMs : 200);
      keys.clear();
      if (ready == 0) {
        KeyDecodeTimeout(decoder, keys);
      } else if (ready > 0) {
        uint8_t buffer[64];
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0 && !(n < 0 && (errno == EINTR || errno == EAGAIN))) choice = -1;
        if (n > 0) KeyDecodeBytes(decoder, buffer, static_cast<size_t>(n), keys);
      } else if (errno != EINTR) {
        choice = -1;
      }
      for (const KeyEvent& key : keys) {
        const uint8_t ch = static_cast<uint8_t>(key.word & 0xFF);
        if (key.is_break || key.word == kEscapeKeyWord || ch == 'q' || ch == 'Q') choice = -1;
        if (!key.is_break && (ch == '\r' || ch == ' ')) choice = choice == 0 ? 1 : choice;
      }
    }
    WriteFrame(kErasePrompt);
    TermModeGiveBackQuietly();
    return choice == 1 && !StopSignalReceived();
  }

  int RunShown(Machine& m, const std::function<int()>& program) {
    bool keyboard = TermModeTake(STDIN_FILENO, STDOUT_FILENO);
    if (!keyboard) ProcessMessages().Line("the keyboard's terminal modes cannot be set");
    int columns = 0, rows = 0;
    TermModeSize(STDOUT_FILENO, &columns, &rows);
    TerminalColours colours = ColoursFromEnvironment(std::getenv("COLORTERM"));
    RenderInit(render_, colours, columns, rows, run_.setup.ice, m.console.mode.columns,
               m.console.mode.rows);
    render_.unicode = CodePageToUnicode(run_.setup.screen.font.codepage);
    picture_shown_ = picture_pending_ = false;
    picture_version_ = ~0ull;
    ProbeOnce();
    pixel_view_.Begin(pixel_terminal_, run_.setup, FontSourceFor(fonts_, run_.setup.screen.font));
    if (!pixel_view_.active()) NoteClipped(true);
    PictureInit(picture_, colours, STDOUT_FILENO);
    WriteFrame(RenderStart(render_));
    StartInput();

    // The rows that scroll off go to the terminal (and on to the canvas picture's sink).
    ScrollSink* outputs_sink = m.console.scroll_sink;
    scroll_queue_.Reset(m.console.shared ? &m.console.mutex : nullptr, outputs_sink,
                        &TerminalHost::OnScrollQueueFull, this);
    m.console.scroll_sink = &scroll_queue_;
    scroll_taken_ = 0;
    int exit_code = 0;
    try {
      engine_->Start(options_.audio ? open_audio_ : nullptr);
      engine_->StartProgram(program);
      ShowUntilDone(m);
      exit_code = engine_->JoinProgram();
    } catch (...) {
      // Nothing drains the queue any more: a program still running must not wait on it.
      scroll_queue_.Close();
      engine_->Stop();
      EndShow(m);
      m.console.scroll_sink = outputs_sink;
      throw;
    }
    engine_->Stop();
    EndShow(m);
    scroll_queue_.Close();
    m.console.scroll_sink = outputs_sink;
    return exit_code;
  }

  // On the program's thread: the rows wait for the terminal; the next frame comes now.
  static void OnScrollQueueFull(void* ctx) { static_cast<TerminalHost*>(ctx)->engine_->WakeUi(); }

  void ShowUntilDone(Machine& m) {
    auto next_frame = steady_clock::now();
    steady_clock::time_point signal_time{};
    while (!engine_->ProgramDone()) {
      if (int sig = EndSignalReceived()) {
        // The program ends through its exit chain and the outputs are written; should it
        // not come to an end soon, the process ends by the signal all the same.
        auto now = steady_clock::now();
        if (signal_time == steady_clock::time_point{}) signal_time = now;
        if (now - signal_time > kSignalGrace) EndBySignal(m, sig);
      }
      bool changed = engine_->WaitForChange(next_frame);
      bool resized = TakeResize();
      if (resized) Resize();
      // Queued rows are taken even when the screen seems unchanged: a program that waits
      // for room in the queue has not yet counted its change.
      if (changed || resized || picture_pending_ || scroll_queue_.pushed() != scroll_taken_ ||
          pixel_view_.PhaseDue())
        Draw(m, false);
      ShowStatus(engine_->InMusicWait() ? MusicWords() : std::string(), m);
      next_frame += kFramePeriod;
      auto now = steady_clock::now();
      if (next_frame < now) next_frame = now + kFramePeriod;
    }
  }

  // While the program waits for its music, the line below the screen says so, and why
  // nothing is heard when nothing is.
  std::string MusicWords() const {
    if (engine_->audio_live()) return "-- music playing, Esc stops --";
    return std::string("-- music playing, not heard (") +
           (options_.audio ? "no audio device" : "--audio=off") + "), Esc stops --";
  }

  void ShowStatus(const std::string& words, Machine& m) {
    if (words == status_ && !status_lost_) return;
    status_lost_ = false;
    const bool took_a_row = !status_.empty() && words.empty();
    status_ = words;
    WriteFrame(RenderStatus(render_, words));
    // The screen's own row under the line, where there was no row below it.
    if (took_a_row) Draw(m, false);
  }

  // The last picture, the cursor below it, the terminal's modes back.
  void EndShow(Machine& m) {
    if (!status_.empty()) ShowStatus("", m);
    Draw(m, true);
    WriteFrame(RenderEnd(render_));
    StopInput();
    TermModeGiveBackQuietly();
    if (!clipped_message_.empty()) ProcessMessages().Line(clipped_message_);
  }

  // An ending signal the program did not end on: the picture stays as it stands and the
  // terminal is given back before the signal ends the process.
  [[noreturn]] void EndBySignal(Machine&, int sig) {
    WriteFrame(RenderEnd(render_));
    TermModeGiveBackQuietly();
    EndProcessBySignal(sig);
  }

  void Resize() {
    int columns = 0, rows = 0;
    if (!TermModeSize(STDOUT_FILENO, &columns, &rows)) return;
    RenderResize(render_, columns, rows);
    picture_version_ = ~0ull;
    status_lost_ = !status_.empty();  // the terminal is cleared: the line goes again
    struct winsize size = {};
    ioctl(STDOUT_FILENO, TIOCGWINSZ, &size);
    pixel_view_.Resized(columns, rows, size.ws_xpixel, size.ws_ypixel);
    NoteClipped(false);
  }

  // Said once: at the start before the screen is drawn, else at the end below it.
  void NoteClipped(bool at_start) {
    if (clipped_noted_ || !RenderClipped(render_)) return;
    clipped_noted_ = true;
    char line[160];
    std::snprintf(line, sizeof line,
                  "the terminal is %dx%d; it shows the top-left %dx%d of the %dx%d screen",
                  render_.terminal_columns, render_.terminal_rows, render_.visible_columns,
                  render_.visible_rows, render_.screen_columns, render_.screen_rows);
    if (at_start) {
      ProcessMessages().Line(line);
    } else {
      clipped_message_ = line;
    }
  }

  void Draw(Machine& m, bool last) {
    // The screen together with the rows that had left it by then; taking them lets a
    // program that waits for room in the queue go on.
    ScreenAndScrolled& shot = shot_;
    scroll_queue_.Snapshot(m.console, shot);
    scrolled_.clear();
    const size_t taken = scroll_queue_.Take(shot.scrolled, &scrolled_);
    scroll_taken_ += taken;
    const ScrolledRows scrolled{scrolled_.data(), taken, scroll_queue_.columns()};
    if (pixel_view_.active()) {
      std::string& bytes = pixel_bytes_;
      if (pixel_view_.Draw(render_, m.gfx, shot.screen, scrolled, last, &picture_pending_,
                           &bytes)) {
        if (!bytes.empty()) {
          WriteFrame(bytes);
          // A picture that moved cleared the terminal below it.
          if (pixel_view_.moved()) status_lost_ = !status_.empty();
        }
        return;
      }
      // From the exact picture back to text (a terminal made too small for it).
      if (pixel_view_.drawn()) WriteFrame(pixel_view_.Leave(render_));
    }
    if (picture_.kind != PictureKind::kNone && DrawPicture(m, last, scrolled)) return;
    const std::string& frame = RenderFrame(render_, shot.screen, scrolled);
    if (picture_shown_) {
      picture_shown_ = false;
      WriteFrame(std::string("\x1b[?25h") + frame);
    } else if (!frame.empty()) {
      WriteFrame(frame);
    }
  }

  // False when the display shows text. The rows that scrolled off the text screen while a
  // picture stands in its place are not shown.
  bool DrawPicture(Machine& m, bool last, ScrolledRows scrolled) {
    uint64_t version = GfxVersion(m.gfx);
    if (version == picture_version_ && picture_shown_) return true;
    auto now = steady_clock::now();
    picture_pending_ = !last && picture_shown_ && now - picture_time_ < kSymbolPictureInterval;
    if (picture_pending_) return true;
    int width = 0, height = 0;
    if (!GfxCopyFramebuffer(m.gfx, framebuffer_, &width, &height)) return false;
    if (!PictureMake(picture_, framebuffer_.data(), width, height, render_.visible_columns,
                     render_.visible_rows)) {
      return false;
    }
    std::string bytes = "\x1b[?25l";
    bytes += RenderPictureStart(render_, render_.visible_rows,
                                picture_shown_ ? ScrolledRows{} : scrolled);
    // The text screen, or a picture of another size, must not show beside the new one.
    bool same_place =
        picture_shown_ && picture_.rows == shown_rows_ && picture_.columns == shown_columns_;
    if (!same_place) bytes += "\x1b[J";
    bytes += picture_.bytes;
    WriteFrame(bytes);
    RenderPictureEnd(render_, picture_.rows, picture_.columns);
    picture_shown_ = true;
    shown_rows_ = picture_.rows;
    shown_columns_ = picture_.columns;
    picture_version_ = version;
    picture_time_ = now;
    return true;
  }

  // ---- keyboard ------------------------------------------------------------------------

  void StartInput() {
    if (pipe(wake_pipe_) != 0) {
      wake_pipe_[0] = wake_pipe_[1] = -1;
      return;
    }
    input_thread_ = std::thread([this] { InputLoop(); });
  }

  void StopInput() {
    if (!input_thread_.joinable()) return;
    char byte = 0;
    while (::write(wake_pipe_[1], &byte, 1) < 0 && errno == EINTR) {
    }
    input_thread_.join();
    close(wake_pipe_[0]);
    close(wake_pipe_[1]);
    wake_pipe_[0] = wake_pipe_[1] = -1;
  }

  void InputLoop() {
    KeyDecoder decoder;
    std::vector<KeyEvent> keys;
    keys.reserve(64);
    uint8_t buffer[256];
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_pipe_[0], POLLIN, 0}};
    // What was typed while the terminal was asked about images.
    KeyDecodeBytes(decoder, reinterpret_cast<const uint8_t*>(typed_ahead_.data()),
                   typed_ahead_.size(), keys);
    typed_ahead_.clear();
    for (const KeyEvent& key : keys) Deliver(key);
    for (;;) {
      int timeout_ms = KeyDecodePending(decoder) ? kEscapeTimeoutMs : -1;
      int ready = poll(fds, 2, timeout_ms);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return;
      }
      keys.clear();
      if (ready == 0) {
        KeyDecodeTimeout(decoder, keys);
      } else if (fds[1].revents != 0) {
        return;
      } else if (fds[0].revents != 0) {
        ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
          fds[0].fd = -1;  // the end of the keyboard: nothing more will come
          continue;
        }
        KeyDecodeBytes(decoder, buffer, static_cast<size_t>(n), keys);
      }
      for (const KeyEvent& key : keys) Deliver(key);
    }
  }

  // A key to the PC; or, while the line is paced, +, - and End to the line.
  void Deliver(const KeyEvent& key) {
    if (key.is_break) {
      engine_->RaiseBreak();
    } else if (!engine_->LineKey(key.word)) {
      engine_->TypeKey(key.word);
    }
  }

  HostOptions options_;
  LiveAudioOpener open_audio_;
  FileRun run_;
  std::unique_ptr<RealTimeEngine> engine_;
  bool shown_ = false;
  TerminalRenderer render_;
  TerminalPicture picture_;
  ScreenAndScrolled shot_;
  // Rows on their way from the program to the terminal; as many as some 30 frames of a
  // fast scroll, about 320 KB.
  ScrollQueue scroll_queue_{2048};
  uint64_t scroll_taken_ = 0;
  std::vector<Cell> scrolled_;  // rows of the scroll queue's width
  std::vector<uint8_t> framebuffer_;
  bool picture_shown_ = false;
  bool picture_pending_ = false;  // a newer picture waits for its interval
  int shown_rows_ = 0;            // the size of the picture on the terminal
  int shown_columns_ = 0;
  uint64_t picture_version_ = ~0ull;
  steady_clock::time_point picture_time_{};
  // The exact picture, in terminals that show images.
  std::string status_;        // the line below the screen
  bool status_lost_ = false;  // written over: it goes again
  bool probed_ = false;
  PixelTerminal pixel_terminal_;
  PixelView pixel_view_;
  std::string pixel_bytes_;
  std::string typed_ahead_;  // keys that came with the terminal's answers
  std::shared_ptr<FontLibrary> fonts_ = std::make_shared<FontLibrary>(options_.font_path);
  bool clipped_noted_ = false;
  std::string clipped_message_;  // a terminal made smaller while the screen was shown
  std::string plain_text_;
  std::mutex report_mutex_;
  std::string report_;
  std::thread input_thread_;
  int wake_pipe_[2] = {-1, -1};
};

}  // namespace

std::unique_ptr<Host> MakeTerminalHost(const HostOptions& options, LiveAudioOpener open_audio) {
  if (isatty(STDOUT_FILENO) != 1) {
    ProcessMessages().Line(
        "--display=terminal needs standard output to be a terminal "
        "(--display=none prints the final screen instead)");
    return nullptr;
  }
  return std::make_unique<TerminalHost>(options, open_audio);
}

}  // namespace ansiscope
