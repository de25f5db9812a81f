// stb's functions are compiled static here, so no other user of stb in the
// program can clash with them.
#include "platform/image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_NO_FAILURE_STRINGS
#include <stb_image.h>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>

#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <stb_truetype.h>

bool DecodeImage(const void* Data, size_t Size, TImage& Out, int& SourceChannels) {
  // stb takes the length as an int, so a larger buffer is refused before the cast below could
  // change its value.
  if (!Data || Size == 0 || Size > static_cast<size_t>(INT32_MAX)) return false;
  int w = 0, h = 0, channels = 0;
  // The last argument makes stb expand each picture to four channels, while channels still
  // receives the file's own count: an RGB JPEG gives 4 bytes per pixel and channels = 3.
  stbi_uc* pixels = stbi_load_from_memory(static_cast<const stbi_uc*>(Data), static_cast<int>(Size), &w, &h,
                                          &channels, 4);
  if (!pixels) return false;
  TImage image;
  image.Width = w;
  image.Height = h;
  image.Channels = 4;
  // Copied so that stb's buffer can be released with stb's own function; a 2 x 3 picture copies 2
  // * 3 * 4 = 24 bytes.
  image.Pixels.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
  stbi_image_free(pixels);
  Out = std::move(image);
  SourceChannels = channels;
  return true;
}

namespace {

// Write callback for stb. The context is EncodePng's vector; data is appended because stb may
// deliver a file in several pieces.
void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  const auto* bytes = static_cast<const uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

std::vector<uint8_t> EncodePng(const TImage& Image) {
  std::vector<uint8_t> out;
  const size_t expected = static_cast<size_t>(Image.Width) * Image.Height * Image.Channels;
  // A negative size may have wrapped in expected, but the sign tests come first and refuse it. The
  // exact size match matters because stb reads the pixels without knowing where the buffer ends.
  if (Image.Width <= 0 || Image.Height <= 0 || Image.Channels < 1 || Image.Channels > 4 ||
      Image.Pixels.size() != expected)
    return out;
  if (!stbi_write_png_to_func(AppendBytes, &out, Image.Width, Image.Height, Image.Channels, Image.Pixels.data(),
                              Image.Width * Image.Channels))
    out.clear();
  return out;
}

// ---- TrueType ----

struct TTrueTypeFont::TImpl {
  // info keeps a pointer into these bytes, so they must live as long as info and must not be
  // reallocated after stbtt_InitFont.
  std::vector<uint8_t> file;
  stbtt_fontinfo info{};
};

// Constructor and destructor are defined here because unique_ptr needs the complete TImpl to
// delete it.
TTrueTypeFont::TTrueTypeFont() = default;
TTrueTypeFont::~TTrueTypeFont() = default;

// The new face is built aside and replaces the old one only after stb accepts it, so a failed load
// keeps the font that was there.
bool TTrueTypeFont::LoadFromFile(const std::filesystem::path& File) {
  std::ifstream in(File, std::ios::binary);
  if (!in) return false;
  auto impl = std::make_unique<TImpl>();
  impl->file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (impl->file.empty()) return false;
  const int offset = stbtt_GetFontOffsetForIndex(impl->file.data(), 0);
  if (offset < 0 || !stbtt_InitFont(&impl->info, impl->file.data(), offset)) return false;
  // Only the pointer moves; the TImpl stays at its address, and with it the data that info points
  // to.
  impl_ = std::move(impl);
  return true;
}

bool TTrueTypeFont::Loaded() const { return impl_ != nullptr; }

namespace {

// CP1252 byte to Unicode; the bytes 0x80..0x9F that differ from Latin-1.
int CodePointOf(uint8_t c) {
  static constexpr uint16_t k80[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                       0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  // Byte 0x80 reads entry 0, 0x20AC, and byte 0x95 reads entry 21, 0x2022. Bytes that CP1252
  // leaves undefined read 0.
  if (c >= 0x80 && c < 0xA0) return k80[c - 0x80];
  return c;
}

}  // namespace

float TTrueTypeFont::PixelHeightForEm(float Em) const {
  if (!impl_) return Em;
  // Both scales are for one pixel, so their quotient is (ascent - descent) / units per em. With
  // 2048 units per em and 2384 from ascent to descent, an em of 16 gives 18.625.
  return Em * stbtt_ScaleForMappingEmToPixels(&impl_->info, 1.0f) / stbtt_ScaleForPixelHeight(&impl_->info, 1.0f);
}

float TTrueTypeFont::Ascent(float PixelHeight) const {
  if (!impl_) return 0;
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&impl_->info, &ascent, &descent, &gap);
  return static_cast<float>(ascent) * stbtt_ScaleForPixelHeight(&impl_->info, PixelHeight);
}

float TTrueTypeFont::LineHeight(float PixelHeight) const {
  if (!impl_) return 0;
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&impl_->info, &ascent, &descent, &gap);
  // descent is negative below the baseline, so subtracting adds its depth: 1900, -500 and a gap of
  // 100 make 2500 font units.
  return static_cast<float>(ascent - descent + gap) * stbtt_ScaleForPixelHeight(&impl_->info, PixelHeight);
}

TTrueTypeFont::TGlyph TTrueTypeFont::RenderGlyph(uint8_t Char, float PixelHeight) const {
  TGlyph glyph;
  if (!impl_) return glyph;
  const float scale = stbtt_ScaleForPixelHeight(&impl_->info, PixelHeight);
  const int index = stbtt_FindGlyphIndex(&impl_->info, CodePointOf(Char));
  int advance = 0, bearing = 0;
  stbtt_GetGlyphHMetrics(&impl_->info, index, &advance, &bearing);
  glyph.Advance = static_cast<float>(advance) * scale;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  // The box has y growing downwards from the baseline, so y0 is negative for a glyph that rises
  // above it.
  stbtt_GetGlyphBitmapBox(&impl_->info, index, scale, scale, &x0, &y0, &x1, &y1);
  glyph.Width = std::max(0, x1 - x0);
  glyph.Height = std::max(0, y1 - y0);
  glyph.OffsetX = x0;
  glyph.OffsetY = y0;
  glyph.Coverage.assign(static_cast<size_t>(glyph.Width) * glyph.Height, 0);
  // A space has an advance but an empty box, so there is nothing to rasterise.
  if (!glyph.Coverage.empty())
    stbtt_MakeGlyphBitmap(&impl_->info, glyph.Coverage.data(), glyph.Width, glyph.Height, glyph.Width, scale, scale,
                          index);
  return glyph;
}

// The first pass renders the glyphs and sums their advances to size the image; the second draws
// them. The pen stays fractional and is rounded per glyph, so rounding errors do not add up along
// the line.
TImage TTrueTypeFont::RenderText(std::string_view Text, float PixelHeight) const {
  TImage image;
  image.Channels = 1;
  if (!impl_) return image;
  std::vector<TGlyph> glyphs;
  float width = 0;
  for (char c : Text) {
    glyphs.push_back(RenderGlyph(static_cast<uint8_t>(c), PixelHeight));
    width += glyphs.back().Advance;
  }
  const float ascent = Ascent(PixelHeight);
  // Two spare columns leave room for ink beyond the last advance: a width of 40.3 gives 41 + 2 =
  // 43.
  image.Width = std::max(1, static_cast<int>(std::ceil(width)) + 2);
  image.Height = std::max(1, static_cast<int>(std::ceil(LineHeight(PixelHeight))));
  image.Pixels.assign(static_cast<size_t>(image.Width) * image.Height, 0);
  float pen = 0;
  for (const TGlyph& g : glyphs) {
    const int left = static_cast<int>(std::lround(pen)) + g.OffsetX;
    const int top = static_cast<int>(std::lround(ascent)) + g.OffsetY;
    for (int y = 0; y < g.Height; ++y)
      for (int x = 0; x < g.Width; ++x) {
        const int px = left + x, py = top + y;
        if (px < 0 || py < 0 || px >= image.Width || py >= image.Height) continue;
        uint8_t& dst = image.Pixels[static_cast<size_t>(py) * image.Width + px];
        // Taking the maximum keeps overlapping neighbours from erasing each other or overflowing
        // the byte.
        dst = std::max(dst, g.Coverage[static_cast<size_t>(y) * g.Width + x]);
      }
    pen += g.Advance;
  }
  return image;
}

std::filesystem::path DefaultFontFile(bool Bold) {
  return std::filesystem::path("/usr/share/fonts/truetype/dejavu") / (Bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf");
}
