// Pictures in memory: decoding of PNG, JPEG, BMP and TGA files, PNG encoding,
// and TrueType text rendered to coverage bitmaps. Pixels are 8 bits per
// channel, rows top to bottom.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct TImage {
  int Width = 0;
  int Height = 0;
  int Channels = 0;  // 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA
  std::vector<uint8_t> Pixels;
  uint8_t* Row(int y) { return Pixels.data() + static_cast<size_t>(y) * Width * Channels; }
};

// Decodes an image file held in memory, converted to RGBA. SourceChannels
// tells what the file itself held. False (Out untouched) for data that is no
// image of a known format, or is damaged.
bool DecodeImage(const void* Data, size_t Size, TImage& Out, int& SourceChannels);

// The bytes of a PNG file of the image; empty for an image without pixels.
std::vector<uint8_t> EncodePng(const TImage& Image);

// A TrueType face, rasterised at any pixel height.
class TTrueTypeFont {
 public:
  TTrueTypeFont();
  ~TTrueTypeFont();
  TTrueTypeFont(const TTrueTypeFont&) = delete;
  TTrueTypeFont& operator=(const TTrueTypeFont&) = delete;

  // False when the file is missing or holds no usable font.
  bool LoadFromFile(const std::filesystem::path& File);
  bool Loaded() const;

  struct TGlyph {
    int Width = 0, Height = 0;     // of the coverage bitmap
    int OffsetX = 0, OffsetY = 0;  // of its top-left corner from the pen on the baseline
    float Advance = 0;             // pen movement to the next character
    std::vector<uint8_t> Coverage;
  };
  // The glyph of one character (a byte of CP1252 text) at a character height
  // of PixelHeight pixels (ascent minus descent).
  TGlyph RenderGlyph(uint8_t Char, float PixelHeight) const;
  // The PixelHeight whose em square is Em pixels (a font's "character height").
  float PixelHeightForEm(float Em) const;
  float Ascent(float PixelHeight) const;  // baseline below the top of a line
  float LineHeight(float PixelHeight) const;
  // A line of text as one coverage bitmap (Channels 1) of its own size, its
  // top at the line's top.
  TImage RenderText(std::string_view Text, float PixelHeight) const;

 private:
  struct TImpl;
  std::unique_ptr<TImpl> impl_;
};

// DejaVu Sans (or its bold face) from the system's fonts.
std::filesystem::path DefaultFontFile(bool Bold);
