/*
 * Paints pictures on a floating-point RGB canvas and stores pictures in the game's data folder.
 * Drawing calls change the pixels in place, so their order matters: later ones cover or tint
 * earlier ones. Shapes go through Blend, which clips to the canvas, while gradient, glow and
 * vignette work on the pixels directly. Coordinates are in pixels with y downward, and coverage is
 * measured at pixel centres, hence the added 0.5. ToImage turns the result into bytes,
 * WritePicture encodes them as PNG, and the picture command stores an existing image file instead.
 */
#include "tools/lib/pictures.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl.h"
#include "tools/lib/datafiles.h"
#include "tools/lib/demo_steps.h"

namespace tools {

namespace {

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Even-odd test: every edge crossed to the right of the point toggles the answer. The first
// condition holds only when the edge's ends differ in height, so the division is never by zero.
bool InsidePolygon(const std::vector<std::pair<float, float>>& poly, float x, float y) {
  bool inside = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const auto [xi, yi] = poly[i];
    const auto [xj, yj] = poly[j];
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) inside = !inside;
  }
  return inside;
}

}  // namespace

// t is not limited here: 0 gives a, 1 gives b, and callers keep it in that range.
TRgb Mix(const TRgb& a, const TRgb& b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Reads red from the high byte: 0xFF8000 becomes (1, 0.502, 0). Bits above the lowest 24 are
// ignored.
TRgb Hex(uint32_t rgb) {
  return {((rgb >> 16) & 0xFF) / 255.0f, ((rgb >> 8) & 0xFF) / 255.0f, (rgb & 0xFF) / 255.0f};
}

TCanvas::TCanvas(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * height) {}

void TCanvas::Blend(int x, int y, const TRgb& color, float alpha) {
  // This clipping lets the shapes loop over boxes that reach past the canvas.
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || alpha <= 0) return;
  TRgb& p = pixels_[static_cast<size_t>(y) * width_ + x];
  p = Mix(p, color, Clamp01(alpha));
}

void TCanvas::VerticalGradient(const std::vector<std::pair<float, TRgb>>& stops) {
  for (int y = 0; y < height_; ++y) {
    const float t = height_ > 1 ? static_cast<float>(y) / (height_ - 1) : 0;
    // Needs at least one stop, in ascending order. Rows before the first stop keep its colour and
    // rows after the last take the last one's.
    TRgb c = stops.front().second;
    for (size_t i = 1; i < stops.size(); ++i) {
      const auto& [p0, c0] = stops[i - 1];
      const auto& [p1, c1] = stops[i];
      // With stops at 0, 0.5 and 1, t = 0.75 passes the first pair and mixes the second half and
      // half. Two stops at the same place give a hard edge, and the guard avoids dividing by their
      // zero distance.
      if (t >= p0 && t <= p1) c = Mix(c0, c1, p1 > p0 ? (t - p0) / (p1 - p0) : 0);
      if (t > p1) c = c1;
    }
    for (int x = 0; x < width_; ++x) pixels_[static_cast<size_t>(y) * width_ + x] = c;
  }
}

void TCanvas::Glow(float cx, float cy, float radius, const TRgb& color, float strength) {
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) {
      const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy) / radius;
      if (d >= 1) continue;
      // Light is added, not blended, and fades with the square: halfway out a quarter of the
      // strength is left. The clamp lets overlapping glows saturate.
      const float f = (1 - d) * (1 - d) * strength;
      TRgb& p = pixels_[static_cast<size_t>(y) * width_ + x];
      p = {Clamp01(p.r + color.r * f), Clamp01(p.g + color.g * f), Clamp01(p.b + color.b * f)};
    }
}

void TCanvas::Rays(float cx, float cy, int count, const TRgb& color, float alpha) {
  // Lit and dark sectors alternate, so the circle is cut into twice count parts: 12 rays give
  // sectors of 15 degrees. Below, s runs from 0 to 2 over one pair and is lit below 1.
  const float sector = 2 * 3.14159265f / static_cast<float>(count * 2);
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) {
      const float angle = std::atan2(y + 0.5f - cy, x + 0.5f - cx) + 3.14159265f;
      const float s = std::fmod(angle / sector, 2.0f);
      // Soft edges: full inside the lit sector, fading over a tenth of it.
      const float edge = std::min(Clamp01(s * 10), Clamp01((1 - s) * 10));
      if (s < 1) Blend(x, y, color, alpha * edge);
    }
}

void TCanvas::Disc(float cx, float cy, float radius, const TRgb& color, float alpha) {
  // An inner radius of 0 makes Ring skip its inner edge, which would otherwise thin out the
  // centre.
  Ring(cx, cy, radius, 0, color, alpha);
}

void TCanvas::Ring(float cx, float cy, float outer, float inner, const TRgb& color, float alpha) {
  const int x0 = static_cast<int>(cx - outer - 1), x1 = static_cast<int>(cx + outer + 1);
  const int y0 = static_cast<int>(cy - outer - 1), y1 = static_cast<int>(cy + outer + 1);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
      // The edge fades over one pixel: for outer = 10 the cover is 1 at distance 9.5, 0.5 at 10
      // and 0 at 10.5.
      const float cover = std::min(Clamp01(outer - d + 0.5f), inner > 0 ? Clamp01(d - inner + 0.5f) : 1.0f);
      Blend(x, y, color, alpha * cover);
    }
}

void TCanvas::RoundedRect(float x0, float y0, float x1, float y1, float radius, const TRgb& color, float alpha) {
  const float cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, hx = (x1 - x0) / 2, hy = (y1 - y0) / 2;
  for (int y = static_cast<int>(y0) - 1; y <= static_cast<int>(y1) + 1; ++y)
    for (int x = static_cast<int>(x0) - 1; x <= static_cast<int>(x1) + 1; ++x) {
      // qx and qy measure how far the pixel lies outside the rectangle shrunk by the radius. Their
      // length minus the radius is the signed distance to the rounded edge, negative inside.
      const float qx = std::max(std::abs(x + 0.5f - cx) - (hx - radius), 0.0f);
      const float qy = std::max(std::abs(y + 0.5f - cy) - (hy - radius), 0.0f);
      const float d = std::hypot(qx, qy) - radius;
      Blend(x, y, color, alpha * Clamp01(0.5f - d));
    }
}

void TCanvas::Star(float cx, float cy, float outer, float inner, int points, const TRgb& color, float alpha) {
  std::vector<std::pair<float, float>> poly;
  for (int i = 0; i < points * 2; ++i) {
    // Starts at the top, since y grows downward, and alternates outer and inner corners. Five
    // points give ten corners 36 degrees apart.
    const float a = -3.14159265f / 2 + static_cast<float>(i) * 3.14159265f / static_cast<float>(points);
    const float r = i % 2 == 0 ? outer : inner;
    poly.emplace_back(cx + r * std::cos(a), cy + r * std::sin(a));
  }
  for (int y = static_cast<int>(cy - outer) - 1; y <= static_cast<int>(cy + outer) + 1; ++y)
    for (int x = static_cast<int>(cx - outer) - 1; x <= static_cast<int>(cx + outer) + 1; ++x) {
      int hits = 0;  // 4 x 4 samples per pixel for a smooth edge
      for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) hits += InsidePolygon(poly, x + (sx + 0.5f) / 4, y + (sy + 0.5f) / 4);
      Blend(x, y, color, alpha * static_cast<float>(hits) / 16);
    }
}

void TCanvas::Lattice(float spacing, float thickness, const TRgb& color, float alpha) {
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) {
      auto line = [&](float u) {
        // fmod keeps the sign, and x - y can be negative: with spacing 10, -3 becomes 7, whose
        // nearest line is 3 away. Spacing and thickness are counted along a row, so across the
        // diagonal lines they are about 0.71 times as large.
        const float m = std::fmod(std::fmod(u, spacing) + spacing, spacing);
        const float d = std::min(m, spacing - m);
        return Clamp01(thickness / 2 - d + 0.5f);
      };
      // The larger cover is taken, not the sum, so crossings are no stronger than the lines.
      const float cover = std::max(line(static_cast<float>(x + y)), line(static_cast<float>(x - y)));
      Blend(x, y, color, alpha * cover);
    }
}

void TCanvas::Vignette(float strength) {
  const float cx = width_ / 2.0f, cy = height_ / 2.0f, rmax = std::hypot(cx, cy);
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) {
      const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy) / rmax;
      // Distance is relative to the corner: with strength 0.4 the factor is 1 in the centre, 0.9
      // halfway and 0.6 at the corners.
      const float f = 1 - strength * d * d;
      TRgb& p = pixels_[static_cast<size_t>(y) * width_ + x];
      p = {p.r * f, p.g * f, p.b * f};
    }
}

// Reads one byte per pixel, so the mask has to be a single-channel image.
void TCanvas::Coverage(const TImage& mask, int left, int top, const TRgb& color, float alpha) {
  for (int y = 0; y < mask.Height; ++y)
    for (int x = 0; x < mask.Width; ++x)
      Blend(left + x, top + y, color, alpha * mask.Pixels[static_cast<size_t>(y) * mask.Width + x] / 255.0f);
}

void TCanvas::Text(const TTrueTypeFont& font, const std::string& text, float pixel_height, float cx, float top,
                   const TRgb& top_color, const TRgb& bottom_color, const TRgb& outline) {
  const TImage mask = font.RenderText(text, pixel_height);
  if (mask.Pixels.empty()) return;
  const int left = static_cast<int>(cx - mask.Width / 2.0f), y0 = static_cast<int>(top);
  // The outline's radius in pixels: 3 for a height of 72, and never below 2. The drop shadow is
  // shifted by twice that, so it shows beyond the outline.
  const int shadow = std::max(2, static_cast<int>(pixel_height / 24));
  Coverage(mask, left + shadow * 2, y0 + shadow * 2, TRgb{0, 0, 0}, 0.55f);
  // Thickens the letters by stamping the mask at every offset within a circle. It has to come
  // after the shadow and before the gradient letters, which cover its middle.
  for (int dy = -shadow; dy <= shadow; ++dy)
    for (int dx = -shadow; dx <= shadow; ++dx)
      if (dx * dx + dy * dy <= shadow * shadow) Coverage(mask, left + dx, y0 + dy, outline, 1);
  for (int y = 0; y < mask.Height; ++y) {
    const TRgb c = Mix(top_color, bottom_color, static_cast<float>(y) / mask.Height);
    for (int x = 0; x < mask.Width; ++x)
      Blend(left + x, y0 + y, c, mask.Pixels[static_cast<size_t>(y) * mask.Width + x] / 255.0f);
  }
}

TImage TCanvas::ToImage(bool with_alpha) const {
  TImage image;
  image.Width = width_;
  image.Height = height_;
  image.Channels = with_alpha ? 4 : 3;
  image.Pixels.reserve(pixels_.size() * image.Channels);
  // The clamp here catches channel values that drawing left outside 0 to 1; rounding makes 0.5
  // into 128.
  auto byte = [](float v) { return static_cast<uint8_t>(std::lround(Clamp01(v) * 255)); };
  for (const TRgb& p : pixels_) {
    image.Pixels.push_back(byte(p.r));
    image.Pixels.push_back(byte(p.g));
    image.Pixels.push_back(byte(p.b));
    if (with_alpha) image.Pixels.push_back(255);
  }
  return image;
}

void WritePicture(const std::filesystem::path& root, const std::string& game_path, const TImage& image,
                  int32_t key_base) {
  const std::vector<uint8_t> png = EncodePng(image);
  // An empty result means encoding failed; stopping here keeps an empty picture from being stored.
  if (png.empty()) throw EConvertError("cannot encode the picture \"" + game_path + "\"");
  WriteScrambled(root, game_path, png, key_base);
}

void WritePictureFile(const std::filesystem::path& root, const std::string& game_path,
                      const std::filesystem::path& image_file, int32_t key_base) {
  const std::vector<uint8_t> bytes = ReadHostFile(image_file);
  TImage decoded;
  int channels = 0;
  // Decoding only proves that the file is a readable picture. The pixels are dropped and the
  // file's own bytes are stored, so nothing is encoded again.
  if (!DecodeImage(bytes.data(), bytes.size(), decoded, channels))
    throw EConvertError("\"" + image_file.string() + "\" is no PNG, JPEG, BMP or TGA picture");
  WriteScrambled(root, game_path, bytes, key_base);
}

namespace {

int PictureCommand(const std::vector<std::string>& args) {
  if (args.size() < 3) {
    throw EInvalidArgument("usage: databuilder picture <image file> <DATAS folder> <DATAS path> [key base]");
  }
  const int32_t key = args.size() > 3 ? StrToInt(args[3]) : kDefaultDataKey;
  // The command takes the image first, while the function wants the folder and the game path
  // before it.
  WritePictureFile(args[1], args[2], args[0], key);
  return 0;
}

// Initialising this constant registers the command during static initialisation, so no call from
// elsewhere in this code is needed.
const bool registered = RegisterCommand(
    "picture", "picture    <image> <DATAS folder> <DATAS path> [key base]   scramble a PNG/JPEG/BMP/TGA picture",
    PictureCommand);

}  // namespace

}  // namespace tools
