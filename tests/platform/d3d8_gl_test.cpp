// The OpenGL Direct3D device, headless: window and device, clears read back,
// drawing, resets that keep textures, truthful modes and capabilities.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/d3d8.h"
#include "platform/d3d8gl.h"
#include "platform/window.h"

namespace {

// The tests need a window but no behaviour of their own, so every message gets the default
// handling.
LRESULT PlainProc(HWND wnd, UINT msg, WPARAM w, LPARAM l) { return DefWindowProc(wnd, msg, w, l); }

struct TScreenVertex {
  float x, y, z, rhw;
  D3DCOLOR color;
  float u, v;
};
// Describes TScreenVertex to the device: 16 bytes of position with rhw, 4 of colour and 8 of
// texture coordinates, 28 in all. The order of the struct's fields must follow this format.
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;
static_assert(kScreenFvf == 0x144);

// Each test gets its own window and IDirect3D8 object. The device is left to the test, which picks
// the back buffer size through CreateDevice or doesn't make one at all.
class GLDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The window class lasts for the whole process while SetUp runs for every test. Registering
    // the same name again would fail, so it is done once.
    static bool registered = false;
    if (!registered) {
      WNDCLASS wc;
      wc.lpfnWndProc = &PlainProc;
      wc.lpszClassName = "GLDeviceTest";
      registered = RegisterClass(&wc) != 0;
    }
    // The present test relies on this size: it expects a picture of 320 x 240 in the window.
    wnd_ = CreateWindow("GLDeviceTest", "gl test", WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 10, 10, 320, 240, nullptr,
                        0, GetModuleHandle(nullptr), nullptr);
    ASSERT_NE(wnd_, nullptr);
    d3d_ = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d_, nullptr);
  }
  // Releases in the reverse order of creation. A pointer may be null here, because some tests make
  // no device, release it themselves or destroy the window.
  void TearDown() override {
    SafeRelease(device_);
    SafeRelease(d3d_);
    if (wnd_) DestroyWindow(wnd_);
  }

  D3DPRESENT_PARAMETERS Params(UINT w, UINT h, D3DMULTISAMPLE_TYPE ms = D3DMULTISAMPLE_NONE) {
    D3DPRESENT_PARAMETERS pp;
    pp.BackBufferWidth = w;
    pp.BackBufferHeight = h;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.MultiSampleType = ms;
    // Direct3D 8 allows multisampling only with the discard swap effect, so this one setting
    // serves every sample type passed in.
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = wnd_;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    // D16 has depth but no stencil bits, which the clear test depends on.
    pp.AutoDepthStencilFormat = D3DFMT_D16;
    return pp;
  }

  void CreateDevice(UINT w, UINT h) {
    auto pp = Params(w, h);
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, wnd_, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device_), S_OK);
  }

  // Reads the back buffer, not the window, so tests can look at a drawing without presenting it.
  TPixelImage Frame() {
    TPixelImage image;
    EXPECT_TRUE(ReadBackBuffer(device_, image));
    return image;
  }

  // A 2x2 texture: red, green / blue, white (half transparent).
  IDirect3DTexture8* MakeTexture() {
    IDirect3DTexture8* tex = nullptr;
    // A managed texture may stay alive across a Reset, which default-pool resources may not. The
    // caller owns the returned reference and has to release it.
    EXPECT_EQ(device_->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex), S_OK);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(tex->LockRect(0, &lr, nullptr, 0), S_OK);
    const uint32_t texels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0x80FFFFFF};
    // Copies row by row, since Pitch may be larger than the 8 bytes that two texels take.
    for (int y = 0; y < 2; ++y)
      std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, texels + y * 2, 8);
    EXPECT_EQ(tex->UnlockRect(0), S_OK);
    return tex;
  }

  // Draws the texture over the rectangle x0,y0 - x1,y1 with pre-transformed vertices.
  void DrawQuad(IDirect3DTexture8* tex, float x0, float y0, float x1, float y1, D3DCOLOR color = 0xFFFFFFFF) {
    // Bottom left, top left, bottom right, top right: the strip's first triangle runs clockwise on
    // the screen, so the default culling keeps it. v is 0 at the top edge.
    const TScreenVertex quad[4] = {{x0, y1, 0, 1, color, 0, 1},
                                   {x0, y0, 0, 1, color, 0, 0},
                                   {x1, y1, 0, 1, color, 1, 1},
                                   {x1, y0, 0, 1, color, 1, 0}};
    device_->SetTexture(0, tex);
    device_->SetVertexShader(kScreenFvf);
    // Makes the stage combine the texture with the vertex colour. It is set on every call because
    // a Reset puts the argument back to its default.
    device_->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TScreenVertex)), S_OK);
  }

  HWND wnd_ = nullptr;
  IDirect3D8* d3d_ = nullptr;
  IDirect3DDevice8* device_ = nullptr;
};

TEST_F(GLDeviceTest, ClearsAreReadBackAtTheBackBufferSize) {
  CreateDevice(200, 100);
  ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF204080, 1.0f, 0), S_OK);
  TPixelImage image = Frame();
  ASSERT_EQ(image.Width, 200u);
  ASSERT_EQ(image.Height, 100u);
  EXPECT_EQ(image.Pixel(0, 0), 0xFF204080u);
  // The corner opposite the origin shows that the clear reached the full 200 x 100.
  EXPECT_EQ(image.Pixel(199, 99), 0xFF204080u);

  // A clear of one rectangle, given from the top left, leaves the rest.
  const RECT r{10, 5, 20, 15};
  ASSERT_EQ(device_->Clear(1, &r, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0), S_OK);
  image = Frame();
  // Right and bottom of the rectangle are exclusive: (19, 14) is the last pixel inside and (20,
  // 15) the first outside.
  EXPECT_EQ(image.Pixel(10, 5), 0xFFFF0000u);
  EXPECT_EQ(image.Pixel(19, 14), 0xFFFF0000u);
  EXPECT_EQ(image.Pixel(20, 15), 0xFF204080u);
  EXPECT_EQ(image.Pixel(9, 5), 0xFF204080u);

  // No stencil buffer was asked for.
  EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0), D3DERR_INVALIDCALL);
}

TEST_F(GLDeviceTest, PresentScalesTheBackBufferIntoTheWindow) {
  CreateDevice(160, 120);  // half the window's 320 x 240
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);
  // The top left quarter is red. Doubled in size it covers 160 x 120 of the window, so (20, 20) is
  // red while (200, 20) and (300, 220) are green. A picture upside down would fail at (20, 20).
  const RECT r{0, 0, 80, 60};
  device_->Clear(1, &r, D3DCLEAR_TARGET, 0xFFFF0000, 1.0f, 0);
  ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), S_OK);
  TPixelImage shown;
  ASSERT_TRUE(ReadPresentedWindow(device_, shown));
  ASSERT_EQ(shown.Width, 320u);
  ASSERT_EQ(shown.Height, 240u);
  EXPECT_EQ(shown.Pixel(20, 20), 0xFFFF0000u);
  EXPECT_EQ(shown.Pixel(300, 220), 0xFF00FF00u);
  EXPECT_EQ(shown.Pixel(200, 20), 0xFF00FF00u);
}

TEST_F(GLDeviceTest, PretransformedTexturedQuadShowsTheTexelsAndModulatesTheColour) {
  CreateDevice(64, 64);
  IDirect3DTexture8* tex = MakeTexture();
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  ASSERT_EQ(device_->BeginScene(), S_OK);
  DrawQuad(tex, 0, 0, 2, 2);                     // one pixel per texel
  DrawQuad(tex, 10, 10, 12, 12, 0xFF808080);     // colour halves every channel
  ASSERT_EQ(device_->EndScene(), S_OK);
  TPixelImage image = Frame();
  EXPECT_EQ(image.Pixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(image.Pixel(1, 0), 0xFF00FF00u);
  EXPECT_EQ(image.Pixel(0, 1), 0xFF0000FFu);
  // The white texel has alpha 0x80, so only its colour is compared.
  EXPECT_EQ(image.Pixel(1, 1) & 0x00FFFFFF, 0x00FFFFFFu);
  // The quad ends before pixel 2, so the black of the clear must still be there.
  EXPECT_EQ(image.Pixel(2, 2), 0xFF000000u);
  // The red texel times grey: 0xFF * 0x80 / 0xFF leaves 0x80 in red, and the other channels stay
  // 0.
  EXPECT_EQ(image.Pixel(10, 10) & 0x00FFFFFF, 0x00800000u);
  tex->Release();
}

TEST_F(GLDeviceTest, AStageWithoutTextureBlendsTheDiffuseColourAndAlpha) {
  CreateDevice(32, 32);
  device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
  // Source times its alpha plus the whole destination. White at alpha 0x40 over black gives 255 *
  // 64 / 255 = 64, which is 0x40 in each channel.
  device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  // The blend factor is the alpha that leaves the texture stage, so the vertex alpha has to be
  // routed through the stage as well as the colour.
  device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
  device_->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
  device_->BeginScene();
  DrawQuad(nullptr, 0, 0, 32, 32, 0x40FFFFFF);  // a brightening overlay: white, a quarter opaque
  device_->EndScene();
  const D3DCOLOR c = Frame().Pixel(16, 16);
  // One step of tolerance allows for rounding in the blend.
  EXPECT_NEAR(static_cast<int>(c & 0xFF), 0x40, 1) << std::hex << c;
  EXPECT_NEAR(static_cast<int>((c >> 16) & 0xFF), 0x40, 1) << std::hex << c;
}

TEST_F(GLDeviceTest, ResetToAnotherSizeAndToMultisamplingKeepsATexture) {
  CreateDevice(100, 80);
  IDirect3DTexture8* tex = MakeTexture();
  device_->BeginScene();
  DrawQuad(tex, 0, 0, 2, 2);
  device_->EndScene();
  // The GL name identifies the texture object. Finding the same name after every Reset shows that
  // the texture was kept and not made anew.
  const uint32_t name = GLTextureName(tex);
  ASSERT_NE(name, 0u);

  struct Case {
    UINT w, h;
    D3DMULTISAMPLE_TYPE ms;
  };
  // The sizes grow, shrink and return to the first one, and the sample count changes with each
  // step.
  for (const Case c : {Case{300, 200, D3DMULTISAMPLE_NONE}, Case{128, 96, D3DMULTISAMPLE_4_SAMPLES},
                       Case{100, 80, D3DMULTISAMPLE_2_SAMPLES}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " samples " << c.ms);
    auto pp = Params(c.w, c.h, c.ms);
    ASSERT_EQ(device_->Reset(&pp), S_OK);
    IDirect3DSurface8* bb = nullptr;
    ASSERT_EQ(device_->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &bb), S_OK);
    D3DSURFACE_DESC desc;
    bb->GetDesc(&desc);
    // GetBackBuffer adds a reference, and Direct3D wants those gone before the next Reset.
    bb->Release();
    EXPECT_EQ(desc.Width, c.w);
    EXPECT_EQ(desc.Height, c.h);
    EXPECT_EQ(desc.MultiSampleType, c.ms);
    // The reset returned the states to their defaults.
    DWORD op = 0;
    // DrawQuad had set this argument to D3DTA_DIFFUSE, so the default can only have come from the
    // Reset.
    device_->GetTextureStageState(0, D3DTSS_COLORARG2, &op);
    EXPECT_EQ(op, D3DTA_CURRENT);

    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device_->BeginScene();
    DrawQuad(tex, 4, 4, 8, 8);  // two pixels per texel
    device_->EndScene();
    EXPECT_EQ(GLTextureName(tex), name);
    TPixelImage image = Frame();
    EXPECT_EQ(image.Width, c.w);
    // The quad is 4 pixels wide for 2 texels: columns 4 and 5 show the left texel, 6 and 7 the
    // right one, and the rows divide the same way.
    EXPECT_EQ(image.Pixel(4, 4), 0xFFFF0000u);
    EXPECT_EQ(image.Pixel(7, 4), 0xFF00FF00u);
    EXPECT_EQ(image.Pixel(4, 7), 0xFF0000FFu);
  }
  tex->Release();
}

TEST_F(GLDeviceTest, ResetRefusedWhileDefaultPoolResourcesLive) {
  CreateDevice(64, 64);
  IDirect3DVertexBuffer8* vb = nullptr;
  // 112 bytes are four vertices of 28. What matters is the default pool, whose resources the
  // application must release before a Reset.
  ASSERT_EQ(device_->CreateVertexBuffer(112, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, kScreenFvf, D3DPOOL_DEFAULT, &vb),
            S_OK);
  device_->SetStreamSource(0, vb, 28);
  auto pp = Params(64, 64);
  EXPECT_EQ(device_->Reset(&pp), D3DERR_INVALIDCALL);
  vb->Release();  // still bound as the stream: the reset drops that binding itself
  EXPECT_EQ(device_->Reset(&pp), S_OK);
}

TEST_F(GLDeviceTest, IndexedDrawRefusesIndicesPastTheVertices) {
  CreateDevice(32, 32);
  IDirect3DVertexBuffer8* vb = nullptr;
  IDirect3DIndexBuffer8* ib = nullptr;
  ASSERT_EQ(device_->CreateVertexBuffer(3 * sizeof(TScreenVertex), 0, kScreenFvf, D3DPOOL_MANAGED, &vb), S_OK);
  ASSERT_EQ(device_->CreateIndexBuffer(6, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), S_OK);
  BYTE* p = nullptr;
  // An offset and size of 0 lock the whole buffer.
  ASSERT_EQ(vb->Lock(0, 0, &p, 0), S_OK);
  const TScreenVertex tri[3] = {{0, 0, 0, 1, 0xFFFFFFFF, 0, 0}, {32, 0, 0, 1, 0xFFFFFFFF, 0, 0},
                                {0, 32, 0, 1, 0xFFFFFFFF, 0, 0}};
  std::memcpy(p, tri, sizeof tri);
  vb->Unlock();
  ASSERT_EQ(ib->Lock(0, 0, &p, 0), S_OK);
  // The three vertices have the numbers 0 to 2, so index 3 is the first one past them.
  const uint16_t bad[3] = {0, 1, 3};
  std::memcpy(p, bad, sizeof bad);
  ib->Unlock();
  device_->SetStreamSource(0, vb, sizeof(TScreenVertex));
  device_->SetIndices(ib, 0);
  device_->SetVertexShader(kScreenFvf);
  device_->BeginScene();
  EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 0, 1), D3DERR_INVALIDCALL);
  // Starting at index 1, a triangle needs indices 1 to 3 of a buffer that holds only 0 to 2.
  EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 1, 1), D3DERR_INVALIDCALL);  // past the indices
  // Only the contents change while the bindings stay, so the next draw passes only if the check
  // goes by what the index buffer holds now.
  ib->Lock(0, 0, &p, 0);
  const uint16_t good[3] = {0, 1, 2};
  std::memcpy(p, good, sizeof good);
  ib->Unlock();
  EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 0, 1), S_OK);
  device_->EndScene();
  // Pixel (2, 2) lies well inside the triangle (0, 0), (32, 0), (0, 32).
  EXPECT_EQ(Frame().Pixel(2, 2), 0xFFFFFFFFu);
  // Takes the buffers off the device first, so that no binding is left when the test gives up its
  // references.
  device_->SetStreamSource(0, nullptr, 0);
  device_->SetIndices(nullptr, 0);
  vb->Release();
  ib->Release();
}

// ---- The transformed path ----------------------------------------------------------------------------------
struct TLitVertex {
  float x, y, z, nx, ny, nz;
  D3DCOLOR color;
  float u, v;
};
// Matches TLitVertex: 12 bytes of position, 12 of normal, 4 of colour and 8 of texture
// coordinates, 36 in all.
constexpr DWORD kLitFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;
static_assert(kLitFvf == 0x152);

// Row-vector, left-handed perspective as Direct3D builds it: depth 0 at the near plane, 1 at the far plane.
D3DMATRIX Perspective(float zn, float zf) {
  D3DMATRIX m;
  // _34 copies z into w, so x and y are divided by the depth, and at depth z the picture reaches
  // from -z to z. With planes 1 and 10, z = 1 gives 10/9 - 10/9 = 0 and z = 10 gives (100/9 -
  // 10/9) / 10 = 1. The elements not named here have to start at zero.
  m._11 = 1, m._22 = 1, m._33 = zf / (zf - zn), m._34 = 1, m._43 = -zn * zf / (zf - zn);
  return m;
}

// A square of half size h at depth z facing the camera (normal -z), wound clockwise as seen.
void Square(TLitVertex* out, float h, float z, D3DCOLOR c, bool clockwise = true) {
  // The corners are bottom left, top left, bottom right, top right. The other order swaps the
  // corners within each pair, which turns the winding of the strip round and keeps its shape.
  const float xs[4] = {-h, -h, h, h}, ys[4] = {-h, h, -h, h};
  const int order_cw[4] = {0, 1, 2, 3}, order_ccw[4] = {1, 0, 3, 2};
  for (int i = 0; i < 4; ++i) {
    const int k = clockwise ? order_cw[i] : order_ccw[i];
    // u runs only from 0 to 0.5 across the square and v from 0 at the top to 1 at the bottom,
    // which leaves the right half of a texture for the transform tests to reach.
    out[i] = TLitVertex{xs[k], ys[k], z, 0, 0, -1, c, (xs[k] / h + 1) / 2 * 0.5f, (1 - ys[k] / h) / 2};
  }
}

// Adds a perspective camera at the origin looking along +z. Begin leaves the scene open, so a test
// has to call EndScene itself before it reads the frame.
class GLTransformTest : public GLDeviceTest {
 protected:
  void Begin() {
    CreateDevice(64, 64);
    const D3DMATRIX p = Perspective(1, 10);
    device_->SetTransform(D3DTS_PROJECTION, &p);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device_->SetVertexShader(kLitFvf);
    device_->BeginScene();
  }
  void Draw(const TLitVertex* v) { ASSERT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLitVertex)), S_OK); }
};

TEST_F(GLTransformTest, CounterClockwiseFacesAreCulledAndTheNearerSquareWins) {
  Begin();
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  TLitVertex near_sq[4], far_sq[4], back[4];
  Square(near_sq, 1, 4, 0xFFFF0000);         // covers the middle half of the picture
  Square(far_sq, 5.5f, 6, 0xFF00FF00);       // behind it, nearly the whole picture
  Square(back, 3, 2, 0xFF0000FF, false);     // in front of both but facing away: culled
  // The nearer square is drawn first, so it stays visible only if the depth test rejects the far
  // one.
  Draw(near_sq);
  Draw(far_sq);
  Draw(back);
  device_->EndScene();
  const TPixelImage image = Frame();
  EXPECT_EQ(image.Pixel(32, 32), 0xFFFF0000u);
  // The near square reaches 1/4 of the way from the centre to the edge, pixels 24 to 40, and the
  // far one 5.5/6 of the way. Row 8 is 3/4 of the way up, so only the far square is there.
  EXPECT_EQ(image.Pixel(32, 8), 0xFF00FF00u);  // above the near square the far one shows
  // With culling off the third square must appear: at depth 2 it is nearer than both, and 3/2
  // makes it larger than the picture.
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  device_->BeginScene();
  Draw(back);
  device_->EndScene();
  EXPECT_EQ(Frame().Pixel(32, 32), 0xFF0000FFu);
}

TEST_F(GLTransformTest, DirectionalLightInWorldSpaceLightsTheFaceItMeets) {
  Begin();
  D3DLIGHT8 light;
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = D3DCOLORVALUE{1, 1, 1, 1};
  light.Direction = D3DVECTOR{0, 0, 1};  // travels away from the camera, onto the square's front
  device_->SetLight(0, &light);
  device_->LightEnable(0, TRUE);
  D3DMATERIAL8 m;
  // The light meets the face head on at full strength, so the result is the material itself: 0.5,
  // 1 and 0.25 of 255 are about 128, 255 and 64.
  m.Diffuse = D3DCOLORVALUE{0.5f, 1.0f, 0.25f, 1};
  device_->SetMaterial(&m);
  // By default the diffuse colour comes from the vertices, and their white would hide the
  // material.
  device_->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
  TLitVertex sq[4];
  Square(sq, 1, 4, 0xFFFFFFFF);
  Draw(sq);
  device_->EndScene();
  D3DCOLOR lit = Frame().Pixel(32, 32);
  EXPECT_NEAR(static_cast<int>((lit >> 16) & 0xFF), 128, 2);
  EXPECT_NEAR(static_cast<int>((lit >> 8) & 0xFF), 255, 2);
  EXPECT_NEAR(static_cast<int>(lit & 0xFF), 64, 2);

  // The camera turns half round and looks at the square's other side from behind it: the light
  // stays fixed in the world, so the square's front (normal -z) is still the side it meets.
  D3DMATRIX view;
  // Half a turn about the y axis: x and z change sign, so a square at z = -4 lies 4 in front of
  // the camera.
  view._11 = -1, view._22 = 1, view._33 = -1, view._44 = 1;
  device_->SetTransform(D3DTS_VIEW, &view);
  // From behind, the square's corners run counter-clockwise, and the default culling would drop
  // it.
  device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  Square(sq, 1, -4, 0xFFFFFFFF);  // in front of the turned camera
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
  device_->BeginScene();
  Draw(sq);
  device_->EndScene();
  const D3DCOLOR turned = Frame().Pixel(32, 32);
  // Normal and light direction must be turned by the view together. If only the normal were
  // turned, it would point along the light and the square would come out black.
  EXPECT_EQ(turned, lit) << std::hex << turned;
}

TEST_F(GLTransformTest, TextureTransformOffsetsTwoCoordinatesByTheThirdRow) {
  Begin();
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  IDirect3DTexture8* tex = nullptr;
  ASSERT_EQ(device_->CreateTexture(2, 1, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &tex), S_OK);
  D3DLOCKED_RECT lr;
  tex->LockRect(0, &lr, nullptr, 0);
  const uint32_t texels[2] = {0xFFFF0000, 0xFF00FF00};  // red cell | green cell
  std::memcpy(lr.pBits, texels, sizeof texels);
  tex->UnlockRect(0);
  device_->SetTexture(0, tex);
  TLitVertex sq[4];
  Square(sq, 1, 4, 0xFFFFFFFF);  // u runs over the first cell only
  Draw(sq);
  device_->EndScene();
  // The centre of the square has u = 0.25, the middle of the red cell.
  EXPECT_EQ(Frame().Pixel(32, 32), 0xFFFF0000u);

  D3DMATRIX cell;  // one cell to the right
  cell._11 = cell._22 = cell._33 = cell._44 = 1;
  // With two coordinates from the vertices the third row is what gets added: u = 0.25 becomes
  // 0.75, the middle of the green cell.
  cell._31 = 0.5f;
  device_->SetTransform(D3DTS_TEXTURE0, &cell);
  // The matrix takes effect only while this flag is on.
  device_->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  device_->BeginScene();
  Draw(sq);
  device_->EndScene();
  EXPECT_EQ(Frame().Pixel(32, 32), 0xFF00FF00u);
  device_->SetTexture(0, nullptr);
  tex->Release();
}

TEST_F(GLDeviceTest, ADeviceWhoseWindowIsGoneReportsItLost) {
  CreateDevice(32, 32);
  IDirect3DTexture8* tex = MakeTexture();
  DestroyWindow(wnd_);
  // Keeps TearDown from destroying the window a second time.
  wnd_ = nullptr;
  EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICELOST);
  EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3DERR_DEVICELOST);
  EXPECT_EQ(device_->BeginScene(), D3DERR_DEVICELOST);
  // Present only has to fail; the test doesn't pin the code it fails with.
  EXPECT_NE(device_->Present(nullptr, nullptr, nullptr, nullptr), S_OK);
  // Released here and not in TearDown, so that the texture's own release below comes after the
  // device is gone.
  SafeRelease(device_);
  tex->Release();  // outlives its device
}

TEST_F(GLTransformTest, CameraSpaceNormalsGoThroughTheTextureTransformWithTheFourthRowAsOffset) {
  Begin();
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  IDirect3DTexture8* tex = nullptr;
  ASSERT_EQ(device_->CreateTexture(4, 4, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &tex), S_OK);
  D3DLOCKED_RECT lr;
  tex->LockRect(0, &lr, nullptr, 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      static_cast<uint32_t*>(lr.pBits)[y * 4 + x] = (x == 0 && y == 2) ? 0xFFFF00FFu : 0xFF404040u;
  tex->UnlockRect(0);
  device_->SetTexture(0, tex);
  D3DMATRIX m;  // u = nz * 0.25 + 0.375, v = 0.625: the camera-space normal (0, 0, -1) picks texel (0, 2)
  m._11 = 0.5f, m._22 = -0.5f, m._33 = 1, m._44 = 1;
  // A normal has three components, so the third row is a real factor for nz and the offset moves
  // to the fourth. For nz = -1, u is 0.375 - 0.25 = 0.125 and v is 0.625; times 4 that is 0.5 and
  // 2.5, the middle of texel (0, 2).
  m._31 = 0.25f, m._41 = 0.375f, m._42 = 0.625f;
  device_->SetTransform(D3DTS_TEXTURE0, &m);
  device_->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  // The stage now takes its coordinates from the normal and ignores the u and v in the vertices.
  // No view is set, so the square's normal stays (0, 0, -1) in camera space.
  device_->SetTextureStageState(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL);
  TLitVertex sq[4];
  Square(sq, 1, 4, 0xFFFFFFFF);
  Draw(sq);
  device_->EndScene();
  EXPECT_EQ(Frame().Pixel(32, 32), 0xFFFF00FFu);
  device_->SetTexture(0, nullptr);
  tex->Release();
}

TEST_F(GLDeviceTest, ModesAndCapabilitiesArePlausible) {
  D3DDISPLAYMODE desktop;
  ASSERT_EQ(d3d_->GetAdapterDisplayMode(0, &desktop), S_OK);
  EXPECT_GT(desktop.Width, 0u);
  EXPECT_TRUE(desktop.Format == D3DFMT_X8R8G8B8 || desktop.Format == D3DFMT_R5G6B5);
  const UINT n = d3d_->GetAdapterModeCount(0);
  // The flags collect over the whole list, so the order of the modes doesn't matter.
  bool has640x16 = false, has1600x32 = false;
  for (UINT i = 0; i < n; ++i) {
    D3DDISPLAYMODE m;
    ASSERT_EQ(d3d_->EnumAdapterModes(0, i, &m), S_OK);
    has640x16 |= m.Width == 640 && m.Height == 480 && m.Format == D3DFMT_R5G6B5;
    has1600x32 |= m.Width == 1600 && m.Height == 1200 && m.Format == D3DFMT_X8R8G8B8;
  }
  EXPECT_TRUE(has640x16);
  EXPECT_TRUE(has1600x32);
  D3DDISPLAYMODE past;
  // Valid mode numbers end at n - 1.
  EXPECT_EQ(d3d_->EnumAdapterModes(0, n, &past), D3DERR_INVALIDCALL);

  D3DCAPS8 caps;
  ASSERT_EQ(d3d_->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), S_OK);
  EXPECT_GE(caps.MaxTextureWidth, 2048u);
  EXPECT_EQ(caps.MaxTextureWidth, caps.MaxTextureHeight);
  EXPECT_TRUE(caps.Caps2 & D3DCAPS2_CANRENDERWINDOWED);
  EXPECT_TRUE(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT);
  EXPECT_FALSE(caps.PrimitiveMiscCaps & D3DPMISCCAPS_NULLREFERENCE);
  // Only the hardware device type is offered; the reference device is refused.
  EXPECT_EQ(d3d_->GetDeviceCaps(0, D3DDEVTYPE_REF, &caps), D3DERR_INVALIDCALL);

  EXPECT_EQ(d3d_->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_R5G6B5, D3DFMT_R5G6B5, FALSE), S_OK);
  // Of the 16-bit formats 5-6-5 can be displayed, and 1-5-5-5 is turned down.
  EXPECT_EQ(d3d_->CheckDeviceType(0, D3DDEVTYPE_HAL, D3DFMT_X1R5G5B5, D3DFMT_X1R5G5B5, FALSE), D3DERR_NOTAVAILABLE);
  EXPECT_EQ(d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                    D3DFMT_D16), S_OK);
  EXPECT_EQ(d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                    D3DFMT_D15S1), D3DERR_NOTAVAILABLE);
  // Multisampling: what the driver offers (llvmpipe: 4 samples), nothing more.
  EXPECT_EQ(d3d_->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, FALSE, D3DMULTISAMPLE_2_SAMPLES),
            S_OK);
  EXPECT_EQ(d3d_->CheckDeviceMultiSampleType(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, FALSE, D3DMULTISAMPLE_16_SAMPLES),
            D3DERR_NOTAVAILABLE);
}

}  // namespace

// A lit draw that takes its diffuse colour from the vertices must not leave that
// colour in place of the material of the next lit draw.
TEST_F(GLTransformTest, TheMaterialOfALitDrawIsNotTheVertexColourOfTheDrawBefore) {
  Begin();
  D3DLIGHT8 light;
  light.Type = D3DLIGHT_DIRECTIONAL;
  light.Diffuse = D3DCOLORVALUE{1, 1, 1, 1};
  light.Direction = D3DVECTOR{0, 0, 1};
  device_->SetLight(0, &light);
  device_->LightEnable(0, TRUE);
  D3DMATERIAL8 m;
  m.Diffuse = D3DCOLORVALUE{0, 1, 0, 1};
  device_->SetMaterial(&m);
  struct TCase {
    DWORD Source;
    D3DCOLOR VertexColor;
    D3DCOLOR Expected;
  };
  // Each material row follows a row that took its colour from the vertices, so a colour left
  // behind shows up as red or blue instead of green. The last row has white vertices, which must
  // not show either.
  const TCase cases[] = {{D3DMCS_COLOR1, 0xFFFF0000, 0xFFFF0000},    // the vertices' red
                         {D3DMCS_MATERIAL, 0xFFFF0000, 0xFF00FF00},  // the material's green
                         {D3DMCS_COLOR1, 0xFF0000FF, 0xFF0000FF},
                         {D3DMCS_MATERIAL, 0xFFFFFFFF, 0xFF00FF00}};
  for (const TCase& c : cases) {
    device_->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, c.Source);
    TLitVertex sq[4];
    Square(sq, 1, 4, c.VertexColor);
    // The squares share one depth and nothing is cleared between them. The default depth test
    // accepts equal depth, so each one covers the last.
    Draw(sq);
    device_->EndScene();
    EXPECT_EQ(Frame().Pixel(32, 32), c.Expected) << "source " << c.Source << std::hex << " colour " << c.VertexColor;
    // Reopens the scene for the next row's draw; the call after the loop closes the last one.
    device_->BeginScene();
  }
  device_->EndScene();
}

// A stride shorter than the vertex format (or a format without a position) would make GL
// read the last vertex past the end of its data: every draw call refuses it.
TEST_F(GLDeviceTest, DrawsRefuseAStrideShorterThanTheVertexFormat) {
  CreateDevice(32, 32);
  // Room for three full 28-byte vertices. Three steps of 16 bytes also fit, so the short stride
  // must be refused for itself and not because the buffer runs out.
  constexpr UINT kBytes = 3 * sizeof(TScreenVertex);
  IDirect3DVertexBuffer8* vb = nullptr;
  IDirect3DIndexBuffer8* ib = nullptr;
  ASSERT_EQ(device_->CreateVertexBuffer(kBytes, 0, kScreenFvf, D3DPOOL_MANAGED, &vb), S_OK);
  ASSERT_EQ(device_->CreateIndexBuffer(6, 0, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib), S_OK);
  BYTE* p = nullptr;
  ASSERT_EQ(ib->Lock(0, 0, &p, 0), S_OK);
  const uint16_t indices[3] = {0, 1, 2};
  std::memcpy(p, indices, sizeof indices);
  ib->Unlock();
  // Zeroed vertices are enough, because only the return codes are compared.
  const TScreenVertex up[3] = {};
  struct TCase {
    DWORD Fvf;
    UINT Stride;
    HRESULT Expected;
  };
  // The stride must cover the whole format: position with rhw alone takes 16 bytes, while
  // position, normal and texture coordinates take 12 + 12 + 8 = 32. The last row has stride to
  // spare and fails only for want of a position.
  const TCase cases[] = {
      {kScreenFvf, sizeof(TScreenVertex), S_OK},
      {kScreenFvf, 16, D3DERR_INVALIDCALL},                       // 28-byte vertices in 16-byte steps
      {D3DFVF_XYZRHW, 16, S_OK},
      {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1, 28, D3DERR_INVALIDCALL},  // needs 32
      {D3DFVF_DIFFUSE | D3DFVF_TEX1, sizeof(TScreenVertex), D3DERR_INVALIDCALL},  // no position
  };
  device_->SetIndices(ib, 0);
  device_->BeginScene();
  for (const TCase& c : cases) {
    device_->SetVertexShader(c.Fvf);
    device_->SetStreamSource(0, vb, c.Stride);
    // The same case goes through all three draw calls, since each has to make the check itself.
    EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1), c.Expected) << std::hex << c.Fvf << " " << c.Stride;
    EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 0, 1), c.Expected)
        << std::hex << c.Fvf << " " << c.Stride;
    EXPECT_EQ(device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, up, c.Stride), c.Expected)
        << std::hex << c.Fvf << " " << c.Stride;
  }
  device_->EndScene();
  device_->SetStreamSource(0, nullptr, 0);
  device_->SetIndices(nullptr, 0);
  vb->Release();
  ib->Release();
}

// Largest difference of the four channels of two colours.
int ChannelDistance(D3DCOLOR a, D3DCOLOR b) {
  int most = 0;
  // Takes one byte at a time, alpha included. 0xFF123456 against 0xFF103452 differs by 0, 2, 0 and
  // 4, so the result is 4.
  for (int shift = 0; shift < 32; shift += 8)
    most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)));
  return most;
}

// Every back-buffer format the adapter accepts for full screen makes a device that draws:
// a 16-bit mode (the game's default depth) keeps the colour at its own precision.
TEST_F(GLDeviceTest, EveryAcceptedBackBufferFormatClearsAndDraws) {
  struct TCase {
    D3DFORMAT Display, Back;
    D3DCOLOR Clear, Expected;
  };
  const TCase cases[] = {{D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8, 0xFF123456, 0xFF123456},
                         {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8, 0xFF123456, 0xFF123456},
                         {D3DFMT_R5G6B5, D3DFMT_R5G6B5, 0xFF123456, 0xFF123456},
                         {D3DFMT_R5G6B5, D3DFMT_R5G6B5, 0xFFF8FC00, 0xFFF8FC00}};
  for (const TCase& c : cases) {
    ASSERT_EQ(d3d_->CheckDeviceType(0, D3DDEVTYPE_HAL, c.Display, c.Back, FALSE), S_OK);
    auto pp = Params(64, 48);
    pp.BackBufferFormat = c.Back;
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, wnd_, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device_), S_OK)
        << c.Back;
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, c.Clear, 1.0f, 0), S_OK);
    ASSERT_EQ(device_->BeginScene(), S_OK);
    DrawQuad(nullptr, 0, 0, 32, 48, 0xFF0000FF);  // left half blue
    device_->EndScene();
    const TPixelImage image = Frame();
    // Five bits per channel leave steps of about 8, hence the tolerance. 0xF8 may read back as
    // 0xFF, for instance, which is 7 away. Column 48 lies in the right half, where only the clear
    // has drawn.
    EXPECT_LE(ChannelDistance(image.Pixel(48, 24), c.Expected), 8) << "format " << c.Back << std::hex << " got "
                                                                   << image.Pixel(48, 24);
    // Full blue and zero exist exactly at either depth, so this comparison needs no tolerance.
    EXPECT_EQ(image.Pixel(8, 24), 0xFF0000FFu) << "format " << c.Back;
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), S_OK);
    // The next row creates another device for the same window and stores it in the same pointer,
    // so this one has to go first.
    SafeRelease(device_);
  }
}

// An atlas cell is chosen through the stage-0 texture transform: (u, v) becomes
// (u * cw + cu, v * ch + cv) while the stage's flag is COUNT2, and the whole texture shows again
// once the flag is DISABLE, whatever matrix is left set.
TEST_F(GLTransformTest, AtlasCellsComeFromTheStageZeroTextureTransform) {
  Begin();
  // Closes the scene that Begin opened, because the loop opens one for each case.
  device_->EndScene();
  device_->SetRenderState(D3DRS_LIGHTING, FALSE);
  IDirect3DTexture8* tex = nullptr;
  ASSERT_EQ(device_->CreateTexture(4, 2, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &tex), S_OK);
  D3DLOCKED_RECT lr;
  ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), S_OK);
  const uint32_t texels[2][4] = {{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00},
                                 {0xFF00FFFF, 0xFFFF00FF, 0xFF808080, 0xFFFFFFFF}};
  for (int y = 0; y < 2; ++y) std::memcpy(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, texels[y], 16);
  tex->UnlockRect(0);
  device_->SetTexture(0, tex);
  TLitVertex sq[4];
  Square(sq, 1, 4, 0xFFFFFFFF);
  // Square gives u from 0 to 0.5, so doubling it spans 0 to 1.
  for (TLitVertex& v : sq) v.u *= 2;  // the whole texture across the square
  struct TCase {
    int Column, Row;  // -1: transform off
    D3DCOLOR Expected;
  };
  const TCase cases[] = {{0, 0, 0xFFFF0000}, {3, 0, 0xFFFFFF00}, {1, 1, 0xFFFF00FF},
                         {2, 1, 0xFF808080}, {-1, -1, 0xFF808080}, {3, 1, 0xFFFFFFFF}};
  for (const TCase& c : cases) {
    if (c.Column >= 0) {
      D3DMATRIX cell;
      cell._11 = 0.25f, cell._22 = 0.5f, cell._33 = cell._44 = 1;
      // The scale shrinks the texture coordinates to one cell of the 4 x 2 atlas and the third row
      // moves them there. Column 3, row 0 gives u * 0.25 + 0.75 and v * 0.5, the yellow texel.
      cell._31 = 0.25f * static_cast<float>(c.Column), cell._32 = 0.5f * static_cast<float>(c.Row);
      device_->SetTransform(D3DTS_TEXTURE0, &cell);
    }
    // With the transform off, pixel (34, 34) lies about 10/16 across and down the square, which is
    // column 2, row 1 of the whole texture.
    device_->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, c.Column >= 0 ? D3DTTFF_COUNT2 : D3DTTFF_DISABLE);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    device_->BeginScene();
    Draw(sq);
    device_->EndScene();
    // The middle of the square, a little off the texel edges of the whole texture.
    EXPECT_EQ(Frame().Pixel(34, 34), c.Expected) << "cell " << c.Column << ", " << c.Row;
  }
  device_->SetTexture(0, nullptr);
  tex->Release();
}
