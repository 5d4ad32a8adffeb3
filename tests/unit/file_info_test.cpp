// --info says what the picture will show: the format, its size, its colours and glyphs as
// the loader draws them and where each came from; the file type's meaning; no empty line;
// JSON that a parser takes whatever the bytes of a name; packs and folders member by member.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "process.h"
#include "sauce_bytes.h"
#include "zip_bytes.h"

namespace ansiscope::testing {
namespace {

std::string Fixture(const char* name) {
  return ReadFile(FixturePath(std::string("formats/") + name));
}

TEST(FileInfo, ReportsThePictureAsItIsDrawn) {
  // 202 columns by the file type, though TInfo1 says 80.
  const std::string wide_bin =
      WithSauce(std::string(202 * 2 * 3, '\x41'), {.data_type = 5, .file_type = 101, .tinfo1 = 80});
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> args;
    std::vector<std::string> text;  // lines the report holds
    std::vector<std::string> json;  // pieces of the JSON object
  } cases[] = {
      {"xbin.xb",
       Fixture("full.xb"),
       {},
       {"format: XBin, drawn", "width: 16 columns (header)", "height: 5 rows (header)",
        "colours: iCE colours (header)", "glyphs: the file's own, 8x8, 512 glyphs (the file)"},
       {"\"ice\":true,\"ice_from\":\"header\"", "\"columns\":16", "\"format\":\"XBin\""}},
      {"xbin.xb",
       Fixture("full.xb"),
       {"--ice=off"},
       {"colours: blinking (option)"},
       {"\"ice\":false,\"ice_from\":\"option\""}},
      {"art.adf",
       Fixture("art.adf"),
       {},
       {"format: ADF, drawn", "width: 80 columns (the format)",
        "colours: iCE colours (the format)"},
       {"\"ice_from\":\"the format\""}},
      {"art.idf",
       Fixture("art.idf"),
       {},
       {"format: IDF, drawn", "width: 40 columns (header)", "colours: iCE colours (the format)"},
       {"\"rows\":2"}},
      {"wide.bin",
       wide_bin,
       {},
       {"file type: 101 (202 columns)", "tinfo: 80 25 0 0", "width: 202 columns (SAUCE)",
        "height: 3 rows (the file)", "colours: blinking (SAUCE)"},
       {"\"file_type_name\":\"202 columns\"", "\"columns\":202", "\"tinfo1\":80"}},
      {"tundra.tnd",
       Fixture("art.tnd"),
       {},
       {"format: Tundra, drawn", "colours: 24-bit (the file)", "file type: 8 (TundraDraw)"},
       {"\"true_colour\":true"}},
      {"art.ans",
       WithSauce("\x1b[1mhi", {.flags = 0x01}),
       {},
       {"format: text, run by the program", "width: 80 columns (default)",
        "height: 25 rows (the screen)", "colours: iCE colours (SAUCE)", "file type: 1 (ANSi)"},
       {"\"format\":\"text\"", "\"newline\":\"dos\""}},
      {"unknown.ans",
       WithSauce("x", {.data_type = 1, .file_type = 77}),
       {},
       {"file type: 77 (unknown)"},
       {"\"file_type_name\":\"unknown\""}},
  };
  const std::string dir = TempDir() + "/info";
  RunShell("mkdir -p " + ShellQuote(dir));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.args.empty() ? "" : " " + c.args[0]));
    WriteFile(dir + "/" + c.name, c.bytes);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "--info");
    args.push_back(dir + "/" + c.name);
    ProcessResult text = RunAnsiscope(args);
    EXPECT_EQ(text.exit_code, 0) << text.err;
    for (const std::string& line : c.text) {
      EXPECT_NE(text.out.find("\n" + line + "\n"), std::string::npos) << line << " in\n"
                                                                      << text.out;
    }
    // No line without its value: the record's empty fields (group, font name...) are left out.
    EXPECT_EQ(text.out.find(":\n"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find(": \n"), std::string::npos) << text.out;
    args[0] = "--info=json";
    ProcessResult json = RunAnsiscope(args);
    for (const std::string& piece : c.json) {
      EXPECT_NE(json.out.find(piece), std::string::npos) << piece << " in\n" << json.out;
    }
  }
}

// A pipe can be read only once: its canvas is described from the same bytes as its record,
// as a file's is, not read again (and found empty) by the loader.
TEST(FileInfo, PipesAndFifosReadOnce) {
  const std::string dir = TempDir() + "/info_pipe";
  RunShell("mkdir -p " + ShellQuote(dir));
  const std::string file = dir + "/full.xb";
  WriteFile(file, Fixture("full.xb"));
  const ProcessResult from_file = RunAnsiscope({"--info", file});
  ASSERT_NE(from_file.out.find("width: 16 columns (header)"), std::string::npos) << from_file.out;
  const ProcessResult piped = RunAnsiscopeWithInput({"--info", "/dev/stdin"}, Fixture("full.xb"));
  EXPECT_EQ(piped.exit_code, 0) << piped.err;
  EXPECT_EQ(piped.out, from_file.out);
  const std::string fifo = dir + "/fifo.xb";
  RunShell("rm -f " + ShellQuote(fifo) + " && mkfifo " + ShellQuote(fifo) + " && (cat " +
           ShellQuote(file) + " > " + ShellQuote(fifo) + " &)");
  const ProcessResult fifo_info = RunAnsiscope({"--info", fifo});
  EXPECT_EQ(fifo_info.exit_code, 0) << fifo_info.err;
  EXPECT_EQ(fifo_info.out, from_file.out);
}

TEST(FileInfo, JsonIsUtf8WhateverTheBytesOfTheName) {
  const std::string dir = TempDir() + "/latin1";
  RunShell("mkdir -p " + ShellQuote(dir));
  WriteFile(dir + "/caf\xe9.ans", WithSauce("art", {.title = "caf\x82"}));
  // A JSON parser takes the line as UTF-8: the name's E9h is the Latin-1 character it meant.
  const int code = RunShell(
      "$A --info=json " + ShellQuote(dir) +
      "/caf*.ans | python3 -c '"
      "import json, sys\n"
      "record = json.loads(sys.stdin.buffer.read().decode(\"utf-8\"))\n"
      "assert record[\"file\"].endswith(\"/caf\\u00e9.ans\"), record[\"file\"]\n"
      "assert record[\"sauce\"][\"title\"] == \"caf\\u00e9\", record[\"sauce\"][\"title\"]\n'");
  EXPECT_EQ(code, 0);
}

TEST(FileInfo, PacksAndFoldersMemberByMember) {
  const std::string dir = TempDir() + "/walk";
  RunShell("mkdir -p " + ShellQuote(dir) + "/folder/sub");
  WriteFile(
      dir + "/pack.zip",
      Zip({{"b/one.ans", "one"}, {"readme.doc", "not art"}, {"two.xb", Fixture("plain.xb")}}));
  WriteFile(dir + "/folder/sub/three.pcb", "@X1Fthree");
  WriteFile(dir + "/folder/four.tnd", Fixture("pc.tnd"));
  WriteFile(dir + "/folder/notes.doc", "not art");
  ProcessResult text = RunAnsiscope({"--info", dir + "/pack.zip", dir + "/folder"});
  EXPECT_EQ(text.exit_code, 0) << text.err;
  std::vector<std::string> heads;
  for (size_t at = 0; (at = text.out.find("== ", at)) != std::string::npos; ++at) {
    heads.push_back(text.out.substr(at + 3, text.out.find('\n', at) - at - 3));
  }
  const std::vector<std::string> want = {dir + "/pack.zip:b/one.ans", dir + "/pack.zip:two.xb",
                                         dir + "/folder/four.tnd", dir + "/folder/sub/three.pcb"};
  EXPECT_EQ(heads, want) << text.out;
  EXPECT_NE(text.out.find("format: XBin, drawn"), std::string::npos);
  EXPECT_NE(text.out.find("format: PCBoard, drawn"), std::string::npos);

  ProcessResult json = RunAnsiscope({"--info=json", dir + "/pack.zip", dir + "/folder"});
  EXPECT_EQ(std::count(json.out.begin(), json.out.end(), '\n'), 4) << json.out;
  EXPECT_NE(json.out.find("{\"file\":\"" + dir + "/pack.zip:two.xb\""), std::string::npos);
}

}  // namespace
}  // namespace ansiscope::testing
