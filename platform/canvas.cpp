/*
 * Draws rectangles and anti-aliased text into an RGBA picture in memory and hands it to
 * PresentPixels. Fills and glyphs both end in Blend, which drops pixels outside the picture and
 * leaves the others opaque. The font is read on first use, shared by all canvases and kept
 * afterwards; without it text measures 0 and draws nothing. Measuring and drawing map bytes to
 * characters and scale the font the same way, so a width from TextWidth fits what DrawText draws.
 */
#include "platform/canvas.h"

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/window.h"

namespace {

constexpr const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Info points into the bytes of Data, so the two must live together. Moving the record keeps the
// vector's buffer, but a copy's Info would still point at the source's bytes.
struct TUiFont {
  std::vector<unsigned char> Data;
  stbtt_fontinfo Info{};
  bool Ready = false;
};

const TUiFont& UiFont() {
  static TUiFont font = [] {
    TUiFont f;
    std::ifstream in(kFontFile, std::ios::binary);
    f.Data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The emptiness test comes first because stb_truetype reads the header without knowing the
    // length.
    f.Ready = !f.Data.empty() && stbtt_InitFont(&f.Info, f.Data.data(), stbtt_GetFontOffsetForIndex(f.Data.data(), 0));
    return f;
  }();
  return font;
}

// CP1252 byte to a code point (the upper half equals Latin-1 but for 0x80..0x9F, drawn as '?').
int CodePoint(unsigned char ch) { return ch >= 0x80 && ch < 0xA0 ? '?' : ch; }

}  // namespace

TCanvas::TCanvas(int width, int height) {
  // At least one pixel each way, so a zero or negative size still gives a picture, filled with
  // opaque white.
  image_.Width = static_cast<UINT>(std::max(width, 1));
  image_.Height = static_cast<UINT>(std::max(height, 1));
  image_.Rgba.assign(static_cast<size_t>(image_.Width) * image_.Height * 4, 255);
}

void TCanvas::Blend(int x, int y, D3DCOLOR c, uint8_t a) {
  if (x < 0 || y < 0 || x >= Width() || y >= Height() || a == 0) return;
  uint8_t* p = image_.Rgba.data() + (static_cast<size_t>(y) * image_.Width + static_cast<size_t>(x)) * 4;
  const uint8_t src[3] = {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)};
  // Adding 127 rounds to the nearest value. White over black at coverage 128 gives (255 * 128 +
  // 127) / 255 = 128. The alpha in the color is ignored; only the coverage counts.
  for (int i = 0; i < 3; ++i) p[i] = static_cast<uint8_t>((src[i] * a + p[i] * (255 - a) + 127) / 255);
  p[3] = 255;
}

void TCanvas::FillRect(const RECT& r, D3DCOLOR color) {
  // Right and bottom are exclusive, and an empty or reversed rectangle draws nothing.
  for (LONG y = std::max<LONG>(r.top, 0); y < std::min<LONG>(r.bottom, Height()); ++y)
    for (LONG x = std::max<LONG>(r.left, 0); x < std::min<LONG>(r.right, Width()); ++x) Blend(x, y, color, 255);
}

void TCanvas::FrameRect(const RECT& r, D3DCOLOR color) {
  FillRect(RECT{r.left, r.top, r.right, r.top + 1}, color);
  FillRect(RECT{r.left, r.bottom - 1, r.right, r.bottom}, color);
  FillRect(RECT{r.left, r.top, r.left + 1, r.bottom}, color);
  FillRect(RECT{r.right - 1, r.top, r.right, r.bottom}, color);
}

bool TCanvas::FontAvailable() { return UiFont().Ready; }

int TCanvas::TextWidth(const std::string& text, int em_height) const {
  const TUiFont& f = UiFont();
  if (!f.Ready) return 0;
  const float scale = stbtt_ScaleForMappingEmToPixels(&f.Info, static_cast<float>(em_height));
  int advance_sum = 0;
  for (unsigned char ch : text) {
    int advance = 0, bearing = 0;
    stbtt_GetCodepointHMetrics(&f.Info, CodePoint(ch), &advance, &bearing);
    advance_sum += advance;
  }
  // Advances are summed in font units and scaled once, so rounding does not grow with the length
  // of the text.
  return static_cast<int>(static_cast<float>(advance_sum) * scale + 0.5f);
}

void TCanvas::DrawText(int x, int y, const std::string& text, int em_height, D3DCOLOR color, const RECT& clip) {
  const TUiFont& f = UiFont();
  if (!f.Ready || em_height <= 0) return;
  const float scale = stbtt_ScaleForMappingEmToPixels(&f.Info, static_cast<float>(em_height));
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&f.Info, &ascent, &descent, &gap);
  // Glyph boxes are relative to the baseline, so the top given by the caller is moved down by the
  // ascent.
  const int baseline = y + static_cast<int>(static_cast<float>(ascent) * scale + 0.5f);
  float pen = static_cast<float>(x);
  for (unsigned char ch : text) {
    const int cp = CodePoint(ch);
    int advance = 0, bearing = 0, x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    stbtt_GetCodepointHMetrics(&f.Info, cp, &advance, &bearing);
    stbtt_GetCodepointBitmapBox(&f.Info, cp, scale, scale, &x0, &y0, &x1, &y1);
    const int w = x1 - x0, h = y1 - y0;
    if (w > 0 && h > 0) {
      std::vector<unsigned char> glyph(static_cast<size_t>(w) * h);
      stbtt_MakeCodepointBitmap(&f.Info, glyph.data(), w, h, w, scale, scale, cp);
      const int gx = static_cast<int>(pen + 0.5f) + x0, gy = baseline + y0;
      for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
          const int px = gx + i, py = gy + j;
          if (px < clip.left || px >= clip.right || py < clip.top || py >= clip.bottom) continue;
          Blend(px, py, color, glyph[static_cast<size_t>(j) * w + i]);
        }
    }
    // The pen moves even for glyphs without pixels, such as a space, and stays fractional so that
    // spacing errors do not build up.
    pen += static_cast<float>(advance) * scale;
  }
}

bool TCanvas::Present(HWND wnd) const {
  return PresentPixels(wnd, image_.Rgba.data(), Width(), Height());
}
