// Pictures loaded from scrambled files onto the real OpenGL device, headless.
#include "engine/u_texture.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/d3dx8tex.h"
#include "platform/image.h"
#include "tests/support/gl_device.h"
#include "tests/support/temp_dir.h"
#include "tools/lib/datafiles.h"

namespace {

// Writes small generated pictures into a temporary folder as keyed files, loads them back through
// LoadTextureFromFile and checks the record, the level count and the texels of a locked level.
// Write and Load share one key, so the test of a wrong key calls the loader itself. SetUp has to
// put the device into the global TextureDevice before a load, and TearDown clears it again.
constexpr int32_t kKey = 777;

// Pixels are packed row after row without padding, so a test can change byte (y * w + x) *
// channels. The alpha argument is dropped unless channels is 4.
TImage Solid(int w, int h, int channels, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
  TImage image;
  image.Width = w;
  image.Height = h;
  image.Channels = channels;
  for (int i = 0; i < w * h; ++i) {
    image.Pixels.insert(image.Pixels.end(), {r, g, b});
    if (channels == 4) image.Pixels.push_back(a);
  }
  return image;
}

class TextureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_.ok());
    TextureDevice = gl_.device();
  }
  void TearDown() override { TextureDevice = nullptr; }
  void Write(const std::string& path, const TImage& image) {
    tools::WriteScrambled(dir_.path(), path, EncodePng(image), kKey);
  }
  HRESULT Load(const std::string& path, TKVTexture& texture, uint32_t mips = 1, D3DCOLOR key = 0) {
    return LoadTextureFromFile(path, key, mips, texture, 1, kKey, false, true);
  }
  static std::vector<uint32_t> Level(const TKVTexture& texture, UINT level, UINT& w, UINT& h) {
    D3DSURFACE_DESC desc;
    EXPECT_EQ(S_OK, texture.Texture->GetLevelDesc(level, &desc));
    w = desc.Width;
    h = desc.Height;
    D3DLOCKED_RECT locked;
    EXPECT_EQ(S_OK, texture.Texture->LockRect(level, &locked, nullptr, D3DLOCK_READONLY));
    std::vector<uint32_t> texels(static_cast<size_t>(w) * h);
    // Rows are copied one at a time because Pitch may be larger than w * 4. Four bytes a texel are
    // taken even for a picture reported as D3DFMT_R8G8B8.
    for (UINT y = 0; y < h; ++y)
      std::memcpy(&texels[y * w], static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, w * 4);
    texture.Texture->UnlockRect(level);
    return texels;
  }

  testing_support::TempDir dir_;
  testing_support::TGLDevice gl_{64, 64};
};

TEST_F(TextureTest, AScrambledPictureLoadsWithItsOwnSizeAndFormat) {
  Write("GRAPHICS\\WIDE.ZQG", Solid(300, 200, 3, 10, 20, 30));
  Write("FONTS\\ALPHA.ZQP", Solid(5, 3, 4, 1, 2, 3, 128));
  TKVTexture rgb, rgba;
  ASSERT_EQ(S_OK, Load("graphics\\wide.zqg", rgb)) << "found and keyed whatever the letter case";
  ASSERT_EQ(S_OK, Load("GRAPHICS\\WIDE.ZQG", rgb));
  EXPECT_EQ(300, rgb.Width);
  EXPECT_EQ(200, rgb.Height);
  EXPECT_EQ(D3DFMT_R8G8B8, rgb.Format);
  EXPECT_EQ(1u, rgb.Texture->GetLevelCount());
  UINT w = 0, h = 0;
  const auto texels = Level(rgb, 0, w, h);
  EXPECT_EQ(300u, w);
  EXPECT_EQ(200u, h);
  // Texel 12345 is row 41, column 45 (41 x 300 + 45). 10, 20, 30 read as 0A, 14, 1E, and a picture
  // without alpha reads as FF.
  EXPECT_EQ(0xFF0A141Eu, texels[12345]);
  ASSERT_EQ(S_OK, Load("FONTS\\ALPHA.ZQP", rgba));
  EXPECT_EQ(D3DFMT_A8R8G8B8, rgba.Format);
  EXPECT_EQ(0x80010203u, Level(rgba, 0, w, h)[0]);
}

TEST_F(TextureTest, FailuresReturnACodeAndNeverRaise) {
  Write("GRAPHICS\\A.ZQG", Solid(8, 8, 3, 1, 1, 1));
  dir_.Write("GRAPHICS/NOISE.ZQG", std::string(300, '\x42'));
  TKVTexture texture;
  ASSERT_EQ(S_OK, Load("GRAPHICS\\A.ZQG", texture));
  TKVTexture kept = texture;  // shares the texture

  EXPECT_EQ(E_PICTURE_FILE_MISSING, Load("GRAPHICS\\MISSING.ZQG", texture));
  EXPECT_TRUE(texture.Texture) << "a missing file leaves the record as it was";

  EXPECT_EQ(D3DXERR_INVALIDDATA, LoadTextureFromFile("GRAPHICS\\A.ZQG", 0, 1, texture, 1, kKey + 1, false, true))
      << "the wrong key gives no image";
  EXPECT_FALSE(texture.Texture);
  EXPECT_EQ(8, texture.Width) << "sizes stay";
  EXPECT_EQ(D3DXERR_INVALIDDATA, Load("GRAPHICS\\NOISE.ZQG", texture));
  ASSERT_TRUE(kept.Texture) << "the copy keeps its own reference";
  UINT w = 0, h = 0;
  EXPECT_EQ(0xFF010101u, Level(kept, 0, w, h)[0]);

  // Without a device the load still has to come back with a failure code.
  TextureDevice = nullptr;
  EXPECT_TRUE(FAILED(Load("GRAPHICS\\A.ZQG", texture)));
}

TEST_F(TextureTest, MipLevelsAsAsked) {
  TImage image = Solid(8, 4, 3, 0, 0, 0);
  for (int x = 0; x < 8; x += 2) image.Pixels[x * 3] = 200;  // red in every other column of row 0
  Write("TEXTURES\\M.ZQG", image);
  // The full chain of an 8 x 4 picture is 8 x 4, 4 x 2, 2 x 1, 1 x 1, four levels. Asking for 0
  // gives the whole chain, and 9 is cut to it.
  struct Case {
    uint32_t asked;
    UINT levels;
  } cases[] = {{1, 1}, {3, 3}, {0, 4}, {9, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    TKVTexture texture;
    ASSERT_EQ(S_OK, Load("TEXTURES\\M.ZQG", texture, c.asked));
    EXPECT_EQ(c.levels, texture.Texture->GetLevelCount());
    EXPECT_EQ(8, texture.Width);
    if (c.levels < 2) continue;
    UINT w = 0, h = 0;
    const auto level1 = Level(texture, 1, w, h);
    EXPECT_EQ(4u, w);
    EXPECT_EQ(2u, h);
    // One of the four texels under this one is red 200, so the average is 50, which is 0x32.
    EXPECT_EQ(0xFF320000u, level1[0]) << "a box average: (200 + 0 + 0 + 0) / 4";
  }
}

TEST_F(TextureTest, AColourKeyTurnsItsPixelsTransparent) {
  TImage image = Solid(2, 1, 3, 255, 0, 255);
  image.Pixels[3] = 10;  // second pixel (10, 0, 255)
  Write("GRAPHICS\\KEY.ZQP", image);
  TKVTexture texture;
  ASSERT_EQ(S_OK, Load("GRAPHICS\\KEY.ZQP", texture, 1, 0xFFFF00FF));
  UINT w = 0, h = 0;
  const auto texels = Level(texture, 0, w, h);
  // A pixel that matches the key loses its colour as well as its alpha. Its neighbour differs in
  // red alone and stays opaque.
  EXPECT_EQ(0x00000000u, texels[0]);
  EXPECT_EQ(0xFF0A00FFu, texels[1]);
}

}  // namespace
