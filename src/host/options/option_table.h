// The command line's options as one table: a row per option says its name, how it takes
// a value, the words the value may be, its lines in --help and what it sets. The parser,
// --help and the page's options are all read from it, so an option exists in one place.
#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "host/options/options.h"

namespace ansiscope {

// How an option takes its value: none (a switch), required (--name=value or --name value),
// or optional (--name=value or bare --name; never the next word, which stays an operand).
enum class Takes { kNothing, kValue, kOptionalValue };

// One word a value may be, and the number the row's setter gets for it.
struct OptionWord {
  const char* word;
  int value;
};

// What the parser hands a setter: whether a value was given, its text, and for a row of
// words the number of the word it is.
struct OptionValue {
  bool given = false;
  std::string text;
  int word = 0;
};

// The --help section a row is listed under.
enum class OptionSection { kRun, kLook, kOutputs, kOther };

struct OptionRow {
  const char* name;  // without the leading --
  Takes takes;
  // The value's form in --help where it is not a list of words ("N", "PATH", "KEY@TICK,...").
  const char* form;
  std::span<const OptionWord> words;  // the words the value may be; empty: free text
  // Its --help text; a line feed starts a continuation line under the text's column.
  const char* help;
  OptionSection section;
  bool in_page;  // meaningful in the web page, which takes it by the same name
  // Sets the option from the value, the words already matched; false with why set (or
  // empty, for "invalid value") when the value is refused.
  bool (*set)(const OptionValue& value, HostOptions* options, std::string* why);
};

std::span<const OptionRow> OptionTable();
const OptionRow* FindOptionRow(std::string_view name);

}  // namespace ansiscope
