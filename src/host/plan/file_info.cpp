/*
 * Works out what a file is and how it would be shown, then writes that as plain text or as JSON. A
 * scan of the bytes yields the SAUCE record and the file's start, the set-up decision adds the
 * text screen, and for a canvas format the real loader is run and its answers replace the
 * screen's. All of this gathers in one FileInfoRecord, which the two writers only read, so they
 * can't disagree about a decision. The steps must run in that order, because later ones overwrite
 * fields set by earlier ones.
 */
#include "host/plan/file_info.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/plan/file_setup.h"
#include "host/plan/run_plan.h"
#include "host/sources/file_read.h"
#include "host/sources/standard_input.h"
#include "render/cp437.h"
#include "render/formats/art_canvas.h"
#include "render/text_render.h"

namespace ansiscope {

namespace {

// Both tables are indexed by a two-bit field of the record's flags, so four entries cover each
// value it can take. With flags 13h, bits 1-2 are 1 and give "8 pixels", and bits 3-4 are 2 and
// give "square". Index 3 is the value that Problems reports as invalid.
constexpr const char* kSpacing[] = {"legacy", "8 pixels", "9 pixels", "invalid"};
constexpr const char* kAspect[] = {"legacy", "stretch", "square", "invalid"};

// The problems of a record, one phrase each.
std::vector<std::string> Problems(const SauceScan& scan) {
  std::vector<std::string> problems;
  // Tested before found, so a record cut short is still reported when the scan has no usable
  // record. Everything after the early return reads the record's fields and needs one.
  if (scan.truncated_bytes > 0) {
    problems.push_back("the record is cut short: " + std::to_string(scan.truncated_bytes) +
                       " of its 128 bytes");
  }
  if (!scan.found) return problems;
  const SauceRecord& r = scan.record;
  std::string date;
  // An empty date counts as not given and is no problem. The converted date is thrown away here;
  // only whether it parsed matters.
  if (!r.date.empty() && !SauceDate(r.date, &date)) problems.push_back("the date is no date");
  if (scan.comments_missing) problems.push_back("the comment lines it counts are missing");
  // Zero means that no size was given. One byte more than the data is also accepted: with 1000
  // bytes before the record, 1000 and 1001 pass and 1002 is reported.
  if (r.file_size != 0 && r.file_size != scan.data_bytes && r.file_size != scan.data_bytes + 1) {
    problems.push_back("it gives the file size as " + std::to_string(r.file_size) +
                       "; the file has " + std::to_string(scan.data_bytes) + " bytes before it");
  }
  // The shift and mask match those that index kSpacing and kAspect, so a problem appears here
  // exactly when the text shows "invalid" for that field.
  if (((r.flags >> 1) & 3) == 3) problems.push_back("its letter spacing is invalid");
  if (((r.flags >> 3) & 3) == 3) problems.push_back("its aspect ratio is invalid");
  return problems;
}

// The file's bytes and its scan: a member's or standard input's in memory, a file's read
// (all of it when it is drawn on a canvas, else its start and its end).
struct Scanned {
  SauceScan scan;
  std::string whole;  // the bytes, when held
  bool have_whole = false;
};

// Fills the scan in one of two ways. Memory, standard input and pipes end with whole held and
// scanned as bytes; other paths leave have_whole false, which later tells Describe to read the
// file itself if a canvas needs it.
bool ScanItem(const ArtItem& item, Scanned* s, std::string* error) {
  if (item.place == ArtPlace::kMemory) {
    s->whole = item.bytes;
  } else if (item.place == ArtPlace::kStandardInput) {
    ReadStandardInputAhead(kArtFileMaxBytes + 1, false);
    const StandardInputAhead& in = StandardInputRead();
    // An input that is not whole has two causes, told apart by error: nonzero is a failed read and
    // carries the errno value, zero means the input passed the limit.
    if (!in.whole) {
      *error =
          "standard input: " + (in.error ? std::string("cannot read: ") + std::strerror(in.error)
                                         : "more than the 32 MiB --info reads");
      return false;
    }
    s->whole = in.bytes;
  } else if (struct stat st;
             stat(item.path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    // A pipe or a device can be read only once: all of it, for the scan and the canvas.
    if (!ReadWholeFile(item.path, kArtFileMaxBytes, &s->whole)) {
      *error = HarmlessText(item.path) + ": " +
               (errno == EFBIG ? std::string("more than the 32 MiB --info reads")
                               : std::string("cannot read: ") + std::strerror(errno));
      return false;
    }
  } else {
    // Regular files and directories come here, and so does a path that stat fails on. ScanSauce's
    // result and its error text are passed on as they are.
    return ScanSauce(item.path, &s->scan, error);
  }
  // Shared by the three branches that filled whole. The flag must be set here, since an empty file
  // also leaves whole empty and could not be told from one that was never held.
  s->have_whole = true;
  ScanSauceBytes(s->whole, &s->scan);
  return true;
}

// The text screen a run gets: the mode's size and cells, the glyphs and what cannot be shown.
void DescribeScreen(const FileSetup& d, const HostOptions& options, FileInfoRecord* r) {
  // Runs for every format, even one later drawn on a canvas. DescribeCanvas then replaces the size
  // and, when it has something better, the glyphs.
  const ScreenChoice& screen = d.screen;
  const TextMode& mode = screen.mode;
  r->columns = mode.columns;
  r->columns_from = screen.columns_from;
  r->rows = mode.rows;
  r->rows_from = screen.rows_from;
  r->text_mode = mode;
  // Reads like "40x25, cells of 16 lines twice as wide", followed by the size in pixels. That size
  // uses the picture cell width, not the window's, because it speaks of the written pictures.
  r->text_mode_line = std::to_string(mode.columns) + "x" + std::to_string(mode.rows) +
                      ", cells of " + std::to_string(mode.char_height) + " lines" +
                      (mode.double_width ? " twice as wide" : "") + ", " +
                      std::to_string(TextPixelWidth(mode, d.picture_cell_width)) + "x" +
                      std::to_string(TextPixelHeight(mode)) + " in pictures";
  r->text_mode_why = screen.mode_why;
  r->codepage = screen.font.codepage;
  r->char_height = screen.font.height;
  r->font_why = screen.font_why;
  // A font option replaces only this wording; codepage and char_height above still hold what the
  // set-up chose. The path passes through HarmlessText because it ends up in printed output.
  r->font = options.font_path.empty() ? "code page " + std::to_string(screen.font.codepage) + ", " +
                                            std::to_string(screen.font.height) + " lines"
                                      : HarmlessText(options.font_path);
  r->font_from = screen.font_from;
  r->note = screen.note;
}

// What a canvas shows: its size, its colours and its glyphs, from the loader itself.
void DescribeCanvas(const ArtCanvas& canvas, const HostOptions& options, FileInfoRecord* r) {
  r->columns = canvas.columns;
  r->columns_from = canvas.columns_from;
  r->rows = canvas.rows;
  r->rows_from = canvas.rows_from;
  r->ice = canvas.ice;
  r->ice_from = canvas.ice_from;
  r->true_colour = canvas.true_colour();
  // A height above zero means the file carries its own font, which wins over the font option. With
  // neither, the font text and source from DescribeScreen stay in place.
  if (canvas.font_height > 0) {
    r->font = "the file's own, 8x" + std::to_string(canvas.font_height) + ", " +
              std::to_string(canvas.font_glyphs) + " glyphs";
    r->font_from = "the file";
  } else if (!options.font_path.empty()) {
    r->font = HarmlessText(options.font_path);
    r->font_from = "option";
  }
}

}  // namespace

std::string JsonString(const std::string& text, bool in_script) {
  std::string out = "\"";
  char escaped[8];
  for (size_t i = 0; i < text.size();) {
    const uint8_t c = static_cast<uint8_t>(text[i]);
    uint32_t cp;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x20 || c == 0x7F || (in_script && (c == '<' || c == '>' || c == '&'))) {
      // With in_script, the angle brackets and the ampersand are escaped too, so that text such as
      // a closing script tag cannot end the element the JSON is embedded in. The escape is six
      // characters and a terminator, which fits the buffer of eight.
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
      ++i;
    } else if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else if (size_t n = Utf8Sequence(text, i, &cp)) {
      out.append(text, i, n);
      i += n;
    } else {
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
      ++i;
    }
  }
  return out + "\"";
}

namespace {

// The record from the scan; the canvas formats are loaded from whole (null: read from the
// item's path). False with error set when that cannot be read.
bool Describe(const ArtItem& item, const SauceScan& scan, const std::string* whole,
              const HostOptions& options, FileInfoRecord* r, std::string* error) {
  *r = FileInfoRecord();
  r->label = item.place == ArtPlace::kStandardInput ? "standard input" : item.label;
  r->bytes = scan.file_bytes;
  r->found = scan.found;
  r->sauce = scan.record;
  r->problems = Problems(scan);
  // Without a record the set-up gets null, not the empty record, so that missing data isn't taken
  // for a record whose fields are all zero.
  const FileSetup d = DecideSetup(options, scan.found ? &scan.record : nullptr);
  r->ice = d.ice;
  r->ice_from = d.ice_from;
  r->window_cell_width = d.window_cell_width;
  r->picture_cell_width = d.picture_cell_width;
  r->cell_width_from = d.cell_width_from;
  r->window_square = d.window_square;
  r->picture_stretch = d.picture_stretch;
  r->aspect_from = d.aspect_from;
  r->baud = d.baud;
  r->baud_from = d.baud_from;
  DescribeScreen(d, options, r);
  const bool sniffed_unix =
      LooksUnixText(reinterpret_cast<const uint8_t*>(scan.start.data()), scan.start.size());
  // An explicit choice beats the sniffing. Under auto, a file start with line feeds alone gives
  // unix from "the file", and anything else gives dos from "default".
  r->unix_newlines =
      d.newline == NewlineChoice::kUnix || (d.newline == NewlineChoice::kAuto && sniffed_unix);
  r->newline_from = d.newline != NewlineChoice::kAuto ? "option"
                    : sniffed_unix                    ? "the file"
                                                      : "default";
  ArtSauce sauce;
  if (scan.found) sauce = ArtSauceOf(scan.record);
  const ArtSauce* have_sauce = scan.found ? &sauce : nullptr;
  const ArtFormat format = DetectArtFormat(item.file_name, have_sauce,
                                           std::string_view(scan.start).substr(0, kArtHeadBytes));
  // Both writers recognise a text screen by this name being exactly "text", so a change to the
  // names must be made there as well.
  r->format = ArtFormatName(format);
  if (format == ArtFormat::kNone || format == ArtFormat::kPack) return true;
  // Drawn on a canvas: its loader says how.
  std::string read;
  // Only a path that was scanned without being held gets here. The buffer is declared outside this
  // block because whole points into it until LoadArt is done.
  if (!whole) {
    if (!ReadWholeFile(item.path, kArtFileMaxBytes, &read)) {
      *error = item.label + ": cannot read: " + std::strerror(errno);
      return false;
    }
    whole = &read;
  }
  const IceColours ice = options.ice == Choice3::kOn    ? IceColours::kOn
                         : options.ice == Choice3::kOff ? IceColours::kOff
                                                        : IceColours::kAuto;
  ArtCanvas canvas;
  std::string why;
  if (!LoadArt(format, *whole, have_sauce, ice, &canvas, &why)) {
    // A file that can't be drawn is still described, so this is a problem in the record and not a
    // failure. The size and glyphs then remain those of the text screen.
    r->problems.push_back("it cannot be drawn: " + why);
    return true;
  }
  DescribeCanvas(canvas, options, r);
  return true;
}

}  // namespace

bool DescribeFile(const ArtItem& item, const HostOptions& options, FileInfoRecord* r,
                  std::string* error) {
  Scanned s;
  if (!ScanItem(item, &s, error)) return false;
  // The null pointer is what makes Describe read the path again, and only for a canvas format. A
  // pipe always has its bytes held by now, so it is never opened twice.
  return Describe(item, s.scan, s.have_whole ? &s.whole : nullptr, options, r, error);
}

void DescribeBytes(const ArtItem& item, std::string_view bytes, const HostOptions& options,
                   FileInfoRecord* r) {
  SauceScan scan;
  ScanSauceBytes(bytes, &scan);
  const std::string whole(bytes);
  std::string error;
  // The result and error can be dropped: Describe fails only when reading a path, and it reads
  // none when it is given the bytes.
  Describe(item, scan, &whole, options, r, &error);
}

std::string InfoText(const FileInfoRecord& r) {
  std::string out;
  // Leaves out a line whose value is empty, so callers pass optional fields such as the title or
  // the note without testing them. A value wrapped by from is never empty and always prints.
  auto line = [&out](const char* name, const std::string& value) {
    if (value.empty()) return;
    out += name;
    out += ": ";
    out += value;
    out += '\n';
  };
  auto from = [](const std::string& value, const char* source) {
    return value + " (" + source + ")";
  };
  const SauceRecord& s = r.sauce;
  if (r.found) {
    std::string date;
    const bool date_ok = SauceDate(s.date, &date);
    line("title", SauceText(s.title));
    line("author", SauceText(s.author));
    line("group", SauceText(s.group));
    line("date", date_ok || s.date.empty() ? date : date + " (not a date)");
    line("data type", std::to_string(s.data_type) + " (" + SauceDataTypeName(s.data_type) + ")");
    line("file type",
         std::to_string(s.file_type) + " (" + SauceFileTypeMeaning(s.data_type, s.file_type) + ")");
    line("tinfo", std::to_string(s.tinfo[0]) + " " + std::to_string(s.tinfo[1]) + " " +
                      std::to_string(s.tinfo[2]) + " " + std::to_string(s.tinfo[3]));
    char flags[8];
    std::snprintf(flags, sizeof flags, "%02Xh", s.flags);
    line("flags", flags);
    line("ice colour", (s.flags & 1) ? "yes" : "no");
    line("letter spacing", kSpacing[(s.flags >> 1) & 3]);
    line("aspect ratio", kAspect[(s.flags >> 3) & 3]);
    line("font name", SauceText(s.font_name));
    for (const std::string& comment : s.comments) line("comment", SauceText(comment));
    line("sauce version", SauceText(s.version));
  } else {
    out += "no SAUCE record\n";
  }
  for (const std::string& problem : r.problems) line("problem", problem);
  line("format", r.format == "text" ? "text, run by the program" : r.format + ", drawn");
  line("width", from(std::to_string(r.columns) + " columns", r.columns_from));
  line("height", from(std::to_string(r.rows) + " rows", r.rows_from));
  // With 24-bit colour the blink or iCE choice is not mentioned, and the source is named as the
  // file.
  line("colours", r.true_colour ? std::string("24-bit (the file)")
                                : from(r.ice ? "iCE colours" : "blinking", r.ice_from));
  line("cell width", from(std::to_string(r.window_cell_width) + " dots in the window, " +
                              std::to_string(r.picture_cell_width) + " in pictures",
                          r.cell_width_from));
  line("aspect", from(std::string(r.window_square ? "square pixels" : "4:3") + " in the window, " +
                          (r.picture_stretch ? "4:3" : "square") + " pictures",
                      r.aspect_from));
  if (r.format == "text") {
    line("text mode", r.text_mode_line + " (" + r.text_mode_why + ")");
    line("glyphs", r.font + (r.font_why.empty() ? "" : " (" + r.font_why + ")"));
    line("note", r.note);
  } else {
    line("glyphs", from(r.font, r.font_from));
  }
  if (r.format == "text") {
    line("pace", from(r.baud ? std::to_string(r.baud) + " bits a second" : std::string("none"),
                      r.baud_from));
    // These words must match the ones Describe stores in newline_from. Any other word, "default"
    // included, adds no reason to the line.
    const std::string why = std::string(r.newline_from) == "option" ? " (as asked)"
                            : std::string(r.newline_from) == "the file"
                                ? " (line feeds and no carriage return)"
                                : "";
    line("newline", (r.unix_newlines ? "unix" : "dos") + why);
  }
  return out;
}

namespace {

// The text screen's members of "shown": null for a canvas.
std::string TextModeJson(const FileInfoRecord& r) {
  // Starts with a comma because it continues an object already under way. A canvas still gets the
  // three members, as null, so a reader finds the same keys for every format.
  if (r.format != "text") return ",\"text_mode\":null,\"glyphs\":null,\"note\":null";
  const TextMode& mode = r.text_mode;
  return ",\"text_mode\":{\"columns\":" + std::to_string(mode.columns) +
         ",\"rows\":" + std::to_string(mode.rows) +
         ",\"char_height\":" + std::to_string(mode.char_height) +
         ",\"double_width\":" + (mode.double_width ? "true" : "false") +
         ",\"picture_width\":" + std::to_string(TextPixelWidth(mode, r.picture_cell_width)) +
         ",\"picture_height\":" + std::to_string(TextPixelHeight(mode)) +
         ",\"why\":" + JsonString(r.text_mode_why) +
         "},\"glyphs\":{\"codepage\":" + std::to_string(r.codepage) +
         ",\"height\":" + std::to_string(r.char_height) + ",\"why\":" + JsonString(r.font_why) +
         "},\"note\":" + (r.note.empty() ? "null" : JsonString(r.note));
}

}  // namespace

// Writes one object on one line: JsonString escapes line breaks inside values, so the only newline
// is the one at the end, and the output for several files can be split by lines.
std::string InfoJson(const FileInfoRecord& r) {
  auto yes = [](bool b) { return std::string(b ? "true" : "false"); };
  // Takes an unsigned value, so it suits counts and sizes only; a negative int would print as a
  // huge number.
  auto n = [](uint64_t v) { return std::to_string(v); };
  const SauceRecord& s = r.sauce;
  std::string out = "{\"file\":" + JsonString(r.label) + ",\"bytes\":" + n(r.bytes);
  if (r.found) {
    std::string date;
    const bool date_ok = SauceDate(s.date, &date);
    out += ",\"sauce\":{\"version\":" + JsonString(SauceText(s.version)) +
           ",\"title\":" + JsonString(SauceText(s.title)) +
           ",\"author\":" + JsonString(SauceText(s.author)) +
           ",\"group\":" + JsonString(SauceText(s.group)) + ",\"date\":" + JsonString(date) +
           ",\"date_valid\":" + yes(date_ok) + ",\"data_type\":" + n(s.data_type) +
           ",\"data_type_name\":" + JsonString(SauceDataTypeName(s.data_type)) +
           ",\"file_type\":" + n(s.file_type) +
           ",\"file_type_name\":" + JsonString(SauceFileTypeMeaning(s.data_type, s.file_type)) +
           ",\"file_size\":" + n(s.file_size) + ",\"tinfo1\":" + n(s.tinfo[0]) +
           ",\"tinfo2\":" + n(s.tinfo[1]) + ",\"tinfo3\":" + n(s.tinfo[2]) +
           ",\"tinfo4\":" + n(s.tinfo[3]) + ",\"flags\":" + n(s.flags) +
           ",\"ice\":" + yes(s.flags & 1) +
           ",\"letter_spacing\":" + JsonString(kSpacing[(s.flags >> 1) & 3]) +
           ",\"aspect_ratio\":" + JsonString(kAspect[(s.flags >> 3) & 3]) +
           ",\"font\":" + JsonString(SauceText(s.font_name)) + ",\"comments\":[";
    for (size_t i = 0; i < s.comments.size(); ++i) {
      // The comma goes before each element but the first, which leaves an empty list as a plain
      // pair of brackets.
      out += (i ? "," : "") + JsonString(SauceText(s.comments[i]));
    }
    out += "]}";
  } else {
    out += ",\"sauce\":null";
  }
  out += ",\"problems\":[";
  for (size_t i = 0; i < r.problems.size(); ++i) out += (i ? "," : "") + JsonString(r.problems[i]);
  out += "],\"shown\":{\"format\":" + JsonString(r.format) + ",\"columns\":" + n(r.columns) +
         ",\"columns_from\":" + JsonString(r.columns_from) + ",\"rows\":" + n(r.rows) +
         ",\"rows_from\":" + JsonString(r.rows_from) + ",\"ice\":" + yes(r.ice) +
         ",\"ice_from\":" + JsonString(r.ice_from) + ",\"true_colour\":" + yes(r.true_colour) +
         ",\"window_cell_width\":" + n(r.window_cell_width) +
         ",\"picture_cell_width\":" + n(r.picture_cell_width) +
         ",\"cell_width_from\":" + JsonString(r.cell_width_from) +
         ",\"window_aspect\":" + JsonString(r.window_square ? "square" : "4:3") +
         ",\"picture_aspect\":" + JsonString(r.picture_stretch ? "4:3" : "square") +
         ",\"aspect_from\":" + JsonString(r.aspect_from) + ",\"font\":" + JsonString(r.font) +
         ",\"font_from\":" + JsonString(r.font_from) + ",\"newline\":" +
         (r.format == "text" ? JsonString(r.unix_newlines ? "unix" : "dos") : "null") +
         ",\"newline_from\":" + JsonString(r.newline_from) + ",\"baud\":" + n(r.baud) +
         ",\"baud_from\":" + JsonString(r.baud_from) + TextModeJson(r) + "}}\n";
  return out;
}

}  // namespace ansiscope
