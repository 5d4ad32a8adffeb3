#include "host/window/sdl_window.h"

#include <algorithm>
#include <cstdlib>

#include "host/runs/host.h"
#include "host/window/window_host.h"
#include "pc/console.h"
#include "render/text_render.h"

namespace ansiscope {

#ifdef ANSISCOPE_HAVE_SDL2

namespace {

constexpr char kNoDisplay[] = "no display server (DISPLAY or WAYLAND_DISPLAY) answers";

// Asks SDL only for the display servers the environment names (the user's SDL_VIDEODRIVER
// still wins), so that probing one that is absent prints nothing.
void ChooseVideoDrivers() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  std::string drivers;
  if (wayland && *wayland) drivers = "wayland";
  if (x11 && *x11) drivers += drivers.empty() ? "x11" : ",x11";
  if (!drivers.empty())
    SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, drivers.c_str(), SDL_HINT_DEFAULT);
}

bool IsDisplayServer(const char* driver) {
  return driver && (std::string(driver) == "x11" || std::string(driver) == "wayland");
}

void QuitVideo() {
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  // The last part of SDL to go takes its shared state (the D-Bus connection) along.
  if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

}  // namespace

bool WindowDisplayAvailable() {
  if (!DisplayServerNamed()) return false;
  ChooseVideoDrivers();
  bool answers = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  // Only a display server counts: SDL would also take an offscreen or console driver.
  if (answers) answers = IsDisplayServer(SDL_GetCurrentVideoDriver());
  QuitVideo();
  return answers;
}

SDL_Window* OpenSdlWindow(const std::string& title, int base_w, int base_h, std::string* error) {
  if (!DisplayServerNamed() && !std::getenv("SDL_VIDEODRIVER")) {
    *error = kNoDisplay;
    return nullptr;
  }
  ChooseVideoDrivers();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    *error = SDL_GetError();
    return nullptr;
  }
  // A window nobody can see would wait for a key forever; a driver the user chose is theirs.
  if (!std::getenv("SDL_VIDEODRIVER") && !IsDisplayServer(SDL_GetCurrentVideoDriver())) {
    *error = kNoDisplay;
    QuitVideo();
    return nullptr;
  }
  // The picture is drawn by the CPU into the window's own framebuffer, updated only where
  // it changed; a GPU texture (a software one under Xvfb) would only cost more.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  int scale = 1;
  int width = base_w, height = base_h;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    const int room_w = usable.w * 9 / 10, room_h = usable.h * 9 / 10;
    while ((scale + 1) * base_w <= room_w && (scale + 1) * base_h <= room_h) ++scale;
    width = base_w * scale;
    height = base_h * scale;
    // A screen wider or taller than the desktop (132 columns, wide art): made smaller to
    // fit it, at its shape.
    if (width > room_w || height > room_h) {
      const double fit =
          std::min(static_cast<double>(room_w) / width, static_cast<double>(room_h) / height);
      width = std::max(1, static_cast<int>(width * fit));
      height = std::max(1, static_cast<int>(height * fit));
    }
  }
  SDL_Window* window =
      SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                       SDL_WINDOW_RESIZABLE);
  if (!window) {
    *error = SDL_GetError();
    QuitVideo();
  }
  return window;
}

void CloseSdlWindow(SDL_Window* window) {
  SDL_DestroyWindow(window);
  QuitVideo();
}

#else

bool WindowDisplayAvailable() {
  return false;
}

#endif

}  // namespace ansiscope
