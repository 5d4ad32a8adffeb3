// The screen's exact picture in the terminal's image protocols: DEC sixels, kitty's graphics
// protocol and iTerm2's inline images, each pixel a colour number (or an art file's 24-bit
// colour) drawn scale x scale.
// Written here rather than by libchafa, which fits a picture to whole terminal cells with its
// own resampling and palette (so a 640x400 screen in 9x18 cells is no longer its pixels) and
// cannot send a band of rows for the rows that changed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ansiscope {

enum class PixelProtocol { kNone, kSixel, kKitty, kIterm };

const char* PixelProtocolName(PixelProtocol protocol);

// A picture of colour numbers (0 to 15), row-major; or of 24-bit colours.
struct PixelPicture {
  const uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  const uint8_t (*palette)[3] = nullptr;  // the 16 colours in 8-bit RGB; null: the PC's
  const uint8_t* rgb = nullptr;           // 3 bytes a pixel, in place of pixels' numbers
};

// The colour registers of a sixel terminal that does not say (the VT340's): a picture of
// more colours goes as several images over one another, each of at most that many.
inline constexpr int kDefaultSixelRegisters = 16;

// How an image goes to the terminal: the protocol, and inside tmux, wrapped for tmux to pass
// it through to the terminal outside.
struct PixelTarget {
  PixelProtocol protocol = PixelProtocol::kNone;
  bool tmux = false;
  int sixel_registers = kDefaultSixelRegisters;
};

// Scratch kept from image to image, so that a frame allocates nothing once warm.
struct PixelScratch {
  std::vector<uint8_t> masks;  // sixel: a band's six-pixel columns, per colour
  std::vector<uint8_t> bytes;  // kitty and iTerm2: the raw image, then its compressed form
  std::vector<uint8_t> packed;
  std::vector<uint32_t> colours;  // sixel, 24-bit: the image's colours, sorted
  std::vector<uint32_t> indices;  // and each pixel's place among them
};

// Appends rows [top, bottom) of the picture scaled by `scale` (rows of the scaled picture)
// as one image drawn from the cursor's cell. kitty_id: the kitty image's id, which replaces
// an earlier image of that id (0: none). again: the bytes that bring the cursor back to the
// image's cell, between the sixel images of a picture of more colours than registers.
void AppendPixelImage(std::string& out, const PixelTarget& target, const PixelPicture& picture,
                      int scale, int top, int bottom, uint32_t kitty_id, PixelScratch& scratch,
                      std::string_view again = {});
// Kitty: takes the image of that id, and its placements, off the terminal.
void AppendKittyDelete(std::string& out, bool tmux, uint32_t kitty_id);

// The parts, for tests: sixel images of the scaled rows [top, bottom), one for each
// `registers` colours, again between them (a picture of colour numbers is one image where
// the terminal has 16 registers); a PNG (8-bit palette of the 16 colours, or 24-bit) of the
// same rows.
void AppendSixel(std::string& out, const PixelPicture& picture, int scale, int top, int bottom,
                 PixelScratch& scratch, int registers = kDefaultSixelRegisters,
                 std::string_view again = {});
void AppendPng(std::vector<uint8_t>& out, const PixelPicture& picture, int scale, int top,
               int bottom, PixelScratch& scratch);
void AppendBase64(std::string& out, const uint8_t* bytes, size_t n);

}  // namespace ansiscope
