// Which image protocol the user's terminal shows, and how large its cells are in pixels:
// asked of the terminal itself (kitty's graphics query, the cell size report CSI 16 t, the
// largest sixel image CSI ? 2 ; 1 ; 0 S and the colour registers CSI ? 1 ; 1 ; 0 S, and the
// device attributes CSI c, whose answer every terminal gives last), within a short timeout,
// and read from TERM, TERM_PROGRAM and tmux's variables. Inside tmux only what tmux itself
// answers is taken under auto: what it passes through to the terminal outside
// (allow-passthrough) it does not place on its own screen.
#pragma once

#include <string>
#include <string_view>

#include "host/options/options.h"
#include "host/terminal/terminal_pixels.h"

namespace ansiscope {

// How long the terminal is given to answer: a terminal that answers nothing costs this once.
inline constexpr int kProbeTimeoutMs = 250;
// The largest sixel image of a terminal that does not say (xterm's default), in pixels.
inline constexpr int kDefaultMaxSixel = 1000;
// The most colour registers taken from a terminal's answer (xterm's most).
inline constexpr int kMaxSixelRegisters = 1024;

// What the environment says of the terminal.
struct ProbeEnvironment {
  std::string term;          // TERM
  std::string term_program;  // TERM_PROGRAM
  bool in_tmux = false;      // TMUX set, or TERM screen* / tmux*
};
ProbeEnvironment ProbeEnvironmentFromProcess();

// What the terminal answered.
struct ProbeReplies {
  bool attributes = false;  // the device attributes came (the terminal's last answer)
  bool sixel = false;       // among them 4: sixel graphics
  bool kitty = false;       // kitty's graphics query answered OK
  int cell_width_px = 0;    // CSI 6 ; height ; width t
  int cell_height_px = 0;
  int max_sixel_width = 0;  // CSI ? 2 ; 0 ; width ; height S
  int max_sixel_height = 0;
  int sixel_registers = 0;  // CSI ? 1 ; 0 ; registers S
};
// Reads the answers out of bytes from the terminal; what is no answer (keys typed ahead)
// goes to other.
void ParseProbeReplies(std::string_view bytes, ProbeReplies* replies, std::string* other);

// The questions to ask for a choice in an environment; empty: nothing to ask.
std::string ProbeQuestions(TerminalPixels choice, const ProbeEnvironment& env);

// What the terminal shows the screen in.
struct PixelTerminal {
  PixelTarget target;     // kNone: text
  int cell_width_px = 0;  // the terminal's cell, when pixels are shown
  int cell_height_px = 0;
  int max_width_px = 0;  // the largest image it draws (0: not said)
  int max_height_px = 0;
  std::string why_text;  // a protocol asked for by name that cannot be used: one line
};
// The decision from the choice, the environment, the answers and the cell size the
// terminal's window size gives in pixels (0 when it says none).
PixelTerminal DecidePixels(TerminalPixels choice, const ProbeEnvironment& env,
                           const ProbeReplies& replies, int winsize_cell_width,
                           int winsize_cell_height);

// Asks the terminal on in_fd / out_fd (the keyboard already in raw mode) and decides; bytes
// that came and were no answer go to typed_ahead.
PixelTerminal ProbePixelTerminal(TerminalPixels choice, int in_fd, int out_fd,
                                 std::string* typed_ahead, int timeout_ms = kProbeTimeoutMs);

}  // namespace ansiscope
