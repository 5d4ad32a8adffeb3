#include "host/options/options.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace ansiscope {

namespace {

// How an option takes its value: none (a switch), required (--name=value or --name value),
// or optional (--name=value or bare --name; never the next word, which stays an operand).
enum class Takes { kNothing, kValue, kOptionalValue };

struct OptionInfo {
  const char* name;
  Takes takes;
};

constexpr OptionInfo kOptions[] = {
    {"display", Takes::kValue},       {"adapter", Takes::kValue},
    {"audio", Takes::kValue},         {"png", Takes::kOptionalValue},
    {"dump", Takes::kOptionalValue},  {"wav", Takes::kOptionalValue},
    {"trace", Takes::kOptionalValue}, {"keys", Takes::kValue},
    {"font", Takes::kValue},          {"gif", Takes::kOptionalValue},
    {"canvas", Takes::kValue},        {"cell-width", Takes::kValue},
    {"baud", Takes::kValue},          {"info", Takes::kOptionalValue},
    {"ice", Takes::kValue},           {"aspect", Takes::kValue},
    {"newline", Takes::kValue},       {"music-end", Takes::kValue},
    {"gif-hold", Takes::kValue},      {"jobs", Takes::kValue},
    {"timeout", Takes::kValue},       {"max-length", Takes::kValue},
    {"scale", Takes::kValue},         {"thumbnail", Takes::kValue},
    {"png-level", Takes::kValue},     {"help", Takes::kNothing},
    {"version", Takes::kNothing},     {"gallery", Takes::kValue},
};

const OptionInfo* FindOption(std::string_view name) {
  for (const OptionInfo& option : kOptions) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

// One choice of a value list: the word and what it sets.
template <typename T>
struct Choice {
  const char* word;
  T value;
};

template <typename T, size_t N>
bool Choose(const std::string& value, const Choice<T> (&choices)[N], T* out) {
  for (const Choice<T>& choice : choices) {
    if (value == choice.word) {
      *out = choice.value;
      return true;
    }
  }
  return false;
}

// A path pattern: %n, %f, %d and %% are the only escapes.
bool ValidPattern(const std::string& pattern) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') continue;
    if (i + 1 >= pattern.size() || std::strchr("nfd%", pattern[i + 1]) == nullptr) return false;
    ++i;
  }
  return true;
}

// Seconds with up to three decimals (2, 0.5, 10.25), at most an hour, as milliseconds.
bool ParseSeconds(const std::string& text, uint64_t* ms) {
  const size_t dot = text.find('.');
  const std::string whole = text.substr(0, dot);
  const std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
  uint64_t seconds = 0;
  auto [end, ec] = std::from_chars(whole.data(), whole.data() + whole.size(), seconds);
  if (whole.empty() || ec != std::errc() || end != whole.data() + whole.size() ||
      fraction.size() > 3 || (dot != std::string::npos && fraction.empty()) || seconds > 3600) {
    return false;
  }
  uint64_t thousandths = 0;
  for (size_t i = 0; i < 3; ++i) {
    const char c = i < fraction.size() ? fraction[i] : '0';
    if (c < '0' || c > '9') return false;
    thousandths = thousandths * 10 + static_cast<uint64_t>(c - '0');
  }
  *ms = seconds * 1000 + thousandths;
  return true;
}

bool ParseWhole(const std::string& text, uint64_t min, uint64_t max, uint64_t* value) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return !text.empty() && ec == std::errc() && end == text.data() + text.size() && *value >= min &&
         *value <= max;
}

// A length of time: seconds, or a number with s, m or h (90, 1.5m, 2h); at most 1000 hours.
bool ParseDuration(const std::string& text, uint64_t* ms) {
  if (text.empty()) return false;
  uint64_t unit_ms = 1000;
  std::string number = text;
  switch (text.back()) {
    case 'h':
      unit_ms = 3600 * 1000;
      number.pop_back();
      break;
    case 'm':
      unit_ms = 60 * 1000;
      number.pop_back();
      break;
    case 's':
      number.pop_back();
      break;
    default:
      break;
  }
  uint64_t thousandths = 0;
  const size_t dot = number.find('.');
  const std::string whole = number.substr(0, dot);
  const std::string fraction = dot == std::string::npos ? "" : number.substr(dot + 1);
  uint64_t units = 0;
  if (!ParseWhole(whole, 0, 3600000, &units) || fraction.size() > 3 ||
      (dot != std::string::npos && fraction.empty())) {
    return false;
  }
  for (size_t i = 0; i < 3; ++i) {
    const char c = i < fraction.size() ? fraction[i] : '0';
    if (c < '0' || c > '9') return false;
    thousandths = thousandths * 10 + static_cast<uint64_t>(c - '0');
  }
  *ms = (units * 1000 + thousandths) * unit_ms / 1000;
  return *ms <= 1000ull * 3600 * 1000;
}

bool Apply(std::string_view name, const std::optional<std::string>& given, HostOptions* o,
           std::string* error) {
  const std::string value = given.value_or("");
  auto bad_value = [&] {
    *error = "invalid value '" + value + "' for --" + std::string(name);
    return false;
  };
  for (int k = 0; k < kOutputKinds; ++k) {
    if (name != kOutputOptions[k].option) continue;
    if (given && (given->empty() || !ValidPattern(*given))) return bad_value();
    o->outputs[k] = given ? *given : std::string(kOutputOptions[k].bare_pattern);
    return true;
  }
  if (name == "display") {
    static constexpr Choice<DisplayKind> kChoices[] = {{"auto", DisplayKind::kAuto},
                                                       {"window", DisplayKind::kWindow},
                                                       {"terminal", DisplayKind::kTerminal},
                                                       {"none", DisplayKind::kNone}};
    if (!Choose(value, kChoices, &o->display)) return bad_value();
  } else if (name == "adapter") {
    static constexpr Choice<Adapter> kChoices[] = {
        {"vga", Adapter::kVga}, {"ega", Adapter::kEga}, {"none", Adapter::kNone}};
    if (!Choose(value, kChoices, &o->adapter)) return bad_value();
  } else if (name == "audio") {
    static constexpr Choice<bool> kChoices[] = {{"auto", true}, {"off", false}};
    if (!Choose(value, kChoices, &o->audio)) return bad_value();
  } else if (name == "canvas") {
    static constexpr Choice<CanvasKind> kChoices[] = {{"screen", CanvasKind::kScreen},
                                                      {"full", CanvasKind::kFull}};
    if (!Choose(value, kChoices, &o->canvas)) return bad_value();
  } else if (name == "cell-width") {
    static constexpr Choice<int> kChoices[] = {{"auto", 0}, {"9", 9}, {"8", 8}};
    if (!Choose(value, kChoices, &o->cell_width)) return bad_value();
  } else if (name == "ice") {
    static constexpr Choice<Choice3> kChoices[] = {
        {"auto", Choice3::kAuto}, {"on", Choice3::kOn}, {"off", Choice3::kOff}};
    if (!Choose(value, kChoices, &o->ice)) return bad_value();
  } else if (name == "aspect") {
    static constexpr Choice<AspectChoice> kChoices[] = {{"auto", AspectChoice::kAuto},
                                                        {"4:3", AspectChoice::kLegacy},
                                                        {"square", AspectChoice::kSquare}};
    if (!Choose(value, kChoices, &o->aspect)) return bad_value();
  } else if (name == "newline") {
    static constexpr Choice<NewlineChoice> kChoices[] = {{"auto", NewlineChoice::kAuto},
                                                         {"dos", NewlineChoice::kDos},
                                                         {"unix", NewlineChoice::kUnix}};
    if (!Choose(value, kChoices, &o->newline)) return bad_value();
  } else if (name == "music-end") {
    static constexpr Choice<bool> kChoices[] = {{"finish", true}, {"stop", false}};
    if (!Choose(value, kChoices, &o->finish_music)) return bad_value();
  } else if (name == "info") {
    static constexpr Choice<InfoFormat> kChoices[] = {{"text", InfoFormat::kText},
                                                      {"json", InfoFormat::kJson}};
    if (!given) {
      o->info = InfoFormat::kText;
    } else if (!Choose(value, kChoices, &o->info)) {
      return bad_value();
    }
  } else if (name == "png-level") {
    int level = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), level);
    if (ec != std::errc() || end != value.data() + value.size() || level < kPngLevelMin ||
        level > kPngLevelMax) {
      return bad_value();
    }
    o->png_level = level;
  } else if (name == "gif-hold") {
    if (!ParseSeconds(value, &o->gif_hold_ms)) return bad_value();
  } else if (name == "timeout") {
    if (!ParseDuration(value, &o->timeout_ms)) return bad_value();
  } else if (name == "max-length") {
    if (!ParseDuration(value, &o->max_length_ms)) return bad_value();
  } else if (name == "jobs") {
    uint64_t jobs = 0;
    if (!ParseWhole(value, 1, 256, &jobs)) return bad_value();
    o->jobs = static_cast<unsigned>(jobs);
  } else if (name == "scale") {
    uint64_t scale = 0;
    if (!ParseWhole(value, 1, 8, &scale)) return bad_value();
    o->scale = static_cast<int>(scale);
  } else if (name == "thumbnail") {
    uint64_t width = 0;
    if (!ParseWhole(value, 16, 4096, &width)) return bad_value();
    o->thumbnail_width = static_cast<int>(width);
  } else if (name == "baud") {
    unsigned baud = 0;
    auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), baud);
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
  } else if (name == "gallery") {
    if (value.empty()) return bad_value();
    o->gallery = value;
  } else if (name == "font") {
    if (value.empty()) return bad_value();
    o->font_path = value;
  }
  return true;
}

// Options that cannot go together, once all are read.
bool CheckConflicts(const HostOptions& o, std::string* error) {
  if (!o.gallery.empty()) {
    for (int k = 0; k < kOutputKinds; ++k) {
      if (o.outputs[k]) {
        *error = "--gallery writes its own pictures: it does not go with --" +
                 std::string(kOutputOptions[k].option);
        return false;
      }
    }
    if (o.info != InfoFormat::kNone) {
      *error = "--gallery and --info do not go together";
      return false;
    }
    if (o.display == DisplayKind::kWindow || o.display == DisplayKind::kTerminal) {
      *error = "--gallery draws headless: it goes with --display=none (or auto)";
      return false;
    }
    return true;
  }
  if (o.thumbnail_width > 0 && !o.output(OutputKind::kPng)) {
    *error = "--thumbnail is written beside the --png picture: it needs --png";
    return false;
  }
  if (o.output(OutputKind::kGif) &&
      (o.display == DisplayKind::kWindow || o.display == DisplayKind::kTerminal)) {
    *error = "--gif is rendered in virtual time: it goes with --display=none (or auto), not " +
             std::string(o.display == DisplayKind::kWindow ? "window" : "terminal");
    return false;
  }
  return true;
}

}  // namespace

bool ParseHostOptions(int argc, char** argv, HostOptions* o, std::string* error) {
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (options_done || arg == "-" || arg.empty() || arg[0] != '-') {
      o->files.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    if (arg == "-h") arg = "--help";
    if (arg == "-V") arg = "--version";
    if (arg.substr(0, 2) != "--") {
      *error = "unknown option " + std::string(arg) + " (a file whose name starts with - goes " +
               "after --, or as ./" + std::string(arg) + ")";
      return false;
    }
    std::string_view body = arg.substr(2);
    size_t eq = body.find('=');
    std::string_view name = body.substr(0, eq);
    const OptionInfo* option = FindOption(name);
    if (!option) {
      *error = "unknown option --" + std::string(name);
      return false;
    }
    std::optional<std::string> value;
    if (eq != std::string_view::npos) value = std::string(body.substr(eq + 1));
    switch (option->takes) {
      case Takes::kNothing:
        if (value) {
          *error = "option --" + std::string(name) + " takes no value";
          return false;
        }
        if (name == "help") o->help = true;
        if (name == "version") o->version = true;
        continue;
      case Takes::kValue:
        if (!value) {
          if (i + 1 >= argc) {
            *error = "option --" + std::string(name) + " needs a value";
            return false;
          }
          value = argv[++i];
        }
        break;
      case Takes::kOptionalValue:
        break;
    }
    if (!Apply(name, value, o, error)) return false;
  }
  return o->help || o->version || CheckConflicts(*o, error);
}

const char* HostUsage() {
  return "Usage: ansiscope [OPTION]... [--] FILE...\n"
         "Show ANSI art files on an emulated PC: text, PC speaker music, EGA/VGA graphics.\n"
         "Each FILE is one run on a fresh machine, one after another; - is standard input.\n"
         "\n"
         "  --display=auto|window|terminal|none  where to show the screen (default auto)\n"
         "  --adapter=vga|ega|none   graphics adapter found by detection (default vga)\n"
         "  --audio=auto|off         live sound on the audio device (default auto)\n"
         "  --baud=N                 feed the file at N bits per second (300 to 115200)\n"
         "  --keys=KEY@TICK,...      keys typed at given ticks (esc, enter, space, break, c, #N)\n"
         "  --jobs=N                 headless, N files side by side (default: one a core)\n"
         "  --timeout=DURATION       a file's run fails after this much virtual time\n"
         "                           (90, 1.5m, 2h; default: none)\n"
         "  --max-length=DURATION    a run with --wav, --gif or --trace ends after this much\n"
         "                           virtual time (default 1h; 0: no end)\n"
         "  --music-end=finish|stop  at the end of the file the music plays on to its end\n"
         "                           (default), or stops there as on DOS\n"
         "  --newline=auto|dos|unix  a line feed with no carriage return before it: the\n"
         "                           PC's rule (dos) or a new line (unix); auto (default)\n"
         "                           takes unix for files with line feeds and no CR\n"
         "\n"
         "How the screen looks; auto (the default of each) follows the file's SAUCE record:\n"
         "  --ice=auto|on|off        the blink bit as bright backgrounds (iCE colours)\n"
         "  --cell-width=auto|9|8    dots per text cell; auto: SAUCE's letter spacing, else\n"
         "                           9 in the window and 8 in pictures\n"
         "  --aspect=auto|4:3|square the window at the PC's 4:3, or square pixels; auto:\n"
         "                           4:3 unless SAUCE asks for square; pictures stay square\n"
         "                           unless 4:3 is given\n"
         "\n"
         "Outputs, written at the end of each run. Bare, each is named after the file\n"
         "(art.ans gives art.png); PATH may hold %n (the file's name without its\n"
         "extension), %f (its whole name), %d (its folder in a pack) and %% (a %):\n"
         "  --png[=PATH]             the final display as an indexed PNG (%n.png)\n"
         "  --canvas=screen|full     --png of the screen, or of the whole scrolled drawing\n"
         "  --png-level=1..9         PNG compression: 1 fastest, 9 smallest (default 6)\n"
         "  --dump[=PATH]            the final text screen as text (%n.dump.txt)\n"
         "  --wav[=PATH]             the speaker's sound over the run, 48 kHz mono (%n.wav)\n"
         "  --trace[=PATH]           every change of the speaker's sound (%n.trace.txt)\n"
         "  --gif[=PATH]             the run as an animated GIF, in virtual time (%n.gif)\n"
         "  --gif-hold=SECONDS       hold the final screen this much longer in the GIF\n"
         "  --scale=1..8             pictures (PNG, GIF) multiplied, nearest neighbour\n"
         "  --thumbnail=WIDTH        also a picture WIDTH pixels wide beside the --png one\n"
         "                           (box filter; %n.thumb.png for %n.png); with\n"
         "                           --gallery, its thumbnails' width (default 160)\n"
         "\n"
         "  --gallery=DIR            a static web site of the FILEs in DIR: an index of\n"
         "                           thumbnails and SAUCE, a page a piece with its whole\n"
         "                           picture and the live player; a second run redraws\n"
         "                           only what changed\n"
         "\n"
         "  --font=PATH              8x16 CP437 font (PSF1, PSF2 or raw 4096 bytes) for\n"
         "                           pictures and the window; unused (and accepted) by runs\n"
         "                           that draw no text\n"
         "  --info[=text|json]       print what each file's SAUCE record says and what\n"
         "                           ansiscope will do with it; nothing runs\n"
         "  -h, --help               this text\n"
         "  -V, --version            the version\n"
         "\n"
         "Exit status: one FILE: the program's (0; a run-time error's code; 255 after\n"
         "Ctrl-Break); several: 0 when every file was found and gave 0, else 1.\n"
         "64 for a bad option or no FILE; 74 when an output cannot be written;\n"
         "128 + N after signal N (129 SIGHUP, 143 SIGTERM).\n";
}

}  // namespace ansiscope
