// The SDL2 window itself: opening and closing it at the size the picture takes on the
// desktop (and, in the .cpp, WindowDisplayAvailable).
#pragma once

#include <string>

#ifdef ANSISCOPE_HAVE_SDL2
#include <SDL.h>
#endif

namespace ansiscope {

#ifdef ANSISCOPE_HAVE_SDL2

// A resizable window titled title, centred, at the largest whole multiple of base_w x
// base_h (the picture as shown: WindowBaseSize) that fits the desktop comfortably, or
// smaller at its shape when even that does not. Null with error set to one line.
SDL_Window* OpenSdlWindow(const std::string& title, int base_w, int base_h, std::string* error);
// The window closed, and SDL's video (and SDL itself, when nothing else of it is in use).
void CloseSdlWindow(SDL_Window* window);

#endif

}  // namespace ansiscope
