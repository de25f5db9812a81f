// Picture transitions: the draw calls of every kind frame by frame with a set
// clock, and a cross-fade between two demo pictures on the real device.
#include "game/u_Effects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "engine/u_surface.h"
#include "engine/u_texture.h"
#include "game/u_Variables.h"
#include "platform/files.h"
#include "platform/image.h"
#include "tests/support/gl_device.h"
#include "tests/support/temp_dir.h"
#include "tools/lib/datafiles.h"

namespace {

// Runs picture transitions under a hand-set FrameTime and checks them in two ways, as recorded
// sprite calls and as pixels of rendered frames. Start loads a named picture into NextPicture and
// sets the kind and duration. The first Draw fixes the start time, later ones turn the elapsed
// time into a progress value, and the end shares the new texture with CurrentPicture and sets
// TransitionKind to 0. This state lives in globals, so both fixtures reset it before and after a
// test. TextureDevice and DataKey have to be set before Start loads anything.
constexpr int32_t kKey = 4242;
constexpr D3DCOLOR kWhite = 0xFFFFFFFF;

// The vectors are copied by value, so they can be read after the drawing code has returned. The
// texture pointer holds no reference and serves for comparison.
struct TDrawCall {
  IDirect3DTexture8* texture;
  RECT rect;
  D3DXVECTOR2 scaling, center, translation;
  float rotation;
  D3DCOLOR color;
};

// A sprite that records what it is asked to draw.
class TRecordingSprite : public TRefCounted<ID3DXSprite> {
 public:
  explicit TRecordingSprite(std::vector<TDrawCall>* calls) : calls_(calls) {}
  HRESULT GetDevice(IDirect3DDevice8**) override { return E_FAIL; }
  HRESULT Begin() override { return S_OK; }
  HRESULT End() override { return S_OK; }
  HRESULT OnLostDevice() override { return S_OK; }
  HRESULT OnResetDevice() override { return S_OK; }
  // A picture drawn this way would not reach the list, so the call reports failure.
  HRESULT DrawTransform(IDirect3DTexture8*, const RECT*, const D3DXMATRIX*, D3DCOLOR) override { return E_FAIL; }
  HRESULT Draw(IDirect3DTexture8* texture, const RECT* rect, const D3DXVECTOR2* scaling, const D3DXVECTOR2* center,
               float rotation, const D3DXVECTOR2* translation, D3DCOLOR color) override {
    // A null rectangle, meaning the whole picture, is stored as four times -1 so that it differs
    // from a real one. The three vectors are read without a test and have to be given.
    calls_->push_back(TDrawCall{texture, rect ? *rect : RECT{-1, -1, -1, -1}, *scaling, *center, *translation,
                                rotation, color});
    return S_OK;
  }

 private:
  std::vector<TDrawCall>* calls_;
};

TImage Solid(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
  TImage image;
  image.Width = w;
  image.Height = h;
  image.Channels = 3;
  for (int i = 0; i < w * h; ++i) image.Pixels.insert(image.Pixels.end(), {r, g, b});
  return image;
}

// The two records are separate objects even when they share a texture, so both are deleted, and
// deleting null does nothing. The name has to go too, or the next Start could take its picture for
// one already loaded.
void ResetTransitionState() {
  delete CurrentPicture;
  delete NextPicture;
  CurrentPicture = NextPicture = nullptr;
  CurrentPictureName.clear();
  TransitionKind = 0;
  TransitionRange = 0;
  TransitionStart = 0;
  TransitionDuration = 0;
}

class EffectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_.ok());
    TextureDevice = gl_.device();
    // Three pictures are 80 x 60 in plain colours that tell them apart. SHORT.ZQG has 10 rows for
    // the lower limit of the wipe. They are stored under GRAPHICS, while Start is given the bare
    // name.
    for (const auto& [name, image] : {std::pair{"A.ZQG", Solid(80, 60, 255, 0, 0)}, {"B.ZQG", Solid(80, 60, 0, 0, 255)},
                                      {"DEFAULT.ZQG", Solid(80, 60, 0, 255, 0)}, {"SHORT.ZQG", Solid(40, 10, 9, 9, 9)}})
      tools::WriteScrambled(dir_.path(), std::string("GRAPHICS\\") + name, EncodePng(image), kKey);
    DataKey = kKey;
    ScreenSetup.DesignWidth = 800;
    ScreenSetup.DesignHeight = 600;
    ScaleX = 0.5f;  // a 400 x 300 back buffer
    ScaleY = 0.5f;
    ResetTransitionState();
    // The engine is filled in by hand instead of by Init so that it draws through the recording
    // sprite. AddRef gives it a device reference of its own.
    gl_.device()->AddRef();
    sprites_.Device = gl_.device();
    sprites_.Sprite = new TRecordingSprite(&calls_);
    ActiveSpriteEngine = &sprites_;
  }
  void TearDown() override {
    // The sprite engine and the pictures are let go here, while gl_ still exists, because the
    // members are destroyed after TearDown.
    sprites_.Release();
    ResetTransitionState();
    TextureDevice = nullptr;
  }

  // One frame at time t; returns what it drew.
  std::vector<TDrawCall> Frame(uint32_t t, uint8_t a = 255, uint8_t b = 1, uint8_t c = 1) {
    calls_.clear();
    FrameTime = t;
    // The meaning of the three bytes depends on the kind. A turn takes its corner from the first,
    // old picture out (1) or new picture in (0) from the second, and the alpha ramp from the
    // third. A fade takes its end value from the first and out (1) or in (0) from the second.
    effects_.Draw(a, b, c);
    return calls_;
  }
  IDirect3DTexture8* Current() const { return CurrentPicture ? CurrentPicture->Texture.Get() : nullptr; }
  IDirect3DTexture8* Next() const { return NextPicture ? NextPicture->Texture.Get() : nullptr; }
  // Makes A the current picture and starts a transition to `to`.
  void FromAToB(uint8_t kind, uint32_t duration, const std::string& to = "B.ZQG") {
    // Kind 0 exchanges at once, so A is current without a frame being drawn and the second Start
    // has two different pictures to work on.
    effects_.Start("A.ZQG", 0, 0, 0, false);
    ASSERT_NE(nullptr, Current());
    effects_.Start(to, kind, duration, 0, false);
  }
  // The factor 5 fits the 80 x 60 pictures. SHORT.ZQG, at 40 x 10, would need 10 and 30.
  static void ExpectFullScreen(const TDrawCall& call, IDirect3DTexture8* texture, D3DCOLOR color) {
    EXPECT_EQ(texture, call.texture);
    EXPECT_EQ(-1, call.rect.left) << "the whole picture";
    EXPECT_FLOAT_EQ(5.0f, call.scaling.x) << "80 pixels to 400";
    EXPECT_FLOAT_EQ(5.0f, call.scaling.y) << "60 pixels to 300";
    EXPECT_EQ(0.0f, call.translation.x);
    EXPECT_EQ(0.0f, call.rotation);
    EXPECT_EQ(color, call.color);
  }

  testing_support::TempDir dir_;
  testing_support::TGLDevice gl_{400, 300};
  // Declared before sprites_, so the list outlives the sprite that keeps a pointer to it.
  std::vector<TDrawCall> calls_;
  TKVSpriteEngine sprites_;
  TEffects effects_;
};

TEST_F(EffectsTest, StartLoadsTheNamedPictureOnce) {
  effects_.Start("A.ZQG", 3, 500, 6, false);
  EXPECT_EQ(6, effects_.Sound);
  EXPECT_EQ(3, TransitionKind);
  EXPECT_EQ(500u, static_cast<uint32_t>(TransitionDuration));
  EXPECT_EQ(0u, static_cast<uint32_t>(TransitionRange));
  EXPECT_EQ("A.ZQG", CurrentPictureName);
  ASSERT_NE(nullptr, Next());
  EXPECT_EQ(80, NextPicture->Width);
  IDirect3DTexture8* loaded = Next();

  // Clearing the kind serves as a marker: had Start begun a transition for the picture it already
  // has, this would read 3 again. The sound is taken over all the same.
  TransitionKind = 0;
  effects_.Start("a.zqg", 3, 500, 7, false);  // the same picture in other letters
  EXPECT_EQ(0, TransitionKind);
  EXPECT_EQ(loaded, Next());
  EXPECT_EQ(7, effects_.Sound);

  // A wrong width shows whether the file was read again, since a new load puts 80 back.
  NextPicture->Width = 1;
  effects_.Start("a.zqg", 2, 900, 0, true);  // forced: loaded again
  EXPECT_EQ(2, TransitionKind);
  EXPECT_EQ(80, NextPicture->Width);
  EXPECT_EQ("a.zqg", CurrentPictureName);
}

TEST_F(EffectsTest, KindZeroExchangesAtOnceAndAFadeLoadsNothing) {
  effects_.Start("B.ZQG", 0, 500, 0, false);
  EXPECT_EQ(0, TransitionKind);
  ASSERT_NE(nullptr, Current());
  EXPECT_EQ(Next(), Current());
  IDirect3DTexture8* b = Current();
  // Kind 4 fades the picture already shown, so the name X is not looked up and no fallback
  // replaces B.
  effects_.Start("X", 4, 300, 0, false);
  EXPECT_EQ(4, TransitionKind);
  EXPECT_EQ(300u, static_cast<uint32_t>(TransitionDuration));
  EXPECT_EQ("B.ZQG", CurrentPictureName);
  EXPECT_EQ(b, Next());
  effects_.Start("A.ZQG", 7, 300, 0, false);  // a kind without a drawing exchanges at once
  EXPECT_EQ(0, TransitionKind);
  EXPECT_EQ(Next(), Current());
  EXPECT_NE(b, Current());
}

TEST_F(EffectsTest, AMissingPictureFallsBackToDefaultOnce) {
  effects_.Start("A.ZQG", 0, 0, 0, false);
  effects_.Start("NOPE.ZQG", 3, 500, 0, false);
  EXPECT_EQ("DEFAULT.ZQG", CurrentPictureName);
  EXPECT_EQ(3, TransitionKind);
  IDirect3DTexture8* fallback = Next();
  ASSERT_NE(nullptr, fallback);
  TransitionKind = 0;
  // This file is missing too. The fallback was recorded under its own name, so a second missing
  // picture leads to the same one and starts nothing.
  effects_.Start("OTHER.ZQG", 3, 500, 0, false);
  EXPECT_EQ(0, TransitionKind) << "the fallback is already shown";
  EXPECT_EQ(fallback, Next());

  // Without DEFAULT.ZQG there is nothing to change to: no load, no transition.
  std::filesystem::remove(dir_.path() / "GRAPHICS" / "DEFAULT.ZQG");
  // Makes A current first, so that the unchanged state below cannot be put down to the fallback
  // already being shown.
  effects_.Start("A.ZQG", 0, 0, 0, false);
  effects_.Start("NOPE.ZQG", 3, 500, 0, false);
  EXPECT_EQ(0, TransitionKind);
  EXPECT_EQ("A.ZQG", CurrentPictureName);
}

TEST_F(EffectsTest, CrossFadeFrames) {
  FromAToB(3, 500);
  IDirect3DTexture8* a = Current();
  IDirect3DTexture8* b = Next();
  // The first frame sets the start time, so progress is 0 here whatever the clock reads.
  auto calls = Frame(1000);
  ASSERT_EQ(1u, calls.size()) << "the first frame shows the current picture";
  ExpectFullScreen(calls[0], a, kWhite);
  calls = Frame(1100);  // progress round(255 / 500 x 100) = 51
  ASSERT_EQ(2u, calls.size());
  ExpectFullScreen(calls[0], b, kWhite);
  ExpectFullScreen(calls[1], a, 0xCCFFFFFF);  // alpha 204
  // 600 ms is past the duration of 500. This frame makes the exchange and draws nothing.
  calls = Frame(1600);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(0, TransitionKind);
  EXPECT_EQ(b, Current()) << "both pictures now share the new texture";
  EXPECT_EQ(80, CurrentPicture->Width);
}

TEST_F(EffectsTest, WipeUncoversFromTheBoundaryRow) {
  FromAToB(1, 600);  // range 600 (the design height): progress = elapsed
  IDirect3DTexture8* b = Next();
  EXPECT_TRUE(Frame(0).empty()) << "the first frame of a wipe draws nothing";
  auto calls = Frame(150);
  // The new picture is drawn in full first, then a single row of it is stretched over the part
  // above the boundary. At 150 of 600 that strip covers the upper 225 of 300 screen rows.
  ASSERT_EQ(2u, calls.size());
  ExpectFullScreen(calls[0], b, kWhite);
  // Row r = 60 - round(60 x 150 / 600) = 45, stretched to 400 x round(450 x 0.5) = 225.
  EXPECT_EQ(b, calls[1].texture);
  EXPECT_EQ(44, calls[1].rect.top);
  EXPECT_EQ(45, calls[1].rect.bottom);
  EXPECT_EQ(80, calls[1].rect.right);
  EXPECT_FLOAT_EQ(5.0f, calls[1].scaling.x);
  EXPECT_FLOAT_EQ(225.0f, calls[1].scaling.y);
  EXPECT_TRUE(Frame(600).empty());
  EXPECT_EQ(0, TransitionKind);
  EXPECT_EQ(b, Current());
}

TEST_F(EffectsTest, WipeOfAShortPictureNeverReadsAboveItsFirstRow) {
  FromAToB(1, 600, "SHORT.ZQG");  // 10 rows
  Frame(0);
  const auto calls = Frame(599);  // 10 - round(10 x 599 / 600) = 0
  ASSERT_EQ(2u, calls.size());
  // A boundary row of 0 would give a strip from -1 to 0, so it is held at the first row, 0 to 1.
  EXPECT_EQ(0, calls[1].rect.top);
  EXPECT_EQ(1, calls[1].rect.bottom);
}

TEST_F(EffectsTest, TurnAboutACornerWithAlphaFollowingTheAngle) {
  struct Case {
    uint8_t corner;
    float x, y;
  } corners[] = {{0, 0, 0}, {1, 0, 300}, {2, 400, 0}, {3, 400, 300}, {255, 400, 300}};
  // The corner value 1 moves the centre to the bottom and 2 moves it to the right. 255 gives the
  // same corner as 3.
  for (const auto& c : corners) {
    SCOPED_TRACE(static_cast<int>(c.corner));
    // Every round starts from A again, because the one before ended with B as the current picture.
    FromAToB(2, 900);  // range 900: progress = elapsed
    IDirect3DTexture8* a = Current();
    IDirect3DTexture8* b = Next();
    auto calls = Frame(0, c.corner, 1, 1);
    ASSERT_EQ(1u, calls.size());
    ExpectFullScreen(calls[0], a, kWhite);
    calls = Frame(455, c.corner, 1, 1);  // 45 degrees; alpha round(455 x 255 / 900) = 129
    ASSERT_EQ(2u, calls.size());
    ExpectFullScreen(calls[0], b, kWhite);
    EXPECT_EQ(a, calls[1].texture);
    EXPECT_EQ(80, calls[1].rect.right);
    EXPECT_FLOAT_EQ(5.0f, calls[1].scaling.x);
    // A tenth of the progress is the angle, 45.5 here, and the fraction of a degree is dropped.
    // The alpha still follows the exact progress.
    EXPECT_NEAR(-45.0f * D3DX_PI / 180, calls[1].rotation, 1e-6f);
    // The centre is in screen pixels, 400 and 300 at most, not in pixels of the 80 x 60 picture.
    EXPECT_EQ(c.x, calls[1].center.x);
    EXPECT_EQ(c.y, calls[1].center.y);
    EXPECT_EQ(0x7EFFFFFFu, calls[1].color);  // 255 - 129
    EXPECT_TRUE(Frame(900, c.corner, 1, 1).empty());
    EXPECT_EQ(b, Current());
  }
}

TEST_F(EffectsTest, TurnOfTheNewPictureInward) {
  FromAToB(2, 900);
  IDirect3DTexture8* a = Current();
  IDirect3DTexture8* b = Next();
  Frame(0, 0, 0, 1);
  // The new picture starts a quarter turn away and comes to rest at 0, while its alpha rises with
  // the progress: 57 is 0x39.
  auto calls = Frame(200, 0, 0, 1);  // 90 - 20 degrees; alpha round(56.67) = 57
  ASSERT_EQ(2u, calls.size());
  ExpectFullScreen(calls[0], a, kWhite);
  EXPECT_EQ(b, calls[1].texture);
  EXPECT_NEAR(-70.0f * D3DX_PI / 180, calls[1].rotation, 1e-6f);
  EXPECT_EQ(0x39FFFFFFu, calls[1].color);
  // The same time gives the same progress again, so the alpha is the one thing that differs from
  // the frame before.
  calls = Frame(200, 0, 0, 0);  // without the ramp the new picture comes in opaque
  EXPECT_EQ(kWhite, calls[1].color);
}

TEST_F(EffectsTest, FadesOfTheCurrentPicture) {
  effects_.Start("A.ZQG", 0, 0, 0, false);
  IDirect3DTexture8* a = Current();
  effects_.Start("X", 4, 500, 0, false);  // fade out, ending after progress 0
  auto calls = Frame(0, 0, 1, 1);
  ASSERT_EQ(1u, calls.size());
  ExpectFullScreen(calls[0], a, kWhite);
  EXPECT_EQ(4, TransitionKind);
  EXPECT_TRUE(Frame(1, 0, 1, 1).empty()) << "round(0.51) = 1 > 0 ends it";
  EXPECT_EQ(0, TransitionKind);
  EXPECT_EQ(a, Current());

  effects_.Start("X", 4, 500, 0, false);  // fade in to full
  // At progress 0 a fade-in would be fully transparent, and nothing is drawn.
  EXPECT_TRUE(Frame(0, 255, 0, 1).empty());
  calls = Frame(100, 255, 0, 1);
  ASSERT_EQ(1u, calls.size());
  ExpectFullScreen(calls[0], a, 0x33FFFFFF);  // progress 51
  // 700 ms would work out as 357, beyond a byte, so the value is held at 255 and the picture is
  // drawn opaque.
  calls = Frame(700, 255, 0, 1);
  ASSERT_EQ(1u, calls.size()) << "the last frame of a fade-in still draws";
  ExpectFullScreen(calls[0], a, kWhite);
  EXPECT_EQ(0, TransitionKind);
}

TEST_F(EffectsTest, TimingEdges) {
  FromAToB(3, 500);
  Frame(1000);
  EXPECT_TRUE(Frame(1000000).empty()) << "a late frame ends the transition at once";
  EXPECT_EQ(0, TransitionKind);

  // With no duration there is nothing to divide by. The first frame still shows the old picture,
  // and the second one ends the transition even at the same time.
  FromAToB(3, 0);
  EXPECT_EQ(1u, Frame(50).size());
  EXPECT_TRUE(Frame(50).empty()) << "a zero duration ends on the next frame";
  EXPECT_EQ(0, TransitionKind);

  FromAToB(3, 1000);
  // As unsigned 32-bit values, 0x10 - 0xFFFFFF00 is 0x110, or 272, although the second time is the
  // smaller number.
  Frame(0xFFFFFF00u);
  const auto calls = Frame(0x10u);  // the tick count wrapped: 272 ms later, progress 69
  ASSERT_EQ(2u, calls.size());
  EXPECT_EQ(0xBAFFFFFFu, calls[1].color);  // 255 - 69

  TransitionKind = 0;  // a caller cancels: nothing drawn, nothing exchanged
  IDirect3DTexture8* before = Current();
  EXPECT_TRUE(Frame(0x20u).empty());
  EXPECT_EQ(before, Current());
}

TEST_F(EffectsTest, TheCurrentPictureSurvivesTheNextLoad) {
  FromAToB(0, 0);
  // B is already the named picture, so this leaves both records on the one texture.
  effects_.Start("B.ZQG", 0, 0, 0, false);
  IDirect3DTexture8* shared = Current();
  ASSERT_EQ(shared, Next());
  // The load may replace the reference NextPicture holds and no more. The texture has to live on
  // through CurrentPicture, which the level count below reads from it.
  effects_.Start("A.ZQG", 3, 500, 0, false);  // NextPicture gets a new texture
  EXPECT_EQ(shared, Current());
  EXPECT_EQ(1u, Current()->GetLevelCount()) << "still alive";
}

// ---- On the real device, with the demo pictures ----

class EffectsOnScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_.ok());
    // The current folder belongs to the whole process, so it is saved here and put back in
    // TearDown for the tests that follow.
    previous_dir_ = GetCurrentDir();
    SetCurrentDir(std::filesystem::path(RP_BINARY_DIR) / "DATAS");
    TextureDevice = gl_.device();
    DataKey = tools::kDefaultDataKey;
    ScreenSetup.DesignWidth = 800;
    ScreenSetup.DesignHeight = 600;
    ScaleX = ScaleY = 0.5f;
    ResetTransitionState();
    sprites_.Init(gl_.device());
  }
  void TearDown() override {
    sprites_.Release();
    ResetTransitionState();
    TextureDevice = nullptr;
    SetCurrentDir(previous_dir_);
  }
  TPixelImage DrawFrame(uint32_t t, const char* save_as) {
    gl_.Clear(0xFF000000);
    FrameTime = t;
    sprites_.BeginDraw();
    // The kind is read before Draw, so the frame on which a transition ends still goes to Draw and
    // can stay black. A test that wants the finished picture has to draw one frame more.
    if (TransitionKind != 0) {
      // The first byte, 255, is the bottom-right corner for a turn, where it acts like 3.
      effects_.Draw(255, 1, 1);
    } else {  // what a screen shows once the transition is over
      sprites_.DrawScaled(0, 0, 400, 300, *CurrentPicture, false, 0xFFFFFFFF);
    }
    sprites_.EndDraw();
    gl_.Save(save_as);
    return gl_.Frame();
  }
  // The picture's colour around the point a frame pixel shows.
  static D3DCOLOR PictureAt(const TImage& image, UINT x, UINT y) {
    // The demo pictures are taken as 800 x 600 with four bytes a pixel, twice the frame each way.
    // Frame pixel (20, 280) shows column 40 of row 560.
    const uint8_t* p = image.Pixels.data() + (static_cast<size_t>(y * 2) * image.Width + x * 2) * 4;
    return (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
  }
  static TImage Decoded(const std::string& path) {
    // The reference comes straight from the file and not through a texture, so a fault in loading
    // or drawing cannot hide in both sides of the comparison.
    const auto bytes = tools::ReadUnscrambled(std::filesystem::path(RP_BINARY_DIR) / "DATAS", path, tools::kDefaultDataKey);
    TImage image;
    int channels = 0;
    EXPECT_TRUE(DecodeImage(bytes.data(), bytes.size(), image, channels));
    return image;
  }
  static void ExpectNear(D3DCOLOR expected, D3DCOLOR actual, int tolerance) {
    using testing_support::Blue, testing_support::Green, testing_support::Red;
    // The channels are compared one by one, because a difference of 1 in red changes the packed
    // colour by 65536.
    EXPECT_NEAR(Red(expected), Red(actual), tolerance);
    EXPECT_NEAR(Green(expected), Green(actual), tolerance);
    EXPECT_NEAR(Blue(expected), Blue(actual), tolerance);
  }

  testing_support::TGLDevice gl_{400, 300};
  TKVSpriteEngine sprites_;
  TEffects effects_;
  std::filesystem::path previous_dir_;
};

TEST_F(EffectsOnScreen, CrossFadeFromOneDemoPictureToAnother) {
  const TImage from = Decoded("GRAPHICS\\DEFAULT.ZQG"), to = Decoded("GRAPHICS\\G-1.ZQG");
  effects_.Start("DEFAULT.ZQG", 0, 0, 0, false);
  effects_.Start("G-1.ZQG", 3, 500, 6, false);
  // Smooth places of both pictures (background gradients, away from edges).
  const std::pair<UINT, UINT> points[] = {{20, 280}, {380, 280}, {200, 250}, {30, 150}};
  const TPixelImage first = DrawFrame(0, "crossfade_0");
  for (const auto& [x, y] : points) ExpectNear(PictureAt(from, x, y), first.Pixel(x, y), 12);
  const TPixelImage middle = DrawFrame(250, "crossfade_1");  // progress 128: the old picture at alpha 127
  for (const auto& [x, y] : points) {
    const D3DCOLOR a = PictureAt(from, x, y), b = PictureAt(to, x, y);
    // The weights add up to 255. An old value of 200 and a new one of 100 give (25400 + 12800) /
    // 255 = 149, with the fraction cut off well inside the tolerance.
    auto mix = [](int old_v, int new_v) { return (old_v * 127 + new_v * 128) / 255; };
    using testing_support::Blue, testing_support::Green, testing_support::Red;
    const D3DCOLOR expected = (mix(Red(a), Red(b)) << 16) | (mix(Green(a), Green(b)) << 8) | mix(Blue(a), Blue(b));
    ExpectNear(expected, middle.Pixel(x, y), 12);
  }
  // This frame ends the transition and draws no picture, so the pixels are checked on the next
  // one, at 520.
  DrawFrame(500, "crossfade_2");
  EXPECT_EQ(0, TransitionKind);
  const TPixelImage last = DrawFrame(520, "crossfade_3");
  for (const auto& [x, y] : points) ExpectNear(PictureAt(to, x, y), last.Pixel(x, y), 12);
}


TEST_F(EffectsOnScreen, TurnAndWipeOfTheDemoPictures) {
  const TImage to = Decoded("GRAPHICS\\SPLASH.ZQG");
  effects_.Start("DEFAULT.ZQG", 0, 0, 0, false);
  effects_.Start("SPLASH.ZQG", 2, 900, 4, false);
  DrawFrame(0, "turn_0");
  // Half-way the old picture has turned 45 degrees counter-clockwise about the
  // bottom-right corner: the top right shows the new picture alone.
  const TPixelImage half = DrawFrame(450, "turn_1");
  ExpectNear(PictureAt(to, 390, 10), half.Pixel(390, 10), 12);
  ExpectNear(PictureAt(to, 300, 5), half.Pixel(300, 5), 12);
  DrawFrame(900, "turn_2");
  EXPECT_EQ(0, TransitionKind);

  // The turn has finished, so the wipe starts from a settled state without a reset.
  effects_.Start("G-2.ZQG", 1, 600, 0, false);
  const TImage wiped = Decoded("GRAPHICS\\G-2.ZQG");
  DrawFrame(0, "wipe_0");
  const TPixelImage wipe = DrawFrame(300, "wipe_1");  // progress 300: the lower half is the new picture
  ExpectNear(PictureAt(wiped, 200, 250), wipe.Pixel(200, 250), 12);
  // Above it the boundary row (picture row 300) is pulled up over the screen.
  ExpectNear(PictureAt(wiped, 200, 150), wipe.Pixel(200, 20), 12);
}

}  // namespace
