/*
 * Opens a window, creates a Direct3D device on it and reads drawn pixels back. Each constructor
 * step depends on the one before, and a failure leaves device_ null, so ok() has to be checked
 * before drawing. A test then calls Clear, draws, and takes the picture with Frame or Save, which
 * both end the scene.
 */
#include "tests/support/gl_device.h"

#include <filesystem>

#include "platform/window.h"

namespace testing_support {

namespace {

LRESULT PlainProc(HWND wnd, UINT msg, WPARAM w, LPARAM l) { return DefWindowProc(wnd, msg, w, l); }

}  // namespace

TGLDevice::TGLDevice(UINT width, UINT height) {
  // Runs once per process, since Windows refuses a second class of the same name.
  static const bool registered = [] {
    WNDCLASS wc;
    wc.lpfnWndProc = &PlainProc;
    wc.lpszClassName = "TestGLDevice";
    return RegisterClass(&wc) != 0;
  }();
  if (!registered) return;
  wnd_ = CreateWindow("TestGLDevice", "test", WS_VISIBLE | WS_CAPTION | WS_SYSMENU, 0, 0, static_cast<int>(width),
                      static_cast<int>(height), nullptr, 0, GetModuleHandle(nullptr), nullptr);
  if (!wnd_) return;
  d3d_ = Direct3DCreate8(D3D_SDK_VERSION);
  if (!d3d_) return;
  D3DPRESENT_PARAMETERS pp;
  pp.BackBufferWidth = width;
  pp.BackBufferHeight = height;
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.BackBufferCount = 1;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.hDeviceWindow = wnd_;
  pp.Windowed = TRUE;
  // Clear also resets depth, which needs a depth buffer.
  pp.EnableAutoDepthStencil = TRUE;
  pp.AutoDepthStencilFormat = D3DFMT_D16;
  if (FAILED(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, wnd_, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device_)))
    device_ = nullptr;
}

TGLDevice::~TGLDevice() {
  if (in_scene_) device_->EndScene();
  // Released in reverse order of creation, the window last because the device was made for it.
  SafeRelease(device_);
  SafeRelease(d3d_);
  if (wnd_) DestroyWindow(wnd_);
}

void TGLDevice::Clear(D3DCOLOR color) {
  device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, color, 1.0f, 0);
  // A repeated Clear stays in the running scene, as scenes cannot nest.
  if (!in_scene_) in_scene_ = SUCCEEDED(device_->BeginScene());
}

TPixelImage TGLDevice::Frame() {
  if (in_scene_) device_->EndScene();
  in_scene_ = false;
  TPixelImage image;
  ReadBackBuffer(device_, image);
  return image;
}

void TGLDevice::Save(const std::string& name) {
  const std::filesystem::path folder = std::filesystem::current_path() / "test-output";
  std::filesystem::create_directories(folder);
  SavePNG((folder / (name + ".png")).string(), Frame());
}

}  // namespace testing_support
