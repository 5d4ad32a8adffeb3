// The user's terminal while the screen is shown in it: the keyboard in raw mode, and the
// terminal given back (modes restored, attributes reset, cursor shown) on every way out:
// the normal end, a run-time error, Ctrl-C, SIGTERM, SIGHUP, SIGQUIT, a crash, exit().
// One terminal per process, so the record is the module's own: signal handlers reach it.
#pragma once

#include <termios.h>

#include <csignal>

namespace ansiscope {

struct TerminalMode {
  int in_fd = -1;   // the keyboard's terminal (-1: none)
  int out_fd = -1;  // where the screen is drawn
  bool raw = false;
  bool handlers = false;
  struct termios saved = {};
  volatile sig_atomic_t pending_signal = 0;   // SIGTERM, SIGHUP or SIGQUIT, for the host loop
  volatile sig_atomic_t pending_chained = 0;  // the handler before ours ends the program
  volatile sig_atomic_t resized = 0;          // SIGWINCH
};

extern TerminalMode g_terminal_mode;

// Takes the terminal: raw mode on in_fd when it is a terminal (no echo, no line editing,
// Ctrl-C and Ctrl-Z as bytes, no flow control; output processing as it was), and the
// handlers that give it back. False when in_fd is a terminal whose modes cannot be set.
bool TermModeTake(int in_fd, int out_fd);
// Gives the terminal back; safe to call more than once and from a signal handler.
void TermModeRestore();
// The same for a host that has already written its own last bytes: the modes only.
void TermModeGiveBackQuietly();
// The ending signal the handlers caught (0: none). The handler that was there before ours
// is called too: when it ends the program its own way (TermModeSignalChained), the host
// lets it, and else gives the terminal back and ends by the signal at once. A second
// ending signal ends the process at once in any case.
int TermModePendingSignal();
bool TermModeSignalChained();
// Restores the terminal and ends the process by the caught signal, as its default would.
[[noreturn]] void TermModeEndBySignal(int sig);
// True once after each SIGWINCH (and after a stop and continue, which also redraws).
bool TermModeTakeResize();
// The terminal's size in cells; false when it cannot be read.
bool TermModeSize(int fd, int* columns, int* rows);

}  // namespace ansiscope
