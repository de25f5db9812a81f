// The engine object on the recording fake Direct3D and a scripted clock: frame
// timing and FPS, the brightness overlay, the states set on every restore,
// sphere mapping, the close query, the mouse and key messages and the order of
// the hooks. One test draws the overlay on the OpenGL device and reads it back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/kv_engine.h"
#include "engine/u_camera.h"
#include "platform/d3d8gl.h"
#include "tests/support/fake_d3d.h"

using testing_support::ModesOf;
using testing_support::TFakeAdapter;
using testing_support::TFakeD3D;
using testing_support::TFakeDevice;
using testing_support::TFakeDirect3DScope;

namespace {

// ---- Scripted clock: 1000 ticks per second -------------------------------------------------------------
int64_t g_counter = 0;
// Returned by FakeFrequency. When false, the engine has to fall back on the millisecond clock.
bool g_has_counter = true;
bool FakeFrequency(int64_t& f) {
  f = 1000;
  return g_has_counter;
}
int64_t FakeCounter() { return g_counter; }
// Reads the same number as FakeCounter. At 1000 ticks per second the two clocks agree, so a test
// advances g_counter whichever one the engine picked.
uint32_t FakeMilliseconds() { return static_cast<uint32_t>(g_counter); }

// ---- Hooks that log into one list ------------------------------------------------------------------------
std::vector<std::string> g_hooks;
bool g_allow_close = false;
struct TMouseCall {
  std::string Kind;
  // Set to -1 for a move, which has no button.
  int Button;
  TShiftState Shift;
  int X, Y;
};
std::vector<TMouseCall> g_mouse;
std::vector<std::pair<uint16_t, TShiftState>> g_keys;

// Hooks are plain function pointers without a context argument, so they log into globals, which
// the fixture clears for each test.
void HookCreate() { g_hooks.push_back("Create"); }
void HookInit() { g_hooks.push_back("InitDeviceObjects"); }
void HookRestore() { g_hooks.push_back("RestoreDeviceObjects"); }
void HookInvalidate() { g_hooks.push_back("InvalidateDeviceObjects"); }
void HookFinal() { g_hooks.push_back("FinalCleanup"); }
void HookRender() { g_hooks.push_back("Render"); }
void HookClose(bool& can_close) {
  // Logs the value the engine passed in before overwriting it, so a test can see the answer an
  // untouched argument would give.
  g_hooks.push_back(std::string("CloseQuery ") + (can_close ? "preset" : "not preset"));
  can_close = g_allow_close;
}
void HookDown(TMouseButton b, TShiftState s, int x, int y) { g_mouse.push_back({"down", b, s, x, y}); }
void HookUp(TMouseButton b, TShiftState s, int x, int y) { g_mouse.push_back({"up", b, s, x, y}); }
void HookMove(TShiftState s, int x, int y) { g_mouse.push_back({"move", -1, s, x, y}); }
void HookKeyDown(uint16_t k, TShiftState s) { g_keys.emplace_back(k, s); }

// Has to run before Init, which already calls the create, init and restore hooks. OnKeyUp is not
// set here.
void SetAllHooks(TKVEngine& e) {
  e.OnCreate = &HookCreate;
  e.OnFinalCleanup = &HookFinal;
  e.OnCloseQuery = &HookClose;
  e.OnRender = &HookRender;
  e.OnInitDeviceObjects = &HookInit;
  e.OnRestoreDeviceObjects = &HookRestore;
  e.OnInvalidateDeviceObjects = &HookInvalidate;
  e.OnMouseDown = &HookDown;
  e.OnMouseMove = &HookMove;
  e.OnMouseUp = &HookUp;
  e.OnKeyDown = &HookKeyDown;
}

TFakeAdapter StandardAdapter() {
  TFakeAdapter a;
  // Both sizes are offered in a 16-bit and a 32-bit format. The tests that call ChangeDisplayMode
  // need 800 x 600 at 16 bits.
  a.Modes = ModesOf({{640, 480}, {800, 600}}, {D3DFMT_R5G6B5, D3DFMT_X8R8G8B8});
  return a;
}

// Puts the fake Direct3D and the scripted clock in place before an engine exists. The engine
// itself is made on the first call of E(), so a test can still change the clock or the adapters
// first.
class EngineTest : public ::testing::Test {
 protected:
  EngineTest() : fake_(new TFakeD3D()), scope_(fake_) {
    g_counter = 1000;
    g_has_counter = true;
    // Must come before the first E(), because the engine's constructor takes a clock sample.
    EngineClock = TEngineClock{&FakeFrequency, &FakeCounter, &FakeMilliseconds};
    g_hooks.clear();
    g_mouse.clear();
    g_keys.clear();
    g_allow_close = false;
    fake_->Adapters = {StandardAdapter()};
  }
  ~EngineTest() override {
    // The engine goes first, while the fake that made its device still exists. Camera is a global
    // that outlives the engine, so it is deleted and nulled here to keep the next test from
    // finding it.
    engine_.reset();
    delete Camera;
    Camera = nullptr;
    fake_->Release();
    EngineClock = SystemEngineClock();
  }

  TKVEngine& E() {
    if (!engine_) engine_ = std::make_unique<TKVEngine>();
    return *engine_;
  }
  // A 640 x 480 window on the fake device, with every hook set.
  void Start() {
    SetAllHooks(E());
    E().Width = 640;
    E().Height = 480;
    // A failed ASSERT leaves only this function; the test body that called Start carries on.
    ASSERT_EQ(E().Init(), S_OK);
  }
  TFakeDevice& Device() { return *fake_->LastDevice; }
  // Copies the four vertices out so they can be examined after Unlock. BrightnessVB is read from
  // the engine on each call, so the copy is current after a reset as well.
  std::vector<TScreenVertex> BufferVertices() {
    BYTE* data = nullptr;
    EXPECT_EQ(E().BrightnessVB->Lock(0, 0, &data, 0), S_OK);
    std::vector<TScreenVertex> v(4);
    std::memcpy(v.data(), data, sizeof(TScreenVertex) * 4);
    E().BrightnessVB->Unlock();
    return v;
  }

  // The order of these members matters: scope_ is constructed from fake_.
  TFakeD3D* fake_;
  TFakeDirect3DScope scope_;
  std::unique_ptr<TKVEngine> engine_;
};

// ---- Timing ------------------------------------------------------------------------------------------------
TEST_F(EngineTest, ElapsedTimeClosesATenthOfTheGapPerFrame) {
  TKVEngine& e = E();
  EXPECT_TRUE(e.UsesPerformanceCounter);
  EXPECT_DOUBLE_EQ(e.SecondsPerTick, 0.001);
  EXPECT_EQ(e.ElapsedTime, 0.0f) << "the constructor's first sample follows the counter's reading at once";
  float total = 0;
  for (int n = 1; n <= 30; ++n) {
    g_counter += 20;  // 20 ms frames
    e.FrameMove();
    total += e.ElapsedTime;
    // Each frame keeps 0.9 of the old value and adds a tenth of the real 0.02 s. From 0 that gives
    // 0.002, then 0.0038, and so on towards 0.02.
    EXPECT_NEAR(e.ElapsedTime, 0.02 * (1.0 - std::pow(0.9, n)), 1e-6) << "frame " << n;
  }
  // TotalTime adds up the smoothed values, not the clock. After 30 frames it stands near 0.43 s
  // although 0.6 s have passed.
  EXPECT_FLOAT_EQ(e.TotalTime, total);
  // One long pause between two frames enters at a tenth of its length.
  const float before = e.ElapsedTime;
  g_counter += 2000;
  e.FrameMove();
  // A tenth of the 2 s pause is 0.2, added to nine tenths of the previous value.
  EXPECT_NEAR(e.ElapsedTime, 0.9 * before + 0.2, 1e-6);
}

TEST_F(EngineTest, WithoutAHighResolutionCounterTheMillisecondClockIsUsed) {
  // Takes effect only because E() has not been called yet in this test.
  g_has_counter = false;
  TKVEngine& e = E();
  EXPECT_FALSE(e.UsesPerformanceCounter);
  EXPECT_DOUBLE_EQ(e.SecondsPerTick, 0.001);
  EXPECT_EQ(e.LastCounter, 1000);
  g_counter += 100;
  e.FrameMove();
  // One step of 100 ms from an elapsed time of 0 gives a tenth of it, 0.01 s.
  EXPECT_NEAR(e.ElapsedTime, 0.01, 1e-7);
}

TEST_F(EngineTest, FpsIsPublishedOnceTheCallsHaveSummedASecond) {
  TKVEngine& e = E();
  // Set by hand, since GetFPS adds ElapsedTime on each call and FrameMove isn't used here. Four
  // times 0.25 is exactly 1, so the fourth call publishes.
  e.ElapsedTime = 0.25f;
  const int expected[] = {0, 0, 0, 4, 4, 4, 4, 4};
  for (int call = 0; call < 8; ++call) EXPECT_EQ(e.GetFPS(), expected[call]) << "call " << call;
  // Asked twice per frame at 0.1 s frames: a new value every half second, and
  // it counts the calls (10 per half second), not the frames.
  E().FPS = 0;
  e.FrameCount = 0;
  e.FpsTime = 0;
  e.ElapsedTime = 0.1f;
  int published = 0;
  for (int frame = 0; frame < 10; ++frame) {
    e.GetFPS();
    // Two calls per frame add 0.2 s, so the tenth call, in frame 4, completes a second and
    // publishes 10. Frame 9 publishes 10 again, which is no change, so this branch is entered
    // once.
    if (e.GetFPS() != published) {
      published = e.FPS;
      EXPECT_EQ(frame % 5, 4) << "published every fifth frame";
    }
  }
  EXPECT_EQ(published, 10);
}

// ---- Brightness ----------------------------------------------------------------------------------------
TEST(BrightnessColorTest, LevelsGiveWhiteOrBlackWithSaturatedAlpha) {
  struct Case {
    int level;
    D3DCOLOR color;
  };
  // From 0 up the colour is white and alpha is the level, so 18 gives 0x12. Below 0 it is black
  // and alpha is one less than the magnitude: -1 gives 0 and -18 gives 17, or 0x11. Both ends stop
  // at 0xFF, reached at 255 and at -256.
  const Case cases[] = {
      {0, 0x00FFFFFF},    {18, 0x12FFFFFF},   {255, 0xFFFFFFFF},  {-1, 0x00000000}, {-18, 0x11000000},
      {-255, 0xFE000000}, {256, 0xFFFFFFFF},  {270, 0xFFFFFFFF},  {-256, 0xFF000000}, {-2304, 0xFF000000},
  };
  for (const Case& c : cases) EXPECT_EQ(TKVEngine::BrightnessColor(c.level), c.color) << "level " << c.level;
}

TEST_F(EngineTest, OverlayQuadCoversTheBackBufferAndKeepsItsLevelAcrossAReset) {
  Start();
  const std::vector<TScreenVertex> v = BufferVertices();
  // Bottom left, top left, bottom right, top right: the order in which four vertices form two
  // triangles as a strip.
  const float corners[4][2] = {{0, 480}, {0, 0}, {640, 480}, {640, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v[i].x, corners[i][0]);
    EXPECT_EQ(v[i].y, corners[i][1]);
    EXPECT_EQ(v[i].z, 0.0f);
    EXPECT_EQ(v[i].rhw, 0.5f);
    // Level 0 is white with zero alpha, so drawing the quad before any SetBrightness changes
    // nothing on screen.
    EXPECT_EQ(v[i].color, 0x00FFFFFFu);
  }
  E().SetBrightness(-18);
  EXPECT_EQ(E().Brightness, -18);
  for (const TScreenVertex& x : BufferVertices()) EXPECT_EQ(x.color, 0x11000000u);
  // A new back-buffer size: the quad follows and the level is applied again.
  ASSERT_EQ(E().ChangeDisplayMode(800, 600, 16, false), S_OK);
  const std::vector<TScreenVertex> after = BufferVertices();
  EXPECT_EQ(after[2].x, 800.0f);
  EXPECT_EQ(after[2].y, 600.0f);
  // The colour is still that of level -18, although the corners were written anew for the new
  // size.
  for (const TScreenVertex& x : after) EXPECT_EQ(x.color, 0x11000000u);
}

TEST_F(EngineTest, SetBrightnessWithoutTheBufferLeavesTheLevelAsItWas) {
  // Init has not been called, so there is no vertex buffer. The level stays 0 and is not
  // remembered for later.
  TKVEngine& e = E();
  e.SetBrightness(40);
  EXPECT_EQ(e.Brightness, 0);
}

TEST_F(EngineTest, DrawBrightnessBlendsBySignAndLeavesBlendingOff) {
  Start();
  struct Case {
    int level;
    DWORD src, dest;
  };
  // A positive level adds white times alpha to the frame. A negative one draws black, so the
  // source adds nothing, and the frame is scaled by one minus alpha.
  for (const Case& c : {Case{36, D3DBLEND_SRCALPHA, D3DBLEND_ONE}, Case{-36, D3DBLEND_SRCALPHASAT, D3DBLEND_INVSRCALPHA}}) {
    E().SetBrightness(c.level);
    // Marks the end of the log, so that the search below sees only the calls DrawBrightness makes.
    const size_t from = fake_->Log->size();
    E().DrawBrightness();
    EXPECT_EQ(Device().RenderStates[D3DRS_SRCBLEND], c.src);
    EXPECT_EQ(Device().RenderStates[D3DRS_DESTBLEND], c.dest);
    EXPECT_EQ(Device().RenderStates[D3DRS_ALPHABLENDENABLE], 0u);
    EXPECT_EQ(Device().Textures[0], nullptr);
    EXPECT_EQ(Device().Fvf, 0x144u);
    EXPECT_EQ(Device().Stride, 28u);
    // Turning blending off has to be the very last device call, so what is drawn next is opaque
    // again.
    EXPECT_EQ(fake_->Log->back(), "SetRenderState 27 0");
    const std::vector<std::string> calls(fake_->Log->begin() + static_cast<long>(from), fake_->Log->end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "DrawPrimitive 5 0 2"), calls.end());
  }
}

// ---- States on restore ----------------------------------------------------------------------------------
TEST_F(EngineTest, EveryRestoreAppliesTheDefaultStates) {
  Start();
  TFakeDevice& d = Device();
  // Written once and run after creation and after a reset, so both paths are held to the same list
  // of states.
  auto check = [&](const char* when) {
    SCOPED_TRACE(when);
    EXPECT_EQ(d.RenderStates[D3DRS_DITHERENABLE], 1u);
    EXPECT_EQ(d.RenderStates[D3DRS_SPECULARENABLE], 0u);
    EXPECT_EQ(d.RenderStates[D3DRS_FILLMODE], D3DFILL_SOLID);
    EXPECT_EQ(d.RenderStates[D3DRS_AMBIENT], 0xFF000000u);
    EXPECT_EQ(d.RenderStates[D3DRS_CULLMODE], D3DCULL_CCW);
    for (DWORD s = 0; s < 8; ++s) {
      for (auto f : {D3DTSS_MAGFILTER, D3DTSS_MINFILTER, D3DTSS_MIPFILTER}) EXPECT_EQ((d.StageStates[{s, f}]), D3DTEXF_LINEAR);
      // The extra parentheses keep the comma inside the braces from splitting the macro's
      // arguments.
      EXPECT_EQ((d.StageStates[{s, D3DTSS_COLORARG1}]), D3DTA_TEXTURE);
      EXPECT_EQ((d.StageStates[{s, D3DTSS_COLORARG2}]), D3DTA_DIFFUSE);
      EXPECT_EQ((d.StageStates[{s, D3DTSS_ALPHAARG1}]), D3DTA_TEXTURE);
      EXPECT_EQ((d.StageStates[{s, D3DTSS_ALPHAARG2}]), D3DTA_DIFFUSE);
      // Only stage 0 combines texture and diffuse colour; the other seven are switched off.
      const DWORD op = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
      EXPECT_EQ((d.StageStates[{s, D3DTSS_COLOROP}]), op) << "stage " << s;
      EXPECT_EQ((d.StageStates[{s, D3DTSS_ALPHAOP}]), op) << "stage " << s;
    }
    const D3DMATERIAL8 zero{};
    EXPECT_EQ(std::memcmp(&d.Material, &zero, sizeof zero), 0);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    EXPECT_TRUE(E().WorldMatrix == identity);
    // Uses count, because indexing the map would create the entry it is looking for.
    EXPECT_EQ(d.Transforms.count(D3DTS_WORLD), 0u) << "the device's world transform is not set on restore";
    EXPECT_EQ(d.Transforms.count(D3DTS_PROJECTION), 1u) << "the camera's projection is applied";
  };
  check("after creation");
  // The game changes states in between; a reset brings the defaults back.
  d.SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
  d.SetTextureStageState(3, D3DTSS_COLOROP, D3DTOP_MODULATE2X);
  d.SetTextureStageState(0, D3DTSS_MINFILTER, D3DTEXF_POINT);
  const D3DMATERIAL8 shiny{{1, 1, 1, 1}, {}, {}, {}, 5};
  d.SetMaterial(&shiny);
  D3DXMATRIX m;
  // One changed element is enough to make the engine's world matrix differ from identity, so the
  // check after the reset proves it was set back.
  m._11 = 2;
  E().SetWorldMatrix(m);
  // Emptied so that the second check sees only the transforms set during the reset.
  d.Transforms.clear();
  ASSERT_EQ(E().ChangeDisplayMode(800, 600, 16, false), S_OK);
  check("after a reset");
}

// ---- Sphere mapping -----------------------------------------------------------------------------------
TEST_F(EngineTest, SphereMapMatrixMapsCameraSpaceNormalsIntoTheTexture) {
  Start();
  D3DXMATRIX p;
  p._11 = 1.5f;
  p._22 = 2.0f;
  // This entry and the next must not influence the texture matrix, which is built from _11 and _22
  // alone.
  p._33 = 7.0f;
  p._43 = -3.0f;
  struct Case {
    uint8_t mode;
    DWORD op;
  };
  // Modes 0, 1 and 2 choose a factor of one, two or four. Mode 7 is outside that range and is
  // treated like 0.
  for (const Case& c : {Case{0, D3DTOP_MODULATE}, Case{1, D3DTOP_MODULATE2X}, Case{2, D3DTOP_MODULATE4X}, Case{7, D3DTOP_MODULATE}}) {
    E().EnableSphereMap(2, p, c.mode);
    EXPECT_EQ((Device().StageStates[{2, D3DTSS_COLOROP}]), c.op) << "mode " << int(c.mode);
  }
  TFakeDevice& d = Device();
  EXPECT_EQ((d.StageStates[{2, D3DTSS_COLORARG1}]), D3DTA_TEXTURE);
  EXPECT_EQ((d.StageStates[{2, D3DTSS_COLORARG2}]), D3DTA_CURRENT);
  EXPECT_EQ((d.StageStates[{2, D3DTSS_TEXTURETRANSFORMFLAGS}]), D3DTTFF_COUNT2);
  EXPECT_EQ((d.StageStates[{2, D3DTSS_TEXCOORDINDEX}]), D3DTSS_TCI_CAMERASPACENORMAL);
  const D3DMATRIX& t = d.Transforms[D3DTS_TEXTURE0 + 2];
  // (nx, ny, nz, 1) x T gives u = 0.5 P11 nx + 0.5 and v = -0.5 P22 ny + 0.5.
  const float n[4] = {0.6f, -0.8f, 0.3f, 1.0f};
  float uv[2];
  for (int col = 0; col < 2; ++col) uv[col] = n[0] * t.m[0][col] + n[1] * t.m[1][col] + n[2] * t.m[2][col] + n[3] * t.m[3][col];
  // Here u is 0.75 times 0.6 plus 0.5, or 0.95. In the next line the two minus signs cancel and v
  // is 0.8 plus 0.5, or 1.3.
  EXPECT_FLOAT_EQ(uv[0], 0.5f * 1.5f * 0.6f + 0.5f);
  EXPECT_FLOAT_EQ(uv[1], -0.5f * 2.0f * -0.8f + 0.5f);
  EXPECT_EQ(t.m[2][2], 1.0f);
  EXPECT_EQ(t.m[3][3], 1.0f);
  EXPECT_EQ(t.m[3][2], 0.0f) << "only the listed entries are set";
  // A stage beyond the eight gets no texture transform.
  d.Transforms.clear();
  E().EnableSphereMap(9, p, 0);
  EXPECT_TRUE(d.Transforms.empty());
  // Disabling leaves the transform and the coordinate index alone.
  E().EnableSphereMap(2, p, 1);
  E().DisableSphereMap(2);
  EXPECT_EQ((d.StageStates[{2, D3DTSS_COLOROP}]), D3DTOP_DISABLE);
  EXPECT_EQ((d.StageStates[{2, D3DTSS_COLORARG2}]), D3DTA_TEXTURE);
  // The coordinate index stays on camera-space normals after disabling, so code that uses this
  // stage for ordinary texture coordinates has to set the index itself.
  EXPECT_EQ((d.StageStates[{2, D3DTSS_TEXCOORDINDEX}]), D3DTSS_TCI_CAMERASPACENORMAL);
  EXPECT_EQ(d.Transforms.count(D3DTS_TEXTURE0 + 2), 1u);
}

TEST_F(EngineTest, DirectionalLightIsSetAndEnabled) {
  Start();
  // The colours are passed as diffuse, ambient and specular, followed by direction, range and the
  // light's index. Attenuation isn't a parameter: the engine sets the constant term to 1 and the
  // linear one to 0.
  E().SetDirectionalLight({0.5f, 0.6f, 0.7f, 1}, {0.1f, 0.2f, 0.3f, 1}, {}, {0, -1, 0.5f}, 12.0f, 3);
  const D3DLIGHT8& l = Device().Lights[3];
  EXPECT_EQ(l.Type, D3DLIGHT_DIRECTIONAL);
  EXPECT_EQ(l.Diffuse.g, 0.6f);
  EXPECT_EQ(l.Ambient.b, 0.3f);
  EXPECT_EQ(l.Direction.z, 0.5f);
  EXPECT_EQ(l.Range, 12.0f);
  EXPECT_EQ(l.Attenuation0, 1.0f);
  EXPECT_EQ(l.Attenuation1, 0.0f);
  EXPECT_TRUE(Device().LightsEnabled[3]);
}

// ---- Frame ---------------------------------------------------------------------------------------------------
TEST_F(EngineTest, RenderClearsAndCallsTheHookInsideTheScene) {
  Start();
  E().ClearColor = 0xFF102030;
  size_t from = fake_->Log->size();
  g_hooks.clear();
  EXPECT_EQ(E().Render(), S_OK);
  std::vector<std::string> calls(fake_->Log->begin() + static_cast<long>(from), fake_->Log->end());
  // The hook draws nothing, so these three are all the device calls of a frame.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], "Clear 3 FF102030") << "target and depth buffer (MinDepthBits 16)";
  EXPECT_EQ(calls[1], "BeginScene");
  EXPECT_EQ(calls[2], "EndScene");
  EXPECT_EQ(g_hooks, std::vector<std::string>{"Render"});
  // A failed begin-scene skips the hook; the frame still reports success.
  Device().BeginSceneResult = E_FAIL;
  g_hooks.clear();
  EXPECT_EQ(E().Render(), S_OK);
  EXPECT_TRUE(g_hooks.empty());
}

// ---- Messages ----------------------------------------------------------------------------------------------
TEST_F(EngineTest, RefusedCloseLeavesWindowDeviceAndLoopAlone) {
  Start();
  g_hooks.clear();
  // WM_CLOSE returns 0 whether it is refused or accepted, while the mouse and key messages return
  // -1.
  EXPECT_EQ(E().MsgProc(E().Wnd, WM_CLOSE, 0, 0), 0);
  // The argument arrives as true, so a hook that leaves it alone lets the window close.
  EXPECT_EQ(g_hooks, std::vector<std::string>{"CloseQuery preset"});
  EXPECT_NE(E().Device, nullptr);
  EXPECT_TRUE(IsWindow(E().Wnd));
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) EXPECT_NE(msg.message, WM_QUIT);
}

TEST_F(EngineTest, AcceptedCloseCleansUpDestroysTheWindowAndPostsQuit) {
  Start();
  g_allow_close = true;
  g_hooks.clear();
  // Kept in a local, so the check for destruction doesn't depend on what the engine does with its
  // own copy.
  HWND wnd = E().Wnd;
  EXPECT_EQ(E().MsgProc(wnd, WM_CLOSE, 0, 0), 0);
  EXPECT_EQ(E().Device, nullptr);
  EXPECT_FALSE(IsWindow(wnd));
  EXPECT_EQ(g_hooks.back(), "FinalCleanup");
  EXPECT_EQ(E().Input, nullptr);
  MSG msg;
  // Other messages may be waiting too, so the queue is emptied and any WM_QUIT on the way counts.
  bool quit = false;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) quit = quit || msg.message == WM_QUIT;
  EXPECT_TRUE(quit);
}

TEST_F(EngineTest, MouseMessagesNumberTheButtonsAndKeepPositionsInsideTheBackBuffer) {
  Start();
  struct Case {
    UINT msg;
    WPARAM keys;
    int x, y;  // as the message carries them (16 bits each)
    const char* kind;
    int button;
    TShiftState shift;
    int hook_x, hook_y;
  };
  // Positions are signed 16-bit values: 0xFFF6 is -10 and 0xFFFF is -1, and both are raised to 0.
  // At the other end 5000 and 900 are cut to 639 and 479, the last pixel of a 640 x 480 back
  // buffer.
  const Case cases[] = {
      {WM_LBUTTONDOWN, MK_LBUTTON, 10, 20, "down", 0, ssLeft, 10, 20},
      {WM_RBUTTONDOWN, MK_RBUTTON | MK_SHIFT, 11, 21, "down", 1, ssRight | ssShift, 11, 21},
      {WM_MBUTTONDOWN, MK_MBUTTON | MK_CONTROL, 12, 22, "down", 2, ssMiddle | ssCtrl, 12, 22},
      {WM_LBUTTONUP, 0, 13, 23, "up", 0, 0, 13, 23},
      {WM_RBUTTONUP, 0, 14, 24, "up", 1, 0, 14, 24},
      {WM_MBUTTONUP, 0, 15, 25, "up", 2, 0, 15, 25},
      {WM_MOUSEMOVE, MK_LBUTTON | MK_RBUTTON, 639, 479, "move", -1, ssLeft | ssRight, 639, 479},
      // A captured mouse left of and above the window, and beyond its other edges.
      {WM_MOUSEMOVE, 0, 0xFFF6, 0xFFFF, "move", -1, 0, 0, 0},
      {WM_LBUTTONUP, 0, 5000, 900, "up", 0, 0, 639, 479},
  };
  for (const Case& c : cases) {
    g_mouse.clear();
    EXPECT_EQ(E().MsgProc(E().Wnd, c.msg, c.keys, MAKELPARAM(c.x, c.y)), -1);
    ASSERT_EQ(g_mouse.size(), 1u);
    EXPECT_EQ(g_mouse[0].Kind, c.kind);
    EXPECT_EQ(g_mouse[0].Button, c.button);
    EXPECT_EQ(g_mouse[0].Shift, c.shift);
    EXPECT_EQ(g_mouse[0].X, c.hook_x);
    EXPECT_EQ(g_mouse[0].Y, c.hook_y);
  }
}

TEST_F(EngineTest, KeyMessagesTakeAltFromBit29AndUnsetHooksStillReturnMinusOne) {
  Start();
  // The Alt state travels in the message's second parameter, and the key code in the first. The
  // next call leaves that bit clear and expects an empty shift state.
  EXPECT_EQ(E().MsgProc(E().Wnd, WM_KEYDOWN, VK_F1, LPARAM(1) << 29), -1);
  EXPECT_EQ(E().MsgProc(E().Wnd, WM_KEYDOWN, VK_SPACE, 0), -1);
  ASSERT_EQ(g_keys.size(), 2u);
  EXPECT_EQ(g_keys[0], std::make_pair(uint16_t(VK_F1), ssAlt));
  EXPECT_EQ(g_keys[1], std::make_pair(uint16_t(VK_SPACE), TShiftState(0)));
  TKVEngine& e = E();
  e.OnKeyUp = nullptr;
  e.OnMouseMove = nullptr;
  g_mouse.clear();
  // Covers two messages whose hooks are unset and two that should reach no mouse hook, so a double
  // click is not reported as another press.
  for (UINT msg : {WM_KEYUP, WM_MOUSEMOVE, UINT(WM_LBUTTONDOWN + 2) /* double click */, WM_PAINT})
    EXPECT_EQ(e.MsgProc(e.Wnd, msg, 0, 0), -1) << msg;
  EXPECT_TRUE(g_mouse.empty());
}

// ---- Hook order -------------------------------------------------------------------------------------------
TEST_F(EngineTest, HooksRunInTheirOrderAtStartAndAroundAReset) {
  Start();
  EXPECT_EQ(g_hooks, (std::vector<std::string>{"Create", "InitDeviceObjects", "RestoreDeviceObjects"}));
  ASSERT_NE(Camera, nullptr) << "the engine makes the camera with the device objects";
  g_hooks.clear();
  ASSERT_EQ(E().ChangeDisplayMode(800, 600, 16, false), S_OK);
  // A reset doesn't repeat Create or InitDeviceObjects. Whatever a hook frees when invalidated has
  // to be made again in the restore hook.
  EXPECT_EQ(g_hooks, (std::vector<std::string>{"InvalidateDeviceObjects", "RestoreDeviceObjects"}));
}

// ---- On the OpenGL device -------------------------------------------------------------------------------
TEST(EngineOnGLTest, BrightnessOverlayBrightensAndDarkensTheFrame) {
  // This test has no fixture, so it sets the clock itself.
  EngineClock = SystemEngineClock();
  auto engine = std::make_unique<TKVEngine>();
  engine->Width = 64;
  engine->Height = 48;
  ASSERT_EQ(engine->Init(), S_OK);
  // Without the fake's scope, Init is expected to end up on the OpenGL device; otherwise the
  // pixels read back below would mean nothing.
  ASSERT_TRUE(IsGLDevice(engine->Device));
  // OnRender takes a plain function pointer, so the lambda can't capture anything. A static local
  // can be used without a capture.
  static TKVEngine* current = nullptr;
  current = engine.get();
  engine->OnRender = [] { current->DrawBrightness(); };
  struct Case {
    D3DCOLOR clear;
    int level;
    int expected;  // each colour channel, 0..255
  };
  // Level 128 adds 128 to black. Level -128 has alpha 127, which leaves 255 - 127 = 128 of white.
  // Level 0 has no alpha and leaves the grey at 0x40.
  for (const Case& c : {Case{0xFF000000, 128, 128}, Case{0xFFFFFFFF, -128, 128}, Case{0xFF404040, 0, 0x40 + 0}}) {
    engine->ClearColor = c.clear;
    engine->SetBrightness(c.level);
    ASSERT_EQ(engine->Render(), S_OK);
    TPixelImage image;
    ASSERT_TRUE(ReadBackBuffer(engine->Device, image));
    ASSERT_EQ(image.Width, 64u);
    // Two opposite corners and an inner point, so a quad that misses an edge of the frame is
    // noticed.
    for (auto [x, y] : {std::pair{0u, 0u}, std::pair{63u, 47u}, std::pair{30u, 20u}}) {
      const D3DCOLOR p = image.Pixel(x, y);
      // Compares the three colour channels and leaves out alpha. The margin of 2 allows for
      // rounding in the blend.
      for (int shift : {0, 8, 16}) EXPECT_NEAR(static_cast<int>((p >> shift) & 0xFF), c.expected, 2) << "level " << c.level;
    }
    if (c.level == -128) SavePNG(std::string(RP_BINARY_DIR) + "/engine_brightness_dark.png", image);
  }
  // The engine goes before the camera, in the same order as in the fixture's destructor.
  engine.reset();
  delete Camera;
  Camera = nullptr;
}

}  // namespace
