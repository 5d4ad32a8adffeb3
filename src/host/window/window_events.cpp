/*
 * Spends the time until the next frame waiting in SDL, and turns what arrives into changes of the
 * host's state. HandleEventsUntil hands events to HandleEvent, which closes the window, scrolls
 * the view or types into the engine. Nothing is drawn here: the handlers set dirty_, view_changed_
 * and woken_, and the frame code acts on them afterwards. A key press is tried as fullscreen, then
 * as scrolling, then as the choice after the end, and only then reaches the program.
 */
#ifdef ANSISCOPE_HAVE_SDL2

#include <SDL.h>

#include <algorithm>
#include <cstdint>

#include "host/keys/pc_keyboard.h"
#include "host/window/window_host_class.h"
#include "host/window/window_keys.h"

namespace ansiscope {

namespace {

// Rows a notch of the mouse wheel scrolls, as terminals do.
constexpr int kWheelRows = 3;

}  // namespace

using std::chrono::steady_clock;

void WindowHost::HandleEventsUntil(steady_clock::time_point next, bool end_when_chosen,
                                   steady_clock::time_point woken_next) {
  for (;;) {
    // Looked at on each turn, since the events just handled may have set woken_; min can only
    // bring the deadline nearer.
    if (woken_) next = std::min(next, woken_next);
    auto now = steady_clock::now();
    if (now >= next || closed_ || (end_when_chosen && after_end_ != AfterEnd::kWaiting)) break;
    auto left_us = std::chrono::duration_cast<std::chrono::microseconds>(next - now).count();
    SDL_Event event;
    // Rounded up to whole milliseconds: 300 us left gives 1, where 0 would make the loop spin
    // until the deadline.
    if (SDL_WaitEventTimeout(&event, static_cast<int>((left_us + 999) / 1000)) == 0) continue;
    HandleEvent(event);
    // Empties the queue before the clock is read again, so a burst of events is handled within one
    // frame.
    while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0)
      HandleEvent(event);
  }
}

// Only pushes an event, which SDL allows from any thread and which ends the wait in
// HandleEventsUntil; woken_ itself is set in HandleEvent.
void WindowHost::OnWaitEnd(void* ctx) {
  auto* self = static_cast<WindowHost*>(ctx);
  SDL_Event event = {};
  event.type = self->wake_event_;
  SDL_PushEvent(&event);
}

void WindowHost::HandleEvent(const SDL_Event& event) {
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

void WindowHost::OnKeyDown(const SDL_KeyboardEvent& key) {
  const SDL_Keycode code = key.keysym.sym;
  const Uint16 mod = key.keysym.mod;
  const bool ctrl = (mod & KMOD_CTRL) != 0, alt = (mod & KMOD_ALT) != 0;
  const bool shift = (mod & KMOD_SHIFT) != 0;
  if (code == SDLK_F11 || (alt && (code == SDLK_RETURN || code == SDLK_KP_ENTER))) {
    // A held key repeats, and would otherwise flip the window back and forth.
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
  // Kept for OnText, whose event carries the characters but no scan code.
  last_scan_ = PcScanCode(key.keysym.scancode);
  uint16_t word = BiosKeyWord(key.keysym.scancode, code, ctrl, alt, shift);
  if (word == kEndKeyWord && engine_->LineKey(word)) return;
  if (word != 0) {
    engine_->TypeKey(word);
    BackToLive();
  }
}

void WindowHost::BackToLive() {
  if (view_.back == 0) return;
  view_.back = 0;
  view_changed_ = woken_ = true;
}

// True when the key was used up here; on false OnKeyDown goes on with it, so a running program
// still gets its plain arrows and Page keys.
bool WindowHost::OnScrollKey(SDL_Keycode code, bool shift) {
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
      // INT64_MIN + 1 can be negated without overflow, INT64_MIN cannot.
      MoveView(code == SDLK_HOME ? INT64_MAX : INT64_MIN + 1);
      return true;
    default:
      return false;
  }
}

int64_t WindowHost::PageRows() const {
  return art_.canvas ? std::max(art_.shown_rows, 1) : shot_.screen.rows();
}

// Positive rows go back towards older ones, negative towards the live screen. With 5000 rows
// scrolled off and 1000 the first one kept, 4000 can be reached.
void WindowHost::MoveView(int64_t rows) {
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

void WindowHost::OnText(const char* text) {
  if (ended_) return;
  uint8_t c = Cp437FromUnicode(FirstCodePoint(text));
  if ((c == '+' || c == '-') && engine_->LineKey(c)) return;
  if (c != 0) {
    // Scan code in the high byte, character in the low: 0x1E and 'a' (0x61) make 0x1E61.
    engine_->TypeKey(static_cast<uint16_t>((last_scan_ << 8) | c));
    BackToLive();
  }
}

void WindowHost::ToggleFullscreen() {
  bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  dirty_ = true;
}

}  // namespace ansiscope

#endif  // ANSISCOPE_HAVE_SDL2
