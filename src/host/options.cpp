/*
 * Turns argv into a HostOptions and holds the --help text. ParseHostOptions walks the words once,
 * left to right: what does not begin with -- is kept as a positional word, and an option is looked
 * up in kOptions, a switch being set on the spot and a value going to Apply, which checks and
 * stores it. The first bad option ends the walk with a line in error, while whatever earlier words
 * set stays in the struct.
 */
#include "host/options.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace ansiscope {

namespace {

struct OptionInfo {
  const char* name;
  bool takes_value;
};

// takes_value decides who stores the option: true sends it to Apply, false to the switches set in
// ParseHostOptions. A new row needs its branch there too, since a non-empty value for a name
// without one is accepted and sets nothing.
constexpr OptionInfo kOptions[] = {
    {"display", true}, {"adapter", true}, {"audio", true},  {"png", true},
    {"dump", true},    {"wav", true},     {"trace", true},  {"keys", true},
    {"font", true},    {"gif", true},     {"canvas", true}, {"cell-width", true},
    {"baud", true},    {"info", false},   {"help", false},  {"version", false},
};

// Compares whole names, so an abbreviation such as --disp finds nothing. The pointer is into the
// static table; null means unknown.
const OptionInfo* FindOption(std::string_view name) {
  for (const OptionInfo& option : kOptions) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

bool Apply(std::string_view name, const std::string& value, HostOptions* o, std::string* error) {
  auto bad_value = [&] {
    *error = "invalid value '" + value + "' for --" + std::string(name);
    return false;
  };
  if (name == "display") {
    if (value == "auto")
      o->display = DisplayKind::kAuto;
    else if (value == "window")
      o->display = DisplayKind::kWindow;
    else if (value == "terminal")
      o->display = DisplayKind::kTerminal;
    else if (value == "none")
      o->display = DisplayKind::kNone;
    else
      return bad_value();
  } else if (name == "adapter") {
    if (value == "vga")
      o->adapter = Adapter::kVga;
    else if (value == "ega")
      o->adapter = Adapter::kEga;
    else if (value == "none")
      o->adapter = Adapter::kNone;
    else
      return bad_value();
  } else if (name == "audio") {
    if (value == "auto")
      o->audio = true;
    else if (value == "off")
      o->audio = false;
    else
      return bad_value();
  } else if (name == "canvas") {
    if (value == "screen")
      o->canvas = CanvasKind::kScreen;
    else if (value == "full")
      o->canvas = CanvasKind::kFull;
    else
      return bad_value();
  } else if (name == "cell-width") {
    if (value == "9")
      o->cell_width = 9;
    else if (value == "8")
      o->cell_width = 8;
    else
      return bad_value();
  } else if (name == "baud") {
    unsigned baud = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), baud);
    // from_chars takes no sign or leading blank, and end must reach the end of the text: 9600x
    // stops at the x and is refused. A number too large for unsigned shows in ec. The limits
    // themselves, 300 and 115200, pass.
    if (ec != std::errc() || end != value.data() + value.size() || baud < 300 || baud > 115200) {
      return bad_value();
    }
    o->baud = baud;
  } else if (name == "keys") {
    std::string why;
    if (!ParseKeyScript(value, &o->keys, &why)) {
      *error = "invalid value for --keys: " + why;
      return false;
    }
  } else if (value.empty()) {
    // The options left all take a path, so one test covers them. Without it --png= would store an
    // empty path, which AnyOutput reads as no output asked for.
    return bad_value();
  } else if (name == "png") {
    o->png_path = value;
  } else if (name == "dump") {
    o->dump_path = value;
  } else if (name == "wav") {
    o->wav_path = value;
  } else if (name == "trace") {
    o->trace_path = value;
  } else if (name == "gif") {
    o->gif_path = value;
  } else if (name == "font") {
    o->font_path = value;
  }
  return true;
}

}  // namespace

// The words are not quoted again: the two words "a b" and "c" give a b c. No words give an empty
// line.
std::string HostOptions::CommandLine() const {
  std::string line;
  for (size_t i = 0; i < words.size(); ++i) {
    if (i) line += ' ';
    line += words[i];
  }
  return line;
}

bool ParseHostOptions(int argc, char** argv, HostOptions* o, std::string* error) {
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // One dash does not make an option here: - and -x are positional. The word -- passes on to the
    // next test the first time; after that options_done sends even another -- to the words.
    if (options_done || arg.size() < 2 || arg.substr(0, 2) != "--") {
      o->words.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    std::string_view body = arg.substr(2);
    size_t eq = body.find('=');
    // With no = in the word eq is npos, and substr then takes the whole body as the name.
    std::string_view name = body.substr(0, eq);
    const OptionInfo* option = FindOption(name);
    if (!option) {
      *error = "unknown option --" + std::string(name);
      return false;
    }
    if (!option->takes_value) {
      if (eq != std::string_view::npos) {
        *error = "option --" + std::string(name) + " takes no value";
        return false;
      }
      if (name == "help") o->help = true;
      if (name == "version") o->version = true;
      if (name == "info") o->info = true;
      continue;
    }
    std::string value;
    if (eq != std::string_view::npos) {
      value = std::string(body.substr(eq + 1));
    } else if (i + 1 < argc) {
      // The next word is the value whatever it looks like: --png --gif stores --gif as the PNG's
      // path. Stepping i here keeps that word from being read again as an option.
      value = argv[++i];
    } else {
      *error = "option --" + std::string(name) + " needs a value";
      return false;
    }
    if (!Apply(name, value, o, error)) return false;
  }
  return true;
}

const char* HostUsage() {
  return "Usage: ansiscope [OPTION]... [--] FILE\n"
         "Show an ANSI art file on an emulated PC: text, PC speaker music, EGA/VGA graphics.\n"
         "\n"
         "  --display=auto|window|terminal|none  where to show the screen (default auto)\n"
         "  --adapter=vga|ega|none   graphics adapter found by detection (default vga)\n"
         "  --audio=auto|off         live sound on the audio device (default auto)\n"
         "  --png=PATH               the final display as an indexed PNG\n"
         "  --canvas=screen|full     --png of the screen, or of the whole scrolled drawing\n"
         "  --dump=PATH              the final text screen as text\n"
         "  --wav=PATH               the speaker's sound over the run (48 kHz mono WAV)\n"
         "  --trace=PATH             every change of the speaker's sound\n"
         "  --gif=PATH               the run as an animated GIF\n"
         "  --baud=N                 feed the file at N bits per second (300 to 115200)\n"
         "  --keys=KEY@TICK,...      keys typed at given ticks (esc, enter, space, break, c, #N)\n"
         "  --font=PATH              8x16 CP437 font (PSF1, PSF2 or raw 4096 bytes)\n"
         "  --cell-width=9|8         dots per text cell in the window (default 9)\n"
         "  --info                   print the file's SAUCE record and exit\n"
         "  --help, --version        this text; the version\n"
         "\n"
         "Exit status: the program's (0; a run-time error's code; 255 after Ctrl-Break);\n"
         "64 for a bad option; 74 when an output cannot be written;\n"
         "129 after SIGHUP, 143 after SIGTERM.\n";
}

}  // namespace ansiscope
