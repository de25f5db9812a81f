// How the GL device presents on a monitor of another aspect than its mode: a
// full-screen 640 x 480 frame on a pretended 1920 x 1080 desktop shows in the
// centre with black bars, mouse positions come back in back-buffer pixels,
// and the swap interval follows the presentation interval.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/d3d8.h"
#include "platform/d3d8gl.h"
#include "platform/window.h"

namespace {

// Before the adapter first looks at the display.
const bool g_wide_monitor = [] {
  setenv("RP_DESKTOP_MODE", "1920x1080x32", 1);
  return true;
}();

std::vector<LPARAM> g_moves;

LRESULT MouseProc(HWND wnd, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_MOUSEMOVE) g_moves.push_back(l);
  return DefWindowProc(wnd, msg, w, l);
}

constexpr D3DCOLOR kPicture = 0xFF3060C0;
constexpr D3DCOLOR kCorner = 0xFFFF0000;
constexpr D3DCOLOR kBlack = 0xFF000000;

class PresentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_wide_monitor);
    static bool registered = false;
    if (!registered) {
      WNDCLASS wc;
      wc.lpfnWndProc = &MouseProc;
      wc.lpszClassName = "PresentTest";
      registered = RegisterClass(&wc) != 0;
    }
    g_moves.clear();
    wnd_ = CreateWindow("PresentTest", "present", WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 0, 0, 640, 480, nullptr, 0,
                        GetModuleHandle(nullptr), nullptr);
    ASSERT_NE(wnd_, nullptr);
    d3d_ = Direct3DCreate8(D3D_SDK_VERSION);
    ASSERT_NE(d3d_, nullptr);
  }
  void TearDown() override {
    SafeRelease(device_);
    SafeRelease(d3d_);
    if (wnd_) DestroyWindow(wnd_);
  }

  D3DPRESENT_PARAMETERS Params(bool windowed, UINT interval) {
    D3DPRESENT_PARAMETERS pp;
    pp.BackBufferWidth = 640;
    pp.BackBufferHeight = 480;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.hDeviceWindow = wnd_;
    pp.Windowed = windowed ? TRUE : FALSE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D16;
    pp.FullScreen_PresentationInterval = interval;
    return pp;
  }
  void CreateDevice(bool windowed, UINT interval = D3DPRESENT_INTERVAL_DEFAULT) {
    auto pp = Params(windowed, interval);
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, wnd_, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device_), S_OK);
  }
  // The frame: one colour, the top-left 8 x 8 pixels red.
  void PresentFrame() {
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kPicture, 1.0f, 0), S_OK);
    const RECT corner{0, 0, 8, 8};
    ASSERT_EQ(device_->Clear(1, &corner, D3DCLEAR_TARGET, kCorner, 1.0f, 0), S_OK);
    ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), S_OK);
  }
  void Drain() {
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) break;
      DispatchMessage(&m);
    }
  }

  HWND wnd_ = nullptr;
  IDirect3D8* d3d_ = nullptr;
  IDirect3DDevice8* device_ = nullptr;
};

TEST_F(PresentTest, FullScreenFrameIsCentredBetweenBlackBarsWithItsAspectKept) {
  CreateDevice(false);
  PresentFrame();
  TPixelImage shown;
  ASSERT_TRUE(ReadPresentedWindow(device_, shown));
  ASSERT_EQ(shown.Width, 1920u);
  ASSERT_EQ(shown.Height, 1080u);
  if (const char* dir = std::getenv("RP_PICTURE_DIR")) SavePNG(std::string(dir) + "/present_fullscreen.png", shown);
  // 640 x 480 at 1080 lines is 1440 wide: bars of 240 pixels at both sides.
  struct TProbe {
    UINT x, y;
    D3DCOLOR expected;
  };
  const TProbe probes[] = {
      {0, 540, kBlack},      {239, 540, kBlack},      {240, 540, kPicture}, {1679, 540, kPicture},
      {1680, 540, kBlack},   {1919, 0, kBlack},       {960, 0, kPicture},   {960, 1079, kPicture},
      {245, 5, kCorner},     {240 + 30, 30, kPicture},
  };
  for (const auto& p : probes)
    EXPECT_EQ(shown.Pixel(p.x, p.y), p.expected) << p.x << "," << p.y << " " << std::hex << shown.Pixel(p.x, p.y);
}

TEST_F(PresentTest, FullScreenMousePositionsMapThroughThePictureAndClampOverTheBars) {
  CreateDevice(false);
  PresentFrame();
  struct TCase {
    int x, y;        // window pixels
    int bx, by;      // back-buffer pixels
  };
  const TCase cases[] = {
      {960, 540, 320, 240},   // the centre
      {240, 0, 0, 0},         // the picture's top-left corner
      {1679, 1079, 639, 479}, // its bottom-right corner
      {600, 270, 160, 120},   // a quarter in
      {100, 540, 0, 240},     // over the left bar: the left edge
      {1900, 10, 639, 4},     // over the right bar: the right edge
  };
  Drain();
  g_moves.clear();
  for (const auto& c : cases) InjectMouseMove(wnd_, c.x, c.y);
  Drain();
  ASSERT_EQ(g_moves.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(LOWORD(g_moves[i]), cases[i].bx) << cases[i].x << "," << cases[i].y;
    EXPECT_EQ(HIWORD(g_moves[i]), cases[i].by) << cases[i].x << "," << cases[i].y;
  }
}

TEST_F(PresentTest, WindowedFrameOfTheWindowsSizeFillsItAndMouseIsUnscaled) {
  CreateDevice(true);
  PresentFrame();
  TPixelImage shown;
  ASSERT_TRUE(ReadPresentedWindow(device_, shown));
  ASSERT_EQ(shown.Width, 640u);
  ASSERT_EQ(shown.Height, 480u);
  EXPECT_EQ(shown.Pixel(0, 0), kCorner);
  EXPECT_EQ(shown.Pixel(8, 8), kPicture);
  EXPECT_EQ(shown.Pixel(639, 479), kPicture);
  Drain();
  g_moves.clear();
  InjectMouseMove(wnd_, 123, 456);
  Drain();
  ASSERT_EQ(g_moves.size(), 1u);
  EXPECT_EQ(LOWORD(g_moves[0]), 123);
  EXPECT_EQ(HIWORD(g_moves[0]), 456);
}

TEST_F(PresentTest, PresentationRectKeepsTheAspectOnlyInFullScreen) {
  struct TCase {
    int pw, ph, w, h;
    RECT full_screen;
  };
  const TCase cases[] = {
      {640, 480, 1920, 1080, {240, 0, 1680, 1080}},  // wider monitor: pillarbox
      {800, 600, 1280, 1024, {0, 32, 1280, 992}},    // taller monitor: letterbox
      {800, 600, 1024, 768, {0, 0, 1024, 768}},      // same aspect: the whole screen
      {0, 600, 1024, 768, {0, 0, 1024, 768}},        // no picture: the whole screen
  };
  for (const auto& c : cases) {
    SetWindowFullScreen(wnd_, true);
    EXPECT_EQ(PresentationRect(wnd_, c.pw, c.ph, c.w, c.h), c.full_screen) << c.pw << "x" << c.ph << " " << c.w;
    SetWindowFullScreen(wnd_, false);
    EXPECT_EQ(PresentationRect(wnd_, c.pw, c.ph, c.w, c.h), (RECT{0, 0, c.w, c.h})) << c.pw << "x" << c.ph;
  }
}

// Full screen waits for the retrace unless it asks to present at once; windowed never waits.
TEST_F(PresentTest, SwapIntervalFollowsThePresentationIntervalOnCreationAndEveryReset) {
  CreateDevice(false);
  EXPECT_EQ(PresentSwapInterval(device_), 1);
  struct TStep {
    bool windowed;
    UINT interval;
    int swap;
  };
  const TStep steps[] = {
      {true, D3DPRESENT_INTERVAL_DEFAULT, 0},
      {false, D3DPRESENT_INTERVAL_IMMEDIATE, 0},
      {false, D3DPRESENT_INTERVAL_ONE, 1},
      {false, D3DPRESENT_INTERVAL_IMMEDIATE, 0},
      {false, D3DPRESENT_INTERVAL_DEFAULT, 1},
  };
  for (const auto& s : steps) {
    auto pp = Params(s.windowed, s.interval);
    ASSERT_EQ(device_->Reset(&pp), S_OK);
    EXPECT_EQ(PresentSwapInterval(device_), s.swap) << s.windowed << " " << std::hex << s.interval;
    PresentFrame();  // a driver without vsync presents as before
  }
  SafeRelease(device_);
  CreateDevice(true);
  EXPECT_EQ(PresentSwapInterval(device_), 0);
  SafeRelease(device_);
  CreateDevice(false, D3DPRESENT_INTERVAL_IMMEDIATE);
  EXPECT_EQ(PresentSwapInterval(device_), 0);
  EXPECT_EQ(PresentSwapInterval(nullptr), -1);
}

}  // namespace
