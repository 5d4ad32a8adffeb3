// SAUCE: the description record that art editors append to a file after a Ctrl-Z.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "render/formats/art_canvas.h"

namespace ansiscope {

inline constexpr size_t kSauceRecordBytes = 128;
inline constexpr size_t kSauceCommentLineBytes = 64;

struct SauceRecord {
  std::string version = "00";
  // Texts as stored (CP437), trailing spaces and NULs removed.
  std::string title, author, group, date, font_name;
  uint32_t file_size = 0;
  uint8_t data_type = 0;
  uint8_t file_type = 0;
  uint16_t tinfo[4] = {};
  uint8_t flags = 0;
  std::vector<std::string> comments;
};

// What the art loaders read of a record: its types, flags and width.
inline ArtSauce ArtSauceOf(const SauceRecord& record) {
  return {record.data_type, record.file_type, record.flags, record.tinfo[0]};
}

// The record at the end of the file's bytes (its last 128 bytes, with the comment block
// just before it when there is one); false when the file has none.
bool ParseSauce(const std::string& tail, SauceRecord* record);

// The record one field a line, in UTF-8; "no SAUCE record" when found is false.
std::string FormatSauce(const SauceRecord& record);

// Reads enough of the end of the file for the record and its comments. False with error
// set (one line naming the file) when the file cannot be read.
bool ReadSauce(const std::string& path, SauceRecord* record, bool* found, std::string* error);

// What the end of a file says about its record, for --info: the record when whole, and
// what is wrong when it is not quite.
struct SauceScan {
  bool found = false;
  SauceRecord record;
  uint64_t file_bytes = 0;        // the whole file
  uint64_t data_bytes = 0;        // before the comment block or record (and its Ctrl-Z)
  size_t truncated_bytes = 0;     // a "SAUCE00" too near the end for a whole record: its length
  bool comments_missing = false;  // the record counts comment lines its file does not hold
  std::string start;              // the file's first bytes, up to 64 KiB
};
bool ScanSauce(const std::string& path, SauceScan* scan, std::string* error);
// The same for a file held in memory (a pack's member).
void ScanSauceBytes(std::string_view bytes, SauceScan* scan);

// The record's texts (CP437) in UTF-8: control codes come out as their glyphs.
std::string SauceText(const std::string& cp437);
const char* SauceDataTypeName(uint8_t type);
// Null when the data type gives file types no names.
const char* SauceFileTypeName(uint8_t data_type, uint8_t file_type);
// What the file type means for its data type: a name ("ANSiMation", "GIF"), a BinaryText's
// width ("202 columns"), or "unknown".
std::string SauceFileTypeMeaning(uint8_t data_type, uint8_t file_type);
// CCYYMMDD as CCYY-MM-DD; false (and the text as given) when it is no date.
bool SauceDate(const std::string& date, std::string* text);

}  // namespace ansiscope
