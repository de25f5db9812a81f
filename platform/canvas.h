// A small 2D picture in memory for windows that draw themselves without a
// Direct3D device (the resolution dialog): rectangles and text in the
// platform's user-interface font (DejaVu Sans), shown with PresentPixels.
#pragma once

#include <string>

#include "platform/d3d8gl.h"
#include "platform/windef.h"

class TCanvas {
 public:
  TCanvas(int width, int height);
  int Width() const { return static_cast<int>(image_.Width); }
  int Height() const { return static_cast<int>(image_.Height); }
  void FillRect(const RECT& r, D3DCOLOR color);
  void FrameRect(const RECT& r, D3DCOLOR color);
  // CP1252 text with its top left at x, y; em_height as a font's negative height; clipped to clip.
  void DrawText(int x, int y, const std::string& text, int em_height, D3DCOLOR color, const RECT& clip);
  int TextWidth(const std::string& text, int em_height) const;
  // True when the font file could be read (text is drawn only then).
  static bool FontAvailable();
  const TPixelImage& Picture() const { return image_; }
  bool Present(HWND wnd) const;

 private:
  void Blend(int x, int y, D3DCOLOR color, uint8_t coverage);
  TPixelImage image_;
};
