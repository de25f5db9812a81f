// Sprites and the FPS font on the real OpenGL device, read back pixel by pixel.
#include "engine/u_surface.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/u_font.h"
#include "platform/image.h"
#include "tests/support/gl_device.h"

namespace {

using testing_support::Blue;
using testing_support::Green;
using testing_support::Red;

// All are fully opaque, to match At(), which forces alpha to 255 on the pixels it reads.
constexpr D3DCOLOR kRed = 0xFFFF0000, kGreen = 0xFF00FF00, kBlue = 0xFF0000FF, kWhite = 0xFFFFFFFF,
                   kBlack = 0xFF000000;

// A 4 x 4 picture of four 2 x 2 cells: red, green / blue, white.
TImage Quadrants() {
  TImage image;
  image.Width = image.Height = 4;
  image.Channels = 4;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const D3DCOLOR c = y < 2 ? (x < 2 ? kRed : kGreen) : (x < 2 ? kBlue : kWhite);
      image.Pixels.insert(image.Pixels.end(), {static_cast<uint8_t>(Red(c)), static_cast<uint8_t>(Green(c)),
                                               static_cast<uint8_t>(Blue(c)), 255});
    }
  return image;
}

class SpriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // ASSERT stops the test here, because the loads and draws that follow need a working device.
    ASSERT_TRUE(gl_.ok());
    TextureDevice = gl_.device();
    TMemoryStream stream;
    stream.Data = EncodePng(Quadrants());
    ASSERT_EQ(S_OK, LoadTextureFromStream(stream, static_cast<int>(stream.Size()), 0, 1, picture_));
    sprites_.Init(gl_.device());
    // Checked because a sprite engine without a sprite draws nothing and reports nothing; the
    // tests would then fail for an unclear reason.
    ASSERT_NE(nullptr, sprites_.Sprite);
    gl_.Clear(kBlack);
  }
  // The global points at the device of gl_, which is destroyed with this fixture.
  void TearDown() override { TextureDevice = nullptr; }

  // Overwrites the frame's alpha, so comparisons look at colour only.
  D3DCOLOR At(const TPixelImage& frame, UINT x, UINT y) { return frame.Pixel(x, y) | 0xFF000000; }

  // Declared first and so destroyed last, after the texture and the sprites made on its device.
  testing_support::TGLDevice gl_{200, 150};
  TKVTexture picture_;
  TKVSpriteEngine sprites_;
};

// The 4 x 4 picture covers x 10 to 13 and y 20 to 23. The black probes at 9, 14 and 24 are the
// first pixels outside it and catch a shift by one.
TEST_F(SpriteTest, DrawPlacesThePictureAtItsOwnSize) {
  sprites_.BeginDraw();
  sprites_.Draw(10, 20, picture_, kWhite);
  sprites_.EndDraw();
  const TPixelImage frame = gl_.Frame();
  EXPECT_EQ(kRed, At(frame, 10, 20));
  EXPECT_EQ(kGreen, At(frame, 13, 20));
  EXPECT_EQ(kBlue, At(frame, 10, 23));
  EXPECT_EQ(kWhite, At(frame, 13, 23));
  EXPECT_EQ(kBlack, At(frame, 9, 20));
  EXPECT_EQ(kBlack, At(frame, 14, 20));
  EXPECT_EQ(kBlack, At(frame, 10, 24));
}

TEST_F(SpriteTest, ScaledByFactorsOrToATargetSize) {
  sprites_.BeginDraw();
  sprites_.DrawScaled(0, 0, 40, 40, picture_, false, kWhite);  // a target of 40 x 40 pixels
  // Factors multiply the picture's size: 4 * 10 = 40 wide and 4 * 5 = 20 high, so it ends before x
  // = 140 and y = 20.
  sprites_.DrawScaled(100, 0, 10, 5, picture_, true, kWhite);  // factors: 40 x 20
  sprites_.EndDraw();
  const TPixelImage frame = gl_.Frame();
  EXPECT_EQ(kRed, At(frame, 5, 5));
  EXPECT_EQ(kWhite, At(frame, 35, 35));
  EXPECT_EQ(kBlack, At(frame, 41, 5));
  EXPECT_EQ(kGreen, At(frame, 135, 4));
  EXPECT_EQ(kBlue, At(frame, 105, 16));
  EXPECT_EQ(kBlack, At(frame, 105, 21));
  EXPECT_EQ(kBlack, At(frame, 141, 4));
}

// With y pointing down, the turn takes an offset (dx, dy) from the pivot to (dy, -dx). The red
// cell's centre (10, 10) goes to (10, -10), which is pixel (110, 90). Green (30, 10) goes to (110,
// 70), blue (10, 30) to (130, 90) and white (30, 30) to (130, 70). The colour 0x80 halves 255 to
// about 128, and 2 is left for rounding.
TEST_F(SpriteTest, RotationScaleAndModulateLandOnTheExpectedPixels) {
  sprites_.BeginDraw();
  // 40 x 40, turned 90 degrees counter-clockwise about its top-left corner at (100, 100),
  // drawn at half brightness.
  sprites_.DrawPartRotated(100, 100, 10, 10, RECT{0, 0, 4, 4}, picture_, 90, 0, 0, true, 0xFF808080);
  sprites_.EndDraw();
  gl_.Save("sprite_rotated");
  const TPixelImage frame = gl_.Frame();
  // The picture's x axis now points up the screen, its y axis to the right.
  EXPECT_NEAR(128, Red(At(frame, 110, 90)), 2);   // red cell
  EXPECT_EQ(0, Green(At(frame, 110, 90)));
  EXPECT_NEAR(128, Green(At(frame, 110, 70)), 2);  // green cell
  EXPECT_NEAR(128, Blue(At(frame, 130, 90)), 2);   // blue cell
  const D3DCOLOR white = At(frame, 130, 70);
  EXPECT_NEAR(128, Red(white), 2);
  EXPECT_NEAR(128, Blue(white), 2);
  EXPECT_EQ(kBlack, At(frame, 110, 105)) << "nothing below the pivot";
  EXPECT_EQ(kBlack, At(frame, 95, 90)) << "nothing left of it";
}

// Mirroring turns the offset (5, 5) into (-5, -5), so red is found at (95, 95), and (35, 35) into
// (-35, -35), so white is at (65, 65). Nothing may remain on the unmirrored side at (105, 105).
TEST_F(SpriteTest, MirroredBySignedFactorAndTranslucentColour) {
  sprites_.BeginDraw();
  // Factor -1 mirrors about the origin: the 40 x 40 picture lies up and left of (100, 100).
  sprites_.DrawPartRotatedSigned(100, 100, 40, 40, RECT{0, 0, 4, 4}, picture_, 0, 0, 0, -1, 0, false, kWhite);
  sprites_.DrawScaled(150, 10, 10, 10, picture_, true, 0x80FFFFFF);  // half transparent over black
  sprites_.EndDraw();
  const TPixelImage frame = gl_.Frame();
  EXPECT_EQ(kRed, At(frame, 95, 95));
  EXPECT_EQ(kWhite, At(frame, 65, 65));
  EXPECT_EQ(kBlack, At(frame, 105, 105));
  // This probe lies in the red cell. Alpha 0x80 over black leaves about half of 255.
  EXPECT_NEAR(128, Red(At(frame, 155, 15)), 2);
}

TEST_F(SpriteTest, APartialDrawSamplesItsOwnCell) {
  sprites_.BeginDraw();
  sprites_.DrawPart(50, 50, RECT{2, 0, 4, 2}, picture_, kWhite);                       // the green cell
  sprites_.DrawPartScaled(0, 100, 40, 30, RECT{0, 1, 4, 2}, picture_, false, kWhite);  // one row, stretched
  sprites_.EndDraw();
  const TPixelImage frame = gl_.Frame();
  EXPECT_EQ(kGreen, At(frame, 50, 50));
  EXPECT_EQ(kGreen, At(frame, 51, 51));
  EXPECT_EQ(kBlack, At(frame, 52, 50));
  EXPECT_EQ(kBlack, At(frame, 50, 52));
  // Row 1 is red, red, green, green: no blue from the row below bleeds in.
  EXPECT_EQ(kRed, At(frame, 5, 100));
  EXPECT_EQ(kRed, At(frame, 5, 129));
  EXPECT_EQ(kGreen, At(frame, 35, 129));
}

TEST_F(SpriteTest, ABatchPutsTheDeviceStatesBack) {
  // These three are set to known values so that the reads after EndDraw have something definite to
  // compare with.
  gl_.device()->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
  gl_.device()->SetRenderState(D3DRS_LIGHTING, TRUE);
  gl_.device()->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  sprites_.BeginDraw();
  // A value that none of the states has, so a read that writes nothing is noticed.
  DWORD value = 99;
  gl_.device()->GetRenderState(D3DRS_ZENABLE, &value);
  // Proves that the batch really changes the state; otherwise finding it restored later would mean
  // nothing.
  EXPECT_EQ(D3DZB_FALSE, value);
  sprites_.Draw(0, 0, picture_, kWhite);
  sprites_.EndDraw();
  gl_.device()->GetRenderState(D3DRS_ZENABLE, &value);
  EXPECT_EQ(D3DZB_TRUE, value);
  gl_.device()->GetRenderState(D3DRS_LIGHTING, &value);
  EXPECT_EQ(DWORD{TRUE}, value);
  gl_.device()->GetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, &value);
  EXPECT_EQ(D3DTTFF_COUNT2, value);
}

// Covers both missing parts: a picture without a texture on a working engine, and a good picture
// on an engine without a sprite. Neither may crash or draw.
TEST_F(SpriteTest, WithoutSpriteOrPictureNothingIsDrawn) {
  TKVTexture empty;
  sprites_.BeginDraw();
  sprites_.Draw(0, 0, empty, kWhite);
  sprites_.EndDraw();
  TKVSpriteEngine none;  // never initialised
  none.BeginDraw();
  none.Draw(0, 0, picture_, kWhite);
  none.DrawScaled(0, 0, 50, 50, picture_, false, kWhite);
  none.EndDraw();
  const TPixelImage frame = gl_.Frame();
  // The checked 60 x 60 area is larger than the 50 x 50 target, and a step of 3 is fine enough to
  // hit even the 4 x 4 picture.
  for (UINT y = 0; y < 60; y += 3)
    for (UINT x = 0; x < 60; x += 3) ASSERT_EQ(kBlack, At(frame, x, y));
}

TEST_F(SpriteTest, TheFpsTextIsDrawnWithTheSystemFont) {
  TSimpleFont font;
  EXPECT_EQ("Verdana", font.FaceName);
  EXPECT_EQ(-12, font.Height);
  font.DrawText(0, 0, "x", kWhite);  // no font yet: nothing
  font.Init(gl_.device());
  ASSERT_NE(nullptr, font.Font);
  font.DrawText(10, 10, "FPS: 60.0", 0xFFFFFF00);
  gl_.Save("fps_text");
  const TPixelImage frame = gl_.Frame();
  // The minimum values start at 999, beyond the 200 x 150 frame, so the first inked pixel replaces
  // them.
  int inked = 0, outside = 0, min_x = 999, max_x = 0, min_y = 999, max_y = 0;
  for (UINT y = 0; y < frame.Height; ++y)
    for (UINT x = 0; x < frame.Width; ++x) {
      const D3DCOLOR c = frame.Pixel(x, y);
      // Skips the background and the faint edges of smoothed letters, so the limits below measure
      // only solid strokes.
      if (Red(c) < 128) continue;
      EXPECT_EQ(0, Blue(c)) << "yellow text";
      ++inked;
      min_x = std::min<int>(min_x, x), max_x = std::max<int>(max_x, x);
      min_y = std::min<int>(min_y, y), max_y = std::max<int>(max_y, y);
      if (x < 10 || y < 10) ++outside;
    }
  // Guards the checks that follow: without any ink the count of stray pixels would be 0 as well.
  EXPECT_GT(inked, 40);
  EXPECT_EQ(0, outside) << "the text starts at its top-left corner";
  EXPECT_LE(min_x, 12);
  EXPECT_GE(max_x, 50) << "nine characters of about 7 pixels";
  EXPECT_LT(max_x, 90);
  EXPECT_GE(max_y - min_y, 7) << "capitals of a 12-pixel font";
  EXPECT_LE(max_y, 10 + 16);
  // Release must also clear the pointer, which puts the object back in the state where DrawText
  // does nothing.
  font.Release();
  EXPECT_EQ(nullptr, font.Font);
}

}  // namespace

// ---- What the sprite engine hands to the sprite ----

namespace {

// Holds copies of the arguments of one Draw, because the pointers it receives need not stay valid
// after the call. A null rectangle means the whole texture; whole keeps that apart from an empty
// rectangle.
struct TCall {
  RECT rect;
  bool whole;
  D3DXVECTOR2 scaling, center, translation;
  float rotation;
  D3DCOLOR color;
};

class TRecordingSprite : public TRefCounted<ID3DXSprite> {
 public:
  explicit TRecordingSprite(std::vector<TCall>* calls) : calls_(calls) {}
  HRESULT GetDevice(IDirect3DDevice8**) override { return E_FAIL; }
  HRESULT Begin() override { return S_OK; }
  HRESULT End() override { return S_OK; }
  HRESULT OnLostDevice() override { return S_OK; }
  HRESULT OnResetDevice() override { return S_OK; }
  // Fails without recording. Drawing that went this way would be missing from the count of seven
  // calls in the test.
  HRESULT DrawTransform(IDirect3DTexture8*, const RECT*, const D3DXMATRIX*, D3DCOLOR) override { return E_FAIL; }
  HRESULT Draw(IDirect3DTexture8*, const RECT* rect, const D3DXVECTOR2* scaling, const D3DXVECTOR2* center,
               float rotation, const D3DXVECTOR2* translation, D3DCOLOR color) override {
    // Only the rectangle may be null. Scaling, centre and translation are read without a test, so
    // the sprite engine has to pass all three.
    calls_->push_back(TCall{rect ? *rect : RECT{}, rect == nullptr, *scaling, *center, *translation, rotation, color});
    return S_OK;
  }

 private:
  std::vector<TCall>* calls_;
};

class SpriteParameters : public SpriteTest {
 protected:
  void SetUp() override {
    SpriteTest::SetUp();
    // The real sprite's reference is given back before its pointer is overwritten. The recorder
    // created next then takes its place in sprites_.
    sprites_.Sprite->Release();
    sprites_.Sprite = new TRecordingSprite(&calls_);
    // Only the stored size changes; the texture itself stays 4 x 4. That is enough because nothing
    // is really drawn and the factors are worked out from these numbers.
    picture_.Width = 300;  // as a 300 x 200 picture
    picture_.Height = 200;
  }
  // Destroyed before the base fixture's sprites_, so the recorder may write to it only during
  // Draw.
  std::vector<TCall> calls_;
};

TEST_F(SpriteParameters, FactorsAnglesAndSigns) {
  const RECT cell{10, 20, 60, 45};  // 50 x 25
  sprites_.DrawScaled(5, 6, 300, 200, picture_, false, kWhite);
  sprites_.DrawScaled(5, 6, 600, 50, picture_, false, kWhite);
  sprites_.DrawPartScaled(7, 8, 100, 100, cell, picture_, false, kWhite);
  sprites_.DrawPartRotated(7, 8, 100, 100, cell, picture_, 0, 3, 4, false, kWhite);
  sprites_.DrawPartRotated(7, 8, 2, 3, cell, picture_, 30, 3, 4, true, 0x80FFFFFF);
  sprites_.DrawPartRotatedSigned(7, 8, 2, 3, cell, picture_, 30, 3, 4, 1, 9, true, 0x80FFFFFF);
  sprites_.DrawPartRotatedSigned(7, 8, 2, 3, cell, picture_, 30, 3, 4, -1, 9, true, 0x80FFFFFF);
  // Has to stop the test on a mismatch, since the lines below index up to calls_[6].
  ASSERT_EQ(7u, calls_.size());
  EXPECT_TRUE(calls_[0].whole);
  EXPECT_EQ(1.0f, calls_[0].scaling.x) << "the picture's own size draws unscaled";
  EXPECT_EQ(1.0f, calls_[0].scaling.y);
  EXPECT_EQ(5.0f, calls_[0].translation.x);
  // A target of 600 x 50 for the 300 x 200 picture gives 600 / 300 = 2 and 50 / 200 = 0.25.
  EXPECT_EQ(2.0f, calls_[1].scaling.x);
  EXPECT_EQ(0.25f, calls_[1].scaling.y);
  // The divisor is the cell and not the picture: 100 / 50 = 2 and 100 / 25 = 4.
  EXPECT_EQ(2.0f, calls_[2].scaling.x) << "factors of the rectangle's size";
  EXPECT_EQ(4.0f, calls_[2].scaling.y);
  EXPECT_EQ(45, calls_[2].rect.bottom);
  // Angle 0 draws what DrawPartScaled draws.
  EXPECT_EQ(calls_[2].scaling, calls_[3].scaling);
  EXPECT_EQ(0.0f, calls_[3].rotation);
  EXPECT_EQ(3.0f, calls_[3].center.x);
  EXPECT_EQ(4.0f, calls_[3].center.y);
  // A positive angle is handed on as a negative rotation in radians.
  EXPECT_FLOAT_EQ(-30.0f * D3DX_PI / 180.0f, calls_[4].rotation);
  // With the flag true, 2 and 3 are already factors and are handed on undivided.
  EXPECT_EQ(D3DXVECTOR2(2, 3), calls_[4].scaling);
  EXPECT_EQ(0x80FFFFFFu, calls_[4].color);
  EXPECT_EQ(calls_[4].scaling, calls_[5].scaling) << "factor 1 draws what DrawPartRotated draws";
  EXPECT_EQ(calls_[4].rotation, calls_[5].rotation);
  // Both axes change sign, so the factors (2, 3) become (-2, -3).
  EXPECT_EQ(D3DXVECTOR2(-2, -3), calls_[6].scaling) << "factor -1 negates both";
}

}  // namespace
