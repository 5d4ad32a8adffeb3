// The FILE operands as art items: plain files passed through, folders walked in order,
// ZIP packs read in memory with their hostile members refused, and a member shown by a
// machine exactly as the same file on disk.
#include "host/sources/art_sources.h"

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "host/sources/art_names.h"
#include "output/dump.h"
#include "pc/memory_file.h"
#include "process.h"
#include "sauce_bytes.h"
#include "test_support.h"

namespace ansiscope::testing {
namespace {

// Computed in int and then widened: 1 << 20 is 1,048,576. The "over 2 MiB" refusals below come
// from a bound of twice this.
constexpr uint64_t kMiB = 1 << 20;

// One entry for MakePack to write. The defaults let a braced pair make a regular file. Folders and
// links pass an explicit type, and their data is left unwritten. Data given as a literal ends at
// its first NUL, while data built as a std::string, such as Noise, keeps its NULs.
struct Member {
  Member(std::string name_in, std::string data_in, mode_t type_in = AE_IFREG,
         std::string link_in = "")
      : name(std::move(name_in)),
        data(std::move(data_in)),
        type(type_in),
        link(std::move(link_in)) {}
  std::string name;
  std::string data;
  mode_t type;
  std::string link;  // a symbolic link's target
};

// libarchive's write callback: out is the string whose address MakePack gives to
// archive_write_open. The return value is the number of bytes taken, so returning all of n tells
// libarchive that nothing is left to send again.
la_ssize_t AppendToString(struct archive*, void* out, const void* buf, size_t n) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(buf), n);
  return static_cast<la_ssize_t>(n);
}

// A ZIP pack written by libarchive; with a passphrase, its members are encrypted; with a
// compression ("store", "deflate"), its members are written so.
std::string MakePack(const std::vector<Member>& members, const char* passphrase = nullptr,
                     const char* compression = nullptr) {
  // Must outlive the archive handle, which appends to it through the callback up to and including
  // the close.
  std::string zip;
  struct archive* a = archive_write_new();
  // These checks are EXPECT and not ASSERT because a fatal GoogleTest assertion can only be used
  // in a function returning void, and this one returns the pack.
  EXPECT_EQ(archive_write_set_format_zip(a), ARCHIVE_OK);
  if (compression) {
    EXPECT_EQ(archive_write_set_format_option(a, "zip", "compression", compression), ARCHIVE_OK);
  }
  if (passphrase) {
    EXPECT_EQ(archive_write_set_options(a, "zip:encryption=zipcrypt"), ARCHIVE_OK);
    EXPECT_EQ(archive_write_set_passphrase(a, passphrase), ARCHIVE_OK);
  }
  // Without this the last block would be filled with zeros to the full block size, leaving bytes
  // after the ZIP's end record.
  archive_write_set_bytes_in_last_block(a, 1);
  EXPECT_EQ(archive_write_open(a, &zip, nullptr, AppendToString, nullptr), ARCHIVE_OK);
  for (const Member& m : members) {
    struct archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, m.name.c_str());
    archive_entry_set_filetype(e, m.type);
    archive_entry_set_perm(e, 0644);
    if (m.type == AE_IFLNK) archive_entry_set_symlink(e, m.link.c_str());
    // The size has to be set before the header is written, since libarchive takes no more data for
    // an entry than its size allows. A link carries its target in the entry instead, so no data is
    // written for it.
    if (m.type == AE_IFREG) archive_entry_set_size(e, static_cast<la_int64_t>(m.data.size()));
    EXPECT_EQ(archive_write_header(a, e), ARCHIVE_OK) << m.name;
    if (m.type == AE_IFREG) {
      EXPECT_EQ(archive_write_data(a, m.data.data(), m.data.size()),
                static_cast<la_ssize_t>(m.data.size()));
    }
    archive_entry_free(e);
  }
  // Closing writes the central directory, which PatchHeaders needs as well as the local headers.
  // The string is complete only after this call.
  EXPECT_EQ(archive_write_close(a), ARCHIVE_OK);
  archive_write_free(a);
  return zip;
}

// Overwrites four bytes in place, low byte first as ZIP stores numbers, whatever the host's byte
// order: 100 becomes 64 00 00 00 in hex. The caller makes sure that all four bytes lie within the
// string.
void Put32(std::string* zip, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*zip)[at + i] = static_cast<char>(value >> (8 * i));
}

// Rewrites a member's headers: each call gets the offset of the local header (signature
// PK\3\4) or central header (PK\1\2) that names it.
template <typename Patch>
void PatchHeaders(std::string* zip, const std::string& name, Patch patch) {
  // The name may also turn up inside member data, so a match counts only when a header signature
  // stands at the right distance before it. Name lengths are not compared: the name passed must
  // not be the beginning of another member's name.
  for (size_t at = zip->find(name); at != std::string::npos; at = zip->find(name, at + 1)) {
    // A local header has 30 fixed bytes before the name, a central one 46. Testing the offset
    // first keeps the unsigned subtraction from wrapping round to a huge position, at which
    // compare would throw.
    if (at >= 30 && zip->compare(at - 30, 4, "PK\3\4") == 0) patch(at - 30, false);
    if (at >= 46 && zip->compare(at - 46, 4, "PK\1\2") == 0) patch(at - 46, true);
  }
}

// The Unix file type a member's central header gives (its external attributes' top half).
void SetUnixMode(std::string* zip, const std::string& name, uint32_t mode) {
  // Only the central header has external attributes, at offset 38, so local headers are passed
  // over. Mode 0020644 is 0x21A4 and is stored as 0x21A40000.
  PatchHeaders(zip, name, [&](size_t at, bool central) {
    if (central) Put32(zip, at + 38, mode << 16);
  });
}

// A member whose headers claim a size other than its data's.
void SetClaimedSize(std::string* zip, const std::string& name, uint32_t size) {
  // The uncompressed size is at offset 22 in a local header and 24 in a central one. Both are
  // changed so that they agree on the false size; the compressed size and the data stay as
  // written.
  PatchHeaders(zip, name,
               [&](size_t at, bool central) { Put32(zip, at + (central ? 24 : 22), size); });
}

// Bytes that barely compress, so that a size test is not decided by the expansion ratio instead.
// The seed is fixed: every run gives the same bytes, and a shorter result is the beginning of a
// longer one.
std::string Noise(size_t n) {
  std::string s(n, '\0');
  uint32_t x = 12345;
  for (char& c : s) {
    x = x * 1103515245 + 12345;
    // The top byte is taken because the low bits of such a generator repeat after a short period:
    // the lowest byte alone would cycle every 256 values and compress well.
    c = static_cast<char>(x >> 24);
  }
  return s;
}

// A file's bytes ending in a SAUCE record of the given data type.
std::string WithDataType(const std::string& data, uint8_t data_type) {
  return WithSauce(data, {.data_type = data_type, .file_type = 0, .tinfo1 = 0, .tinfo2 = 0});
}

bool HasNoControls(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    // The cast matters where char is signed: there 0xC3 would be negative, and every UTF-8 letter
    // would count as a control.
    const uint8_t c = static_cast<uint8_t>(text[i]);
    if (c < 32 || c == 127) return false;
    if (c == 0xC2 && i + 1 < text.size() && static_cast<uint8_t>(text[i + 1]) <= 0x9F) return false;
  }
  return true;
}

// Everything one walk gave, copied out so that it outlasts the ArtSources. The order list alone
// shows how items and refusals were interleaved.
struct Walked {
  std::vector<ArtItem> items;
  std::vector<std::string> refusals;
  std::vector<std::string> order;  // labels of items and "!" + refusal lines, as they came
  ArtCounts counts;
};

// Drains an ArtSources over the operands and returns what came out. Each item and refusal is also
// checked here for rules that hold for any input, so every test that walks something tests them
// too: no control characters in what is shown, and no name part that could change a path.
Walked Walk(const std::vector<std::string>& operands, const ArtLimits& limits = {}) {
  ArtSources sources(operands, limits);
  Walked w;
  // Both are reused for each call to Next, so the loop copies them into the result before asking
  // again.
  ArtItem item;
  std::string refusal;
  for (;;) {
    const ArtStep step = sources.Next(&item, &refusal);
    if (step == ArtStep::kEnd) break;
    if (step == ArtStep::kItem) {
      EXPECT_TRUE(HasNoControls(item.label)) << item.label;
      std::vector<std::string> parts = {item.file_name, item.stem};
      // Splits the folder at its slashes: "acid-96/sub" gives "acid-96" and "sub". On the last
      // part find returns npos, substr takes the rest and the loop ends. An empty folder adds no
      // part, but a doubled slash would add an empty one and fail the check below.
      for (size_t begin = 0, end = 0; !item.folder.empty() && end != std::string::npos;
           begin = end + 1) {
        end = item.folder.find('/', begin);
        parts.push_back(item.folder.substr(begin, end - begin));
      }
      for (const std::string& part : parts) {
        EXPECT_TRUE(HasNoControls(part) && part.find('/') == std::string::npos) << part;
        // A part that is empty, "." or ".." would name a different folder once the parts are
        // joined into a path.
        EXPECT_TRUE(part != "" && part != "." && part != "..") << item.label;
      }
      w.items.push_back(item);
      w.order.push_back(item.label);
    } else {
      EXPECT_TRUE(HasNoControls(refusal)) << refusal;
      w.refusals.push_back(refusal);
      w.order.push_back("!" + refusal);
    }
  }
  EXPECT_EQ(sources.Next(&item, &refusal), ArtStep::kEnd);  // and stays at the end
  w.counts = sources.counts();
  // The reader's own totals must match what was received, so an item or refusal cannot be counted
  // without being handed over, or the reverse.
  EXPECT_EQ(w.counts.items, w.items.size());
  EXPECT_EQ(w.counts.refused, w.refusals.size());
  return w;
}

// Joins the three names so that one comparison covers them. An item without a folder starts with
// the bare separator, as in " | notes.xyz | notes".
std::string Names(const ArtItem& item) {
  return item.folder + " | " + item.file_name + " | " + item.stem;
}

TEST(ArtNames, SafeForTerminalsAndPaths) {
  // Each row has the raw text, its form for display and its form as one part of a path. Some
  // literals are split because a hex escape takes every hex digit after it: \x9b followed directly
  // by 5 would be read as a single escape.
  struct Case {
    std::string text, harmless, part;
  } cases[] = {
      {"plain.ans", "plain.ans", "plain.ans"},
      {"\x1b[2Jx\x07", "?[2Jx?", "_[2Jx_"},
      {"del\x7f", "del?", "del_"},
      {"c1\xc2\x9b"
       "5m",
       "c1?5m", "c1_5m"},  // U+009B, CSI, as UTF-8
      {"raw\x9b"
       "5m",
       "raw?5m", "raw_5m"},                           // CSI as a stray byte
      {"caf\xc3\xa9", "caf\xc3\xa9", "caf\xc3\xa9"},  // UTF-8 stays
      {"latin\xe9", "latin\xe9", "latin\xe9"},        // a stray byte that is no control
      {"..", "..", "_"},
      {".", ".", "_"},
      {"", "", "_"},
      {"a\\b", "a\\b", "a_b"},
  };
  for (const Case& c : cases) {
    // The display form replaces only controls, with '?', and leaves dots and backslashes. The path
    // form uses '_' and also replaces the backslash and the names "", "." and "..". The two bytes
    // of U+009B become one mark, not two.
    EXPECT_EQ(HarmlessText(c.text), c.harmless) << c.text;
    EXPECT_EQ(SafeNamePart(c.text), c.part) << c.text;
  }
  // 0x81 alone is not valid UTF-8, so the name is read as CP437. The second check gives a name
  // that is already valid UTF-8, which must come back unchanged rather than be converted twice.
  EXPECT_EQ(PackNameAsUtf8("\x81"
                           "ber.ans"),
            "\xc3\xbc"
            "ber.ans");  // CP437 u-umlaut
  EXPECT_EQ(PackNameAsUtf8("\xc3\xbc"
                           "ber.ans"),
            "\xc3\xbc"
            "ber.ans");
}

TEST(ArtNames, ArtByExtensionAndStems) {
  for (const char* name : {"a.ans", "A.ANS", "x.Asc", "x.ice", "FILE_ID.DIZ", "x.nfo", "x.txt",
                           "x.bin", "x.xb", "x.adf", "x.idf", "a.b.ans"}) {
    EXPECT_TRUE(HasArtExtension(name)) << name;
  }
  // The whole extension has to match, so "ansi" and "an" both fail. ".ans" fails because a leading
  // dot starts a name, not an extension; StemOf treats ".nfo" the same way below.
  for (const char* name : {"x.exe", "x.zip", "ans", ".ans", "x.ansi", "x.", "x.an"}) {
    EXPECT_FALSE(HasArtExtension(name)) << name;
  }
  EXPECT_EQ(StemOf("x.tar.ans"), "x.tar");
  EXPECT_EQ(StemOf(".nfo"), ".nfo");
  EXPECT_EQ(StemOf("noext"), "noext");
  EXPECT_EQ(LastComponent("a/b//"), "b");
  EXPECT_EQ(LastComponent("/"), "");
  // In SAUCE, data type 1 is character art, 5 binary text and 6 XBin. The type decides, not the
  // mere presence of a record.
  EXPECT_TRUE(SauceMarksArt(WithDataType("x", 1)));
  EXPECT_TRUE(SauceMarksArt(WithDataType("x", 5)));
  EXPECT_TRUE(SauceMarksArt(WithDataType("x", 6)));
  EXPECT_FALSE(SauceMarksArt(WithDataType("x", 2)));  // a bitmap
  // The record has to be the very end of the file: one byte after it and it no longer counts.
  EXPECT_FALSE(SauceMarksArt(WithDataType("x", 1) + "\n"));
}

// The pack every hostile case lives in, with art before, between and after them.
std::string HostilePack() {
  // The order here is the order expected in the test below. big.ans is 1024 bytes over the 2 MiB
  // bound but hardly compresses, while bomb.ans is exactly at the bound, so each can be refused
  // for one reason only.
  std::string pack = MakePack({
      {"art.ans", "\x1b[1;31mHello"},
      {"FILE_ID.DIZ", "a diz"},
      {"setup.exe", "MZ not art"},
      {"../escape.ans", "up"},
      {"/etc/absolute.ans", "abs"},
      {"sub/", "", AE_IFDIR},
      {"sub/deep/inner.nfo", "nfo"},
      {"dos\\old\\x.asc", "backslashes"},
      {"..\\climb.ans", "up"},
      {"link.ans", "", AE_IFLNK, "/etc/passwd"},
      {"dev.ans", "", AE_IFLNK, "/dev/sda"},
      {"big.ans", Noise(2 * kMiB + 1024)},
      {"bomb.ans", std::string(2 * kMiB, 'A')},  // within the bound, 1000:1
      {"noext", WithDataType("sauce art", 1)},
      {"picture", WithDataType("a bitmap", 2)},
      {"__MACOSX/._art.ans", "fork"},
      {"evil\x1b]0;title\x07.ans", "ctl"},
      {"after.ans", "the end"},
  });
  // dev.ans is written as a link, and this changes its type afterwards. Its name must stay unique
  // in the pack for the patch to reach it alone.
  SetUnixMode(&pack, "dev.ans", 0020644);  // a character device
  return pack;
}

TEST(ArtPacks, ArtMembersComeInOrderAndHostileOnesAreRefused) {
  const std::string dir = TempDir();
  WriteFile(dir + "/acid-96.zip", HostilePack());
  ArtLimits limits;
  limits.member_bytes = 2 * kMiB;
  const Walked w = Walk({dir + "/acid-96.zip"}, limits);
  const std::string p = dir + "/acid-96.zip:";
  const std::vector<std::string> want = {
      p + "art.ans",
      p + "FILE_ID.DIZ",
      "!" + p + "../escape.ans: refused: a '..' component",
      "!" + p + "/etc/absolute.ans: refused: an absolute path",
      p + "sub/deep/inner.nfo",
      p + "dos/old/x.asc",  // libarchive gives the DOS separators as '/'
      "!" + p + "../climb.ans: refused: a '..' component",
      "!" + p + "link.ans: refused: a symbolic link",
      "!" + p + "dev.ans: refused: a device",
      "!" + p + "big.ans: refused: over 2 MiB",
      "!" + p + "bomb.ans: refused: expands over 200:1 (a zip bomb)",
      p + "noext",
      p + "evil?]0;title?.ans",
      p + "after.ans",
  };
  // The eighteen members are all accounted for: seven items, seven refusals, three skipped, and
  // the folder entry "sub/", which is neither shown nor counted.
  EXPECT_EQ(w.order, want);
  EXPECT_EQ(w.counts.skipped, 3u);  // setup.exe, picture, the resource fork
  ASSERT_EQ(w.items.size(), 7u);
  EXPECT_EQ(w.items[0].place, ArtPlace::kMemory);
  EXPECT_EQ(w.items[0].bytes, "\x1b[1;31mHello");
  // A member held in memory has no path to open; its bytes are the only way to its content.
  EXPECT_EQ(w.items[0].path, "");
  EXPECT_EQ(Names(w.items[0]), "acid-96 | art.ans | art");
  EXPECT_EQ(Names(w.items[1]), "acid-96 | FILE_ID.DIZ | FILE_ID");
  EXPECT_EQ(Names(w.items[2]), "acid-96/sub/deep | inner.nfo | inner");
  EXPECT_EQ(Names(w.items[3]), "acid-96/dos/old | x.asc | x");
  EXPECT_EQ(w.items[3].bytes, "backslashes");
  EXPECT_EQ(Names(w.items[4]), "acid-96 | noext | noext");
  EXPECT_EQ(Names(w.items[5]), "acid-96 | evil_]0;title_.ans | evil_]0;title_");
  EXPECT_EQ(w.items[6].bytes, "the end");
}

TEST(ArtPacks, SizeBoundHoldsWhileDecompressingWhateverTheHeadersSay) {
  const std::string dir = TempDir();
  // The real data is 3 MiB, over the 2 MiB bound, while the patched headers claim 100 bytes. Only
  // counting the bytes as they come out can refuse it, and ok.ans shows that the pack is still
  // read afterwards.
  std::string pack = MakePack({{"liar.ans", Noise(3 * kMiB)}, {"ok.ans", "fine"}});
  SetClaimedSize(&pack, "liar.ans", 100);
  WriteFile(dir + "/liar.zip", pack);
  ArtLimits limits;
  limits.member_bytes = 2 * kMiB;
  const Walked w = Walk({dir + "/liar.zip"}, limits);
  EXPECT_EQ(w.order,
            (std::vector<std::string>{"!" + dir + "/liar.zip:liar.ans: refused: over 2 MiB",
                                      dir + "/liar.zip:ok.ans"}));
}

TEST(ArtPacks, ManySmallBombsAreCaughtAllTogether) {
  // Each member stays under the bomb's size, the pack as a whole expands 1000:1.
  std::vector<Member> members;
  for (int i = 0; i < 8; ++i)
    members.push_back({"m" + std::to_string(i) + ".ans", std::string(900 * 1024, ' ')});
  const std::string dir = TempDir();
  WriteFile(dir + "/blanks.zip", MakePack(members));
  const Walked w = Walk({dir + "/blanks.zip"});
  // The limit on the whole pack ends its reading. m0.ans has already been handed over, m1.ans
  // crosses the limit, and the six after it give neither an item nor a refusal.
  ASSERT_EQ(w.refusals.size(), 1u);
  EXPECT_EQ(w.refusals[0], dir +
                               "/blanks.zip: cannot read the pack: its members expand over "
                               "200:1 all together (a zip bomb) (at m1.ans)");
  EXPECT_EQ(w.items.size(), 1u);
}

TEST(ArtPacks, MemberThatCannotBeReadIsRefusedAndTheNextRead) {
  std::string damaged = MakePack({{"bad.ans", Noise(3000)}, {"ok.ans", "fine"}});
  // The first match is the name in the local header, so 1000 bytes on lies inside the 3000 bytes
  // of noise. XOR with a nonzero value is certain to change the byte.
  damaged[damaged.find("bad.ans") + 1000] ^= 0x55;  // its stored bytes: the CRC fails
  std::string imploded = MakePack({{"bad.ans", "an old DOS packer's"}, {"ok.ans", "fine"}});
  PatchHeaders(&imploded, "bad.ans", [&](size_t at, bool central) {
    // The method is at offset 8 in a local header and 10 in a central one. Only its low byte is
    // written; the high byte is already zero.
    imploded[at + (central ? 10 : 8)] = 6;  // method 6, implode, which libarchive lacks
  });
  for (const std::string& pack : {damaged, imploded}) {
    const std::string dir = TempDir();
    WriteFile(dir + "/p.zip", pack);
    const Walked w = Walk({dir + "/p.zip"});
    ASSERT_EQ(w.order.size(), 2u);
    const std::string refused = "!" + dir + "/p.zip:bad.ans: refused: ";
    // Only the beginning is compared, since the rest is libarchive's wording; the next check asks
    // just that some reason follows.
    EXPECT_EQ(w.order[0].substr(0, refused.size()), refused);
    EXPECT_GT(w.order[0].size(), refused.size());  // libarchive's reason
    EXPECT_EQ(w.order[1], dir + "/p.zip:ok.ans");
  }
}

// A member compressed with LZMA whose header asks for a 4 GiB dictionary is refused before
// its decoder starts, as is every method but store, deflate and bzip2; the next is read.
TEST(ArtPacks, MemberWhoseDecoderWouldTakeUnboundedMemoryIsRefused) {
  // The length is given because the bytes include a NUL: without it the string would stop after
  // three bytes.
  const std::string lzma_header = std::string("\x09\x14\x05\x00\x5d\xff\xff\xff\xff", 9);
  struct Case {
    int method;
    const char* name;
  };
  for (const Case& c : {Case{14, "lzma"}, Case{95, "xz"}, Case{98, "ppmd-1"}, Case{93, "zstd"}}) {
    // The pack is written with "store" so that these bytes stand in the file exactly as given.
    // Changing the method number then makes them look like another method's data.
    std::string pack =
        MakePack({{"big.ans", lzma_header + Noise(200)}, {"ok.ans", "fine"}}, nullptr, "store");
    PatchHeaders(&pack, "big.ans", [&](size_t at, bool central) {
      pack[at + (central ? 10 : 8)] = static_cast<char>(c.method);
    });
    const std::string dir = TempDir();
    WriteFile(dir + "/p.zip", pack);
    const Walked w = Walk({dir + "/p.zip"});
    ASSERT_EQ(w.order.size(), 2u) << c.name;
    EXPECT_EQ(w.order[0], "!" + dir + "/p.zip:big.ans: refused: compressed with " + c.name +
                              " (only stored, deflated and bzip2 members are read)");
    EXPECT_EQ(w.order[1], dir + "/p.zip:ok.ans");
  }
}

// An encrypted member is left unread: art by its name is refused in one line, the rest
// skipped; a member whose data the reader cannot get through is refused and the pack read
// again past it. Either way the members after it are shown.
TEST(ArtPacks, EncryptedAndUnreadableMembersAreRefusedAndTheLaterOnesShown) {
  std::string text;
  // Varied but repeatable text: the numbers run 0, 919, 838 and so on. It compresses, yet leaves a
  // stream long enough for the byte changed below, 200 past the name, to fall inside it.
  for (int i = 0; i < 500; ++i) text += "line " + std::to_string(i * 7919 % 1000) + "\r\n";
  std::string pack = MakePack({{"first.ans", "first"},
                               {"secret.ans", "hidden art"},
                               {"setup.exe", "hidden program"},
                               {"broken.ans", text},
                               {"after.ans", "after"}});
  for (const char* name : {"secret.ans", "setup.exe"}) {
    PatchHeaders(&pack, name, [&](size_t at, bool central) {
      // Only the flag is set, and the data itself stays plain, so the refusal has to come from the
      // header and not from a failed decryption.
      pack[at + (central ? 8 : 6)] |= 1;  // general purpose flags: encrypted
    });
  }
  pack[pack.find("broken.ans") + 200] ^= 0x55;  // inside its deflate stream
  const std::string dir = TempDir();
  WriteFile(dir + "/pack.zip", pack);
  const Walked w = Walk({dir + "/pack.zip"});
  const std::string p = dir + "/pack.zip:";
  ASSERT_EQ(w.order.size(), 4u) << w.order[0];
  EXPECT_EQ(w.order[0], p + "first.ans");
  EXPECT_EQ(w.order[1], "!" + p + "secret.ans: refused: encrypted (no password is asked for)");
  const std::string unreadable = "!" + p + "broken.ans: refused: unreadable: ";
  EXPECT_EQ(w.order[2].substr(0, unreadable.size()), unreadable) << w.order[2];
  EXPECT_EQ(w.order[3], p + "after.ans");
  EXPECT_EQ(w.counts.skipped, 1u);  // setup.exe
}

TEST(ArtPacks, UnreadablePackIsOneLineAndWhatCameBeforeStays) {
  // The second member is 5000 bytes of noise so that a cut 500 bytes past its name falls within
  // its data. That cut also loses the central directory, which comes after all members.
  const std::string good = MakePack({{"one.ans", "first"}, {"two.ans", Noise(5000)}});
  struct Case {
    std::string what, bytes;
    std::vector<std::string> items;
    const char* refusal;  // after "pack.zip: cannot read the pack: "; null: none
    const char* member;   // a refused member's line before it, or null
  } cases[] = {
      // libarchive's own words follow for these.
      {"garbage after the signature", "PK\3\4" + std::string(100, 'x'), {}, "", nullptr},
      {"cut inside the second member",
       good.substr(0, good.find("two.ans") + 500),
       {"one.ans"},
       "",
       "pack.zip:two.ans: refused: unreadable: "},
      {"empty", MakePack({}), {}, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const std::string dir = TempDir();
    WriteFile(dir + "/pack.zip", c.bytes);
    // A second operand after the pack shows that a pack that fails does not stop the walk.
    WriteFile(dir + "/next.ans", "next");
    const Walked w = Walk({dir + "/pack.zip", dir + "/next.ans"});
    std::vector<std::string> labels;
    for (const ArtItem& item : w.items) labels.push_back(item.label);
    std::vector<std::string> want;
    for (const std::string& name : c.items) want.push_back(dir + "/pack.zip:" + name);
    want.push_back(dir + "/next.ans");
    EXPECT_EQ(labels, want) << c.what;
    // Null means that no refusal is expected, as for a valid pack without members. An empty string
    // still expects one, with wording left to libarchive.
    if (!c.refusal) {
      EXPECT_TRUE(w.refusals.empty()) << c.what;
    } else {
      ASSERT_EQ(w.refusals.size(), c.member ? 2u : 1u) << c.what;
      if (c.member) {
        const std::string member = dir + "/" + c.member;
        EXPECT_EQ(w.refusals[0].substr(0, member.size()), member) << c.what;
      }
      const std::string line = dir + "/pack.zip: cannot read the pack: " + c.refusal;
      EXPECT_EQ(w.refusals.back().substr(0, line.size()), line) << c.what;
      // With an empty expected text something must follow the fixed words, so the line has to be
      // strictly longer. With a given text, subtracting one lets the line end right there.
      EXPECT_GT(w.refusals.back().size(), line.size() - (*c.refusal ? 1 : 0)) << c.what;
    }
  }
}

TEST(ArtFolders, WalkedInPathOrderWithPacksInside) {
  const std::string root = TempDir();
  const std::string art = root + "/art";
  // Parents come before their children because mkdir makes one level at a time. The empty entry
  // makes the art folder itself, and "/void" stays empty to show that such a folder adds nothing.
  for (const char* sub : {"", "/sub", "/sub/deep", "/packs", "/void"})
    mkdir((art + sub).c_str(), 0755);
  WriteFile(art + "/art.ans", "art");
  WriteFile(art + "/FILE_ID.DIZ", "diz");
  WriteFile(art + "/Zed.ICE", "ice");
  WriteFile(art + "/setup.exe", "MZ");
  WriteFile(art + "/noext", WithDataType("sauce art", 1));
  WriteFile(art + "/picture", WithDataType("bitmap", 2));
  WriteFile(art + "/evil\x1b]0;t\x07.ans", "ctl");
  WriteFile(art + "/sub/z.txt", "z");
  WriteFile(art + "/sub/deep/inner.nfo", "nfo");
  // The link leads from art/sub back to art, so a walk that followed it would never end. The link
  // to a file just below is followed and shown under its own name.
  ASSERT_EQ(symlink("..", (art + "/sub/loop").c_str()), 0);
  ASSERT_EQ(symlink("art.ans", (art + "/link.ans").c_str()), 0);
  ASSERT_EQ(mkfifo((art + "/fifo.ans").c_str(), 0644), 0);  // opening it would block
  WriteFile(art + "/packs/acid-96.zip",
            MakePack({{"a.ans", "pa"}, {"x/b.ans", "pb"}, {"../up.ans", "up"}, {"x.exe", "MZ"}}));
  // The trailing slash must neither be doubled in the labels nor leave the folder without a name:
  // items still get "art".
  const Walked w = Walk({art + "/"});
  const std::string a = art + "/";
  const std::vector<std::string> want = {
      a + "FILE_ID.DIZ",
      a + "Zed.ICE",
      a + "art.ans",
      a + "evil?]0;t?.ans",
      a + "link.ans",
      a + "noext",
      a + "packs/acid-96.zip:a.ans",
      a + "packs/acid-96.zip:x/b.ans",
      "!" + a + "packs/acid-96.zip:../up.ans: refused: a '..' component",
      a + "sub/deep/inner.nfo",
      a + "sub/z.txt",
  };
  // Names sort by byte, so capitals come before small letters. Files and folders share one order,
  // which puts the pack's members between noext and the sub folder.
  EXPECT_EQ(w.order, want);
  EXPECT_EQ(w.counts.skipped, 5u);  // setup.exe, picture, fifo.ans, sub/loop, x.exe
  ASSERT_EQ(w.items.size(), 10u);
  std::vector<std::string> names;
  for (const ArtItem& item : w.items) names.push_back(Names(item));
  EXPECT_EQ(names,
            (std::vector<std::string>{
                "art | FILE_ID.DIZ | FILE_ID", "art | Zed.ICE | Zed", "art | art.ans | art",
                "art | evil_]0;t_.ans | evil_]0;t_", "art | link.ans | link", "art | noext | noext",
                "art/packs/acid-96 | a.ans | a", "art/packs/acid-96/x | b.ans | b",
                "art/sub/deep | inner.nfo | inner", "art/sub | z.txt | z"}));
  EXPECT_EQ(w.items[0].place, ArtPlace::kPath);
  EXPECT_EQ(w.items[0].path, a + "FILE_ID.DIZ");
  EXPECT_EQ(w.items[3].path, a + "evil\x1b]0;t\x07.ans");  // opened by its real name
  EXPECT_EQ(w.items[6].place, ArtPlace::kMemory);
  EXPECT_EQ(w.items[7].bytes, "pb");

  // The folder named by "." takes its real name.
  const Walked here = Walk({art + "/sub/deep/."});
  ASSERT_EQ(here.items.size(), 1u);
  EXPECT_EQ(Names(here.items[0]), "deep | inner.nfo | inner");
}

TEST(ArtOperands, EachInOrderAndOnlyRegularFilesSniffed) {
  const std::string dir = TempDir();
  WriteFile(dir + "/notes.xyz", "any name is art when named");
  mkdir((dir + "/folder").c_str(), 0755);
  WriteFile(dir + "/folder/in.ans", "in");
  WriteFile(dir + "/pack.zip", MakePack({{"m.ans", "member"}}));
  // A pack with an art extension: its content decides, so its member is shown and not the ZIP's
  // raw bytes.
  WriteFile(dir + "/packed.ans", MakePack({{"inside.ans", "by signature"}}));
  // Nothing writes to this pipe, so opening it to look for a signature would block the test. As an
  // operand it is passed through by path, whereas the pipe inside a folder above is skipped.
  ASSERT_EQ(mkfifo((dir + "/pipe").c_str(), 0644), 0);
  const Walked w =
      Walk({dir + "/notes.xyz", dir + "/folder", dir + "/pack.zip", dir + "/gone.ans", "-",
            dir + "/pipe", "/dev/null", dir + "/packed.ans", dir + "/tab\there.ans"});
  std::vector<std::string> got;
  for (const ArtItem& item : w.items) {
    const char* place = item.place == ArtPlace::kMemory ? "memory"
                        : item.place == ArtPlace::kPath ? "path"
                                                        : "stdin";
    got.push_back(std::string(place) + " " + item.label + " | " + Names(item));
  }
  EXPECT_EQ(got, (std::vector<std::string>{
                     "path " + dir + "/notes.xyz |  | notes.xyz | notes",
                     "path " + dir + "/folder/in.ans | folder | in.ans | in",
                     "memory " + dir + "/pack.zip:m.ans | pack | m.ans | m",
                     "path " + dir + "/gone.ans |  | gone.ans | gone",
                     "stdin - |  | stdin | stdin",
                     "path " + dir + "/pipe |  | pipe | pipe",
                     "path /dev/null |  | null | null",
                     "memory " + dir + "/packed.ans:inside.ans | packed | inside.ans | inside",
                     "path " + dir + "/tab?here.ans |  | tab_here.ans | tab_here",
                 }));
  EXPECT_TRUE(w.refusals.empty());
  EXPECT_EQ(w.counts.skipped, 0u);
  // A file that does not exist is still handed over as an item and not refused, so the failure is
  // left to whoever opens the path.
  EXPECT_EQ(w.items[3].path, dir + "/gone.ans");
  EXPECT_EQ(w.items[4].path, "-");
  // Label and file name are cleaned separately, but the path keeps the tab, as the file could not
  // be opened otherwise.
  EXPECT_EQ(w.items[8].path, dir + "/tab\there.ans");
}

// The whole screen as text, with the same default DisplayInfo each time, so two dumps differ only
// where the screens do.
std::string DumpOf(TestMachine& t) {
  ScreenSnapshot screen;
  ConSnapshot(t.m.console, screen);
  return FormatDump(screen, DisplayInfo{});
}

TEST(ArtMemoryFile, MemberRunsAsTheSameFileOnDisk) {
  // Past the 64 KiB read-ahead, so the program reads the member in several blocks.
  std::string art = "\x1b[2J";
  for (int i = 0; i < 2000; ++i) {
    art +=
        "\x1b[" + std::to_string(31 + i % 7) + "mline " + std::to_string(i) + " \xdb\xb2\xb1\r\n";
  }
  // The cursor goes to row 5, column 10, to leave a word at a known place for the Row checks. 0x1A
  // is the DOS end-of-file mark, and the 128 bytes after it take up the length of a SAUCE record.
  art += "\x1b[5;10H\x1b[1;44mend\x1a" + std::string(128, 'S');
  const std::string dir = TempDir();
  WriteFile(dir + "/art.ans", art);
  WriteFile(dir + "/pack.zip", MakePack({{"art.ans", art}}));
  ArtSources sources({dir + "/pack.zip"});
  ArtItem item;
  std::string refusal;
  ASSERT_EQ(sources.Next(&item, &refusal), ArtStep::kItem);
  // Unpacking must give the exact bytes first; otherwise a difference between the two machines
  // could come from the pack and not from the way the file is served.
  ASSERT_EQ(item.bytes, art);

  // Declared before the machines that get its address, so it is destroyed after them. The name
  // given here is the one the program has to ask for.
  MemoryFile member("art.ans", item.bytes);
  TestMachine from_memory(Adapter::kVga, &member);
  TestMachine from_disk;
  EXPECT_EQ(from_memory.Run("art.ans"), from_disk.Run(dir + "/art.ans"));
  EXPECT_EQ(from_memory.Row(5), from_disk.Row(5));
  // Two equal blank rows would pass the comparison above, so this makes sure that the art was
  // really drawn.
  EXPECT_NE(from_disk.Row(5).find("end"), std::string::npos);
  EXPECT_EQ(DumpOf(from_memory), DumpOf(from_disk));

  // Only its own name is there.
  TestMachine other(Adapter::kVga, &member);
  other.Run("other.ans");
  EXPECT_EQ(other.Row(1), "File Not Found.");
}

}  // namespace
}  // namespace ansiscope::testing
