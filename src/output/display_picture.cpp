/*
 * Captures the final display as one colour number a pixel, from the framebuffer or by rendering
 * the text screen, and works out its stretched height by the rule for that kind.
 */
#include "output/display_picture.h"

#include "pc/devices.h"

namespace ansiscope {

bool TakeDisplayPicture(PcDevices& m, const FontSource& font, const CellLook& look,
                        DisplayPicture* out, std::string* error) {
  // An active graphics mode whose framebuffer cannot be copied also falls through to text.
  out->text = !(m.gfx.active && GfxCopyFramebuffer(m.gfx, out->pixels, &out->width, &out->height));
  if (!out->text) return true;
  // Without a font, out is left with only text set.
  const Font* glyphs = font(error);
  if (!glyphs) return false;
  ScreenSnapshot screen;
  ConSnapshot(m.console, screen);
  out->mode = screen.mode;
  out->width = TextPixelWidth(screen.mode, look.cell_width);
  out->height = TextPixelHeight(screen.mode);
  out->pixels.assign(static_cast<size_t>(out->width) * out->height, 0);
  RenderTextScreen(*glyphs, screen, CellLook{look.cell_width, true, look.ice}, false,
                   out->pixels.data());
  return true;
}

int StretchedPictureHeight(const DisplayPicture& picture) {
  return picture.text ? StretchedTextHeight(picture.mode, picture.width, picture.height)
                      : StretchedGraphicsHeight(picture.width);
}

}  // namespace ansiscope
