// --gallery: a pack, a folder and a file as one site whose pictures are the bytes --png
// writes; every text from a file escaped and every name made safe; a second run that
// rewrites only what changed and removes what is gone; folders it does not own refused;
// links planted in the site refused by the plan, before anything runs; the same site for
// every --jobs; the player's files found beside the program or said missing in one line.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "host/gallery/content_hash.h"
#include "host/gallery/json_value.h"
#include "process.h"
#include "sauce_bytes.h"
#include "zip_bytes.h"

#ifndef ANSISCOPE_WEB_BUILD_RELDIR
// Taken from the folder that holds the program. It must stay a string literal, since the player
// test joins it to "bin/" at compile time.
#define ANSISCOPE_WEB_BUILD_RELDIR "../build-web"
#endif

namespace ansiscope::testing {
namespace {

namespace fs = std::filesystem;

// A SAUCE record of ANSI art (with its Ctrl-Z and comment block) to put after a drawing.
std::string Sauce(const std::string& title, const std::string& author, const std::string& group,
                  const std::vector<std::string>& comments = {}) {
  // The drawing handed to WithSauce is empty, so what comes back is only the tail, and a caller
  // appends it to bytes of its own, as in Art(9) + Sauce(...).
  SauceFields f;
  f.title = title, f.author = author, f.group = group, f.date = "19960412", f.font = "IBM VGA";
  return WithSauce("", f, comments);
}

// A small coloured drawing, different for each n, rows tall.
std::string Art(int n, int rows = 3) {
  std::string art = "\x1b[0m";
  for (int r = 0; r < rows; ++r) {
    // Foregrounds run from 31 to 37 and backgrounds from 40 to 47: n = 9, r = 0 gives 31 + 9 % 7 =
    // 33 and 4 followed by 9 % 8 = 1, so "33;41".
    art += "\x1b[" + std::to_string(31 + (n + r) % 7) + ";4" + std::to_string(n % 8) + "m";
    // Colours alone repeat every 56 values of n (1 and 57 have the same); the number in the text
    // keeps the bytes different for each n.
    art += "piece " + std::to_string(n) + " row " + std::to_string(r) + " \xdb\xdb\xb1\r\n";
  }
  return art;
}

// Path relative to dir, with the file's bytes. Folders are not entries, so two trees that differ
// only in an empty folder compare equal.
std::map<std::string, std::string> Tree(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), dir).string()] = ReadFile(entry.path());
  }
  return files;
}

// Each file's inode and time of change: a file written again (a new file renamed into
// place) has a new time, even where its inode number is used again.
std::map<std::string, std::pair<ino_t, int64_t>> Inodes(const std::string& dir) {
  std::map<std::string, std::pair<ino_t, int64_t>> inodes;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    struct stat st;
    // Both calls follow links, and so does fs::relative: a link to a file is listed under its
    // target's path, with the target's inode and time, so a write through the link shows up as a
    // difference. A link to a folder is not entered.
    if (entry.is_regular_file() && ::stat(entry.path().c_str(), &st) == 0) {
      // The braces widen the seconds to 64 bits before they are multiplied; today's times in
      // nanoseconds, about 1.7e18, fit in an int64_t.
      inodes[fs::relative(entry.path(), dir).string()] = {
          st.st_ino, int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec};
    }
  }
  return inodes;
}

// The last line of standard error.
std::string LastLine(const std::string& err) {
  std::string text = err;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  // Without a newline the whole text is the line: "a\nb\n" gives "b", "a" gives "a", and empty
  // text stays empty.
  return text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
}

// Each test works below the one folder that SetUp stores in dir_. Put makes any missing parent
// folders, writes or replaces the file, and returns its full path, ready to be an operand.
class Gallery : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = TempDir(); }
  std::string Path(const std::string& name) const { return dir_ + "/" + name; }
  std::string Put(const std::string& name, const std::string& data) {
    fs::create_directories(fs::path(Path(name)).parent_path());
    WriteFile(Path(name), data);
    return Path(name);
  }
  std::string dir_;
};

TEST_F(Gallery, PackFolderAndFileAreOneSiteOfTheSamePictures) {
  // Between them the four fields hold each character that matters in HTML text and attributes:
  // angle brackets, both quotes and the ampersand.
  const std::string hostile = Art(9) + Sauce("<script>alert(\"x\")</script>", "O'Brien & \"Co\"",
                                             "<b>crew</b>", {"<i>comment</i> & more"});
  const std::string pack = Put("pack.zip", Zip({{"a.ans", Art(1)}, {"sub/b.ans", Art(2, 40)}}));
  Put("art/c.ans", Art(3));
  const std::string file = Put("hostile.ans", hostile);
  const std::string site = Path("site");
  // The order of the operands matters here: the order of the groups and the previous and next
  // links below both follow it.
  ProcessResult r = RunAnsiscope({"--gallery=" + site, "--jobs=2", pack, Path("art"), file});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // rfind with position 0 asks whether the line starts with this text; what follows the counts is
  // left open. Two members, one file in the folder and one plain file make 4.
  EXPECT_EQ(
      LastLine(r.err).rfind("ansiscope: gallery " + site + ": 4 pieces, 4 drawn, 0 unchanged", 0),
      0u)
      << r.err;
  const std::string index = ReadFile(site + "/index.html");
  // Groups in operand order: the pack, its folder, the folder, the plain files.
  const size_t at_pack = index.find("<h2>pack</h2>"), at_sub = index.find("<h2>pack/sub</h2>"),
               at_art = index.find("<h2>art</h2>"), at_files = index.find("<h2>Files</h2>");
  // npos is the largest size_t, so an earlier heading that is missing breaks the chain of
  // comparisons below by itself. Only the last one would slip through as npos, hence its own
  // check.
  ASSERT_NE(at_files, std::string::npos) << index;
  EXPECT_TRUE(at_pack < at_sub && at_sub < at_art && at_art < at_files) << index;
  // Every text of the file as text.
  for (const std::string& page : {index, ReadFile(site + "/pieces/files/hostile.ans.html")}) {
    EXPECT_NE(page.find("&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt;"), std::string::npos);
    // The text looked for reaches into the title, so script elements that belong to the page
    // itself do not count.
    EXPECT_EQ(page.find("<script>alert"), std::string::npos);
    EXPECT_EQ(page.find("<b>crew"), std::string::npos);
    EXPECT_NE(page.find("O&#39;Brien &amp; &quot;Co&quot;"), std::string::npos);
  }
  EXPECT_NE(
      ReadFile(site + "/pieces/files/hostile.ans.html").find("&lt;i&gt;comment&lt;/i&gt; &amp;"),
      std::string::npos);
  EXPECT_EQ(ReadFile(site + "/gallery-data.js").find("<script>"), std::string::npos);
  // Each piece's pictures are those of --canvas=full --png with its thumbnail, and its
  // bytes are the piece's.
  const std::vector<std::pair<std::string, std::string>> pieces = {
      {"pieces/pack/a.ans", Art(1)},
      {"pieces/pack_sub/b.ans", Art(2, 40)},
      {"pieces/art/c.ans", Art(3)},
      {"pieces/files/hostile.ans", hostile}};
  for (const auto& [stem, bytes] : pieces) {
    SCOPED_TRACE(stem);
    // The whole file, with the SAUCE record where there is one, not just the drawing.
    EXPECT_EQ(ReadFile(site + "/" + stem + ".orig"), bytes);
    // Written under its own file name, so that the separate run sees the same name and the same
    // bytes as the gallery did.
    const std::string alone = Put("alone/" + fs::path(stem).filename().string(), bytes);
    // The gallery run had no --thumbnail, so comparing with 160 also pins the size it uses by
    // default.
    ASSERT_EQ(RunAnsiscope({"--display=none", "--canvas=full", "--png=" + Path("alone/x.png"),
                            "--thumbnail=160", alone})
                  .exit_code,
              0);
    EXPECT_EQ(ReadFile(site + "/" + stem + ".png"), ReadFile(Path("alone/x.png")));
    EXPECT_EQ(ReadFile(site + "/" + stem + ".thumb.png"), ReadFile(Path("alone/x.thumb.png")));
    EXPECT_NE(ReadFile(site + "/" + stem + ".html").find("id=\"download\""), std::string::npos);
  }
  // Previous and next follow the site's order; the first has no previous.
  const std::string c = ReadFile(site + "/pieces/art/c.ans.html");
  // Pages lie two folders below the site, hence "../../". The folder pack/sub of the heading is
  // the single folder pack_sub on disk.
  EXPECT_NE(c.find("id=\"previous\" rel=\"prev\" href=\"../../pieces/pack_sub/b.ans.html\""),
            std::string::npos);
  EXPECT_NE(c.find("id=\"next\" rel=\"next\" href=\"../../pieces/files/hostile.ans.html\""),
            std::string::npos);
  EXPECT_EQ(ReadFile(site + "/pieces/pack/a.ans.html").find("id=\"previous\""), std::string::npos);
}

TEST_F(Gallery, SecondRunRewritesOnlyWhatChangedAndRemovesWhatIsGone) {
  for (int n = 1; n <= 3; ++n) Put("art/p" + std::to_string(n) + ".ans", Art(n));
  const std::string site = Path("site");
  // Options in extra go between --gallery and the operand; site and the art folder are the same
  // for each call, so the runs differ only by extra and by what the test did to the files.
  auto run = [&](std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--gallery=" + site};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back(Path("art"));
    return RunAnsiscope(args);
  };
  ASSERT_EQ(run().exit_code, 0);
  // Equal bytes would not show a file that was written again with the same content; inode and
  // change time do.
  const auto first = Inodes(site);
  const std::string first_record = ReadFile(site + "/ansiscope-gallery.txt");
  ProcessResult again = run();
  ASSERT_EQ(again.exit_code, 0) << again.err;
  EXPECT_NE(again.err.find("3 pieces, 0 drawn, 3 unchanged"), std::string::npos) << again.err;
  EXPECT_EQ(Inodes(site), first) << "an unchanged run rewrites nothing";
  EXPECT_EQ(ReadFile(site + "/ansiscope-gallery.txt"), first_record);

  Put("art/p2.ans", Art(20));  // changed
  fs::remove(Path("art/p3.ans"));
  Put("art/p4.ans", Art(4));  // new
  // p1's drawing is untouched, but one of its outputs is gone, which must be enough to draw it
  // again.
  fs::remove(site + "/pieces/art/p1.ans.thumb.png");
  ProcessResult changed = run();
  ASSERT_EQ(changed.exit_code, 0) << changed.err;
  // The three pieces are p1 (thumbnail missing), p2 (changed) and p4 (new); p3 is gone and counts
  // in neither number.
  EXPECT_NE(changed.err.find("3 pieces, 3 drawn, 0 unchanged"), std::string::npos) << changed.err;
  const auto now = Inodes(site);
  // Although p1 was drawn again, its copy of the original had the right bytes already and must not
  // be rewritten.
  EXPECT_EQ(now.at("pieces/art/p1.ans.orig"), first.at("pieces/art/p1.ans.orig"));
  EXPECT_NE(now.at("pieces/art/p2.ans.png"), first.at("pieces/art/p2.ans.png"));
  EXPECT_EQ(ReadFile(site + "/pieces/art/p2.ans.orig"), Art(20));
  for (const char* suffix : {".html", ".png", ".thumb.png", ".orig"}) {
    EXPECT_FALSE(fs::exists(site + "/pieces/art/p3.ans" + suffix)) << suffix;
    EXPECT_TRUE(fs::exists(site + "/pieces/art/p4.ans" + suffix)) << suffix;
  }
  EXPECT_EQ(ReadFile(site + "/index.html").find("p3.ans"), std::string::npos);
  EXPECT_EQ(ReadFile(site + "/ansiscope-gallery.txt").find("p3.ans"), std::string::npos);
  // A setting the pictures depend on draws them all again: each run here one more.
  std::vector<std::string> settings;
  for (const char* setting :
       {"--thumbnail=100", "--text-mode=132x25", "--text-mode=132x25:14", "--codepage=850"}) {
    // The list only grows, so each run has the options of the run before it and one more; any run
    // that missed its new option would report 3 unchanged.
    settings.push_back(setting);
    ProcessResult redrawn = run(settings);
    EXPECT_NE(redrawn.err.find("3 pieces, 3 drawn, 0 unchanged"), std::string::npos)
        << setting << ": " << redrawn.err;
  }
  // A piece that is gone from every operand leaves an empty site, its folders removed.
  fs::remove_all(Path("art"));
  // The operand itself has to exist still; it is only empty, so the run succeeds with no pieces at
  // all.
  fs::create_directories(Path("art"));
  ASSERT_EQ(run().exit_code, 0);
  EXPECT_FALSE(fs::exists(site + "/pieces"));
  EXPECT_TRUE(fs::exists(site + "/index.html"));
}

// SIGTERM at some moment of a run (drawing, most likely): the site is still a gallery, and
// the next run completes it; no temporary file is left.
TEST_F(Gallery, ARunCutShortLeavesAGalleryTheNextRunCompletes) {
  // Between 20 and 59 rows each, and 300 of them, to make it likely that the signal arrives while
  // there is still work to do.
  for (int n = 0; n < 300; ++n) Put("art/p" + std::to_string(n) + ".ans", Art(n, 20 + n % 40));
  const std::string site = Path("site");
  const int code = RunShell("timeout -s TERM 0.4 \"$A\" --jobs=2 --gallery=" + ShellQuote(site) +
                            " " + ShellQuote(Path("art")) + " 2>/dev/null");
  // All three ends are fine: 0 if the run finished within 0.4 seconds, 124 from timeout when it
  // had to send the signal, and 143, which is 128 + 15, for a command ended by SIGTERM.
  EXPECT_TRUE(code == 0 || code == 124 || code == 143) << code;
  ProcessResult r = RunAnsiscope({"--gallery=" + site, Path("art")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  // Only the total is fixed; how many are drawn and how many unchanged depends on how far the
  // first run came.
  EXPECT_NE(r.err.find("300 pieces"), std::string::npos) << r.err;
  size_t pages = 0;
  for (const auto& [name, bytes] : Tree(site)) {
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
    // Adds 1 for a page of a piece and 0 otherwise; index.html lies outside pieces/ and is not
    // counted.
    pages += fs::path(name).extension() == ".html" && name.rfind("pieces/", 0) == 0;
  }
  EXPECT_EQ(pages, 300u);
}

TEST_F(Gallery, APieceThatCannotBeDrawnHasItsPageWithoutAPicture) {
  Put("art/good.ans", Art(1));
  // The string made from this literal ends at its NUL, so the file holds six bytes: the five of
  // the signature and 0x50. An XBIN header has eleven.
  Put("art/broken.xb", "XBIN\x1a\x50\x00");  // a header cut short
  const std::string site = Path("site");
  ProcessResult r = RunAnsiscope({"--gallery=" + site, Path("art")});
  // The failure shows in the exit code, yet the site is written in full, with the good piece and a
  // page for the broken one.
  EXPECT_EQ(r.exit_code, 1) << r.err;
  EXPECT_NE(r.err.find("broken.xb"), std::string::npos) << r.err;
  // "Drawn" counts the attempts, so the broken piece is in it as well as among those without a
  // picture. On the next run only that piece is attempted: 1 drawn, 1 unchanged.
  EXPECT_NE(r.err.find("2 pieces, 2 drawn, 0 unchanged, 1 without a picture"), std::string::npos)
      << r.err;
  const std::string page = ReadFile(site + "/pieces/art/broken.xb.html");
  EXPECT_NE(page.find("id=\"no-picture\""), std::string::npos);
  EXPECT_EQ(page.find("id=\"picture\""), std::string::npos);
  EXPECT_FALSE(fs::exists(site + "/pieces/art/broken.xb.png"));
  EXPECT_NE(ReadFile(site + "/index.html").find("<span class=\"no-picture\">"), std::string::npos);
  // Tried again on the next run, as nothing was drawn.
  r = RunAnsiscope({"--gallery=" + site, Path("art")});
  EXPECT_NE(r.err.find("2 pieces, 1 drawn, 1 unchanged, 1 without a picture"), std::string::npos)
      << r.err;
}

TEST_F(Gallery, RefusesFoldersItDoesNotOwnAndWritesNothing) {
  Put("art/a.ans", Art(1));
  Put("own/notes.txt", "mine");
  struct Case {
    const char* name;
    std::vector<std::string> args;
  };
  // A real site, made before the snapshots below, so that the case of an operand inside a site has
  // one to point into.
  ASSERT_EQ(RunAnsiscope({"--gallery=" + Path("made"), Path("art")}).exit_code, 0);
  const std::vector<Case> cases = {
      {"a folder with files of its own", {"--gallery=" + Path("own"), Path("art")}},
      {"the site inside a folder shown", {"--gallery=" + Path("art/site"), Path("art")}},
      {"the site is the folder shown", {"--gallery=" + Path("art"), Path("art")}},
      {"a file shown inside the site",
       {"--gallery=" + Path("made"), Path("made/pieces/art/a.ans.orig")}},
      {"a file, not a folder", {"--gallery=" + Path("art/a.ans"), Path("own")}},
      {"with another output", {"--gallery=" + Path("new"), "--png", Path("art")}},
      {"with --info", {"--gallery=" + Path("new"), "--info", Path("art")}},
      {"in a window", {"--gallery=" + Path("new"), "--display=window", Path("art")}},
  };
  const auto art = Tree(Path("art"));
  const auto own = Tree(Path("own"));
  // The site is compared by inode and time, not by bytes as the two plain folders are, because
  // rewriting it with the same content would also break the rule.
  const auto made = Inodes(Path("made"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProcessResult r = RunAnsiscope(c.args);
    // 64 is the usage error of sysexits.h: the request is refused as a whole, not begun and then
    // failed.
    EXPECT_EQ(r.exit_code, 64) << r.err;
    EXPECT_NE(r.err.find("gallery"), std::string::npos) << r.err;
    EXPECT_EQ(Tree(Path("art")), art);
    EXPECT_EQ(Tree(Path("own")), own);
    EXPECT_EQ(Inodes(Path("made")), made);
    EXPECT_FALSE(fs::exists(Path("new")));
  }
}

TEST_F(Gallery, HostileNamesBecomeSafeFileNamesAndLinks) {
  const std::string marked = Sauce("t", "a", "g");  // art by its record, whatever the name
  // Ten members here and one file in latin/ make the 11 pieces. Some names are there to collide:
  // the thumbnail of x would be x.thumb.png, which is also the picture of x.thumb; Same and same
  // are one name where case is ignored.
  Put("names.zip", Zip({{"<img src=x onerror=alert(1)>.ans", Art(1)},
                        {"a\"b'c d.ans", Art(2)},
                        {"javascript:alert(1).ans", Art(3)},
                        {"..x.ans", Art(4)},
                        {"x", Art(5) + marked},
                        {"x.thumb", Art(6) + marked},
                        {"Same.ans", Art(7)},
                        {"same.ans", Art(8)},
                        {"caf\xc3\xa9.ans", Art(9)},
                        {std::string(200, 'L') + ".ans", Art(10)}}));
  // A lone 0xe9 is é in Latin-1 but not valid UTF-8, unlike the two bytes c3 a9 of the member
  // above.
  Put("latin/caf\xe9.ans", Art(11));
  const std::string site = Path("site");
  ProcessResult r = RunAnsiscope({"--gallery=" + site, Path("names.zip"), Path("latin")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.err.find("11 pieces, 11 drawn"), std::string::npos) << r.err;
  // No part of a path may start with a dot, so "..x.ans" cannot keep its name, and neither a
  // hidden file nor a step to the parent folder can match.
  const std::regex safe_file("[A-Za-z0-9_-][A-Za-z0-9._-]*(/[A-Za-z0-9_-][A-Za-z0-9._-]*)*");
  const std::regex link("(?:href|src)=\"([^\"]*)\"");
  // Colons are not in the set, so a link with a scheme such as javascript: cannot match; the exact
  // text "data:," is the one exception.
  const std::regex safe_link("(\\.\\./\\.\\./)?[A-Za-z0-9._/-]+(#g[0-9]+)?|data:,");
  size_t pictures = 0;
  for (const auto& [name, bytes] : Tree(site)) {
    EXPECT_TRUE(std::regex_match(name, safe_file)) << name;
    // The member with 200 letters has to be shortened; the limit holds for the name with the
    // suffixes added to it.
    EXPECT_LE(fs::path(name).filename().string().size(), 80u) << name;
    // ".thumb.png" has 10 characters. The size is tested first because name.size() - 10 would wrap
    // around for a shorter name.
    pictures += name.size() > 10 && name.compare(name.size() - 10, 10, ".thumb.png") == 0;
    if (fs::path(name).extension() != ".html") continue;
    EXPECT_EQ(bytes.find("<img src=x"), std::string::npos) << name;
    for (std::sregex_iterator it(bytes.begin(), bytes.end(), link), end; it != end; ++it) {
      EXPECT_TRUE(std::regex_match((*it)[1].str(), safe_link)) << name << ": " << (*it)[1];
    }
  }
  // x and x.thumb keep their pictures apart; Same and same get files of their own.
  EXPECT_EQ(pictures, 11u);
  // x keeps x.png and x.thumb.png; the other piece gets an underscore, x.thumb_, so that neither
  // overwrites the other.
  EXPECT_NE(ReadFile(site + "/pieces/names/x.png"), ReadFile(site + "/pieces/names/x.thumb_.png"));
  EXPECT_EQ(ReadFile(site + "/pieces/names/Same.ans.orig"), Art(7));
  EXPECT_EQ(ReadFile(site + "/pieces/names/same.ans-2.orig"), Art(8));
  // Names are shown as text, and a name that is not UTF-8 is shown replaced.
  const std::string index = ReadFile(site + "/index.html");
  EXPECT_NE(index.find("&lt;img src=x onerror=alert(1)&gt;.ans"), std::string::npos);
  EXPECT_NE(index.find("caf\xc3\xa9.ans"), std::string::npos);
  EXPECT_NE(index.find("caf\xef\xbf\xbd.ans"), std::string::npos);
  // The file on disk has an underscore for the quote, the apostrophe and the space, while the
  // download attribute offers the piece's real name, escaped.
  EXPECT_NE(
      ReadFile(site + "/pieces/names/a_b_c_d.ans.html").find("download=\"a&quot;b&#39;c d.ans\""),
      std::string::npos);
}

TEST_F(Gallery, LinksPlantedInTheSiteAreRefusedBeforeAnythingRuns) {
  Put("art/a.ans", Art(1));
  Put("art/b.ans", Art(2));
  Put("victim.png", "keep");
  fs::create_directories(Path("outside"));
  const std::string site = Path("site");
  ASSERT_EQ(RunAnsiscope({"--gallery=" + site, Path("art")}).exit_code, 0);
  // Without a change the piece might be skipped as up to date; now the run has a reason to write
  // a.ans.png, the very place where the link is put.
  Put("art/a.ans", Art(10));  // to be drawn again
  fs::remove(site + "/pieces/art/a.ans.png");
  fs::create_symlink(Path("victim.png"), site + "/pieces/art/a.ans.png");
  auto before = Inodes(site);
  ProcessResult r = RunAnsiscope({"--gallery=" + site, Path("art")});
  EXPECT_EQ(r.exit_code, 64) << r.err;
  EXPECT_NE(r.err.find("a.ans.png: a link"), std::string::npos) << r.err;
  EXPECT_EQ(ReadFile(Path("victim.png")), "keep");
  // Through the link this listing also covers victim.png, so neither it nor any regular file of
  // the site was written.
  EXPECT_EQ(Inodes(site), before);
  // A folder of the site replaced by a link to one outside.
  fs::rename(site + "/pieces/art", Path("moved"));
  fs::create_symlink(Path("outside"), site + "/pieces/art");
  // Taken anew, since moving the folder away has changed what the site holds.
  before = Inodes(site);
  r = RunAnsiscope({"--gallery=" + site, Path("art")});
  EXPECT_EQ(r.exit_code, 64) << r.err;
  EXPECT_NE(r.err.find("pieces/art: a link"), std::string::npos) << r.err;
  // Writing through the linked folder would have left files here.
  EXPECT_TRUE(fs::is_empty(Path("outside")));
  EXPECT_EQ(ReadFile(Path("victim.png")), "keep");
  EXPECT_EQ(Inodes(site), before);
}

TEST_F(Gallery, EveryJobsCountMakesTheSameSite) {
  // From 5 to 38 rows, so the pieces differ in the work they need and with several jobs may finish
  // in another order than they began.
  for (int n = 0; n < 12; ++n) Put("art/p" + std::to_string(n) + ".ans", Art(n, 5 + 3 * n));
  Put("pack.zip", Zip({{"z1.ans", Art(30)}, {"z2.ans", Art(31)}}));
  ASSERT_EQ(RunAnsiscope({"--gallery=" + Path("one"), "--jobs=1", Path("art"), Path("pack.zip")})
                .exit_code,
            0);
  ASSERT_EQ(RunAnsiscope({"--gallery=" + Path("many"), "--jobs=6", Path("art"), Path("pack.zip")})
                .exit_code,
            0);
  auto one = Tree(Path("one")), many = Tree(Path("many"));
  one.erase("ansiscope-gallery.txt"), many.erase("ansiscope-gallery.txt");
  EXPECT_EQ(one, many);
  // Four files for each of the 14 pieces (.html, .png, .thumb.png, .orig) and five for the whole
  // site, the record not counted, make 61, or 64 where the player's three files were found.
  EXPECT_EQ(one.size(), 14u * 4 + 5 + (one.count("player/ansiscope.js") ? 3 : 0));
}

// A copy of the program in a folder of its own, with (or without) web files where a build
// tree's binary looks for them.
TEST_F(Gallery, ThePlayerIsCopiedFromBesideTheProgramOrSaidMissing) {
  // The copy looks for the web files relative to its own place, so the test decides whether they
  // exist, whatever the build tree holds.
  const std::string bin = Path("bin/ansiscope");
  fs::create_directories(Path("bin"));
  fs::copy_file(ANSISCOPE_BINARY, bin);
  fs::permissions(bin, fs::perms::owner_all);
  Put("art/a.ans", Art(1));
  auto gallery = [&](const std::string& site) {
    // Standard error goes to a file next to the site, bare.err, and not into it, where it would be
    // a file the gallery does not own.
    return RunShell(ShellQuote(bin) + " --gallery=" + ShellQuote(site) + " " +
                    ShellQuote(Path("art")) + " 2>" + ShellQuote(site + ".err"));
  };
  ASSERT_EQ(gallery(Path("bare")), 0);
  const std::string bare = ReadFile(Path("bare/pieces/art/a.ans.html"));
  EXPECT_NE(bare.find("<p id=\"no-player\">"), std::string::npos);
  EXPECT_NE(bare.find("<code>make web</code>"), std::string::npos);
  EXPECT_EQ(bare.find("<ansi-scope"), std::string::npos);
  EXPECT_FALSE(fs::exists(Path("bare/player")));
  EXPECT_NE(ReadFile(Path("bare.err")).find("no live player (make web adds it)"),
            std::string::npos);

  const std::string web = Path("bin/" ANSISCOPE_WEB_BUILD_RELDIR);
  // web is an absolute path with "bin/.." in it; fs::relative reduces it to a path below dir_,
  // build-web by default, because Put adds dir_ in front again.
  Put(fs::relative(web, dir_).string() + "/ansiscope.js", "/* the player */");
  // The length is given because the bytes contain NULs. These eight are the magic number and
  // version 1 that open a WebAssembly module, and they are the AGFzbQEAAAA= expected below.
  Put(fs::relative(web, dir_).string() + "/ansiscope.wasm", std::string("\0asm\1\0\0\0", 8));
  ASSERT_EQ(gallery(Path("bare")), 0);  // the same site, now with its player
  // The drawing has not changed since the run without a player, but its page must be rewritten all
  // the same.
  const std::string page = ReadFile(Path("bare/pieces/art/a.ans.html"));
  EXPECT_NE(page.find("<ansi-scope id=\"player\" autoplay cell-width=\"8\">"), std::string::npos);
  EXPECT_NE(page.find("<script src=\"../../player/ansiscope.js\">"), std::string::npos);
  EXPECT_EQ(page.find("no-player"), std::string::npos);
  EXPECT_EQ(ReadFile(Path("bare/player/ansiscope.js")), "/* the player */");
  // The text mode and code page asked for go to the players too (SAUCE's, in the bytes).
  ASSERT_EQ(
      RunShell(ShellQuote(bin) + " --gallery=" + ShellQuote(Path("modes")) +
               " --text-mode=80x50 --codepage=866 " + ShellQuote(Path("art")) + " 2>/dev/null"),
      0);
  EXPECT_NE(ReadFile(Path("modes/pieces/art/a.ans.html"))
                .find("cell-width=\"8\" text-mode=\"80x50\" codepage=\"866\">"),
            std::string::npos);
  EXPECT_EQ(ReadFile(Path("bare/player/ansiscope.wasm.js")),
            "// ansiscope.wasm as a script, for pages opened from disk.\n"
            "window.AnsiScopeWasmBase64 = \"AGFzbQEAAAA=\";\n");
  // Gone again: its copies go too.
  fs::remove_all(web);
  ASSERT_EQ(gallery(Path("bare")), 0);
  EXPECT_FALSE(fs::exists(Path("bare/player")));
}

TEST(GalleryParts, Sha256OfKnownTexts) {
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // 56 bytes long: the padding byte and the 8-byte length no longer fit in the same 64-byte block,
  // so a second block is needed.
  EXPECT_EQ(Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  // 777 is 12 blocks and 9 bytes, so the pieces begin at shifting places within a block. After
  // 1287 of them 999,999 bytes are in, and the last piece is a single byte.
  Sha256 pieces;  // fed in odd pieces, across the 64-byte blocks
  const std::string million(1000000, 'a');
  for (size_t at = 0; at < million.size(); at += 777)
    pieces.Add(std::string_view(million).substr(at, 777));
  EXPECT_EQ(pieces.HexDigest(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(GalleryParts, JsonOfInfoReports) {
  JsonValue v;
  // In the raw string the backslashes reach the parser as they are. The pair d83d, de00 is one
  // character, U+1F600, and must come out as the four bytes f0 9f 98 80, not as two characters.
  ASSERT_TRUE(ParseJson(
      R"({"file":"a\"b\\c\u00e9\ud83d\ude00","n":-12.5e3,"ok":true,"no":false,"x":null,"l":[1,[]],"o":{}})",
      &v));
  EXPECT_EQ(v.String("file"), "a\"b\\c\xc3\xa9\xf0\x9f\x98\x80");
  // A number keeps the text it was written with.
  EXPECT_EQ(v.Get("n")->text, "-12.5e3");
  EXPECT_TRUE(v.Get("ok")->flag);
  EXPECT_FALSE(v.Get("no")->flag);
  EXPECT_EQ(v.Get("x")->kind, JsonValue::Kind::kNull);
  EXPECT_EQ(v.Get("l")->items.size(), 2u);
  // In order: nothing at all, an object left open, a missing value, a comma before the end, a raw
  // control character in a string, text after the value, and an unknown escape.
  for (const char* bad : {"", "{", "{\"a\":}", "[1,]", "\"\x01\"", "{} x", "\"\\q\""}) {
    EXPECT_FALSE(ParseJson(bad, &v)) << bad;
  }
  // Correct JSON apart from its depth: the parser has to stop at a limit below 100 levels of
  // nesting.
  EXPECT_FALSE(ParseJson(std::string(100, '[') + std::string(100, ']'), &v));
}

}  // namespace
}  // namespace ansiscope::testing
