#include "host/gallery/gallery.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>

#include "host/exit_codes.h"
#include "host/gallery/content_hash.h"
#include "host/gallery/gallery_assets.h"
#include "host/gallery/gallery_manifest.h"
#include "host/gallery/gallery_pages.h"
#include "host/gallery/site_folder.h"
#include "host/keys/signals.h"
#include "host/plan/file_info.h"
#include "host/runs/headless_host.h"
#include "host/runs/run_loop.h"
#include "host/runs/run_messages.h"
#include "host/sources/file_read.h"
#include "host/sources/program_files.h"
#include "output/output_file.h"
#include "render/cp437.h"
#include "render/formats/art_canvas.h"
#include "render/formats/sauce.h"

#ifndef ANSISCOPE_VERSION
#define ANSISCOPE_VERSION "0.0.0"
#endif

namespace ansiscope {

namespace {

constexpr int kDefaultThumbnailWidth = 160;
// The most of a piece that is read: as for a pack's member.
constexpr size_t kPieceMaxBytes = 64u << 20;
constexpr size_t kWebFileMaxBytes = 64u << 20;

// A name for the site's files: letters, digits, '.', '-' and '_' (anything else one '_'),
// never led by '.', at most 60 bytes.
std::string SiteName(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size() && out.size() < 60;) {
    uint32_t cp = 0;
    const size_t n =
        static_cast<uint8_t>(text[i]) < 0x80 ? 1 : std::max<size_t>(1, Utf8Sequence(text, i, &cp));
    const char c = text[i];
    const bool keep = n == 1 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                 (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_');
    out += keep ? c : '_';
    i += n;
  }
  if (out.empty()) out = "piece";
  if (out[0] == '.') out[0] = '_';
  return out;
}

std::string Lower(std::string text) {
  for (char& c : text) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return text;
}

// The width and height of a PNG file, from its header; zeros when it has none.
void PngSize(const std::string& path, int* width, int* height) {
  *width = *height = 0;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  uint8_t head[24];
  if (::pread(fd, head, sizeof head, 0) == 24) {
    auto be32 = [&head](int at) {
      return static_cast<int>(static_cast<uint32_t>(head[at]) << 24 | head[at + 1] << 16 |
                              head[at + 2] << 8 | head[at + 3]);
    };
    *width = be32(16);
    *height = be32(20);
  }
  ::close(fd);
}

// The options a piece's pictures depend on, and the program's version.
std::string SettingsHash(const HostOptions& o) {
  std::string text = std::string("version ") + ANSISCOPE_VERSION;
  for (int v : {static_cast<int>(o.adapter), o.cell_width, static_cast<int>(o.ice),
                static_cast<int>(o.aspect), static_cast<int>(o.newline), o.finish_music ? 1 : 0,
                o.scale, o.thumbnail_width, o.png_level}) {
    text += " " + std::to_string(v);
  }
  text += " timeout " + std::to_string(o.timeout_ms) + " font " + o.font_path;
  for (const ScriptedKey& key : o.keys) {
    text += " key " + std::to_string(key.tick) + ":" + std::to_string(key.is_break) + ":" +
            std::to_string(key.word);
  }
  return Sha256Hex(text);
}

// The path and each folder above it, after links, until f says yes; false when none does
// (or the path is not there).
bool AnyFolderUp(const std::string& path, const std::function<bool(const std::string&)>& f) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return false;
  std::string at = real;
  std::free(real);
  for (;;) {
    if (f(at)) return true;
    if (at == "/") return false;
    const size_t slash = at.rfind('/');
    at = slash == 0 ? "/" : at.substr(0, slash);
  }
}

bool SameFileAs(const std::string& path, const struct stat& st) {
  struct stat other;
  return ::stat(path.c_str(), &other) == 0 && other.st_dev == st.st_dev &&
         other.st_ino == st.st_ino;
}

// Why the folder cannot hold the gallery of these operands, or empty: one is inside the
// other. Asked before the folder is made.
std::string Entangled(std::string site, const std::vector<std::string>& operands) {
  while (site.size() > 1 && site.back() == '/') site.pop_back();
  struct stat site_st;
  const bool exists = ::stat(site.c_str(), &site_st) == 0;
  // Where the site is, or the folder it will be made in.
  const size_t slash = site.rfind('/');
  const std::string from = exists                       ? site
                           : slash == std::string::npos ? "."
                           : slash == 0                 ? "/"
                                                        : site.substr(0, slash);
  for (const std::string& operand : operands) {
    struct stat st;
    if (operand == "-" || ::stat(operand.c_str(), &st) != 0) continue;
    const std::string shown = HarmlessText(operand);
    if (exists &&
        AnyFolderUp(operand, [&](const std::string& up) { return SameFileAs(up, site_st); })) {
      return shown + " is inside the gallery's folder: it would be overwritten";
    }
    if (S_ISDIR(st.st_mode) &&
        AnyFolderUp(from, [&](const std::string& up) { return SameFileAs(up, st); })) {
      return "the gallery's folder is inside " + shown + ": its files would be read as art";
    }
  }
  return {};
}

class Gallery {
 public:
  explicit Gallery(const HostOptions& options) : options_(options), run_options_(options) {
    run_options_.canvas = CanvasKind::kFull;
    run_options_.outputs[static_cast<int>(OutputKind::kPng)] = "%n.png";
    if (run_options_.thumbnail_width == 0) run_options_.thumbnail_width = kDefaultThumbnailWidth;
    run_options_.gallery.clear();
    settings_ = SettingsHash(run_options_);
  }
  int Make();

 private:
  int OpenSite();
  bool Plan(ArtItem* item, FileRun* run, std::string* refusal);
  size_t AddPiece(GalleryPiece piece);
  bool ReadPiece(const ArtItem& item, std::string* bytes, std::string* refusal);
  void Describe(const ArtItem& item, const std::string& bytes, GalleryPiece* piece);
  size_t GroupOf(const ArtItem& item);
  std::string UniqueName(size_t group, const std::string& file_name);
  void Ran(const FileRun& run, bool written);
  bool Write(const std::string& relative, std::string_view bytes);
  void FindPlayer();
  void WriteSite();
  int Finish(int loop_code);

  const HostOptions& options_;
  HostOptions run_options_;
  std::string settings_;
  Messages messages_;
  SiteFolder site_;
  GalleryManifest old_;
  GallerySite gallery_;
  std::string player_js_, player_wasm_;
  std::map<std::pair<size_t, std::string>, size_t> group_of_;  // (operand, folder) to group
  std::set<std::string> names_;                                // stems taken, in lower case
  std::set<std::string> written_;                              // every file of the site now
  std::mutex ran_mutex_;
  std::map<std::string, size_t> drawing_;         // a picture's path to its piece
  std::map<size_t, ManifestPiece> drawn_pieces_;  // what the runs drew, by piece
  size_t drawn_ = 0, unchanged_ = 0, refused_ = 0;
  bool site_failed_ = false;
};

int Gallery::OpenSite() {
  const std::string shown = "--gallery=" + HarmlessText(options_.gallery);
  const std::string why = Entangled(options_.gallery, options_.files);
  if (!why.empty()) {
    messages_.Line(shown + ": " + why);
    return kExitUsage;
  }
  std::string error;
  if (!site_.Open(options_.gallery, &error)) {
    messages_.Line(error);
    return kExitHostFailure;
  }
  std::string manifest;
  if (site_.Read(kManifestName, kWebFileMaxBytes, &manifest) && ParseManifest(manifest, &old_)) {
    return 0;
  }
  std::vector<std::string> names;
  if (!site_.Names(&names, &error)) {
    messages_.Line(error);
    return kExitHostFailure;
  }
  if (!names.empty()) {
    messages_.Line(shown + ": the folder holds files of its own and no gallery: give a new or " +
                   "empty folder");
    return kExitUsage;
  }
  return 0;
}

bool Gallery::ReadPiece(const ArtItem& item, std::string* bytes, std::string* refusal) {
  if (item.place == ArtPlace::kMemory) {
    *bytes = item.bytes;
    return true;
  }
  const std::string path = item.place == ArtPlace::kStandardInput ? "/dev/stdin" : item.path;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) site_.AddInput(st.st_dev, st.st_ino);
  if (!ReadWholeFile(path, kPieceMaxBytes, bytes)) {
    *refusal = item.label + ": cannot read: " + std::strerror(errno);
    return false;
  }
  return true;
}

size_t Gallery::GroupOf(const ArtItem& item) {
  // Plain files, wherever they stand among the operands, are one group.
  const auto key = item.folder.empty() ? std::make_pair(SIZE_MAX, std::string())
                                       : std::make_pair(item.operand, item.folder);
  auto found = group_of_.find(key);
  if (found != group_of_.end()) return found->second;
  GalleryGroup group;
  group.name = item.folder.empty() ? "Files" : ShownText(item.folder);
  std::string slug = SiteName(item.folder.empty() ? "files" : item.folder);
  for (int n = 2; !names_.insert(Lower(slug) + "/").second; ++n) {
    slug = SiteName(item.folder.empty() ? "files" : item.folder) + "-" + std::to_string(n);
  }
  group.slug = slug;
  gallery_.groups.push_back(std::move(group));
  return group_of_[key] = gallery_.groups.size() - 1;
}

std::string Gallery::UniqueName(size_t group, const std::string& file_name) {
  std::string base = SiteName(file_name);
  // A stem ending in .thumb would share its picture's name with another's thumbnail.
  if (Lower(base).size() >= 6 && Lower(base).compare(base.size() - 6, 6, ".thumb") == 0)
    base += '_';
  const std::string folder = "pieces/" + gallery_.groups[group].slug + "/";
  std::string name = base;
  for (int n = 2; !names_.insert(Lower(folder + name)).second; ++n) {
    name = base + "-" + std::to_string(n);
  }
  return folder + name;
}

void Gallery::Describe(const ArtItem& item, const std::string& bytes, GalleryPiece* piece) {
  SauceScan scan;
  ScanSauceBytes(bytes, &scan);
  // The fields are --info's, as its JSON gives them.
  const std::string report = InfoReport(scan, piece->label, run_options_, InfoFormat::kJson);
  if (!ParseJson(report, &piece->info)) piece->info = JsonValue();
  if (const JsonValue* sauce = piece->info.Get("sauce")) {
    piece->title = sauce->String("title");
    piece->author = sauce->String("author");
    piece->group = sauce->String("group");
    piece->date = sauce->String("date");
  }
  if (piece->title.empty()) piece->title = piece->file_name;
  if (const JsonValue* shown = piece->info.Get("shown")) {
    const JsonValue* width = shown->Get("picture_cell_width");
    if (width && width->kind == JsonValue::Kind::kNumber)
      piece->cell_width = std::atoi(width->text.c_str());
  }
  ArtSauce art_sauce;
  if (scan.found) art_sauce = ArtSauceOf(scan.record);
  const ArtFormat format =
      DetectArtFormat(item.file_name, scan.found ? &art_sauce : nullptr, bytes.substr(0, 16));
  const char* type =
      scan.found ? SauceFileTypeName(scan.record.data_type, scan.record.file_type) : nullptr;
  piece->format = format != ArtFormat::kNone ? ArtFormatName(format) : type ? type : "ANSI";
}

bool Gallery::Plan(ArtItem* item, FileRun* run, std::string* refusal) {
  if (StopSignalReceived()) return false;
  std::string bytes;
  if (!ReadPiece(*item, &bytes, refusal)) return false;
  GalleryPiece piece;
  piece.group_index = GroupOf(*item);
  piece.file_name = ShownText(item->place == ArtPlace::kStandardInput ? "stdin" : item->file_name);
  piece.label = ShownText(item->label);
  piece.bytes = bytes.size();
  Sha256 hash;
  hash.Add(settings_);
  hash.Add(bytes);
  piece.hash = hash.HexDigest();
  Describe(*item, bytes, &piece);
  piece.stem = UniqueName(piece.group_index, item->file_name);
  const auto old = old_.pieces.find(piece.stem);
  const bool unchanged = old != old_.pieces.end() && old->second.hash == piece.hash &&
                         old->second.picture && site_.Exists(piece.stem + ".png") &&
                         site_.Exists(piece.stem + ".thumb.png") &&
                         site_.Exists(piece.stem + ".orig");
  if (unchanged) {
    piece.picture = true;
    piece.full_width = old->second.full_width, piece.full_height = old->second.full_height;
    piece.thumb_width = old->second.thumb_width, piece.thumb_height = old->second.thumb_height;
    written_.insert(piece.stem + ".orig");
    AddPiece(std::move(piece));
    ++unchanged_;
    return false;
  }
  std::string png, thumbnail;
  bool changed = false;
  const bool ready = site_.Write(piece.stem + ".orig", bytes, &changed, refusal) &&
                     site_.PathToWrite(piece.stem + ".png", &png, refusal) &&
                     site_.PathToWrite(piece.stem + ".thumb.png", &thumbnail, refusal);
  // Listed either way, so that a later run removes it when it is not used.
  if (site_.Exists(piece.stem + ".orig")) written_.insert(piece.stem + ".orig");
  if (!ready) return false;  // refused: the piece is left out of the site
  const size_t index = AddPiece(std::move(piece));
  // Drawn from the bytes just hashed, whatever happens to the file meanwhile.
  item->place = ArtPlace::kMemory;
  item->bytes = std::move(bytes);
  *run = MakeFileRun(run_options_, *item);
  run->outputs[static_cast<int>(OutputKind::kPng)] = png;
  run->thumbnail = thumbnail;
  std::lock_guard lock(ran_mutex_);
  drawing_[png] = index;
  ++drawn_;
  return true;
}

size_t Gallery::AddPiece(GalleryPiece piece) {
  const size_t index = gallery_.pieces.size();
  gallery_.groups[piece.group_index].pieces.push_back(index);
  gallery_.pieces.push_back(std::move(piece));
  return index;
}

// On a worker: the pieces are still being listed, so what it drew is kept apart.
void Gallery::Ran(const FileRun& run, bool written) {
  const std::string& png = run.output(OutputKind::kPng);
  ManifestPiece drawn;
  PngSize(png, &drawn.full_width, &drawn.full_height);
  PngSize(run.thumbnail, &drawn.thumb_width, &drawn.thumb_height);
  drawn.picture = written && drawn.full_width > 0 && drawn.thumb_width > 0;
  std::lock_guard lock(ran_mutex_);
  const auto found = drawing_.find(png);
  if (found != drawing_.end()) drawn_pieces_[found->second] = drawn;
}

bool Gallery::Write(const std::string& relative, std::string_view bytes) {
  bool changed = false;
  std::string error;
  if (!site_.Write(relative, bytes, &changed, &error)) {
    messages_.Line(error);
    site_failed_ = true;
    return false;
  }
  written_.insert(relative);
  return true;
}

void Gallery::FindPlayer() {
  const std::string folder = WebPlayerFolder();
  gallery_.player = !folder.empty() &&
                    ReadWholeFile(folder + "/ansiscope.js", kWebFileMaxBytes, &player_js_) &&
                    ReadWholeFile(folder + "/ansiscope.wasm", kWebFileMaxBytes, &player_wasm_);
  // The options the pictures were drawn with, for the players too.
  std::string& a = gallery_.player_attributes;
  if (options_.adapter == Adapter::kEga) a += " adapter=\"ega\"";
  if (options_.adapter == Adapter::kNone) a += " adapter=\"none\"";
  if (options_.ice != Choice3::kAuto)
    a += options_.ice == Choice3::kOn ? " ice=\"on\"" : " ice=\"off\"";
  if (options_.newline == NewlineChoice::kDos) a += " newline=\"dos\"";
  if (options_.newline == NewlineChoice::kUnix) a += " newline=\"unix\"";
  if (!options_.finish_music) a += " music-end=\"stop\"";
}

void Gallery::WriteSite() {
  for (const GalleryGroup& group : gallery_.groups) {
    gallery_.order.insert(gallery_.order.end(), group.pieces.begin(), group.pieces.end());
  }
  for (size_t at = 0; at < gallery_.order.size(); ++at) {
    const GalleryPiece& piece = gallery_.pieces[gallery_.order[at]];
    std::string bytes;
    if (!site_.Read(piece.stem + ".orig", kPieceMaxBytes, &bytes)) {
      messages_.Line(HarmlessText(site_.path() + "/" + piece.stem) + ".orig: cannot read");
      site_failed_ = true;
      continue;
    }
    Write(piece.stem + ".html", PiecePage(gallery_, at, bytes));
  }
  for (size_t page = 0; page < IndexPageCount(gallery_); ++page) {
    Write(IndexPageName(page), IndexPage(gallery_, page));
  }
  Write("gallery-data.js", IndexData(gallery_));
  Write("gallery.css", GalleryStyle());
  Write("gallery.js", GalleryIndexScript());
  Write("gallery-piece.js", GalleryPieceScript());
  if (gallery_.player) {
    Write("player/ansiscope.js", player_js_);
    Write("player/ansiscope.wasm", player_wasm_);
    Write("player/ansiscope.wasm.js", WasmScript(player_wasm_));
  }
}

int Gallery::Finish(int loop_code) {
  for (const auto& [index, drawn] : drawn_pieces_) {
    GalleryPiece& piece = gallery_.pieces[index];
    piece.picture = drawn.picture;
    piece.full_width = drawn.full_width, piece.full_height = drawn.full_height;
    piece.thumb_width = drawn.thumb_width, piece.thumb_height = drawn.thumb_height;
  }
  GalleryManifest now;
  now.settings = settings_;
  for (const GalleryPiece& piece : gallery_.pieces) {
    now.pieces[piece.stem] = {piece.hash,        piece.picture,     piece.full_width,
                              piece.full_height, piece.thumb_width, piece.thumb_height};
    if (piece.picture) written_.insert({piece.stem + ".png", piece.stem + ".thumb.png"});
  }
  const bool stopped = loop_code >= kExitSignalBase;
  if (stopped) {
    // Cut short: what was drawn is kept for the next run, and nothing is removed yet.
    for (const auto& [stem, p] : old_.pieces) now.pieces.emplace(stem, p);
    now.files = old_.files;
  } else {
    WriteSite();
    for (const std::string& file : old_.files) {
      if (!written_.count(file)) site_.Remove(file);
    }
  }
  now.files.insert(written_.begin(), written_.end());
  std::string error;
  if (!site_.Sync(&error) || !Write(kManifestName, ManifestText(now)) || !site_.Sync(&error)) {
    if (!error.empty()) messages_.Line(error);
    return kExitHostFailure;
  }
  if (stopped) return loop_code;
  size_t without = 0;
  for (const GalleryPiece& piece : gallery_.pieces) without += piece.picture ? 0 : 1;
  std::string line = "gallery " + HarmlessText(site_.path()) + ": " +
                     std::to_string(gallery_.pieces.size()) + " pieces, " + std::to_string(drawn_) +
                     " drawn, " + std::to_string(unchanged_) + " unchanged";
  if (without > 0) line += ", " + std::to_string(without) + " without a picture";
  if (refused_ > 0) line += ", " + std::to_string(refused_) + " refused";
  if (!gallery_.player) line += "; no live player (make web adds it)";
  messages_.Line(line);
  if (site_failed_ || loop_code == kExitHostFailure) return kExitHostFailure;
  return without > 0 || refused_ > 0 ? kExitFailure : 0;
}

int Gallery::Make() {
  if (const int code = OpenSite()) return code;
  FindPlayer();
  // Thousands of files: synced once, before the manifest that names them.
  OutputFile::SyncEachFile(false);
  ItemPlanner planner;
  planner.plan = [this](ArtItem* item, FileRun* run, std::string* refusal) {
    return Plan(item, run, refusal);
  };
  planner.ran = [this](const FileRun& run, bool written) { Ran(run, written); };
  planner.refused = [this] { ++refused_; };
  const int loop_code = RunFiles(
      run_options_,
      [](const HostOptions& o, ScreenPrinter print) {
        return MakeHeadlessHost(o, std::move(print));
      },
      &planner);
  return Finish(loop_code);
}

}  // namespace

int MakeGallery(const HostOptions& options) {
  return Gallery(options).Make();
}

}  // namespace ansiscope
