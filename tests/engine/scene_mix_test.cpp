// A frame as the game draws it: a textured, lit model, a sprite batch over it,
// and the model again after the batch. The model's picture must stand upright
// and unmirrored, and the sprite batch must hand every state back.
#include <gtest/gtest.h>

#include "engine/u_camera.h"
#include "engine/u_helperfunctions.h"
#include "engine/u_kvmodel.h"
#include "engine/u_surface.h"
#include "engine/u_texture.h"
#include "platform/image.h"
#include "tests/support/gl_device.h"
#include "tools/lib/mesh_shapes.h"

namespace {

using testing_support::Blue;
using testing_support::Green;
using testing_support::Red;

// Connects the model code to the real device. Both times stay at 0, so the picture cannot depend
// on the clock, and world matrices go straight to the device.
class GLModelEngine : public TKVModelEngine {
 public:
  IDirect3DDevice8* device = nullptr;
  TRay ray;
  IDirect3DDevice8* Device() override { return device; }
  float ElapsedTime() override { return 0; }
  float TotalTime() override { return 0; }
  const TRay& PickRay() override { return ray; }
  void SetWorldMatrix(const D3DXMATRIX& M) override { device->SetTransform(D3DTS_WORLD, &M); }
};

// Four cells: red top left, green top right, blue bottom left, white bottom right.
TImage Quadrants(int size) {
  TImage image;
  image.Width = image.Height = size;
  image.Channels = 4;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const bool left = x < size / 2, top = y < size / 2;
      // These colours carry no alpha. Each is split into R, G and B bytes and a fixed 255 is
      // appended. With size 8, x = 3, y = 4 is left but not top, so it is blue.
      const D3DCOLOR c = top ? (left ? 0xFF0000 : 0x00FF00) : (left ? 0x0000FF : 0xFFFFFF);
      image.Pixels.insert(image.Pixels.end(), {static_cast<uint8_t>(Red(c)), static_cast<uint8_t>(Green(c)),
                                               static_cast<uint8_t>(Blue(c)), 255});
    }
  return image;
}

enum class Cell { Red, Green, Blue, White, Other };

// A channel counts as on above 150 and as off below 60, which leaves room for lighting to darken a
// cell. Values between the two fit neither: (200, 10, 10) is Red, (100, 0, 0) is Other, so a
// blurred or dim probe fails instead of matching the nearest colour.
Cell CellOf(D3DCOLOR c) {
  const bool r = Red(c) > 150, g = Green(c) > 150, b = Blue(c) > 150;
  const bool r0 = Red(c) < 60, g0 = Green(c) < 60, b0 = Blue(c) < 60;
  if (r && g0 && b0) return Cell::Red;
  if (g && r0 && b0) return Cell::Green;
  if (b && r0 && g0) return Cell::Blue;
  if (r && g && b) return Cell::White;
  return Cell::Other;
}

class SceneMixTest : public ::testing::Test {
 protected:
  static constexpr UINT kWidth = 320, kHeight = 240;

  void SetUp() override {
    ASSERT_TRUE(gl_.ok());
    device_ = gl_.device();
    engine_.device = device_;
    SetModelEngine(&engine_);
    // Set before the load below, which is passed no device of its own.
    TextureDevice = device_;
    TMemoryStream stream;
    stream.Data = EncodePng(Quadrants(8));
    ASSERT_EQ(S_OK, LoadTextureFromStream(stream, static_cast<int>(stream.Size()), 0, 1, picture_));
    sprites_.Init(device_);

    tools::MeshBuilder b;
    b.Material("WHITE", 255, 255, 255);
    b.Add("PANEL", tools::Panel(2, 2, 1, 1), "WHITE");
    TMemoryStream mesh;
    mesh.Data = b.Bytes();
    ASSERT_EQ(S_OK, model_.LoadFromStream(mesh, false));

    // The eye looks along +z in a left-handed system, so world +x appears on the right and +y at
    // the top. The light below also travels along +z and so strikes the side that faces the
    // camera.
    const D3DXVECTOR3 eye{0, 0, -5}, at{0, 0, 0}, up{0, 1, 0};
    D3DXMatrixLookAtLH(&view_, &eye, &at, &up);
    // The cast makes the aspect ratio 1.333; dividing the two integers would give 1 and stretch
    // the picture.
    D3DXMatrixPerspectiveFovLH(&projection_, D3DX_PI / 4, static_cast<float>(kWidth) / kHeight, 1, 100);
    device_->SetTransform(D3DTS_VIEW, &view_);
    device_->SetTransform(D3DTS_PROJECTION, &projection_);
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Direction = {0, 0, 1};
    device_->SetLight(0, &light);
    device_->LightEnable(0, TRUE);
    device_->SetRenderState(D3DRS_LIGHTING, TRUE);
  }
  void TearDown() override {
    // Release runs while gl_ and its device still exist. The two globals are cleared because they
    // point at the device and at engine_, which both go away with the fixture.
    sprites_.Release();
    TextureDevice = nullptr;
    SetModelEngine(nullptr);
  }

  void DrawModelAt(float x) {
    D3DXMATRIX place;
    D3DXMatrixTranslation(&place, x, 0, 0);
    // The texture is bound for each draw, but no other device state is set again here. The second
    // draw therefore shows whether the sprite batch restored what the first one used.
    device_->SetTexture(0, picture_.Texture.Get());
    model_.SetWorldMatrix(place);
    model_.Render(false, true, false);
  }

  // The back-buffer pixel the camera puts a world point on.
  POINT Project(const D3DXVECTOR3& p) const {
    // Vectors are rows, so the view comes first in the product. The y axis points up in the
    // projected space and down in pixels, hence 1 - y. Example: (-2, 0.5, 0) gives about (-0.724,
    // 0.241) and lands on pixel (44, 91).
    const D3DXMATRIX vp = view_ * projection_;
    D3DXVECTOR3 ndc;
    D3DXVec3TransformCoord(&ndc, &p, &vp);
    return POINT{static_cast<LONG>((ndc.x + 1) / 2 * kWidth), static_cast<LONG>((1 - ndc.y) / 2 * kHeight)};
  }

  // Declared before the picture, sprites and model, so it is destroyed after them and the device
  // outlives the objects made on it.
  testing_support::TGLDevice gl_{kWidth, kHeight};
  IDirect3DDevice8* device_ = nullptr;
  GLModelEngine engine_;
  TKVTexture picture_;
  TKVSpriteEngine sprites_;
  TKVModel model_;
  D3DXMATRIX view_, projection_;
};

TEST_F(SceneMixTest, ModelPictureStandsUprightAndSurvivesASpriteBatch) {
  gl_.Clear(0xFF000000);
  DrawModelAt(-1.5f);
  sprites_.BeginDraw();
  sprites_.DrawScaled(10, 10, 40, 40, picture_, false, 0xFFFFFFFF);
  sprites_.EndDraw();
  DrawModelAt(1.5f);
  gl_.Save("scene_mix");
  const TPixelImage frame = gl_.Frame();

  struct Probe {
    const char* what;
    POINT at;
    Cell expected;
  };
  // The four cells differ in colour, so a mirrored or upside-down picture swaps at least two
  // probes. The sprite fills pixels 10 to 49 both ways and the highest model probe is on row 91,
  // so the two sets do not disturb each other.
  const Probe probes[] = {
      {"sprite top left", {15, 15}, Cell::Red},
      {"sprite top right", {45, 15}, Cell::Green},
      {"sprite bottom left", {15, 45}, Cell::Blue},
      {"sprite bottom right", {45, 45}, Cell::White},
      {"model before the batch, top left", Project({-2.0f, 0.5f, 0}), Cell::Red},
      {"model before the batch, top right", Project({-1.0f, 0.5f, 0}), Cell::Green},
      {"model before the batch, bottom left", Project({-2.0f, -0.5f, 0}), Cell::Blue},
      {"model before the batch, bottom right", Project({-1.0f, -0.5f, 0}), Cell::White},
      {"model after the batch, top left", Project({1.0f, 0.5f, 0}), Cell::Red},
      {"model after the batch, top right", Project({2.0f, 0.5f, 0}), Cell::Green},
      {"model after the batch, bottom left", Project({1.0f, -0.5f, 0}), Cell::Blue},
      {"model after the batch, bottom right", Project({2.0f, -0.5f, 0}), Cell::White},
  };
  for (const Probe& p : probes)
    EXPECT_EQ(p.expected, CellOf(frame.Pixel(static_cast<UINT>(p.at.x), static_cast<UINT>(p.at.y)))) << p.what;
}

// What the player points at is what is drawn there: the camera's pick ray
// through a pixel hits the model exactly where its pixels are, for a camera
// looking at the model from above and to the side.
TEST_F(SceneMixTest, ThePickRayThroughAPixelHitsWhatIsDrawnThere) {
  TCamera camera(device_);
  camera.Eye = D3DXVECTOR3(-2, 1.5f, -4);
  camera.LookAt = D3DXVECTOR3(0.5f, 0, 0);
  camera.SetProjection(D3DX_PI / 4, static_cast<float>(kWidth) / kHeight, 1, 100);
  camera.UpdateView();
  D3DXMATRIX place, move;
  D3DXMatrixRotationY(&place, 0.4f);
  // Rotation first, then the move: the panel turns about its own centre, which then sits at x =
  // 0.5, the point the camera looks at.
  place *= *D3DXMatrixTranslation(&move, 0.5f, 0, 0);
  gl_.Clear(0xFF000000);
  device_->SetTexture(0, picture_.Texture.Get());
  model_.SetWorldMatrix(place);
  model_.Render(false, true, false);
  gl_.Save("scene_pick");
  const TPixelImage frame = gl_.Frame();

  // The frame is cleared to black and no cell is black, so any colour left after masking out alpha
  // belongs to the panel.
  auto drawn = [&](UINT x, UINT y) { return (frame.Pixel(x, y) & 0xFFFFFF) != 0; };
  int inside = 0, outside = 0;
  // Samples a grid of 39 by 29 points, 8 pixels apart. The margin of 4 also keeps the neighbours
  // read below within the frame.
  for (UINT y = 4; y + 4 < kHeight; y += 8)
    for (UINT x = 4; x + 4 < kWidth; x += 8) {
      // Only pixels well inside or well outside the panel: the ray passes a
      // pixel's corner, the raster its centre.
      const bool here = drawn(x, y);
      if (drawn(x - 1, y - 1) != here || drawn(x + 1, y + 1) != here || drawn(x - 1, y + 1) != here ||
          drawn(x + 1, y - 1) != here)
        continue;
      TRay ray{};
      ComputePickRay(camera, true, kWidth, kHeight, static_cast<int>(x), static_cast<int>(y), ray);
      // Compared both ways: a missed hit on a drawn pixel fails, and so does a hit on the
      // background.
      EXPECT_EQ(here, model_.Pick(true, ray, nullptr, -1)) << x << "," << y;
      ++(here ? inside : outside);
    }
  // Without these counts an empty frame together with a Pick that never hits would pass.
  EXPECT_GT(inside, 50);
  EXPECT_GT(outside, 50);
}

}  // namespace
