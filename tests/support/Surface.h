#pragma once
// Memory surfaces the drawing tests draw on, made with the graphics layer.
#include <QImage>

#include "engine/FichierBitmap.h"
#include "platform/Gdi.h"
#include "platform/GdiQt.h"

// A memory context with a bitmap of the given size selected into it, white.
class Surface {
 public:
  Surface(int largeur, int hauteur) : FDc(CreateCompatibleDC(nullptr)) {
    FBitmap = CreateCompatibleBitmap(FDc, largeur, hauteur);
    FAncien = SelectObject(FDc, FBitmap);
    // A 1 x 1 white DIB stretched over the whole surface.
    static const uint8_t blanc[4] = {255, 255, 255, 0};
    BITMAPINFO info{};
    info.bmiHeader = {40, 1, 1, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    HDC source = CreateCompatibleDC(FDc);
    HBITMAP pixel = CreateCompatibleBitmap(source, 1, 1);
    SetDIBits(source, pixel, 0, 1, blanc, &info, DIB_RGB_COLORS);
    HGDIOBJ ancien = SelectObject(source, pixel);
    StretchBlt(FDc, 0, 0, largeur, hauteur, source, 0, 0, 1, 1, SRCCOPY);
    SelectObject(source, ancien);
    DeleteDC(source);
    DeleteObject(pixel);
  }
  ~Surface() {
    SelectObject(FDc, FAncien);
    DeleteDC(FDc);
    DeleteObject(FBitmap);
  }
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  HDC Dc() const { return FDc; }
  QImage Image() const { return ImageDuContexte(FDc).convertToFormat(QImage::Format_RGB32); }
  COLORREF Pixel(int x, int y) const { return GetPixel(FDc, x, y); }
  // True when every pixel of [x0, x1) x [y0, y1) has the colour.
  bool Uni(int x0, int y0, int x1, int y1, COLORREF couleur) const {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (Pixel(x, y) != couleur) return false;
    return true;
  }

 private:
  HDC FDc;
  HBITMAP FBitmap;
  HGDIOBJ FAncien;
};

// The bitmap drawn over a white surface of `largeur` x `hauteur`; an empty
// image when the drawing fails.
inline QImage DessinSurSurface(TFichierBitmap& bitmap, int largeur, int hauteur) {
  const Surface surface(largeur, hauteur);
  if (!bitmap.Afficher(surface.Dc(), largeur, hauteur)) return {};
  return surface.Image();
}
