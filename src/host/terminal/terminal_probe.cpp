/*
 * Works out which image protocol the terminal can show and its cell size in pixels.
 * ProbePixelTerminal reads the environment, sends the questions chosen for it, and collects bytes
 * until the device attributes arrive or time runs out. The parser splits those bytes into answers,
 * kept in ProbeReplies, and typed keys, handed back to the caller. DecidePixels then weighs the
 * user's choice, the environment, the answers and the window size; it does no input or output, nor
 * do the question builder and the parser.
 */
#include "host/terminal/terminal_probe.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "pc/write_all.h"

namespace ansiscope {

namespace {

// Kitty's query: a 1x1 image it checks and answers for, without keeping it.
constexpr char kKittyQuery[] = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
constexpr char kCellSizeQuery[] = "\x1b[16t";
constexpr char kSixelSizeQuery[] = "\x1b[?2;1;0S";
constexpr char kSixelRegistersQuery[] = "\x1b[?1;1;0S";
constexpr char kAttributesQuery[] = "\x1b[c";

bool StartsWith(const std::string& text, std::string_view start) {
  return text.compare(0, start.size(), start) == 0;
}

// The numbers of a CSI sequence's parameters, ";"-separated.
int ParseNumbers(std::string_view text, int* numbers, int max) {
  // Empty parameters count as 0: "6;;9" gives 6, 0, 9, and "6;" gives 6, 0, while an empty text
  // gives no numbers. Numbers past max are dropped, and only the returned count of entries is
  // written.
  int count = 0, value = 0;
  bool any = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      // Capped at each digit, so a long run of digits from the terminal cannot overflow the int.
      if (value > 100000) value = 100000;
      any = true;
    } else if (c == ';') {
      if (count < max) numbers[count++] = value;
      value = 0;
      any = false;
    }
  }
  if ((any || count > 0) && count < max) numbers[count++] = value;
  return count;
}

// An unset variable and an empty one look the same to the callers.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

ProbeEnvironment ProbeEnvironmentFromProcess() {
  ProbeEnvironment env;
  env.term = Env("TERM");
  env.term_program = Env("TERM_PROGRAM");
  env.in_tmux =
      !Env("TMUX").empty() || StartsWith(env.term, "screen") || StartsWith(env.term, "tmux");
  return env;
}

// Adds to what r and other already hold, so a caller that parses the same bytes again must reset
// both first.
void ParseProbeReplies(std::string_view bytes, ProbeReplies* r, std::string* other) {
  size_t i = 0;
  while (i < bytes.size()) {
    // A lone ESC at the end may be the Escape key or the start of a sequence not yet fully read;
    // it counts as typed until more bytes come.
    if (bytes[i] != '\x1b' || i + 1 >= bytes.size()) {
      other->push_back(bytes[i++]);
      continue;
    }
    if (bytes[i + 1] == '_') {
      // ESC _ G ... ESC backslash: kitty's answer.
      const size_t end = bytes.find("\x1b\\", i + 2);
      // The terminator has not come yet: the unfinished tail goes to other below, and a later
      // parse of the longer text can still recognise it.
      if (end == std::string_view::npos) break;
      const std::string_view body = bytes.substr(i + 2, end - i - 2);
      if (!body.empty() && body[0] == 'G') {
        const size_t semicolon = body.find(';');
        // "Gi=31;OK" counts as a yes; an error text after the semicolon does not.
        r->kitty = r->kitty ||
                   (semicolon != std::string_view::npos && body.substr(semicolon + 1, 2) == "OK");
      }
      i = end + 2;
      continue;
    }
    // Only the ESC is passed on here; the bytes after it follow as ordinary ones, so a key such as
    // ESC O P reaches other intact.
    if (bytes[i + 1] != '[') {
      other->push_back(bytes[i++]);
      continue;
    }
    // ESC [ parameters final: a CSI answer, or a key's sequence.
    size_t j = i + 2;
    while (j < bytes.size() &&
           ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';' || bytes[j] == '?')) {
      ++j;
    }
    if (j >= bytes.size()) break;
    const std::string_view params = bytes.substr(i + 2, j - i - 2);
    const char final_byte = bytes[j];
    int numbers[16];
    if (final_byte == 'c' && !params.empty() && params[0] == '?') {
      r->attributes = true;
      const int n = ParseNumbers(params.substr(1), numbers, 16);
      // Starts at the second number, since the first is the terminal's class, not a feature:
      // "?62;4;22" has sixel through its 4.
      for (int k = 1; k < n; ++k) r->sixel = r->sixel || numbers[k] == 4;
    } else if (final_byte == 't' && ParseNumbers(params, numbers, 16) == 3 && numbers[0] == 6) {
      // Height comes before width: "6;18;9" is a cell 9 wide and 18 high.
      r->cell_height_px = numbers[1];
      r->cell_width_px = numbers[2];
    } else if (final_byte == 'S' && !params.empty() && params[0] == '?') {
      // Status 0: the size follows; else the terminal does not know the question.
      const int n = ParseNumbers(params.substr(1), numbers, 16);
      if (n == 4 && numbers[0] == 2 && numbers[1] == 0) {
        r->max_sixel_width = numbers[2];
        r->max_sixel_height = numbers[3];
      } else if (n == 3 && numbers[0] == 1 && numbers[1] == 0) {
        r->sixel_registers = numbers[2];
      }
    } else {
      // Arrow keys and the like, kept whole in the order they were typed.
      other->append(bytes.substr(i, j + 1 - i));
    }
    i = j + 1;
  }
  if (i < bytes.size()) other->append(bytes.substr(i));
}

// With a protocol named by the user, only what is still unknown is asked: the cell size, and for
// sixel its limits.
std::string ProbeQuestions(TerminalPixels choice, const ProbeEnvironment& env) {
  if (choice == TerminalPixels::kOff) return "";
  if (choice == TerminalPixels::kAuto && (env.term.empty() || env.term == "dumb")) return "";
  std::string questions;
  // Outside tmux only: tmux would pass kitty's query nowhere or to another terminal.
  if (choice == TerminalPixels::kAuto && !env.in_tmux && env.term_program != "iTerm.app") {
    questions += kKittyQuery;
  }
  questions += kCellSizeQuery;
  if (choice == TerminalPixels::kAuto || choice == TerminalPixels::kSixel) {
    questions += kSixelSizeQuery;
    questions += kSixelRegistersQuery;
  }
  // Must stay last: its answer ends the wait in ProbePixelTerminal, so answers to questions placed
  // after it could be left unread and show up as typed keys.
  questions += kAttributesQuery;
  return questions;
}

PixelTerminal DecidePixels(TerminalPixels choice, const ProbeEnvironment& env,
                           const ProbeReplies& replies, int winsize_cell_width,
                           int winsize_cell_height) {
  PixelTerminal t;
  PixelProtocol protocol = PixelProtocol::kNone;
  switch (choice) {
    case TerminalPixels::kOff:
      return t;
    case TerminalPixels::kSixel:
      protocol = PixelProtocol::kSixel;
      break;
    case TerminalPixels::kKitty:
      protocol = PixelProtocol::kKitty;
      break;
    case TerminalPixels::kIterm:
      protocol = PixelProtocol::kIterm;
      break;
    case TerminalPixels::kAuto:
      if (env.term.empty() || env.term == "dumb") return t;
      // Kitty comes before iTerm2, and sixel is the last resort; inside tmux only sixel can be
      // picked here.
      if (replies.kitty && !env.in_tmux) {
        protocol = PixelProtocol::kKitty;
      } else if (env.term_program == "iTerm.app" && !env.in_tmux) {
        protocol = PixelProtocol::kIterm;
      } else if (replies.sixel) {
        protocol = PixelProtocol::kSixel;
      }
      break;
  }
  if (protocol == PixelProtocol::kNone) return t;
  // The window's size in pixels where the terminal gives it, else its answer.
  t.cell_width_px = winsize_cell_width > 0 ? winsize_cell_width : replies.cell_width_px;
  // Width and height fall back separately, each to the terminal's answer when the window size
  // gives 0.
  t.cell_height_px = winsize_cell_height > 0 ? winsize_cell_height : replies.cell_height_px;
  // Without a cell size no image can be fitted to the screen, so the protocol stays kNone; only a
  // choice made by name gets an explanation.
  if (t.cell_width_px <= 0 || t.cell_height_px <= 0) {
    t.cell_width_px = t.cell_height_px = 0;
    if (choice != TerminalPixels::kAuto) {
      t.why_text = std::string("--terminal-pixels=") + PixelProtocolName(protocol) +
                   ": the terminal does not say how large its cells are in pixels; the screen "
                   "is shown as text";
    }
    return t;
  }
  t.target.protocol = protocol;
  if (protocol == PixelProtocol::kSixel) {
    // A terminal that does not say is taken to draw what xterm draws by default.
    const bool said = replies.max_sixel_width > 0 && replies.max_sixel_height > 0;
    t.max_width_px = said ? replies.max_sixel_width : kDefaultMaxSixel;
    t.max_height_px = said ? replies.max_sixel_height : kDefaultMaxSixel;
    // An answer of 65536 is cut to 1024; with no answer the default of 16 stays.
    if (replies.sixel_registers > 0)
      t.target.sixel_registers = std::min(replies.sixel_registers, kMaxSixelRegisters);
  }
  // Named by the user inside tmux: tmux is to pass kitty's and iTerm2's images through.
  t.target.tmux = env.in_tmux && protocol != PixelProtocol::kSixel;
  return t;
}

PixelTerminal ProbePixelTerminal(TerminalPixels choice, int in_fd, int out_fd,
                                 std::string* typed_ahead, int timeout_ms) {
  const ProbeEnvironment env = ProbeEnvironmentFromProcess();
  ProbeReplies replies;
  const std::string questions = ProbeQuestions(choice, env);
  // When nothing can be asked the replies stay empty, yet a protocol chosen by name can still be
  // used if the window size gives the cell's pixels.
  const bool can_ask = isatty(in_fd) == 1 && !questions.empty();
  if (can_ask && WriteAll(out_fd, questions.data(), questions.size())) {
    std::string heard;
    // One deadline for the whole exchange, so answers that trickle in do not extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!replies.attributes) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                            deadline - std::chrono::steady_clock::now())
                            .count();
      if (left <= 0) break;
      pollfd pfd{in_fd, POLLIN, 0};
      const int ready = poll(&pfd, 1, static_cast<int>(left));
      // A signal, such as a window resize, cuts poll short; the loop goes round with the time that
      // is left.
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      char buffer[256];
      const ssize_t n = read(in_fd, buffer, sizeof buffer);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) break;
      heard.append(buffer, static_cast<size_t>(n));
      // Everything heard so far is parsed afresh, because an answer may be split between two
      // reads; clearing both results keeps the first part from staying among the typed keys.
      replies = ProbeReplies{};
      typed_ahead->clear();
      ParseProbeReplies(heard, &replies, typed_ahead);
    }
  }
  int cell_width = 0, cell_height = 0;
  struct winsize size = {};
  if (ioctl(out_fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    // Whole pixels, rounded down: 1285 pixels over 80 columns give 16. A terminal that reports no
    // pixel size gives 0, which sends DecidePixels to the answers.
    cell_width = size.ws_xpixel / size.ws_col;
    cell_height = size.ws_ypixel / size.ws_row;
  }
  return DecidePixels(choice, env, replies, cell_width, cell_height);
}

}  // namespace ansiscope
