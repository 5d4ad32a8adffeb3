/*
 * Reads the command line by the option table and builds --help from the same rows.
 * ParseHostOptions calls ParseWords, which sorts words into files and options and has Apply check
 * each value and call the row's setter; once all words are read, CheckConflicts tests the options
 * against each other. The first failure ends the parse with one message, and the struct then holds
 * only part of the command line. HostUsage is separate and needs no parse before it.
 */
#include "host/options/options.h"

#include <string_view>

#include "host/options/option_table.h"
#include "render/cp437.h"

namespace ansiscope {

namespace {

// The value given to a row, checked against its words; false with error set to one line.
bool Apply(const OptionRow& row, const std::optional<std::string>& given, HostOptions* o,
           std::string* error) {
  OptionValue value;
  // Keeps a bare option apart from one with an empty value: both have an empty text, but --png
  // names its file by default while --png= is refused by its setter.
  value.given = given.has_value();
  value.text = given.value_or("");
  auto bad_value = [&] {
    *error = "invalid value '" + value.text + "' for --" + row.name;
    return false;
  };
  // A bare option skips the word check and reaches its setter with word 0, so a setter of such a
  // row must look at given first.
  if (!row.words.empty() && value.given) {
    const OptionWord* word = nullptr;
    for (const OptionWord& w : row.words) {
      if (value.text == w.word) word = &w;
    }
    if (!word) return bad_value();
    value.word = word->value;
  }
  std::string why;
  if (row.set(value, o, &why)) return true;
  // An empty why means the setter had nothing to add, and the message quotes the value instead.
  if (why.empty()) return bad_value();
  *error = "invalid value for --" + std::string(row.name) + ": " + why;
  return false;
}

// Options that cannot go together, once all are read.
bool CheckConflicts(const HostOptions& o, std::string* error) {
  TextMode mode;
  std::string why;
  // Tested here and not in the setter because the answer depends on the adapter, which may come
  // later on the command line. The resolved mode itself is dropped; only the verdict counts.
  if (!ResolveTextMode(o.text_mode, o.adapter, &mode, &why)) {
    *error = "invalid value for --text-mode: " + why;
    return false;
  }
  if (!o.gallery.empty()) {
    for (int k = 0; k < kPathOutputKinds; ++k) {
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
    // Returns before the tests below, so --thumbnail without --png is fine here: with a gallery it
    // sets the width of the gallery's thumbnails.
    return true;
  }
  // The setter takes no width under 16, so above 0 means that the option was given.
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

// ParseHostOptions, its line with the words as given.
bool ParseWords(int argc, char** argv, HostOptions* o, std::string* error) {
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // A lone - is a file, as is an empty word. Files and options may be mixed: a file does not end
    // the options, only -- does.
    if (options_done || arg == "-" || arg.empty() || arg[0] != '-') {
      o->files.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options_done = true;
      continue;
    }
    // Short forms are rewritten to the long ones and then take the common path; any other word
    // with one dash is refused below.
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
    const OptionRow* option = FindOptionRow(name);
    if (!option) {
      *error = "unknown option --" + std::string(name);
      return false;
    }
    std::optional<std::string> value;
    // --name= leaves an empty string here, which is still a value; only a missing = leaves value
    // unset.
    if (eq != std::string_view::npos) value = std::string(body.substr(eq + 1));
    switch (option->takes) {
      case Takes::kNothing:
        if (value) {
          *error = "option --" + std::string(name) + " takes no value";
          return false;
        }
        break;
      case Takes::kValue:
        if (!value) {
          if (i + 1 >= argc) {
            *error = "option --" + std::string(name) + " needs a value";
            return false;
          }
          // Takes the next word even if it begins with dashes, and steps past it so that it is not
          // read twice.
          value = argv[++i];
        }
        break;
      case Takes::kOptionalValue:
        // The next word is left alone: in --png art.ans the second word is a file to show, not the
        // picture's path.
        break;
    }
    if (!Apply(*option, value, o, error)) return false;
  }
  // --help and --version win over conflicts, but not over a bad option, which has already ended
  // the loop.
  return o->help || o->version || CheckConflicts(*o, error);
}

}  // namespace

// The line quotes the words it refuses: what a terminal would act on in them is shown as
// '?', as in the names of files.
bool ParseHostOptions(int argc, char** argv, HostOptions* o, std::string* error) {
  if (ParseWords(argc, argv, o, error)) return true;
  *error = HarmlessText(*error);
  return false;
}

namespace {

constexpr size_t kHelpColumn = 27;  // where each option's text starts

struct HelpSection {
  OptionSection section;
  const char* heading;  // lines before the section's options, "" for none
};

// Sets the order of the sections in --help. Rows of a section that has no entry here would not be
// printed.
constexpr HelpSection kHelpSections[] = {
    {OptionSection::kRun, ""},
    {OptionSection::kLook,
     "How the screen looks; auto (the default of each) follows the file's SAUCE record:\n"},
    {OptionSection::kOutputs,
     "Outputs, written at the end of each run; with --display=auto a run with an\n"
     "output is headless. Bare, each is named after the file (art.ans gives\n"
     "art.png); PATH may hold %n (the file's name without its extension), %f (its\n"
     "whole name), %d (its folder in a pack) and %% (a %). Missing folders are made;\n"
     "an output that is a file read, a link met by a pattern, a file in /dev,\n"
     "/proc or /sys or a read-only file refuses the run (64) before it starts:\n"},
    {OptionSection::kOther, ""},
};

// --name=a|b|c, --name=N, --name[=PATH], -h, --help.
std::string OptionForm(const OptionRow& row) {
  std::string form = "--" + std::string(row.name);
  // The name is a const char*, so without the string_view this would compare addresses and not
  // text.
  if (row.name == std::string_view("help")) form = "-h, " + form;
  if (row.name == std::string_view("version")) form = "-V, " + form;
  if (row.takes == Takes::kNothing) return form;
  std::string value = row.form;
  if (!row.words.empty()) {
    value.clear();
    for (const OptionWord& w : row.words) value += (value.empty() ? "" : "|") + std::string(w.word);
  }
  return form + (row.takes == Takes::kOptionalValue ? "[=" + value + "]" : "=" + value);
}

std::string MakeUsage() {
  std::string text =
      "Usage: ansiscope [OPTION]... [--] FILE...\n"
      "Show ANSI art files on an emulated PC: text, PC speaker music, EGA/VGA graphics.\n"
      "Each FILE is one run on a fresh machine, one after another; - is standard input.\n";
  for (const HelpSection& section : kHelpSections) {
    text += "\n";
    text += section.heading;
    for (const OptionRow& row : OptionTable()) {
      if (row.section != section.section) continue;
      std::string line = "  " + OptionForm(row);
      // Pads a short form to the column: --png[=PATH] with its indent is 14 long and gets 13
      // spaces. A form of 27 or more gets two spaces and its text starts further right, while
      // continuation lines still start at the column.
      line += line.size() < kHelpColumn ? std::string(kHelpColumn - line.size(), ' ')
                                        : std::string(2, ' ');
      for (const char* c = row.help; *c; ++c) {
        line += *c;
        if (*c == '\n') line += std::string(kHelpColumn, ' ');
      }
      text += line + "\n";
    }
  }
  text +=
      "\n"
      "Exit status: one FILE: the program's (0; a run-time error's code; 255 after\n"
      "Ctrl-Break); several: 0 when every file was found and gave 0, else 1.\n"
      "64 for a bad option, no FILE or a refused output; 66 for one FILE that\n"
      "cannot be opened when outputs are asked for; 74 when an output cannot be\n"
      "written; 124 when virtual time ran out (--timeout); 128 + N after signal\n"
      "N (129 SIGHUP, 143 SIGTERM), at once when it comes during the final encode.\n";
  return text;
}

}  // namespace

const char* HostUsage() {
  // Built on the first call and kept until exit, so the returned pointer stays valid.
  static const std::string kUsage = MakeUsage();
  return kUsage.c_str();
}

}  // namespace ansiscope
