/*
 * Sorts the page's option lines: names the option table marks in_page are gathered into an
 * argument list for the native parser, the others are tried against the web's own names. Web
 * values are stored as their lines are met and native ones parsed at the end, so a false return
 * can leave some fields already set.
 */
#include "host/web/web_options.h"

#include <vector>

#include "host/options/option_table.h"

namespace ansiscope {

namespace {

bool ParseWebOnly(std::string_view name, std::string_view value, WebOptions* o,
                  std::string* error) {
  auto bad_value = [&] {
    *error = "invalid value '" + std::string(value) + "' for --" + std::string(name);
    return false;
  };
  if (name == "name") {
    o->name = std::string(value);
  } else if (name == "scrollback") {
    if (value == "on")
      o->scrollback = true;
    else if (value == "off")
      o->scrollback = false;
    else
      return bad_value();
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool ParseWebOptions(std::string_view lines, WebOptions* o, std::string* error) {
  std::vector<std::string> native_args = {"ansiscope"};
  size_t start = 0;
  while (start < lines.size()) {
    size_t end = lines.find('\n', start);
    if (end == std::string_view::npos) end = lines.size();
    std::string_view line = lines.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    if (line.substr(0, 2) != "--" || line.find('=') == std::string_view::npos) {
      *error = "bad option '" + std::string(line) + "' (expected --name=value)";
      return false;
    }
    const size_t eq = line.find('=');
    std::string_view name = line.substr(2, eq - 2);
    std::string_view value = line.substr(eq + 1);
    const OptionRow* row = FindOptionRow(name);
    if (row && row->in_page) {
      native_args.emplace_back(line);
      continue;
    }
    // False here means a bad value, which sets error, or an unknown name, which doesn't. The empty
    // check tells them apart, so error must come in empty.
    if (!ParseWebOnly(name, value, o, error)) {
      if (error->empty()) *error = "option --" + std::string(name) + " is not for the page";
      return false;
    }
  }
  // The pointers reach into native_args' strings, so they are taken once the list has stopped
  // growing.
  std::vector<char*> argv;
  for (std::string& arg : native_args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  if (!ParseHostOptions(static_cast<int>(native_args.size()), argv.data(), &o->host, error))
    return false;
  return true;
}

}  // namespace ansiscope
