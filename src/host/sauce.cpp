/*
 * Reads the SAUCE record from the end of a file and prints it as text. ReadSauce fetches just
 * enough of the tail for the largest comment block, from a seekable file or a pipe, and ParseSauce
 * picks the fields out of it by fixed offsets from the end. PrintSauceInfo joins these with
 * FormatSauce and turns the result into an exit code. Texts stay in CP437 inside the record and
 * become UTF-8 only when formatted.
 */
#include "host/sauce.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "render/cp437.h"

namespace ansiscope {

namespace {

constexpr size_t kCommentHeaderBytes = 5;  // "COMNT"
// The comment count is one byte, so at most 255 lines of 64 bytes precede the record: 128 + 5 +
// 16320 = 16453 bytes.
constexpr size_t kMaxTailBytes = kSauceRecordBytes + kCommentHeaderBytes + 255 * 64;

// at must not lie past the end of s, or substr throws; ParseSauce checks the length first.
std::string Field(const std::string& s, size_t at, size_t n) {
  std::string text = s.substr(at, n);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

// Low byte first: 50h 00h is 80. The casts to uint8_t stop bytes from 80h up being sign-extended.
uint16_t Le16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}

// CP437 text to UTF-8; control codes come out as their glyphs, never as raw bytes.
std::string Utf8(const std::string& cp437) {
  std::string out;
  for (char c : cp437) AppendCp437(out, static_cast<uint8_t>(c));
  return out;
}

const char* DataTypeName(uint8_t type) {
  static const char* const kNames[] = {"none",      "character",   "bitmap",          "vector",
                                       "audio",     "binary text", "extended binary", "archive",
                                       "executable"};
  return type < sizeof kNames / sizeof kNames[0] ? kNames[type] : "unknown";
}

// Null when there is no name to show; FormatSauce then prints the bare number.
const char* FileTypeName(uint8_t data_type, uint8_t file_type) {
  if (data_type != 1) return nullptr;
  static const char* const kNames[] = {"ASCII",  "ANSi", "ANSiMation", "RIP script", "PCBoard",
                                       "Avatar", "HTML", "source",     "TundraDraw"};
  return file_type < sizeof kNames / sizeof kNames[0] ? kNames[file_type] : nullptr;
}

// Eight digits get dashes, 19960704 becoming 1996-07-04, with no check that the day exists; other
// text is shown as stored.
std::string DateText(const std::string& date) {
  bool digits = date.size() == 8;
  for (char c : date) digits = digits && c >= '0' && c <= '9';
  if (!digits) return Utf8(date);
  return date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2);
}

}  // namespace

// On false, *record is left as it was. On true it is reset first, so nothing of an earlier file
// stays in it.
bool ParseSauce(const std::string& tail, SauceRecord* record) {
  if (tail.size() < kSauceRecordBytes) return false;
  const size_t at = tail.size() - kSauceRecordBytes;
  if (tail.compare(at, 7, "SAUCE00") != 0) return false;
  *record = SauceRecord();
  record->title = Field(tail, at + 7, 35);
  record->author = Field(tail, at + 42, 20);
  record->group = Field(tail, at + 62, 20);
  record->date = Field(tail, at + 82, 8);
  // A 32-bit value stored low half first.
  record->file_size =
      static_cast<uint32_t>(Le16(tail, at + 90)) | static_cast<uint32_t>(Le16(tail, at + 92)) << 16;
  record->data_type = static_cast<uint8_t>(tail[at + 94]);
  record->file_type = static_cast<uint8_t>(tail[at + 95]);
  for (int i = 0; i < 4; ++i) record->tinfo[i] = Le16(tail, at + 96 + 2 * i);
  const size_t comment_lines = static_cast<uint8_t>(tail[at + 104]);
  record->flags = static_cast<uint8_t>(tail[at + 105]);
  std::string font = tail.substr(at + 106, 22);
  // The name ends at its first NUL, so leftover bytes after it are not shown; with no NUL, all 22
  // bytes are taken and then trimmed.
  record->font_name = Field(font.substr(0, font.find('\0')), 0, std::string::npos);
  // The block lies directly before the record, so its start follows from the count: two lines put
  // COMNT 5 + 2 * 64 = 133 bytes ahead.
  const size_t block = kCommentHeaderBytes + comment_lines * kSauceCommentLineBytes;
  // A comment count whose block is not there is ignored rather than read from the art.
  if (comment_lines > 0 && at >= block && tail.compare(at - block, 5, "COMNT") == 0) {
    for (size_t i = 0; i < comment_lines; ++i) {
      record->comments.push_back(
          Field(tail, at - block + kCommentHeaderBytes + i * kSauceCommentLineBytes,
                kSauceCommentLineBytes));
    }
  }
  return true;
}

std::string FormatSauce(const SauceRecord& r) {
  static const char* const kSpacing[] = {"legacy", "8 pixels", "9 pixels", "invalid"};
  static const char* const kAspect[] = {"legacy", "stretch", "square", "invalid"};
  std::string out;
  auto line = [&out](const char* name, const std::string& value) {
    out += name;
    out += ':';
    // An empty value leaves just the name and colon, with no trailing space.
    if (!value.empty()) out += ' ' + value;
    out += '\n';
  };
  line("title", Utf8(r.title));
  line("author", Utf8(r.author));
  line("group", Utf8(r.group));
  line("date", DateText(r.date));
  line("data type", std::to_string(r.data_type) + " (" + DataTypeName(r.data_type) + ")");
  const char* file_type = FileTypeName(r.data_type, r.file_type);
  line("file type", std::to_string(r.file_type) +
                        (file_type ? std::string(" (") + file_type + ")" : std::string()));
  line("width", std::to_string(r.tinfo[0]));
  line("ice colour", (r.flags & 0x01) ? "yes" : "no");
  // Bit 0 is the ice colour, bits 1-2 the spacing and bits 3-4 the aspect; the mask keeps the
  // index inside the four names. Flags of 0Dh give yes, 9 pixels and stretch.
  line("letter spacing", kSpacing[(r.flags >> 1) & 3]);
  line("aspect ratio", kAspect[(r.flags >> 3) & 3]);
  line("font", Utf8(r.font_name));
  for (const std::string& comment : r.comments) line("comment", Utf8(comment));
  return out;
}

bool ReadSauce(const std::string& path, SauceRecord* record, bool* found, std::string* error) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    *error = HarmlessText(path) + ": cannot open: " + std::strerror(errno);
    return false;
  }
  std::string tail;
  bool ok = true;
  // Seeking fails on a pipe, which leads to the branch that reads it through.
  if (std::fseek(file, 0, SEEK_END) == 0 && std::ftell(file) >= 0) {
    const long size = std::ftell(file);
    const long start = size > static_cast<long>(kMaxTailBytes) ? size - kMaxTailBytes : 0;
    ok = std::fseek(file, start, SEEK_SET) == 0;
    if (ok) {
      tail.resize(static_cast<size_t>(size - start));
      // An empty file reads 0 of 0 bytes, which is a success with no record found.
      ok = std::fread(tail.data(), 1, tail.size(), file) == tail.size();
    }
  } else {
    // A pipe: read it through, keeping only the end where the record lies.
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
      tail.append(buffer, n);
      // Trimming as it goes bounds the memory however long the input is, and always keeps the
      // newest kMaxTailBytes.
      if (tail.size() > 2 * kMaxTailBytes) tail.erase(0, tail.size() - kMaxTailBytes);
    }
    ok = !std::ferror(file);
    if (tail.size() > kMaxTailBytes) tail.erase(0, tail.size() - kMaxTailBytes);
  }
  // fclose may change errno, so the reason for a failed read is saved before it.
  const int read_errno = errno;
  std::fclose(file);
  if (!ok) {
    *error = path + ": cannot read: " + std::strerror(read_errno);
    return false;
  }
  *found = ParseSauce(tail, record);
  return true;
}

int PrintSauceInfo(const std::string& path) {
  SauceRecord record;
  bool found = false;
  std::string error;
  if (!ReadSauce(path, &record, &found, &error)) {
    std::fprintf(stderr, "ansiscope: %s\n", error.c_str());
    return 74;
  }
  const std::string text = found ? FormatSauce(record) : "no SAUCE record\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
  // fwrite may only fill the buffer, so a failed write can first show at the flush. A file without
  // a record still exits with 0.
  return std::fflush(stdout) == 0 ? 0 : 74;
}

}  // namespace ansiscope
