// Pictures for the data set: a small canvas for procedural drawing and the
// writing of pictures as scrambled .ZQG (no alpha) and .ZQP (with alpha) files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/image.h"

namespace tools {

struct TRgb {
  float r = 0, g = 0, b = 0;  // 0..1
};
TRgb Mix(const TRgb& a, const TRgb& b, float t);
TRgb Hex(uint32_t rgb);

class TCanvas {
 public:
  TCanvas(int width, int height);
  int Width() const { return width_; }
  int Height() const { return height_; }

  // Colour stops (position 0 top .. 1 bottom) blended linearly.
  void VerticalGradient(const std::vector<std::pair<float, TRgb>>& stops);
  // Adds light that falls off smoothly from the centre to radius.
  void Glow(float cx, float cy, float radius, const TRgb& color, float strength);
  // Alternating light sectors around a centre.
  void Rays(float cx, float cy, int count, const TRgb& color, float alpha);
  void Disc(float cx, float cy, float radius, const TRgb& color, float alpha = 1);
  void Ring(float cx, float cy, float outer, float inner, const TRgb& color, float alpha = 1);
  void RoundedRect(float x0, float y0, float x1, float y1, float radius, const TRgb& color, float alpha = 1);
  // A star of `points` tips, its first tip straight up.
  void Star(float cx, float cy, float outer, float inner, int points, const TRgb& color, float alpha = 1);
  // Thin diagonal lines in both directions every `spacing` pixels.
  void Lattice(float spacing, float thickness, const TRgb& color, float alpha);
  // Darkens toward the corners.
  void Vignette(float strength);
  // A line of text centred on cx with its top at top, filled with a vertical
  // gradient from `top_color` to `bottom_color`, outlined and shadowed.
  void Text(const TTrueTypeFont& font, const std::string& text, float pixel_height, float cx, float top,
            const TRgb& top_color, const TRgb& bottom_color, const TRgb& outline);

  TImage ToImage(bool with_alpha) const;

 private:
  void Blend(int x, int y, const TRgb& color, float alpha);
  void Coverage(const TImage& mask, int left, int top, const TRgb& color, float alpha);

  int width_, height_;
  std::vector<TRgb> pixels_;
};

// Writes an image as a PNG picture file, scrambled with the key of its DATAS path.
void WritePicture(const std::filesystem::path& root, const std::string& game_path, const TImage& image,
                  int32_t key_base);
// Scrambles an existing image file (PNG, JPEG, BMP or TGA) into DATAS; raises
// EConvertError when the file is no picture the game can decode.
void WritePictureFile(const std::filesystem::path& root, const std::string& game_path,
                      const std::filesystem::path& image_file, int32_t key_base);

}  // namespace tools
