// The full canvas written while the program runs: the same file, byte for byte, as the
// picture written whole at the end, and the end's picture wherever the early one cannot be.
#include <dirent.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/sources/font_files.h"
#include "output/canvas.h"
#include "output/output_target.h"
#include "png_decode.h"
#include "process.h"

namespace ansiscope::testing {
namespace {

// Row r of a drawing: text and colours that differ from row to row, so that a row out of
// place or left out shows; blank rows show nothing.
std::vector<Cell> DrawnRow(int r, int columns, bool blank) {
  std::vector<Cell> row(static_cast<size_t>(columns));
  if (blank) return row;
  for (int c = 0; c < columns; ++c) {
    row[static_cast<size_t>(c)].ch =
        static_cast<uint8_t>(c % 3 == 0 ? 0xB0 + r % 3 : 'A' + (r + c) % 26);
    row[static_cast<size_t>(c)].attr = static_cast<uint8_t>((r * 7 + c / 8) % 256);
  }
  return row;
}

OutputTarget Planned(const std::string& path) {
  OutputTarget target;
  std::string why;
  EXPECT_TRUE(ResolveTarget(SystemTargetFiles(), path, path.size(), &target, &why)) << why;
  return target;
}

struct Drawing {
  int scrolled = 0;      // rows that scroll off
  int blank_from = -1;   // scrolled rows from here...
  int blank_to = -1;     // ...to here, this one not, are blank
  int row_columns = 80;  // the scrolled rows' width
  bool screen_blank = false;
  TextMode final_mode;  // the screen's at the end
};

Drawing Rows(int scrolled, int blank_from = -1, int blank_to = -1, int row_columns = 80,
             bool screen_blank = false, TextMode final_mode = {}) {
  return {scrolled, blank_from, blank_to, row_columns, screen_blank, final_mode};
}

ScreenSnapshot ScreenOf(const Drawing& d) {
  ScreenSnapshot screen;
  screen.Resize(d.final_mode);
  if (!d.screen_blank) {
    for (int r = 0; r < d.final_mode.rows; r += 3) {
      const std::vector<Cell> row = DrawnRow(1000 + r, d.final_mode.columns, false);
      std::copy(row.begin(), row.end(), screen.cells[r]);
    }
  }
  return screen;
}

void Scroll(const Drawing& d, ScrollSink& sink) {
  for (int r = 0; r < d.scrolled; ++r) {
    const std::vector<Cell> row = DrawnRow(r, d.row_columns, r >= d.blank_from && r < d.blank_to);
    sink.OnRowScrolledOff(row.data(), d.row_columns);
  }
}

// No temporary file is left beside the pictures.
int FilesIn(const std::string& dir) {
  int n = 0;
  DIR* folder = opendir(dir.c_str());
  while (dirent* e = readdir(folder)) n += e->d_name[0] != '.';
  closedir(folder);
  return n;
}

TEST(CanvasEarly, SameFileAsThePictureWrittenAtTheEnd) {
  Font font;
  std::string error;
  if (!LoadFont("", &font, &error)) GTEST_SKIP() << error;
  const FontSource font_source = [&font](std::string*) { return &font; };
  const TextMode mode80x50{80, 50, 8, false};
  struct Case {
    const char* name;
    Drawing drawing;
    bool early;  // bands were written before the end
    size_t max_rows = kScrollbackMaxRows;
    int scale = 1;
    int cell_width = 8;
    bool ice = false;
    bool stretch = false;
    unsigned threads = 3;
  } cases[] = {
      {"fewer rows than a band", Rows(10), false},
      {"a band's rows and no more", Rows(64), false},
      {"a band and one row", Rows(65), true},
      {"two bands, the screen blank: the second waits for the end", Rows(128, -1, -1, 80, true),
       true},
      {"many bands below a drawn screen", Rows(1000), true},
      {"blank rows end the scrollback, the screen blank", Rows(400, 250, 400, 80, true), true},
      {"blank rows that reach past a band's end, then a drawn one", Rows(300, 60, 200), true},
      {"blank rows up to the last, which ends a second band, the screen blank",
       Rows(128, 64, 127, 80, true), true},
      {"every row blank", Rows(300, 0, 300, 80, true), false},
      {"scrollback full to its bound, none dropped", Rows(200), true, 200},
      {"scrollback past its bound: the end's picture", Rows(500), false, 200},
      {"at scale 2, bands of 16 rows", Rows(90), true, kScrollbackMaxRows, 2},
      {"cells 9 dots wide, iCE colours", Rows(300), true, kScrollbackMaxRows, 1, 9, true},
      {"stretched: at the end", Rows(300), false, kScrollbackMaxRows, 1, 8, false, true},
      {"one thread: at the end", Rows(300), false, kScrollbackMaxRows, 1, 8, false, false, 1},
      {"rows narrower than the screen: at the end", Rows(300, -1, -1, 40), false},
      {"the mode changed since the start: begun, then at the end",
       Rows(300, -1, -1, 80, false, mode80x50), true},
  };
  const std::string dir = TempDir() + "/early";
  ASSERT_EQ(RunShell("mkdir -p " + ShellQuote(dir)), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PictureLook look;
    look.cell_width = c.cell_width;
    look.ice = c.ice;
    look.stretch = c.stretch;
    look.threads = c.threads;
    look.extras.scale = c.scale;
    const std::string early_path = dir + "/early.png", end_path = dir + "/end.png";
    CanvasPng canvas(Planned(early_path), font_source, TextMode{}, look, c.max_rows);
    Scroll(c.drawing, canvas);
    EXPECT_EQ(canvas.writing_early(), c.early);
    const ScreenSnapshot screen = ScreenOf(c.drawing);
    ASSERT_TRUE(canvas.Write(font, screen, &error)) << error;
    Scrollback scrollback(c.max_rows);
    Scroll(c.drawing, scrollback);
    ASSERT_TRUE(WriteCanvasPng(Planned(end_path), font, scrollback, screen, look, &error)) << error;
    const std::string early_png = ReadFile(early_path), end_png = ReadFile(end_path);
    EXPECT_TRUE(early_png == end_png) << early_png.size() << " bytes against " << end_png.size();
    const DecodedPng decoded = DecodePng(early_png);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.ihdr.width, 80u * static_cast<unsigned>(c.scale * c.cell_width));
    EXPECT_EQ(FilesIn(dir), 2);
  }
}

// An early start given up leaves nothing of it: not the temporary file, not the old file.
TEST(CanvasEarly, DroppedLeavesTheOldFile) {
  Font font;
  std::string error;
  if (!LoadFont("", &font, &error)) GTEST_SKIP() << error;
  const std::string dir = TempDir() + "/dropped";
  ASSERT_EQ(RunShell("mkdir -p " + ShellQuote(dir)), 0);
  const std::string path = dir + "/old.png";
  WriteFile(path, "the old file");
  {
    PictureLook look;
    look.threads = 2;  // one thread writes nothing early
    CanvasPng canvas(
        Planned(path), [&font](std::string*) { return &font; }, TextMode{}, look,
        kScrollbackMaxRows);
    Scroll(Rows(500), canvas);
    ASSERT_TRUE(canvas.writing_early());
    canvas.Drop();
    EXPECT_FALSE(canvas.writing_early());
  }
  EXPECT_EQ(ReadFile(path), "the old file");
  EXPECT_EQ(FilesIn(dir), 1);
}

// The whole run: a file written early is the picture the same run writes to a pipe, where
// it can only be written at the end; graphics at the end drop the bands begun.
TEST(CanvasEarly, RunGivesTheSamePictureToAFileAndToAPipe) {
  const std::string dir = TempDir() + "/run";
  ASSERT_EQ(RunShell("mkdir -p " + ShellQuote(dir)), 0);
  std::string tall;
  for (int i = 0; i < 3000; ++i) {
    tall += "\x1b[" + std::to_string(30 + i % 8) + ";" + std::to_string(40 + i / 7 % 8) + "mrow " +
            std::to_string(i) + (i % 5 == 0 ? "\x1b[0m\r\n\r\n" : "\r\n");
  }
  WriteFile(dir + "/tall.ans", tall);
  WriteFile(dir + "/then_graphics.ans", tall + "\x1b[G320;240;50O");
  struct Case {
    const char* file;
    uint32_t height;
  } cases[] = {{"tall.ans", 0}, {"then_graphics.ans", 350}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string in = dir + "/" + c.file, out = dir + "/out.png";
    const std::vector<std::string> args = {"--display=none", "--adapter=ega", "--canvas=full"};
    std::vector<std::string> to_file = args, to_pipe = args;
    to_file.insert(to_file.end(), {"--png=" + out, in});
    to_pipe.insert(to_pipe.end(), {"--png=-", in});
    const ProcessResult file_run = RunAnsiscope(to_file), pipe_run = RunAnsiscope(to_pipe);
    ASSERT_EQ(file_run.exit_code, 0) << file_run.err;
    ASSERT_EQ(pipe_run.exit_code, 0) << pipe_run.err;
    const std::string png = ReadFile(out);
    EXPECT_TRUE(png == pipe_run.out) << png.size() << " bytes against " << pipe_run.out.size();
    const DecodedPng decoded = DecodePng(png);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    if (c.height != 0) {
      EXPECT_EQ(decoded.ihdr.height, c.height);
    } else {
      EXPECT_GT(decoded.ihdr.height, 3000u * 14);
    }
    EXPECT_EQ(FilesIn(dir), 3);  // the two inputs and the picture
  }
}

}  // namespace
}  // namespace ansiscope::testing
