// --wav end to end: the real binary renders music fixtures, and pitch, onsets and aliasing
// are measured from the file it writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "pc/timebase.h"
#include "process.h"
#include "synth_analysis.h"

namespace ansiscope::testing {
namespace {

constexpr int kAmplitude = 8000;
constexpr double kRateHz = 48000;

uint32_t Le32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(s[at + i]);
  return v;
}
uint16_t Le16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(s[at]) | static_cast<uint8_t>(s[at + 1]) << 8);
}

// Checks the header of a 48 kHz 16-bit mono PCM file and returns its samples. A file
// written to a pipe says 0xFFFFFFFF for the sizes it could not patch.
std::vector<int16_t> DecodeWav(const std::string& file, bool sizes_known = true) {
  std::vector<int16_t> samples;
  EXPECT_GE(file.size(), 44u);
  if (file.size() < 44) return samples;
  EXPECT_EQ(file.substr(0, 4), "RIFF");
  EXPECT_EQ(file.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(Le32(file, 16), 16u);
  EXPECT_EQ(Le16(file, 20), 1u);  // PCM
  EXPECT_EQ(Le16(file, 22), 1u);  // mono
  EXPECT_EQ(Le32(file, 24), 48000u);
  EXPECT_EQ(Le32(file, 28), 96000u);
  EXPECT_EQ(Le16(file, 32), 2u);
  EXPECT_EQ(Le16(file, 34), 16u);
  EXPECT_EQ(file.substr(36, 4), "data");
  const size_t data_bytes = file.size() - 44;
  EXPECT_EQ(data_bytes % 2, 0u);
  EXPECT_EQ(Le32(file, 4), sizes_known ? data_bytes + 36 : 0xFFFFFFFFu);
  EXPECT_EQ(Le32(file, 40), sizes_known ? data_bytes : 0xFFFFFFFFu);
  samples.resize(data_bytes / 2);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<int16_t>(Le16(file, 44 + 2 * i));
  return samples;
}

double TickSample(uint64_t tick) {
  return static_cast<double>(TickTimeUnits(tick)) * kRateHz / static_cast<double>(kUnitsPerSecond);
}

struct Note {
  uint64_t start_tick, end_tick;
  uint32_t divisor;
};

// The notes of a --trace, each from its tone line to the next line.
std::vector<Note> NotesOfTrace(const std::string& trace) {
  std::vector<Note> notes;
  std::istringstream in(trace);
  uint64_t tick;
  std::string what;
  while (in >> tick >> what) {
    if (!notes.empty() && notes.back().end_tick == 0) notes.back().end_tick = tick;
    if (what == "tone") {
      uint32_t divisor;
      in >> divisor;
      notes.push_back({tick, 0, divisor});
    }
  }
  return notes;
}

struct Rendered {
  std::vector<int16_t> samples;
  std::vector<Note> notes;
};

Rendered RenderFixture(const std::string& name) {
  const std::string dir = TempDir();
  ProcessResult run = RunAnsiscope({"--display=none", "--wav=" + dir + "/out.wav",
                                    "--trace=" + dir + "/out.trace", FixturePath(name)});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  return {DecodeWav(ReadFile(dir + "/out.wav")), NotesOfTrace(ReadFile(dir + "/out.trace"))};
}

// Quarter-second notes from silence, from 8 kHz down to the lowest: each crosses A/2
// within a sample of its tick and sounds at 1,193,182 / divisor Hz; silence is zero.
TEST(WavOutput, NotesStartOnTheirTickAtTheirPitch) {
  Rendered run = RenderFixture("wav/notes.ans");
  ASSERT_EQ(run.notes.size(), 4u);
  // The run ends on the tick that ends the music.
  EXPECT_EQ(run.samples.size(),
            static_cast<size_t>(std::ceil(TickSample(run.notes.back().end_tick))));
  size_t silent_from = 0;
  for (const Note& note : run.notes) {
    SCOPED_TRACE(note.divisor);
    const double onset = TickSample(note.start_tick);
    const double stop = TickSample(note.end_tick);
    for (size_t i = silent_from; i + 16 < onset; ++i) ASSERT_EQ(run.samples[i], 0) << i;
    size_t begin = static_cast<size_t>(onset) - 20;
    size_t first = begin + FirstAtOrAbove(run.samples.data() + begin, 40, kAmplitude / 2);
    EXPECT_LE(std::abs(static_cast<double>(first) - onset), 1.0) << first << " vs " << onset;
    const size_t from = first + 100, to = static_cast<size_t>(stop) - 100;
    const double expected_hz = static_cast<double>(kPitHz) / note.divisor;
    EXPECT_NEAR(MeasurePitchHz(run.samples.data() + from, to - from, kRateHz), expected_hz,
                expected_hz * 2e-4);
    silent_from = static_cast<size_t>(stop) + 17;
  }
}

// 8 kHz (the table's top note, divisor 149) and 1 kHz (B of octave 3, divisor 1193) from the
// file: no alias line within 80 dB of the fundamental.
TEST(WavOutput, NoAliasLineWithin80Db) {
  Rendered run = RenderFixture("wav/long_notes.ans");
  ASSERT_GE(run.notes.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const Note& note = run.notes[i];
    SCOPED_TRACE(note.divisor);
    const size_t n = 1 << 16;
    const size_t from = static_cast<size_t>(TickSample(note.start_tick)) + 4800;
    ASSERT_LE(from + n, TickSample(note.end_tick));
    const double f0 = static_cast<double>(kPitHz) / note.divisor;
    AliasReport report = MeasureAliasMargin(run.samples.data() + from, n, f0, kRateHz);
    std::printf("divisor %u: alias margin %.1f dB (worst line %.1f Hz)\n", note.divisor,
                report.margin_db, report.worst_hz);
    EXPECT_GE(report.margin_db, 80.0);
  }
}

// Two bells at the start: 2 x 484 ms of the bell's tone and nothing after; the same file
// streamed to a pipe carries "unknown" sizes.
TEST(WavOutput, BellRunIsTheWholeRunAndStreamsToAPipe) {
  const std::string dir = TempDir();
  WriteFile(dir + "/bell.ans", "\a\aok");
  ProcessResult run =
      RunAnsiscope({"--display=none", "--wav=" + dir + "/out.wav", dir + "/bell.ans"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  std::vector<int16_t> samples = DecodeWav(ReadFile(dir + "/out.wav"));
  const size_t beep = 484 * 48;
  ASSERT_EQ(samples.size(), 2 * beep);
  for (size_t start : {size_t{0}, beep}) {
    EXPECT_NEAR(MeasurePitchHz(samples.data() + start + 100, beep - 200, kRateHz), kPitHz / 1331.0,
                0.05);
  }
  EXPECT_GE(samples[0], kAmplitude / 2 - 1);  // the first half-wave starts at time 0

  // Through a pipe nothing can be patched: the sizes say "unknown".
  const std::string command = std::string("'") + ANSISCOPE_BINARY + "' --display=none --wav=- '" +
                              dir + "/bell.ans' | cat > '" + dir + "/piped.wav'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(DecodeWav(ReadFile(dir + "/piped.wav"), /*sizes_known=*/false), samples);
}

// A file that cannot be written: one line on standard error, exit 74, nothing left behind.
TEST(WavOutput, FailedWriteExits74) {
  const std::string dir = TempDir();
  WriteFile(dir + "/bell.ans", "\a");
  WriteFile(dir + "/a-file", "in the way of a folder");
  for (std::string path : {std::string("/dev/full"), dir + "/a-file/out.wav"}) {
    SCOPED_TRACE(path);
    ProcessResult run = RunAnsiscope({"--display=none", "--wav=" + path, dir + "/bell.ans"});
    EXPECT_EQ(run.exit_code, 74);
    EXPECT_NE(run.err.find(path), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) left.push_back(entry.path());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{dir + "/a-file", dir + "/bell.ans"}));
}

}  // namespace
}  // namespace ansiscope::testing
