/*
 * Finds, decodes and prints the SAUCE record at the end of a file. ParseSauce does the decoding
 * from a string that ends where the file ends; ReadSauce, ScanSauce and ScanSauceBytes differ in
 * how they get that string. ReadSauce stops at the record, while the two scans pass through
 * FinishScan, which also works out where the art ends and what is damaged. Texts stay in CP437
 * inside the record and become UTF-8 when FormatSauce or a caller runs them through SauceText.
 */
#include "render/formats/sauce.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "render/cp437.h"

namespace ansiscope {

namespace {

constexpr size_t kCommentHeaderBytes = 5;  // "COMNT"
// The comment count is one byte, so a record can have at most 255 lines before it: 128 + 5 + 255 *
// 64 = 16453 bytes are enough for any record with its comments.
constexpr size_t kMaxTailBytes = kSauceRecordBytes + kCommentHeaderBytes + 255 * 64;
constexpr size_t kScanStartBytes = 64 * 1024;  // the start --info reads, for the newline rule

// Cuts a fixed-width field and drops its padding. Only the end is trimmed; spaces and NULs inside
// the text stay.
std::string Field(const std::string& s, size_t at, size_t n) {
  std::string text = s.substr(at, n);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

// Low byte first. The casts to uint8_t keep a byte of 80h or more from being sign-extended into
// the other half.
uint16_t Le16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}

}  // namespace

// Each byte is converted by itself, and the cast keeps the upper half of CP437 from turning
// negative.
std::string SauceText(const std::string& cp437) {
  std::string out;
  for (char c : cp437) AppendCp437(out, static_cast<uint8_t>(c));
  return out;
}

const char* SauceDataTypeName(uint8_t type) {
  static const char* const kNames[] = {"none",      "character",   "bitmap",          "vector",
                                       "audio",     "binary text", "extended binary", "archive",
                                       "executable"};
  return type < sizeof kNames / sizeof kNames[0] ? kNames[type] : "unknown";
}

// Only data type 1 (character) has names here; null tells FormatSauce to print the bare number.
const char* SauceFileTypeName(uint8_t data_type, uint8_t file_type) {
  if (data_type != 1) return nullptr;
  static const char* const kNames[] = {"ASCII",  "ANSi", "ANSiMation", "RIP script", "PCBoard",
                                       "Avatar", "HTML", "source",     "TundraDraw"};
  return file_type < sizeof kNames / sizeof kNames[0] ? kNames[file_type] : nullptr;
}

std::string SauceFileTypeMeaning(uint8_t data_type, uint8_t file_type) {
  static const char* const kBitmap[] = {"GIF", "PCX", "LBM/IFF", "TGA", "FLI", "FLC", "BMP",
                                        "GL",  "DL",  "WPG",     "PNG", "JPG", "MPG", "AVI"};
  static const char* const kVector[] = {"DXF", "DWG", "WPG", "3DS"};
  static const char* const kAudio[] = {
      "MOD",   "669",    "STM",    "S3M",     "MTM",  "FAR", "ULT", "AMF",  "DMF",
      "OKT",   "ROL",    "CMF",    "MID",     "SADT", "VOC", "WAV", "SMP8", "SMP8S",
      "SMP16", "SMP16S", "PATCH8", "PATCH16", "XM",   "HSC", "IT"};
  static const char* const kArchive[] = {"ZIP", "ARJ", "LZH", "ARC", "TAR",
                                         "ZOO", "RAR", "UC2", "PAK", "SQZ"};
  // The number comes straight from the file, so it is checked against the table's length before it
  // is used as an index.
  auto pick = [file_type](const char* const* names, size_t n) {
    return std::string(file_type < n ? names[file_type] : "unknown");
  };
  switch (data_type) {
    case 1: {
      const char* name = SauceFileTypeName(data_type, file_type);
      return name ? name : "unknown";
    }
    case 2:
      return pick(kBitmap, std::size(kBitmap));
    case 3:
      return pick(kVector, std::size(kVector));
    case 4:
      return pick(kAudio, std::size(kAudio));
    case 5:
      // A BinaryText keeps half its width in the file type: 101 gives "202 columns". The product
      // is an int, so 255 gives 510 and does not wrap.
      return file_type == 0 ? "width not given" : std::to_string(2 * file_type) + " columns";
    case 6:
      return file_type == 0 ? "none (XBin)" : "unknown";
    case 7:
      return pick(kArchive, std::size(kArchive));
    case 8:
      return file_type == 0 ? "executable" : "unknown";
    default:
      return file_type == 0 ? "none" : "unknown";
  }
}

bool SauceDate(const std::string& date, std::string* text) {
  bool digits = date.size() == 8;
  for (char c : date) digits = digits && c >= '0' && c <= '9';
  // The digits are checked first because std::stoi throws on text that has none. The month must be
  // 1 to 12 and the day 1 to 31.
  if (digits) {
    const int month = std::stoi(date.substr(4, 2)), day = std::stoi(date.substr(6, 2));
    digits = month >= 1 && month <= 12 && day >= 1 && day <= 31;
  }
  if (!digits) {
    *text = SauceText(date);
    return false;
  }
  *text = date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2);
  return true;
}

// The record's place is fixed by the end of the string, so tail must end exactly where the file
// does. On false, *record is left as it was; on success it is reset first, so nothing of an
// earlier file remains.
bool ParseSauce(const std::string& tail, SauceRecord* record) {
  if (tail.size() < kSauceRecordBytes) return false;
  const size_t at = tail.size() - kSauceRecordBytes;
  // The signature and the version are matched together, so a record of a version other than "00"
  // counts as none.
  if (tail.compare(at, 7, "SAUCE00") != 0) return false;
  *record = SauceRecord();
  record->version = tail.substr(at + 5, 2);
  record->title = Field(tail, at + 7, 35);
  record->author = Field(tail, at + 42, 20);
  record->group = Field(tail, at + 62, 20);
  record->date = Field(tail, at + 82, 8);
  record->file_size =
      static_cast<uint32_t>(Le16(tail, at + 90)) | static_cast<uint32_t>(Le16(tail, at + 92)) << 16;
  record->data_type = static_cast<uint8_t>(tail[at + 94]);
  record->file_type = static_cast<uint8_t>(tail[at + 95]);
  for (int i = 0; i < 4; ++i) record->tinfo[i] = Le16(tail, at + 96 + 2 * i);
  const size_t comment_lines = static_cast<uint8_t>(tail[at + 104]);
  record->flags = static_cast<uint8_t>(tail[at + 105]);
  // The font name ends at its first NUL, unlike the other texts, so bytes after the NUL are not
  // taken as part of it.
  std::string font = tail.substr(at + 106, 22);
  record->font_name = Field(font.substr(0, font.find('\0')), 0, std::string::npos);
  // For 2 comment lines the block is 5 + 128 = 133 bytes and "COMNT" must stand exactly that far
  // before the record. Testing at >= block first keeps the subtraction from wrapping. The lines
  // are taken all together or not at all, which FinishScan relies on.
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
    // An empty value leaves the line at "name:" with no space after it.
    if (!value.empty()) out += ' ' + value;
    out += '\n';
  };
  line("title", SauceText(r.title));
  line("author", SauceText(r.author));
  line("group", SauceText(r.group));
  std::string date;
  // The result can be ignored: date is filled either way, with the stored text when it is no date.
  SauceDate(r.date, &date);
  line("date", date);
  line("data type", std::to_string(r.data_type) + " (" + SauceDataTypeName(r.data_type) + ")");
  const char* file_type = SauceFileTypeName(r.data_type, r.file_type);
  line("file type", std::to_string(r.file_type) +
                        (file_type ? std::string(" (") + file_type + ")" : std::string()));
  line("width", std::to_string(r.tinfo[0]));
  line("ice colour", (r.flags & 0x01) ? "yes" : "no");
  // Bit 0 of the flags is iCE, bits 1 and 2 the spacing, bits 3 and 4 the aspect. Flags of 13h
  // give iCE on, spacing 1 ("8 pixels") and aspect 2 ("square"). The mask of 3 keeps the index
  // within the four names.
  line("letter spacing", kSpacing[(r.flags >> 1) & 3]);
  line("aspect ratio", kAspect[(r.flags >> 3) & 3]);
  line("font", SauceText(r.font_name));
  for (const std::string& comment : r.comments) line("comment", SauceText(comment));
  return out;
}

// A file that reads well but has no record returns true with *found false; false is kept for a
// file that cannot be opened or read.
bool ReadSauce(const std::string& path, SauceRecord* record, bool* found, std::string* error) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    *error = HarmlessText(path) + ": cannot open: " + std::strerror(errno);
    return false;
  }
  std::string tail;
  bool ok = true;
  // Being able to seek and tell is what separates a regular file from a pipe.
  if (std::fseek(file, 0, SEEK_END) == 0 && std::ftell(file) >= 0) {
    const long size = std::ftell(file);
    const long start = size > static_cast<long>(kMaxTailBytes) ? size - kMaxTailBytes : 0;
    ok = std::fseek(file, start, SEEK_SET) == 0;
    if (ok) {
      tail.resize(static_cast<size_t>(size - start));
      ok = std::fread(tail.data(), 1, tail.size(), file) == tail.size();
    }
  } else {
    // A pipe: read it through, keeping only the end where the record lies.
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
      tail.append(buffer, n);
      // Trimming waits until the string is twice the needed size, so that the kept bytes are not
      // moved for every small read.
      if (tail.size() > 2 * kMaxTailBytes) tail.erase(0, tail.size() - kMaxTailBytes);
    }
    ok = !std::ferror(file);
    if (tail.size() > kMaxTailBytes) tail.erase(0, tail.size() - kMaxTailBytes);
  }
  // Saved before fclose, which may change errno.
  const int read_errno = errno;
  std::fclose(file);
  if (!ok) {
    *error = path + ": cannot read: " + std::strerror(read_errno);
    return false;
  }
  *found = ParseSauce(tail, record);
  return true;
}

namespace {

// The record and what is wrong with it, from the file's last bytes (at most kMaxTailBytes)
// and its size.
void FinishScan(std::string tail, uint64_t total, SauceScan* scan) {
  if (tail.size() > kMaxTailBytes) tail.erase(0, tail.size() - kMaxTailBytes);
  scan->file_bytes = total;
  scan->found = ParseSauce(tail, &scan->record);
  if (!scan->found) {
    // A signature too near the end for a whole record: a record cut short.
    const size_t window = std::min(tail.size(), kSauceRecordBytes);
    // The search covers only the last 128 bytes, so the same text deeper in the art is not taken
    // for a damaged record. If "SAUCE00" starts 100 bytes before the end, truncated_bytes is 100,
    // and data_bytes still counts the whole file.
    const size_t at = tail.find("SAUCE00", tail.size() - window);
    if (at != std::string::npos) scan->truncated_bytes = tail.size() - at;
    scan->data_bytes = total;
    return;
  }
  const SauceRecord& r = scan->record;
  const size_t record_at = tail.size() - kSauceRecordBytes;
  const size_t block = kCommentHeaderBytes + r.comments.size() * kSauceCommentLineBytes;
  size_t data_end = record_at - (r.comments.empty() ? 0 : block);
  if (data_end > 0 && tail[data_end - 1] == 26) --data_end;  // the Ctrl-Z that ends the art
  // data_end is an offset in the tail, so what follows it is subtracted from the file's size. In a
  // file of 1000 bytes with 2 comment lines and a Ctrl-Z, the record is at 872, the block at 739
  // and the Ctrl-Z at 738, which leaves 738 bytes of data.
  scan->data_bytes = total - (tail.size() - data_end);
  // The comment count of the record, against the block that is there.
  const size_t counted = static_cast<uint8_t>(tail[record_at + 104]);
  scan->comments_missing = counted > 0 && r.comments.empty();
}

}  // namespace

bool ScanSauce(const std::string& path, SauceScan* scan, std::string* error) {
  *scan = SauceScan();
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    *error = HarmlessText(path) + ": cannot open: " + std::strerror(errno);
    return false;
  }
  // The start (for the newline rule) and the end (for the record), read through once; a
  // regular file's end is read by seeking there.
  std::string tail;
  char buffer[65536];
  size_t n;
  uint64_t total = 0;
  bool sought = false;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    if (scan->start.size() < kScanStartBytes) {
      scan->start.append(buffer, std::min(n, kScanStartBytes - scan->start.size()));
    }
    total += n;
    tail.append(buffer, n);
    if (tail.size() > 2 * kMaxTailBytes) tail.erase(0, tail.size() - kMaxTailBytes);
    // One jump, made once the start is complete. If seeking fails, as on a pipe, the loop simply
    // reads on to the end.
    if (!sought && total >= kScanStartBytes) {
      sought = true;
      if (std::fseek(file, 0, SEEK_END) == 0) {
        const long size = std::ftell(file);
        const long from = size > static_cast<long>(kMaxTailBytes) ? size - kMaxTailBytes : 0;
        if (size >= 0 &&
            std::fseek(file, std::max<long>(from, static_cast<long>(total)), SEEK_SET) == 0) {
          // A jump over unread bytes makes the tail start afresh, and total takes the new position
          // so that it still ends as the file's size. With 1,000,000 bytes, reading goes from
          // 65536 to 983547. With 70,000, the last 16453 bytes start before 65536, so reading
          // continues there and the tail is kept.
          if (static_cast<uint64_t>(from) > total) {
            tail.clear();
            total = static_cast<uint64_t>(from);
          }
        }
      }
      // Clears the stream's flags, so that the check after the loop reflects the later reads.
      std::clearerr(file);
    }
  }
  const bool ok = !std::ferror(file);
  const int read_errno = errno;
  std::fclose(file);
  if (!ok) {
    *error = HarmlessText(path) + ": cannot read: " + std::strerror(read_errno);
    return false;
  }
  FinishScan(std::move(tail), total, scan);
  return true;
}

void ScanSauceBytes(std::string_view bytes, SauceScan* scan) {
  *scan = SauceScan();
  scan->start.assign(bytes.substr(0, kScanStartBytes));
  // Only the last bytes are copied, while the full size is passed along for the byte counts.
  const size_t tail = std::min(bytes.size(), kMaxTailBytes);
  FinishScan(std::string(bytes.substr(bytes.size() - tail)), bytes.size(), scan);
}

}  // namespace ansiscope
