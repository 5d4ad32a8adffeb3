#include "output/display_picture.h"

#include "pc/devices.h"

namespace ansiscope {

bool TakeDisplayPicture(PcDevices& m, const FontSource& font, const CellLook& look,
                        DisplayPicture* out, std::string* error) {
  out->text = !(m.gfx.active && GfxCopyFramebuffer(m.gfx, out->pixels, &out->width, &out->height));
  if (!out->text) return true;
  const Font* glyphs = font(error);
  if (!glyphs) return false;
  ScreenSnapshot screen;
  ConSnapshot(m.console, screen);
  out->width = kColumns * look.cell_width;
  out->height = kTextPixelHeight;
  out->pixels.assign(static_cast<size_t>(out->width) * out->height, 0);
  RenderTextScreen(*glyphs, screen, CellLook{look.cell_width, true, look.ice}, false,
                   out->pixels.data());
  return true;
}

}  // namespace ansiscope
