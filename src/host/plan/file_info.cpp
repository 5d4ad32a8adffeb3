#include "host/plan/file_info.h"

#include <cstdio>

#include "host/plan/file_setup.h"
#include "render/cp437.h"
#include "render/formats/sauce.h"
#include "render/text_render.h"

namespace ansiscope {

namespace {

constexpr const char* kSpacing[] = {"legacy", "8 pixels", "9 pixels", "invalid"};
constexpr const char* kAspect[] = {"legacy", "stretch", "square", "invalid"};

// Text for a JSON string, its quotes included; the text is UTF-8 already harmless.
std::string Json(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// The problems of a record, one phrase each.
std::vector<std::string> Problems(const SauceScan& scan) {
  std::vector<std::string> problems;
  if (scan.truncated_bytes > 0) {
    problems.push_back("the record is cut short: " + std::to_string(scan.truncated_bytes) +
                       " of its 128 bytes");
  }
  if (!scan.found) return problems;
  const SauceRecord& r = scan.record;
  std::string date;
  if (!r.date.empty() && !SauceDate(r.date, &date)) problems.push_back("the date is no date");
  if (scan.comments_missing) problems.push_back("the comment lines it counts are missing");
  if (r.file_size != 0 && r.file_size != scan.data_bytes && r.file_size != scan.data_bytes + 1) {
    problems.push_back("it gives the file size as " + std::to_string(r.file_size) +
                       "; the file has " + std::to_string(scan.data_bytes) + " bytes before it");
  }
  if (((r.flags >> 1) & 3) == 3) problems.push_back("its letter spacing is invalid");
  if (((r.flags >> 3) & 3) == 3) problems.push_back("its aspect ratio is invalid");
  return problems;
}

std::string NewlineName(bool unix_lines) {
  return unix_lines ? "unix" : "dos";
}

// "80x50, cells of 8 lines, 640x400 in pictures (SAUCE font IBM VGA50)".
std::string TextModeLine(const FileSetup& d) {
  const TextMode& mode = d.screen.mode;
  return std::to_string(mode.columns) + "x" + std::to_string(mode.rows) + ", cells of " +
         std::to_string(mode.char_height) + " lines" + (mode.double_width ? " twice as wide" : "") +
         ", " + std::to_string(TextPixelWidth(mode, d.picture_cell_width)) + "x" +
         std::to_string(TextPixelHeight(mode)) + " in pictures (" + d.screen.mode_why + ")";
}

// "code page 866, 16 lines (SAUCE font IBM VGA 866)", or the user's font.
std::string GlyphsLine(const FileSetup& d, const HostOptions& options) {
  if (!options.font_path.empty()) return HarmlessText(options.font_path) + " (--font)";
  std::string line = "code page " + std::to_string(d.screen.font.codepage) + ", " +
                     std::to_string(d.screen.font.height) + " lines";
  if (!d.screen.font_why.empty()) line += " (" + d.screen.font_why + ")";
  return line;
}

std::string TextModeJson(const FileSetup& d) {
  const TextMode& mode = d.screen.mode;
  return "{\"columns\":" + std::to_string(mode.columns) + ",\"rows\":" + std::to_string(mode.rows) +
         ",\"char_height\":" + std::to_string(mode.char_height) +
         ",\"double_width\":" + (mode.double_width ? "true" : "false") +
         ",\"picture_width\":" + std::to_string(TextPixelWidth(mode, d.picture_cell_width)) +
         ",\"picture_height\":" + std::to_string(TextPixelHeight(mode)) +
         ",\"why\":" + Json(d.screen.mode_why) + "}";
}

}  // namespace

bool FileInfo(const std::string& path, const std::string& label, const HostOptions& options,
              InfoFormat format, std::string* report, std::string* error) {
  SauceScan scan;
  if (!ScanSauce(path, &scan, error)) return false;
  *report = InfoReport(scan, label, options, format);
  return true;
}

std::string InfoReport(const SauceScan& scan, const std::string& label, const HostOptions& options,
                       InfoFormat format) {
  const FileSetup d = DecideSetup(options, scan.found ? &scan.record : nullptr);
  const bool sniffed_unix =
      LooksUnixText(reinterpret_cast<const uint8_t*>(scan.start.data()), scan.start.size());
  const bool unix_lines =
      d.newline == NewlineChoice::kUnix || (d.newline == NewlineChoice::kAuto && sniffed_unix);
  const std::vector<std::string> problems = Problems(scan);
  const SauceRecord& r = scan.record;
  std::string date;
  const bool date_ok = SauceDate(r.date, &date);
  const char* file_type = SauceFileTypeName(r.data_type, r.file_type);
  std::string out;
  if (format == InfoFormat::kJson) {
    out = "{\"file\":" + Json(label) + ",\"bytes\":" + std::to_string(scan.file_bytes);
    if (scan.found) {
      out += ",\"sauce\":{\"title\":" + Json(SauceText(r.title)) +
             ",\"author\":" + Json(SauceText(r.author)) + ",\"group\":" + Json(SauceText(r.group)) +
             ",\"date\":" + Json(date) + ",\"date_valid\":" + (date_ok ? "true" : "false") +
             ",\"data_type\":" + std::to_string(r.data_type) +
             ",\"data_type_name\":" + Json(SauceDataTypeName(r.data_type)) +
             ",\"file_type\":" + std::to_string(r.file_type) +
             ",\"file_type_name\":" + (file_type ? Json(file_type) : std::string("null")) +
             ",\"file_size\":" + std::to_string(r.file_size) +
             ",\"width\":" + std::to_string(r.tinfo[0]) +
             ",\"height\":" + std::to_string(r.tinfo[1]) + ",\"flags\":" + std::to_string(r.flags) +
             ",\"ice\":" + (SauceIce(r) ? "true" : "false") +
             ",\"letter_spacing\":" + Json(kSpacing[(r.flags >> 1) & 3]) +
             ",\"aspect_ratio\":" + Json(kAspect[(r.flags >> 3) & 3]) +
             ",\"font\":" + Json(SauceText(r.font_name)) + ",\"comments\":[";
      for (size_t i = 0; i < r.comments.size(); ++i) {
        out += (i ? "," : "") + Json(SauceText(r.comments[i]));
      }
      out += "]}";
    } else {
      out += ",\"sauce\":null";
    }
    out += ",\"problems\":[";
    for (size_t i = 0; i < problems.size(); ++i) out += (i ? "," : "") + Json(problems[i]);
    out += "],\"shown\":{\"ice\":" + std::string(d.ice ? "true" : "false") +
           ",\"window_cell_width\":" + std::to_string(d.window_cell_width) +
           ",\"picture_cell_width\":" + std::to_string(d.picture_cell_width) +
           ",\"window_aspect\":" + Json(d.window_square ? "square" : "4:3") +
           ",\"picture_aspect\":" + Json(d.picture_stretch ? "4:3" : "square") +
           ",\"newline\":" + Json(NewlineName(unix_lines)) + ",\"text_mode\":" + TextModeJson(d) +
           ",\"glyphs\":{\"codepage\":" + std::to_string(d.screen.font.codepage) +
           ",\"height\":" + std::to_string(d.screen.font.height) + ",\"font\":" +
           (options.font_path.empty() ? "null" : Json(HarmlessText(options.font_path))) +
           ",\"why\":" + Json(d.screen.font_why) +
           "},\"note\":" + (d.screen.note.empty() ? "null" : Json(d.screen.note)) + "}}\n";
  } else {
    auto line = [&out](const char* name, const std::string& value) {
      out += name;
      out += ':';
      if (!value.empty()) out += ' ' + value;
      out += '\n';
    };
    if (scan.found) {
      line("title", SauceText(r.title));
      line("author", SauceText(r.author));
      line("group", SauceText(r.group));
      line("date", date_ok || r.date.empty() ? date : date + " (not a date)");
      line("data type", std::to_string(r.data_type) + " (" + SauceDataTypeName(r.data_type) + ")");
      line("file type", std::to_string(r.file_type) +
                            (file_type ? std::string(" (") + file_type + ")" : std::string()));
      line("width", std::to_string(r.tinfo[0]));
      line("height", std::to_string(r.tinfo[1]));
      line("ice colour", SauceIce(r) ? "yes" : "no");
      line("letter spacing", kSpacing[(r.flags >> 1) & 3]);
      line("aspect ratio", kAspect[(r.flags >> 3) & 3]);
      line("font", SauceText(r.font_name));
      for (const std::string& comment : r.comments) line("comment", SauceText(comment));
    } else {
      out += "no SAUCE record\n";
    }
    for (const std::string& problem : problems) line("problem", problem);
    line("shown with", std::string(d.ice ? "iCE colours" : "blinking colours") + ", " +
                           std::to_string(d.window_cell_width) + "-dot cells in the window and " +
                           std::to_string(d.picture_cell_width) + " in pictures, " +
                           (d.window_square ? "square pixels" : "the 4:3 shape") +
                           " in the window, " +
                           (d.picture_stretch ? "4:3 pictures" : "square pictures"));
    line("text mode", TextModeLine(d));
    line("glyphs", GlyphsLine(d, options));
    if (!d.screen.note.empty()) line("note", d.screen.note);
    line("newline",
         NewlineName(unix_lines) +
             (d.newline == NewlineChoice::kAuto
                  ? std::string(sniffed_unix ? " (line feeds and no carriage return)" : "")
                  : std::string(" (as asked)")));
  }
  return out;
}

}  // namespace ansiscope
