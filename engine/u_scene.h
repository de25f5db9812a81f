// The framework's application base class: the render window, the choice of
// adapter, device and mode, device creation, reset and display-mode change,
// the window's messages and the message loop that renders a frame whenever
// the window is idle. What a frame and a device object are is left to the
// virtual operations of a derived class.
#pragma once

#include <cstdint>
#include <string>

#include "engine/u_error.h"
#include "engine/u_resolution.h"
#include "platform/d3d8.h"
#include "platform/window.h"

// A window coordinate: unsigned like the window position fields; a negative
// value (a window centred on a smaller screen) is stored as 0.
class TWindowCoord {
 public:
  constexpr TWindowCoord(long long v = 0) : value_(Clamp(v)) {}  // NOLINT: used like a plain number
  TWindowCoord& operator=(long long v) {
    value_ = Clamp(v);
    return *this;
  }
  constexpr operator uint32_t() const { return value_; }  // NOLINT

 private:
  static constexpr uint32_t Clamp(long long v) {
    return v < 0 ? 0u : v > 0x7FFFFFFFll ? 0x7FFFFFFFu : static_cast<uint32_t>(v);
  }
  uint32_t value_;
};

class TBasisScene {
 public:
  TBasisScene();
  virtual ~TBasisScene();
  TBasisScene(const TBasisScene&) = delete;
  TBasisScene& operator=(const TBasisScene&) = delete;

  // ---- The eleven virtual operations, in their order
  virtual HRESULT ConfirmDevice(D3DCAPS8& Caps, DWORD Behavior, D3DFORMAT Format);  // nothing calls it
  virtual HRESULT OneTimeSceneInit();
  virtual HRESULT InitDeviceObjects();
  virtual HRESULT RestoreDeviceObjects();
  virtual HRESULT FrameMove();
  virtual HRESULT Render();
  virtual HRESULT InvalidateDeviceObjects();
  virtual HRESULT DeleteDeviceObjects();
  virtual HRESULT FinalCleanup();
  // Non-zero lets the default window procedure handle the message.
  virtual LRESULT MsgProc(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam);
  virtual int Run();

  HRESULT Create3DEnvironment(HINSTANCE Instance);
  HRESULT Initialize3DEnvironment();
  HRESULT Resize3DEnvironment();
  HRESULT ChangeDisplayMode(uint32_t NewWidth, uint32_t NewHeight, uint32_t Depth, bool NewFullScreen);
  HRESULT AdjustWindowForChange();
  HRESULT Render3DEnvironment();
  void Cleanup3DEnvironment();
  LRESULT HandleMessage(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam);

  // ---- Fields
  DWORD WindowStyle = 0;
  RECT WindowBounds;
  RECT WindowClient;
  TGraphicSystem Graphics;
  bool Windowed = false;
  bool Active = false;
  bool Ready = false;
  TProtokoll Log;
  D3DPRESENT_PARAMETERS PresentParams;
  HWND Wnd = nullptr;
  IDirect3D8* D3D = nullptr;
  IDirect3DDevice8* Device = nullptr;
  D3DCAPS8 Caps;
  D3DSURFACE_DESC BackBufferDesc;
  std::string Caption = "Korvanti Framework";
  bool ShowCursor = true;
  uint32_t MinDepthBits = 16;
  uint32_t MinStencilBits = 0;
  uint32_t Width = 640;
  uint32_t Height = 480;
  TWindowCoord WindowX = 100;
  TWindowCoord WindowY = 100;
  uint32_t ColorDepth = 16;
  bool FullScreen = false;
  bool PreserveFPU = false;
  bool ShowModeDialog = false;
  bool QuitRequested = false;

  // How long frames may keep failing before the loop gives up and ends (ms).
  uint32_t GiveUpAfterMs = 5000;
  // How long the loop waits for a message between failing attempts (ms).
  static constexpr uint32_t kRetryWaitMs = 100;

 protected:
  TD3DAdapterInfo& CurrentAdapterInfo();
  TD3DDeviceInfo& CurrentDeviceInfo();

 private:
  struct TModeState;
  bool ChooseInitialDevice();
  HRESULT CreateRenderWindow(HINSTANCE Instance);
  void ReadWindowRects();
  void MoveWindowToBounds();
  HRESULT ExitSizeMove();
  TModeState SaveModeState();
  void RestoreModeState(const TModeState& State);
  HRESULT RollBack(const TModeState& State);
  HRESULT TryRecovery();
  void NoteFrameResult(HRESULT Result);
  bool GiveUp() const;

  bool RecoveryPending_ = false;   // a reset failed and its rollback too: retried by the loop
  bool Failing_ = false;           // frames fail since FailingSince_
  uint32_t FailingSince_ = 0;
};

// The one scene; the window procedure reaches it only through this pointer.
extern TBasisScene* ActiveScene;

LRESULT SceneWndProc(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam);

constexpr const char* kSceneWindowClass = "Korvanti Window";
