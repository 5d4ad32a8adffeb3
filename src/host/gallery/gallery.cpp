#include "host/gallery/gallery.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "host/exit_codes.h"
#include "host/gallery/content_hash.h"
#include "host/gallery/gallery_assets.h"
#include "host/gallery/gallery_manifest.h"
#include "host/gallery/gallery_pages.h"
#include "host/gallery/gallery_pieces.h"
#include "host/gallery/site_folder.h"
#include "host/keys/signals.h"
#include "host/plan/output_plan.h"
#include "host/runs/headless_host.h"
#include "host/runs/run_loop.h"
#include "host/runs/run_messages.h"
#include "host/sources/file_read.h"
#include "host/sources/program_files.h"
#include "host/sources/standard_input.h"
#include "output/output_file.h"
#include "render/cp437.h"

namespace ansiscope {

namespace {

constexpr int kDefaultThumbnailWidth = 160;
// The most of a piece that is read: as for a pack's member.
constexpr size_t kPieceMaxBytes = 64u << 20;
constexpr size_t kWebFileMaxBytes = 64u << 20;

// The files every site holds besides its pieces and index pages, and the player's.
constexpr const char* kSiteFiles[] = {"gallery-data.js", "gallery.css", "gallery.js",
                                      "gallery-piece.js", kManifestName};
constexpr const char* kPlayerFiles[] = {"player/ansiscope.js", "player/ansiscope.wasm",
                                        "player/ansiscope.wasm.js"};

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
  int CheckSite();
  void PlanSite(RunPlan* plan);
  OutputTarget Resolve(const std::string& relative, RunPlan* plan);
  bool Plan(size_t file, ArtItem* item, std::string* refusal);
  bool ReadPiece(const ArtItem& item, std::string* bytes, std::string* refusal);
  void List(size_t file);
  void Ran(size_t file, bool written);
  void Write(const std::string& relative, std::string_view bytes);
  void FindPlayer();
  void WriteSite();
  int Finish(int loop_code);

  const HostOptions& options_;
  HostOptions run_options_;
  std::string settings_;
  Messages& messages_ = ProcessMessages();
  SiteFolder site_;
  GalleryManifest old_;
  GallerySite gallery_;  // its pieces one for each file of the plan, in order
  std::vector<bool> listed_;
  PlanInputs inputs_;
  std::map<std::string, OutputTarget> targets_;  // every file of the site, as planned
  std::string player_js_, player_wasm_;
  std::mutex ran_mutex_;
  std::map<size_t, ManifestPiece> drawn_pieces_;  // what the runs drew, by file
  std::set<std::string> written_;                 // every file of the site now
  size_t drawn_ = 0, unchanged_ = 0, refused_ = 0;
  bool site_failed_ = false;
};

// Whether the folder can hold the site: not entangled with the operands, and new, empty or
// a gallery (whose record is read). 0, or the exit code.
int Gallery::CheckSite() {
  const std::string shown = "--gallery=" + HarmlessText(options_.gallery);
  const std::string why = Entangled(options_.gallery, options_.files);
  if (!why.empty()) {
    messages_.Line(shown + ": " + why);
    return kExitUsage;
  }
  std::string error;
  if (!site_.Open(options_.gallery, &error)) {
    const bool not_folder = errno == ENOTDIR;
    messages_.Line(error);
    return not_folder ? kExitUsage : kExitHostFailure;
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

// A file of the site, resolved and checked against what the invocation reads; a refusal
// goes into the plan.
OutputTarget Gallery::Resolve(const std::string& relative, RunPlan* plan) {
  OutputTarget target;
  std::string why;
  const std::string shown = "--gallery: " + HarmlessText(site_.path() + "/" + relative);
  if (!site_.Resolve(relative, &target, &why)) {
    plan->refusals.push_back(shown + ": " + HarmlessText(why));
  } else if (const std::string forbidden = plan->claims.Forbidden(target); !forbidden.empty()) {
    plan->refusals.push_back(shown + " " + forbidden);
  } else if (const std::string* owner = plan->claims.Owner(target)) {
    plan->refusals.push_back(shown + " is already " + *owner);
  } else {
    plan->claims.Claim(target, "a file of the gallery");
  }
  targets_[relative] = target;
  return target;
}

// Every file the site may write, before anything runs: each piece's (its pictures in the
// plan's files, which the runs write), the index pages and the rest.
void Gallery::PlanSite(RunPlan* plan) {
  inputs_ = ListInputs(run_options_);
  for (const InputFile& read : inputs_.read) plan->claims.AddRead(read);
  if (inputs_.have_standard_output) plan->claims.SetStandardOutput(inputs_.standard_output);
  site_.set_claims(&plan->claims);
  SiteNames names;
  for (const ArtItem& item : inputs_.items) {
    GalleryPiece piece;
    piece.group_index = names.GroupOf(item, &gallery_.groups);
    piece.stem = names.StemOf(gallery_.groups[piece.group_index], item.file_name);
    piece.file_name = ShownText(item.place == ArtPlace::kStandardInput ? "stdin" : item.file_name);
    // Where it is among the operands, without the paths of the machine that made the site.
    piece.label =
        ShownText(item.folder.empty() ? piece.file_name : item.folder + "/" + item.file_name);
    PlannedFile file;
    file.label = RunLabel(item);
    file.outputs.push_back({OutputKind::kPng, Resolve(piece.stem + ".png", plan)});
    file.outputs.push_back({OutputKind::kThumbnail, Resolve(piece.stem + ".thumb.png", plan)});
    Resolve(piece.stem + ".orig", plan);
    Resolve(piece.stem + ".html", plan);
    plan->files.push_back(std::move(file));
    gallery_.pieces.push_back(std::move(piece));
  }
  for (auto& group : gallery_.groups) group.pieces.clear();
  listed_.assign(gallery_.pieces.size(), false);
  GallerySite most;
  most.order.resize(gallery_.pieces.size());
  for (size_t page = 0; page < IndexPageCount(most); ++page) Resolve(IndexPageName(page), plan);
  for (const char* name : kSiteFiles) Resolve(name, plan);
  if (gallery_.player) {
    for (const char* name : kPlayerFiles) Resolve(name, plan);
  }
}

bool Gallery::ReadPiece(const ArtItem& item, std::string* bytes, std::string* refusal) {
  if (item.place == ArtPlace::kMemory) {
    *bytes = item.bytes;
    return true;
  }
  if (item.place == ArtPlace::kStandardInput) {
    // Read ahead once for the process, as the runs read it.
    ReadStandardInputAhead(kPieceMaxBytes + 1, /*paused=*/false);
    const StandardInputAhead& in = StandardInputRead();
    if (in.error != 0 || !in.whole) {
      *refusal = "standard input: cannot read: " +
                 std::string(in.error ? std::strerror(in.error) : std::strerror(EFBIG));
      return false;
    }
    *bytes = in.bytes;
    return true;
  }
  if (!ReadWholeFile(item.path, kPieceMaxBytes, bytes)) {
    *refusal = RunLabel(item) + ": cannot read: " + std::strerror(errno);
    return false;
  }
  return true;
}

// The piece of the file is in the site, in its group's order.
void Gallery::List(size_t file) {
  listed_[file] = true;
  gallery_.groups[gallery_.pieces[file].group_index].pieces.push_back(file);
}

bool Gallery::Plan(size_t file, ArtItem* item, std::string* refusal) {
  if (StopSignalReceived()) return false;
  std::string bytes;
  if (!ReadPiece(*item, &bytes, refusal)) return false;
  GalleryPiece& piece = gallery_.pieces[file];
  piece.bytes = bytes.size();
  Sha256 hash;
  hash.Add(settings_);
  hash.Add(bytes);
  piece.hash = hash.HexDigest();
  DescribePiece(*item, bytes, run_options_, &piece);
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
    List(file);
    ++unchanged_;
    return false;
  }
  const std::string orig = piece.stem + ".orig";
  if (!site_.Write(orig, targets_.at(orig), bytes, refusal)) return false;
  written_.insert(orig);
  List(file);
  // Drawn from the bytes just hashed, whatever happens to the file meanwhile.
  item->place = ArtPlace::kMemory;
  item->bytes = std::move(bytes);
  ++drawn_;
  return true;
}

// On a worker, while the pieces are still being listed: what it drew is kept apart.
void Gallery::Ran(size_t file, bool written) {
  const GalleryPiece& piece = gallery_.pieces[file];  // its stem, set before the runs
  ManifestPiece drawn;
  PngSize(targets_.at(piece.stem + ".png").path, &drawn.full_width, &drawn.full_height);
  PngSize(targets_.at(piece.stem + ".thumb.png").path, &drawn.thumb_width, &drawn.thumb_height);
  drawn.picture = written && drawn.full_width > 0 && drawn.thumb_width > 0;
  std::lock_guard lock(ran_mutex_);
  drawn_pieces_[file] = drawn;
}

void Gallery::Write(const std::string& relative, std::string_view bytes) {
  std::string error;
  if (!site_.Write(relative, targets_.at(relative), bytes, &error)) {
    messages_.Line(error);
    site_failed_ = true;
    return;
  }
  written_.insert(relative);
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
  // The text mode and code page asked for, as a native run takes them over SAUCE's (the
  // player reads SAUCE from the piece's bytes itself).
  const TextModeRequest& mode = options_.text_mode;
  if (!mode.automatic) {
    a += " text-mode=\"" + std::to_string(mode.columns) + "x" + std::to_string(mode.rows);
    if (mode.height != 0) a += ":" + std::to_string(mode.height);
    a += "\"";
  }
  if (options_.codepage != 0) a += " codepage=\"" + std::to_string(options_.codepage) + "\"";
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
  for (const auto& [file, drawn] : drawn_pieces_) {
    GalleryPiece& piece = gallery_.pieces[file];
    piece.picture = drawn.picture;
    piece.full_width = drawn.full_width, piece.full_height = drawn.full_height;
    piece.thumb_width = drawn.thumb_width, piece.thumb_height = drawn.thumb_height;
  }
  // Only the pieces read this time stay in the site.
  GalleryManifest now;
  now.settings = settings_;
  for (size_t file = 0; file < gallery_.pieces.size(); ++file) {
    const GalleryPiece& piece = gallery_.pieces[file];
    if (!listed_[file]) continue;
    now.pieces[piece.stem] = {piece.hash,        piece.picture,     piece.full_width,
                              piece.full_height, piece.thumb_width, piece.thumb_height};
    if (piece.picture) written_.insert({piece.stem + ".png", piece.stem + ".thumb.png"});
  }
  const bool stopped = loop_code >= kExitSignalBase;
  std::string error;
  site_.Open(options_.gallery, &error);  // a new site's folder, made by its first file
  if (stopped) {
    // Cut short: what was drawn is kept for the next run, and nothing is removed yet.
    for (const auto& [stem, p] : old_.pieces) now.pieces.emplace(stem, p);
    now.files = old_.files;
  } else {
    WriteSite();
    written_.insert(kManifestName);  // written once the rest is on disk
    for (const std::string& file : old_.files) {
      if (!written_.count(file)) site_.Remove(file);
    }
  }
  now.files.insert(written_.begin(), written_.end());
  now.files.insert(kManifestName);
  if (!site_.Sync(&error) ||
      !site_.Write(kManifestName, targets_.at(kManifestName), ManifestText(now), &error) ||
      !site_.Sync(&error)) {
    messages_.Line(error);
    return kExitHostFailure;
  }
  if (stopped) return loop_code;
  size_t pieces = 0, without = 0;
  for (size_t file = 0; file < gallery_.pieces.size(); ++file) {
    pieces += listed_[file] ? 1 : 0;
    without += listed_[file] && !gallery_.pieces[file].picture ? 1 : 0;
  }
  std::string line = "gallery " + HarmlessText(site_.path()) + ": " + std::to_string(pieces) +
                     (pieces == 1 ? " piece, " : " pieces, ") + std::to_string(drawn_) +
                     " drawn, " + std::to_string(unchanged_) + " unchanged";
  if (without > 0) line += ", " + std::to_string(without) + " without a picture";
  if (refused_ > 0) line += ", " + std::to_string(refused_) + " refused";
  if (!gallery_.player) line += "; no live player (make web adds it)";
  messages_.Line(line);
  if (site_failed_ || loop_code == kExitHostFailure) return kExitHostFailure;
  return without > 0 || refused_ > 0 ? kExitFailure : 0;
}

int Gallery::Make() {
  if (const int code = CheckSite()) return code;
  FindPlayer();
  RunPlan plan;
  PlanSite(&plan);
  if (!plan.refusals.empty()) {
    for (const std::string& line : RefusalLines(plan)) messages_.Line(line);
    return kExitUsage;
  }
  // The record first, naming every file the run may write: a run cut short at once still
  // leaves a gallery, which the next run completes.
  GalleryManifest ahead = old_;
  for (const auto& [relative, target] : targets_) ahead.files.insert(relative);
  std::string error;
  if (!site_.Write(kManifestName, targets_.at(kManifestName), ManifestText(ahead), &error)) {
    messages_.Line(error);
    return kExitHostFailure;
  }
  // Thousands of files: put on disk together, before the record that names them.
  OutputFile::SyncEachFile(false);
  ItemPlanner planner;
  planner.plan = [this](size_t file, ArtItem* item, std::string* refusal) {
    return Plan(file, item, refusal);
  };
  planner.ran = [this](size_t file, bool written) { Ran(file, written); };
  planner.refused = [this] { ++refused_; };
  const int loop_code = RunFiles(
      run_options_, plan,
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
