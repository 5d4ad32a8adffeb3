// The user's terminal while the screen is shown in it: the keyboard in raw mode, and the
// terminal given back (modes restored, attributes reset, cursor shown) on every way out:
// the normal end, a run-time error, Ctrl-C, an ending signal, a crash, exit(). The process's
// signal owner runs the give-back as an end hook, and around a stop (Ctrl-Z) as stop hooks.
// One terminal per process, so the record is the module's own: signal handlers reach it.
#pragma once

#include <termios.h>

namespace ansiscope {

struct TerminalMode {
  int in_fd = -1;   // the keyboard's terminal (-1: none)
  int out_fd = -1;  // where the screen is drawn
  bool raw = false;
  struct termios saved = {};
  int end_hook = -1;  // the signal owner's slot for the give-back
};

extern TerminalMode g_terminal_mode;

// Takes the terminal: raw mode on in_fd when it is a terminal (no echo, no line editing,
// Ctrl-C and Ctrl-Z as bytes, no flow control; output processing as it was), and the hooks
// that give it back. False when in_fd is a terminal whose modes cannot be set.
bool TermModeTake(int in_fd, int out_fd);
// Gives the terminal back; safe to call more than once and from a signal handler.
void TermModeRestore();
// The same for a host that has already written its own last bytes: the modes only.
void TermModeGiveBackQuietly();
// The terminal's size in cells; false when it cannot be read.
bool TermModeSize(int fd, int* columns, int* rows);

}  // namespace ansiscope
