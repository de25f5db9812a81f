// Models drawn headless on the OpenGL device: the pixels land where the
// camera's matrices put them, in their materials' colours, and back faces are culled.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/u_kvmodel.h"
#include "platform/d3d8.h"
#include "platform/d3d8gl.h"
#include "platform/files.h"
#include "platform/window.h"
#include "tests/support/gl_device.h"
#include "tools/lib/datafiles.h"
#include "tools/lib/mesh_shapes.h"

namespace {

class GLEngine : public TKVModelEngine {
 public:
  IDirect3DDevice8* device = nullptr;
  TRay ray;
  IDirect3DDevice8* Device() override { return device; }
  float ElapsedTime() override { return 0; }
  float TotalTime() override { return 0; }
  const TRay& PickRay() override { return ray; }
  void SetWorldMatrix(const D3DXMATRIX& M) override { device->SetTransform(D3DTS_WORLD, &M); }
};

constexpr UINT kWidth = 320, kHeight = 240;

class ModelGLTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_.ok());
    device_ = gl_.device();
    engine_.device = device_;
    SetModelEngine(&engine_);

    const D3DXVECTOR3 eye{0, 3, -12}, at{0, 0, 0}, up{0, 1, 0};
    D3DXMatrixLookAtLH(&view_, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection_, D3DX_PI / 4, static_cast<float>(kWidth) / kHeight, 1, 100);
    device_->SetTransform(D3DTS_VIEW, &view_);
    device_->SetTransform(D3DTS_PROJECTION, &projection_);
  }
  void TearDown() override { SetModelEngine(nullptr); }

  // The back-buffer pixel the camera puts a world point on.
  POINT Project(const D3DXVECTOR3& p) const {
    const D3DXMATRIX vp = view_ * projection_;
    D3DXVECTOR3 ndc;
    D3DXVec3TransformCoord(&ndc, &p, &vp);
    return POINT{static_cast<LONG>((ndc.x + 1) / 2 * kWidth), static_cast<LONG>((1 - ndc.y) / 2 * kHeight)};
  }

  void Light() {
    D3DLIGHT8 light;
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 0};
    light.Ambient = {0.3f, 0.3f, 0.3f, 0};
    light.Direction = {0.3f, -0.5f, 1};
    device_->SetLight(0, &light);
    device_->LightEnable(0, TRUE);
    device_->SetRenderState(D3DRS_LIGHTING, TRUE);
  }

  TPixelImage Draw(TKVModel& model, const D3DXMATRIX& place) {
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device_->BeginScene();
    Light();
    model.SetWorldMatrix(place);
    model.Render(false, true, false);
    device_->EndScene();
    TPixelImage image;
    EXPECT_TRUE(ReadBackBuffer(device_, image));
    return image;
  }

  static D3DXMATRIX Identity() {
    D3DXMATRIX m;
    return *D3DXMatrixIdentity(&m);
  }

  testing_support::TGLDevice gl_{kWidth, kHeight};
  IDirect3DDevice8* device_ = nullptr;
  GLEngine engine_;
  D3DXMATRIX view_, projection_;
};

uint8_t R(D3DCOLOR c) { return static_cast<uint8_t>(c >> 16); }
uint8_t G(D3DCOLOR c) { return static_cast<uint8_t>(c >> 8); }

TEST_F(ModelGLTest, PartsLandWhereTheCameraPutsThemInTheirColours) {
  tools::MeshBuilder b;
  b.Material("RED", 220, 30, 30).Material("GREEN", 30, 200, 60).Material("CHROME", 200, 200, 210);
  b.Add("BOX", tools::RoundedBox({2, 2, 2}, 0.3f, 3), "RED", {3, 0, 0});
  b.Add("REEL", tools::Cylinder(1.2f, 2, 24), "GREEN", {-3, 0, 0});
  b.Add("BUTTON", tools::Button(0.8f, 0.5f, 20), "CHROME", {0, -2, -1});
  tools::AddLever(b, "HEBEL", "CHROME", "RED", {0, 0, 1}, 2.5f, 0.6f);
  TKVModel model;
  TMemoryStream s;
  s.Data = b.Bytes();
  ASSERT_EQ(model.LoadFromStream(s, false), S_OK);
  model.SetFrame(50);  // lever pulled toward the camera
  const TPixelImage image = Draw(model, Identity());
  SavePNG(std::string(RP_BINARY_DIR) + "/model_gl_test.png", image);

  const POINT box = Project({3, 0, -1}), reel = Project({-3, 0, -1.2f}), empty = Project({0, 3.5f, 0});
  const D3DCOLOR red = image.Pixel(box.x, box.y), green = image.Pixel(reel.x, reel.y);
  EXPECT_GT(R(red), 100);
  EXPECT_LT(G(red), R(red) / 2);
  EXPECT_GT(G(green), 100);
  EXPECT_LT(R(green), G(green) / 2);
  EXPECT_EQ(image.Pixel(empty.x, empty.y) & 0xFFFFFF, 0u);
  // Nothing drawn beyond the box's right edge or the reel's left end.
  const POINT right = Project({4.4f, 0, -1}), left = Project({-4.4f, 0, -1});
  EXPECT_EQ(image.Pixel(right.x, right.y) & 0xFFFFFF, 0u);
  EXPECT_EQ(image.Pixel(left.x, left.y) & 0xFFFFFF, 0u);

  // A ray from the eye through the box's pixel picks the box on its front face;
  // one toward the pulled lever's knob finds the knob where frame 50 put it.
  const D3DXVECTOR3 eye{0, 3, -12};
  TPickHit hit;
  ASSERT_TRUE(model.Pick(true, TRay{eye, D3DXVECTOR3(3, 0, -1) - eye}, &hit, 0));
  EXPECT_NEAR(hit.Point.z, -1, 1e-3);
  // (Aimed a little beside the sphere's seam, where a ray would graze triangle edges.)
  const D3DXVECTOR3 knob{0.05f, 2.5f * std::cos(0.6f) + 0.03f, 1 - 2.5f * std::sin(0.6f)};
  const TRay to_knob{eye, knob - eye};
  EXPECT_TRUE(model.Pick(true, to_knob, nullptr, 4));
  model.SetFrame(0);
  model.SetWorldMatrix(Identity());
  EXPECT_FALSE(model.Pick(true, to_knob, nullptr, 4));
  model.SetFrame(50);

  // Placed one unit up, the box's pixels follow the camera's projection.
  D3DXMATRIX up;
  D3DXMatrixTranslation(&up, 0, 1.5f, 0);
  const TPixelImage moved = Draw(model, up);
  const POINT box_up = Project({3, 1.5f, -1});
  EXPECT_GT(R(moved.Pixel(box_up.x, box_up.y)), 100);
  const POINT below = Project({3, -1.2f, -1});
  EXPECT_EQ(moved.Pixel(below.x, below.y) & 0xFFFFFF, 0u);
}

TEST_F(ModelGLTest, FrontFacesShowAndBackFacesAreCulled) {
  tools::MeshBuilder b;
  b.Material("WHITE", 255, 255, 255);
  b.Add("PANEL", tools::Panel(4, 4, 2, 2), "WHITE");
  TKVModel model;
  TMemoryStream s;
  s.Data = b.Bytes();
  ASSERT_EQ(model.LoadFromStream(s, false), S_OK);
  const POINT centre = Project({0, 0, 0});
  EXPECT_GT(G(Draw(model, Identity()).Pixel(centre.x, centre.y)), 100);
  D3DXMATRIX turned;
  D3DXMatrixRotationY(&turned, D3DX_PI);
  EXPECT_EQ(Draw(model, turned).Pixel(centre.x, centre.y) & 0xFFFFFF, 0u);
}

// The demo data set's wall, as the game loads it, seen from the orbit camera's start.
TEST_F(ModelGLTest, TheDemoWallLoadsDrawsAndPicks) {
  const auto previous = GetCurrentDir();
  SetCurrentDir(std::string(RP_BINARY_DIR) + "/DATAS");
  TKVModel wall;
  const HRESULT hr = wall.LoadFromFile("MESHES\\WAND.ZQM", 1, tools::kDefaultDataKey, false, true, false);
  SetCurrentDir(previous);
  ASSERT_EQ(hr, S_OK);
  ASSERT_EQ(wall.ObjectCount, 1);
  wall.SetFrame(0);

  const D3DXVECTOR3 eye{0, 60, -300}, at{0, 60, 0}, up{0, 1, 0};
  D3DXMatrixLookAtLH(&view_, &eye, &at, &up);
  D3DXMatrixPerspectiveFovLH(&projection_, D3DX_PI / 4, static_cast<float>(kWidth) / kHeight, 30, 1700);
  device_->SetTransform(D3DTS_VIEW, &view_);
  device_->SetTransform(D3DTS_PROJECTION, &projection_);
  const TPixelImage image = Draw(wall, Identity());
  SavePNG(std::string(RP_BINARY_DIR) + "/model_gl_wall.png", image);
  // The wall fills the view.
  for (POINT p : {POINT{5, 5}, POINT{kWidth / 2, kHeight / 2}, POINT{kWidth - 5, kHeight - 5}})
    EXPECT_GT(G(image.Pixel(p.x, p.y)), 60) << p.x << "," << p.y;

  TPickHit hit;
  ASSERT_TRUE(wall.Pick(true, TRay{eye, at - eye}, &hit, -1));
  EXPECT_NEAR(hit.Point.z, 220, 1e-3);
  EXPECT_NEAR(hit.Normal.z, -1, 1e-5);
}

}  // namespace
