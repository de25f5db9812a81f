// Decoding and encoding of pictures and the TrueType rasteriser.
#include "platform/image.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TImage Checker(int w, int h, int channels) {
  TImage image;
  image.Width = w;
  image.Height = h;
  image.Channels = channels;
  // Pixels are stored row by row with their channels side by side. The low byte is kept, so x 36,
  // y 10, c 2 gives 252 + 130 + 100 = 482, stored as 226.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < channels; ++c) image.Pixels.push_back(static_cast<uint8_t>((x * 7 + y * 13 + c * 50) & 0xFF));
  return image;
}

TEST(Image, PngRoundTripKeepsSizeAndPixels) {
  for (int channels : {3, 4}) {
    SCOPED_TRACE(channels);
    const TImage image = Checker(37, 11, channels);
    const auto png = EncodePng(image);
    ASSERT_FALSE(png.empty());
    TImage back;
    int source_channels = 0;
    ASSERT_TRUE(DecodeImage(png.data(), png.size(), back, source_channels));
    EXPECT_EQ(channels, source_channels);
    EXPECT_EQ(37, back.Width);
    EXPECT_EQ(11, back.Height);
    // Decoding widens to four channels whatever the source had, so the two sides below are indexed
    // with different strides. Alpha is not compared.
    ASSERT_EQ(4, back.Channels);
    for (int i = 0; i < 37 * 11; ++i)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(image.Pixels[i * channels + c], back.Pixels[i * 4 + c]);
  }
}

TEST(Image, DamagedOrForeignDataIsRefused) {
  const auto png = EncodePng(Checker(16, 16, 3));
  const std::vector<uint8_t> truncated(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
  const std::vector<uint8_t> noise(500, 0x5A);
  TImage out;
  // Marker values in out and channels reveal a decoder that writes its results before it knows
  // that the data is good.
  out.Width = 99;
  int channels = -1;
  EXPECT_FALSE(DecodeImage(truncated.data(), truncated.size(), out, channels));
  EXPECT_FALSE(DecodeImage(noise.data(), noise.size(), out, channels));
  EXPECT_FALSE(DecodeImage(nullptr, 0, out, channels));
  EXPECT_EQ(99, out.Width) << "untouched";
  EXPECT_EQ(-1, channels);
  TImage wrong = Checker(4, 4, 3);
  // 4 * 4 * 3 needs 48 bytes; with 47 the buffer no longer fits the stated size.
  wrong.Pixels.pop_back();
  EXPECT_TRUE(EncodePng(wrong).empty());
}

TEST(TrueType, RendersTextWithInk) {
  TTrueTypeFont font;
  ASSERT_TRUE(font.LoadFromFile(DefaultFontFile(false)));
  const TImage text = font.RenderText("FPS 60", 12);
  EXPECT_EQ(1, text.Channels);
  // The width is only bounded, because it depends on the font that was found.
  EXPECT_GT(text.Width, 20);
  EXPECT_LT(text.Width, 60);
  EXPECT_GE(text.Height, 12);
  EXPECT_GT(*std::max_element(text.Pixels.begin(), text.Pixels.end()), 200) << "solid ink somewhere";
  EXPECT_EQ(0, font.RenderGlyph(' ', 12).Width);
  TTrueTypeFont missing;
  EXPECT_FALSE(missing.LoadFromFile("/nonexistent/font.ttf"));
  // After a failed load the font object can still be called and yields an empty picture.
  EXPECT_TRUE(missing.RenderText("x", 12).Pixels.empty());
}

}  // namespace
