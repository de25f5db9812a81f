// "databuilder scene-demo": opens the render window through TBasisScene and
// draws a lit, turning cube under a colour overlay, frame after frame, until
// the window is asked to close. With a frame count it asks for the close
// itself after that many frames; it can save the last frame as a PNG, switch
// the display mode half-way, and start in full screen or with anti-aliasing.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/u_scene.h"
#include "platform/d3d8gl.h"
#include "platform/d3dx8.h"
#include "platform/files.h"
#include "tools/lib/demo_steps.h"

namespace {

struct TCubeVertex {  // position, normal, colour, texture coordinates
  float x, y, z, nx, ny, nz;
  D3DCOLOR color;
  float u, v;
};
// The flags must match the member order of TCubeVertex, since the device finds each field by the
// fixed order of the format; one vertex takes 36 bytes.
constexpr DWORD kCubeFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct TOverlayVertex {  // pre-transformed
  float x, y, z, rhw;
  D3DCOLOR color;
  float u, v;
};
// XYZRHW means x and y are already screen pixels, so these vertices bypass the matrices and the
// lighting.
constexpr DWORD kOverlayFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct TDemoOptions {
  int Frames = 0;  // 0: until the window is closed
  std::string Png;
  bool FullScreen = false;
  bool ChangeMode = false;
  D3DMULTISAMPLE_TYPE Samples = D3DMULTISAMPLE_NONE;
};

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
  D3DXVECTOR3 out;
  D3DXVec3Cross(&out, &a, &b);
  return out;
}

// Six faces, four corners each; every face winds clockwise seen from outside.
std::vector<TCubeVertex> CubeVertices() {
  // Each face has its own four corners because normal and colour differ from face to face, 24
  // vertices in all. For the front, n (0, 0, -1) and up (0, 1, 0) give u = (1, 0, 0), and the
  // corners run bottom-left, top-left, top-right, bottom-right, which is clockwise from outside.
  const D3DXVECTOR3 normals[6] = {{0, 0, -1}, {0, 0, 1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
  // An up vector must be at right angles to its normal, or the cross product would shrink to
  // nothing; that is why the top and bottom faces use z.
  const D3DXVECTOR3 ups[6] = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 1}};
  const D3DCOLOR colors[6] = {0xFFE04030, 0xFF30A0E0, 0xFF40C040, 0xFFE0C030, 0xFFC040C0, 0xFFF0F0F0};
  std::vector<TCubeVertex> out;
  for (int f = 0; f < 6; ++f) {
    const D3DXVECTOR3 n = normals[f], v = ups[f], u = Cross(n, v);
    const float corner[4][2] = {{-1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    for (const auto& c : corner) {
      out.push_back(TCubeVertex{n.x + u.x * c[0] + v.x * c[1], n.y + u.y * c[0] + v.y * c[1],
                                n.z + u.z * c[0] + v.z * c[1], n.x, n.y, n.z, colors[f], 0, 0});
    }
  }
  return out;
}

class TDemoScene final : public TBasisScene {
 public:
  explicit TDemoScene(const TDemoOptions& o) : options_(o) {}

  HRESULT InitDeviceObjects() override {
    const std::vector<TCubeVertex> vertices = CubeVertices();
    std::vector<uint16_t> indices;
    // Two triangles per face share the diagonal from corner 0 to corner 2; face 1 becomes 4 5 6
    // and 4 6 7.
    for (uint16_t f = 0; f < 6; ++f)
      for (uint16_t i : {0, 1, 2, 0, 2, 3}) indices.push_back(static_cast<uint16_t>(f * 4 + i));
    // Managed buffers survive a device reset, so the cube is built once here and not again in
    // RestoreDeviceObjects.
    HRESULT hr = Device->CreateVertexBuffer(static_cast<UINT>(vertices.size() * sizeof(TCubeVertex)),
                                            D3DUSAGE_WRITEONLY, kCubeFvf, D3DPOOL_MANAGED, &cube_vb_);
    if (SUCCEEDED(hr))
      hr = Device->CreateIndexBuffer(static_cast<UINT>(indices.size() * 2), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                     D3DPOOL_MANAGED, &cube_ib_);
    if (FAILED(hr)) return hr;
    Fill(cube_vb_, vertices.data(), vertices.size() * sizeof(TCubeVertex));
    Fill(cube_ib_, indices.data(), indices.size() * 2);
    return S_OK;
  }

  // The overlay lives in the default pool: it goes before every reset and comes back after it.
  HRESULT RestoreDeviceObjects() override {
    HRESULT hr = Device->CreateVertexBuffer(4 * sizeof(TOverlayVertex), D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC,
                                            kOverlayFvf, D3DPOOL_DEFAULT, &overlay_vb_);
    if (FAILED(hr)) return hr;
    // Read again after every reset, so the overlay and the aspect ratio follow the new back
    // buffer.
    const float w = static_cast<float>(PresentParams.BackBufferWidth);
    const float h = static_cast<float>(PresentParams.BackBufferHeight);
    // Strip order: bottom-left, top-left, bottom-right, top-right. The band covers the lowest
    // quarter of the screen (y 360 to 480 at a height of 480), blue on the left and red on the
    // right, and fades from alpha 0x60 at the bottom to 0 at its upper edge. Depth 0 is the
    // nearest, so the cube cannot cover it.
    const TOverlayVertex quad[4] = {{0, h, 0, 0.5f, 0x60000080, 0, 0},
                                    {0, h * 0.75f, 0, 0.5f, 0x00000080, 0, 0},
                                    {w, h, 0, 0.5f, 0x60800000, 0, 0},
                                    {w, h * 0.75f, 0, 0.5f, 0x00800000, 0, 0}};
    Fill(overlay_vb_, quad, sizeof quad);
    // A reset also loses matrices, lights, material and render states, so they are set here and
    // not in InitDeviceObjects.
    D3DXMATRIX view, projection;
    const D3DXVECTOR3 eye(0, 1.5f, -6), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 4, w / h, 1.0f, 100.0f);
    Device->SetTransform(D3DTS_VIEW, &view);
    Device->SetTransform(D3DTS_PROJECTION, &projection);
    D3DLIGHT8 light;
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = D3DCOLORVALUE{1, 1, 1, 1};
    // The direction in which the light travels: right, down and away from the viewer.
    light.Direction = D3DVECTOR{0.4f, -0.8f, 0.6f};
    light.Range = 1000;
    light.Attenuation0 = 1;
    Device->SetLight(0, &light);
    Device->LightEnable(0, TRUE);
    D3DMATERIAL8 material;
    material.Diffuse = material.Ambient = D3DCOLORVALUE{1, 1, 1, 1};
    Device->SetMaterial(&material);
    // A quarter of full white keeps the faces turned away from the light visible.
    Device->SetRenderState(D3DRS_AMBIENT, 0xFF404040);
    return S_OK;
  }

  HRESULT InvalidateDeviceObjects() override {
    // A reset fails while a default-pool resource is still held.
    SafeRelease(overlay_vb_);
    return S_OK;
  }

  HRESULT DeleteDeviceObjects() override {
    SafeRelease(cube_vb_);
    SafeRelease(cube_ib_);
    return S_OK;
  }

  HRESULT FrameMove() override {
    ++frame_;
    // The count is already at least 1 here, so with Frames 0 the half, 0, is never met and no
    // change happens; with 10 frames it comes at frame 5. It is done here because a reset must not
    // fall between BeginScene and EndScene.
    if (options_.ChangeMode && frame_ == options_.Frames / 2) {
      const bool to_full_screen = !FullScreen;
      const HRESULT hr = ChangeDisplayMode(800, 600, 32, to_full_screen);
      std::printf("display mode change to 800 x 600 %s: %s (%08X)\n", to_full_screen ? "full screen" : "windowed",
                  SUCCEEDED(hr) ? "done" : "failed", static_cast<unsigned>(hr));
    }
    // A failed change is only printed; the demo carries on.
    return S_OK;
  }

  HRESULT Render() override {
    // The shift binds tighter than the or: green climbs by 2 a frame and starts over every 32
    // frames, above a fixed blue of 0x20. Frame 33 gives 66 % 64 = 2, so 0xFF000220.
    const D3DCOLOR clear = 0xFF000000 | static_cast<D3DCOLOR>((frame_ * 2) % 64) << 8 | 0x20;
    Device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clear, 1.0f, 0);
    if (FAILED(Device->BeginScene())) return S_OK;
    D3DXMATRIX world, turn_x;
    // The angle comes from the frame number and not from a clock, so a given frame shows the same
    // pose in every run.
    D3DXMatrixRotationY(&world, static_cast<float>(frame_) * 0.03f + 0.6f);
    D3DXMatrixRotationX(&turn_x, 0.35f);
    // The left matrix acts first: the cube spins round its own upright axis and the spinning cube
    // is then tilted by about 20 degrees. The other order would make the axis itself stand upright
    // on screen.
    D3DXMatrixMultiply(&world, &world, &turn_x);
    Device->SetTransform(D3DTS_WORLD, &world);
    Device->SetRenderState(D3DRS_LIGHTING, TRUE);
    // Render states persist, so the blending switched on for the last frame's overlay must be
    // switched off for the solid cube.
    Device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    Device->SetTexture(0, nullptr);
    Device->SetVertexShader(kCubeFvf);
    Device->SetStreamSource(0, cube_vb_, sizeof(TCubeVertex));
    Device->SetIndices(cube_ib_, 0);
    Device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 24, 0, 12);
    // The overlay mixes with what is already in the back buffer, so it has to follow the cube.
    Device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    Device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    Device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    Device->SetVertexShader(kOverlayFvf);
    Device->SetStreamSource(0, overlay_vb_, sizeof(TOverlayVertex));
    Device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
    Device->EndScene();
    // After EndScene the back buffer holds the complete frame for Finish to read. The equality
    // test asks for the close just once.
    if (options_.Frames > 0 && frame_ == options_.Frames) Finish();
    return S_OK;
  }

  LRESULT MsgProc(HWND WndArg, UINT Msg, WPARAM, LPARAM) override {
    if (Msg != WM_CLOSE) return 1;
    std::printf("close request after %d frames\n", frame_);
    // The device draws into this window, so it is taken down before the window is destroyed. The
    // handle is then cleared so that nobody uses it afterwards, and the quit message ends the
    // message loop.
    Cleanup3DEnvironment();
    DestroyWindow(WndArg);
    Wnd = nullptr;
    PostQuitMessage(0);
    return 0;
  }

 private:
  template <class Buffer>
  static void Fill(Buffer* b, const void* data, size_t size) {
    // Vertex and index buffers share the same Lock signature, so one template serves both. Offset
    // and size 0 lock the whole buffer; if the lock fails, nothing is copied.
    BYTE* p = nullptr;
    if (SUCCEEDED(b->Lock(0, 0, &p, 0))) {
      std::memcpy(p, data, size);
      b->Unlock();
    }
  }

  // The last frame is kept and the window is asked to close, as a user would.
  void Finish() {
    if (!options_.Png.empty()) {
      TPixelImage image;
      if (ReadBackBuffer(Device, image) && SavePNG(options_.Png, image))
        std::printf("frame %d (%u x %u) saved to %s\n", frame_, image.Width, image.Height, options_.Png.c_str());
    }
    // Asked for even when no picture was wanted or saved, so a counted run still ends; the request
    // reaches MsgProc as WM_CLOSE.
    InjectCloseRequest(Wnd);
  }

  TDemoOptions options_;
  int frame_ = 0;
  // The cube's buffers live from InitDeviceObjects to DeleteDeviceObjects, the overlay's only from
  // RestoreDeviceObjects to InvalidateDeviceObjects.
  IDirect3DVertexBuffer8* cube_vb_ = nullptr;
  IDirect3DIndexBuffer8* cube_ib_ = nullptr;
  IDirect3DVertexBuffer8* overlay_vb_ = nullptr;
};

int SceneDemo(const std::vector<std::string>& args) {
  TDemoOptions o;
  // The three keywords may stand anywhere, but the frame count counts only as the first argument;
  // any other word is the picture path, and the last one wins. "120 out.png aa" gives 120 frames,
  // a picture and four samples. The picture is written by Finish, so it needs a count above 0.
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "fullscreen") o.FullScreen = true;
    else if (a == "change") o.ChangeMode = true;
    else if (a == "aa") o.Samples = D3DMULTISAMPLE_4_SAMPLES;
    else if (i == 0) o.Frames = StrToInt(a);
    else o.Png = a;
  }
  TDemoScene scene(o);
  scene.Caption = "Scene demo";
  scene.Width = 640;
  scene.Height = 480;
  scene.ColorDepth = 32;
  scene.FullScreen = o.FullScreen;
  HRESULT hr = scene.Create3DEnvironment(GetModuleHandle(nullptr));
  // The sample type goes into the record of the device in use, known once the environment exists.
  // Changing to the same size and depth then applies it.
  if (SUCCEEDED(hr) && o.Samples != D3DMULTISAMPLE_NONE) {
    TD3DDeviceInfo& dev = scene.Graphics.Adapters[scene.Graphics.CurrentAdapter]
                              .Devices[scene.Graphics.Adapters[scene.Graphics.CurrentAdapter].CurrentDevice];
    dev.MultiSampleType = o.Samples;
    hr = scene.ChangeDisplayMode(scene.Width, scene.Height, scene.ColorDepth, scene.FullScreen);
  }
  if (FAILED(hr)) {
    std::fprintf(stderr, "scene-demo: the render window could not start (%08X)\n", static_cast<unsigned>(hr));
    return 1;
  }
  const int code = scene.Run();
  std::printf("scene-demo ended with %d\n", code);
  return code;
}

const bool kRegistered = tools::RegisterCommand(
    "scene-demo", "scene-demo [frames] [png] [fullscreen] [aa] [change]   render window demo", &SceneDemo);

}  // namespace
