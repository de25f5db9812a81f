/*
 * Runs a Direct3D 8 scene: it creates the window and device, draws frames between messages, and
 * carries the device through loss, resizing and mode changes. Create3DEnvironment comes first,
 * then Run. Active tells whether the window is in use, Ready whether the device may draw, and
 * RecoveryPending_ whether a failed reset must be repeated. Resets go through Resize3DEnvironment,
 * which uses whatever PresentParams holds, so mode and size changes set that first and put the old
 * values back on failure. Window messages reach the object through ActiveScene.
 */
#include "engine/u_scene.h"

#include "engine/u_resdialog.h"
#include "platform/files.h"

TBasisScene* ActiveScene = nullptr;

namespace {

constexpr HRESULT kResizeFailed = static_cast<HRESULT>(0x8200000Cu);
constexpr DWORD kWindowedStyle = WS_VISIBLE | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kFullScreenStyle = WS_POPUP | WS_VISIBLE | WS_SYSMENU;

// Grows a client rectangle by the frame and caption of the style. Left and top move outward as
// well, so from origin 0, 0 they come back negative; a caller that needs a size takes the
// differences.
RECT OuterRect(LONG x, LONG y, LONG w, LONG h, DWORD style) {
  RECT r{x, y, x + w, y + h};
  AdjustWindowRect(&r, style, FALSE);
  return r;
}

}  // namespace

// What a display-mode change overwrites, kept to roll back to.
struct TBasisScene::TModeState {
  uint32_t Width, Height, ColorDepth;
  bool FullScreen, Windowed, DeviceWindowed;
  uint32_t CurrentMode;
  D3DPRESENT_PARAMETERS PresentParams;
  RECT WindowBounds, WindowClient;
};

TBasisScene::TBasisScene() { ActiveScene = this; }

// The device goes before the Direct3D object that made it. ActiveScene is cleared before
// DestroyWindow, so the messages which that call sends no longer reach this half-destroyed object.
TBasisScene::~TBasisScene() {
  SafeRelease(Device);
  SafeRelease(D3D);
  if (ActiveScene == this) ActiveScene = nullptr;
  if (Wnd && IsWindow(Wnd)) DestroyWindow(Wnd);
}

// ---- Defaults of the virtual operations ---------------------------------------------------------
HRESULT TBasisScene::ConfirmDevice(D3DCAPS8&, DWORD, D3DFORMAT) { return S_OK; }
HRESULT TBasisScene::OneTimeSceneInit() { return S_OK; }
HRESULT TBasisScene::InitDeviceObjects() { return S_OK; }
HRESULT TBasisScene::RestoreDeviceObjects() { return S_OK; }
HRESULT TBasisScene::FrameMove() { return S_OK; }
HRESULT TBasisScene::Render() { return S_OK; }
HRESULT TBasisScene::InvalidateDeviceObjects() { return S_OK; }
HRESULT TBasisScene::DeleteDeviceObjects() { return S_OK; }
HRESULT TBasisScene::FinalCleanup() { return S_OK; }
// Nonzero asks HandleMessage to go on to DefWindowProc; an override returns 0 for a message it has
// dealt with.
LRESULT TBasisScene::MsgProc(HWND, UINT, WPARAM, LPARAM) { return 1; }

TD3DAdapterInfo& TBasisScene::CurrentAdapterInfo() { return Graphics.Adapters[Graphics.CurrentAdapter]; }

TD3DDeviceInfo& TBasisScene::CurrentDeviceInfo() {
  TD3DAdapterInfo& adapter = CurrentAdapterInfo();
  return adapter.Devices[adapter.CurrentDevice];
}

// ---- Creation -------------------------------------------------------------------------------------------
// Every adapter is searched; within one the first matching device is taken, so the last adapter with a match wins.
bool TBasisScene::ChooseInitialDevice() {
  bool chosen = false;
  for (uint32_t a = 0; a < Graphics.NumAdapters; ++a) {
    TD3DAdapterInfo& adapter = Graphics.Adapters[a];
    for (uint32_t d = 0; d < adapter.NumDevices; ++d) {
      TD3DDeviceInfo& dev = adapter.Devices[d];
      const int mode = FindMode(dev, Width, Height, ColorDepth);
      // Full screen needs the exact mode; a window needs only the ability to run windowed. A 1000
      // by 700 window for which FindMode gives -1 is still accepted, with CurrentMode left as it
      // was.
      if (FullScreen ? mode < 0 : !dev.CanDoWindowed) continue;
      Graphics.CurrentAdapter = a;
      adapter.CurrentDevice = d;
      if (mode >= 0) dev.CurrentMode = static_cast<uint32_t>(mode);
      dev.Windowed = !FullScreen;
      Windowed = !FullScreen;
      chosen = true;
      break;
    }
  }
  return chosen;
}

HRESULT TBasisScene::CreateRenderWindow(HINSTANCE Instance) {
  WNDCLASS wc;
  wc.style = 0;
  wc.lpfnWndProc = &SceneWndProc;
  wc.hInstance = Instance;
  wc.hIcon = LoadIcon(Instance, "KV_ICON");
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.hbrBackground = 1;
  wc.lpszClassName = kSceneWindowClass;
  RegisterClass(&wc);  // a second scene of the process finds the class registered
  WindowStyle = kWindowedStyle;
  const RECT r = OuterRect(0, 0, static_cast<LONG>(Width), static_cast<LONG>(Height), WindowStyle);
  Wnd = CreateWindow(kSceneWindowClass, Caption.c_str(), WindowStyle, static_cast<int>(WindowX),
                     static_cast<int>(WindowY), r.right - r.left, r.bottom - r.top, nullptr, 0, Instance, nullptr);
  return Wnd ? S_OK : E_FAIL;
}

void TBasisScene::ReadWindowRects() {
  GetWindowRect(Wnd, &WindowBounds);
  GetClientRect(Wnd, &WindowClient);
}

// The order follows what each step reads: the device list feeds the choice, and the window's
// client size feeds the back buffer. OneTimeSceneInit runs before there is a device. Each failure
// after Direct3D was opened releases D3D, but a window already created stays with the object.
HRESULT TBasisScene::Create3DEnvironment(HINSTANCE Instance) {
  D3D = Direct3DCreate8(D3D_SDK_VERSION);
  if (!D3D) return E_FAIL;
  HRESULT hr = BuildDeviceList(D3D, MinDepthBits, MinStencilBits, Graphics);
  if (FAILED(hr)) {
    SafeRelease(D3D);
    return hr;
  }
  bool chosen = false;
  if (ShowModeDialog) {
    chosen = ShowResolutionDialog(Graphics);
    if (chosen && CurrentDeviceInfo().Windowed) Windowed = true;
  } else {
    chosen = ChooseInitialDevice();
  }
  if (!chosen) {
    SafeRelease(D3D);
    return E_FAIL;
  }
  if (!Wnd && FAILED(CreateRenderWindow(Instance))) {
    SafeRelease(D3D);
    return E_FAIL;
  }
  if (!ShowCursor) ::ShowCursor(FALSE);
  Log.SetWindow(Wnd);
  // Read back from the window because Wnd may have existed before this call; AdjustWindowForChange
  // later returns to this style after full screen.
  WindowStyle = static_cast<DWORD>(GetWindowLong(Wnd, GWL_STYLE));
  ReadWindowRects();
  hr = OneTimeSceneInit();
  if (SUCCEEDED(hr)) hr = Initialize3DEnvironment();
  if (FAILED(hr)) {
    SafeRelease(D3D);
    return hr;
  }
  Ready = true;
  return S_OK;
}

void TBasisScene::MoveWindowToBounds() {
  SetWindowPos(Wnd, HWND_NOTOPMOST, WindowBounds.left, WindowBounds.top, WindowBounds.right - WindowBounds.left,
               WindowBounds.bottom - WindowBounds.top, SWP_SHOWWINDOW);
}

HRESULT TBasisScene::Initialize3DEnvironment() {
  TD3DAdapterInfo& adapter = CurrentAdapterInfo();
  TD3DDeviceInfo& dev = CurrentDeviceInfo();
  const TD3DModeInfo& mode = dev.Modes[dev.CurrentMode];
  AdjustWindowForChange();
  PresentParams = D3DPRESENT_PARAMETERS{};
  PresentParams.Windowed = dev.Windowed ? TRUE : FALSE;
  PresentParams.BackBufferCount = 1;
  PresentParams.MultiSampleType = dev.MultiSampleType;
  PresentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
  PresentParams.EnableAutoDepthStencil = TRUE;
  PresentParams.AutoDepthStencilFormat = mode.DepthStencilFormat;
  PresentParams.hDeviceWindow = Wnd;
  if (dev.Windowed) {
    // A windowed back buffer matches the client area and takes the desktop's format, as Direct3D 8
    // does no colour conversion when presenting in a window.
    PresentParams.BackBufferWidth = static_cast<UINT>(WindowClient.right - WindowClient.left);
    PresentParams.BackBufferHeight = static_cast<UINT>(WindowClient.bottom - WindowClient.top);
    PresentParams.BackBufferFormat = adapter.DesktopMode.Format;
  } else {
    PresentParams.BackBufferWidth = mode.Width;
    PresentParams.BackBufferHeight = mode.Height;
    PresentParams.BackBufferFormat = mode.Format;
  }
  if (dev.Caps.PrimitiveMiscCaps & D3DPMISCCAPS_NULLREFERENCE) return E_FAIL;
  DWORD behavior = mode.Behavior;
  // Keeps the caller's floating-point precision; otherwise Direct3D 8 switches the FPU to single
  // precision.
  if (PreserveFPU) behavior |= D3DCREATE_FPU_PRESERVE;
  HRESULT hr = D3D->CreateDevice(adapter.AdapterOrdinal, dev.DeviceType, Wnd, behavior, &PresentParams, &Device);
  if (SUCCEEDED(hr)) {
    if (dev.Windowed) MoveWindowToBounds();
    Device->GetDeviceCaps(&Caps);
    // GetBackBuffer adds a reference. It must be released, or a later Reset would fail.
    IDirect3DSurface8* back = nullptr;
    if (SUCCEEDED(Device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back))) {
      back->GetDesc(&BackBufferDesc);
      back->Release();
    }
    hr = InitDeviceObjects();
    if (SUCCEEDED(hr)) hr = RestoreDeviceObjects();
    if (SUCCEEDED(hr)) {
      Active = true;
      return S_OK;
    }
    // Also reached when InitDeviceObjects itself failed, so both overrides must cope with objects
    // that were never created.
    InvalidateDeviceObjects();
    DeleteDeviceObjects();
    SafeRelease(Device);
  }
  // A reference device on adapter 0 would be the fallback; the list holds hardware devices only.
  if (dev.DeviceType == D3DDEVTYPE_HAL && Graphics.NumAdapters > 0) {
    TD3DAdapterInfo& first = Graphics.Adapters[0];
    for (uint32_t d = 0; d < first.NumDevices; ++d) {
      if (first.Devices[d].DeviceType != D3DDEVTYPE_REF) continue;
      Graphics.CurrentAdapter = 0;
      first.CurrentDevice = d;
      // Goes one level deep at most, since a REF device fails the HAL test above.
      return Initialize3DEnvironment();
    }
  }
  Graphics.CurrentAdapter = 0;
  return hr;
}

// ---- Reset, mode change --------------------------------------------------------------------------------
HRESULT TBasisScene::Resize3DEnvironment() {
  if (!Device) return E_FAIL;
  // Reset fails while resources in the default pool are still held, so the scene lets go of them
  // first. After a failed Reset they are not restored, and the caller has to arrange another
  // attempt.
  HRESULT hr = InvalidateDeviceObjects();
  if (FAILED(hr)) return hr;
  hr = Device->Reset(&PresentParams);
  if (FAILED(hr)) return hr;
  IDirect3DSurface8* back = nullptr;
  if (SUCCEEDED(Device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back))) {
    back->GetDesc(&BackBufferDesc);
    back->Release();
  }
  return RestoreDeviceObjects();
}

TBasisScene::TModeState TBasisScene::SaveModeState() {
  const TD3DDeviceInfo& dev = CurrentDeviceInfo();
  return TModeState{Width,         Height,          ColorDepth,    FullScreen,  Windowed, dev.Windowed,
                    dev.CurrentMode, PresentParams, WindowBounds, WindowClient};
}

// Writes to the currently selected device, so the selection must be the same as when the state was
// saved.
void TBasisScene::RestoreModeState(const TModeState& s) {
  TD3DDeviceInfo& dev = CurrentDeviceInfo();
  Width = s.Width, Height = s.Height, ColorDepth = s.ColorDepth, FullScreen = s.FullScreen;
  Windowed = s.Windowed;
  dev.Windowed = s.DeviceWindowed;
  dev.CurrentMode = s.CurrentMode;
  PresentParams = s.PresentParams;
  WindowBounds = s.WindowBounds, WindowClient = s.WindowClient;
}

// Goes back to the mode that worked; when even that reset fails, the loop keeps retrying it.
HRESULT TBasisScene::RollBack(const TModeState& s) {
  RestoreModeState(s);
  const HRESULT hr = Resize3DEnvironment();
  if (FAILED(hr)) {
    // Ready is still false here, so Run calls TryRecovery in place of drawing; PresentParams
    // already holds the old mode.
    RecoveryPending_ = true;
    return hr;
  }
  AdjustWindowForChange();
  if (Windowed) MoveWindowToBounds();
  Ready = true;
  return S_OK;
}

HRESULT TBasisScene::ChangeDisplayMode(uint32_t NewWidth, uint32_t NewHeight, uint32_t Depth, bool NewFullScreen) {
  if (!Device) return E_FAIL;  // no device to change (the environment was never created)
  TD3DAdapterInfo& adapter = CurrentAdapterInfo();
  TD3DDeviceInfo& dev = CurrentDeviceInfo();
  const int mode = FindMode(dev, NewWidth, NewHeight, Depth);
  if (NewFullScreen ? mode < 0 : !dev.CanDoWindowed) return E_FAIL;
  const TModeState before = SaveModeState();
  // A windowed change keeps CurrentMode, and its depth-stencil format is still the one used below.
  if (NewFullScreen) dev.CurrentMode = static_cast<uint32_t>(mode);
  Ready = false;
  Windowed = !NewFullScreen;
  dev.Windowed = Windowed;
  Width = NewWidth, Height = NewHeight, ColorDepth = Depth, FullScreen = NewFullScreen;
  const TD3DModeInfo& m = dev.Modes[dev.CurrentMode];
  PresentParams.Windowed = Windowed ? TRUE : FALSE;
  PresentParams.MultiSampleType = dev.MultiSampleType;
  PresentParams.AutoDepthStencilFormat = m.DepthStencilFormat;
  PresentParams.hDeviceWindow = Wnd;
  if (Windowed) {
    WindowBounds = OuterRect(static_cast<LONG>(WindowX), static_cast<LONG>(WindowY), static_cast<LONG>(Width),
                             static_cast<LONG>(Height), WindowStyle);
    WindowClient = RECT{0, 0, static_cast<LONG>(Width), static_cast<LONG>(Height)};
    PresentParams.BackBufferWidth = Width;
    PresentParams.BackBufferHeight = Height;
    PresentParams.BackBufferFormat = adapter.DesktopMode.Format;
  } else {
    PresentParams.BackBufferWidth = m.Width;
    PresentParams.BackBufferHeight = m.Height;
    PresentParams.BackBufferFormat = m.Format;
  }
  const HRESULT hr = Resize3DEnvironment();
  if (FAILED(hr)) {
    RollBack(before);
    // The caller gets the error of the requested mode even when the rollback worked.
    return hr;
  }
  AdjustWindowForChange();
  if (Windowed) MoveWindowToBounds();
  Ready = true;
  return S_OK;
}

HRESULT TBasisScene::AdjustWindowForChange() {
  SetWindowLong(Wnd, GWL_STYLE, static_cast<LONG>(Windowed ? WindowStyle : kFullScreenStyle));
  return S_OK;
}

// ---- Frames --------------------------------------------------------------------------------------------
HRESULT TBasisScene::Render3DEnvironment() {
  const HRESULT level = Device->TestCooperativeLevel();
  // The device cannot be reset yet. Reporting success keeps the wait from counting as a failure
  // streak.
  if (level == D3DERR_DEVICELOST) return S_OK;
  if (level == D3DERR_DEVICENOTRESET) {
    if (Windowed) {
      TD3DAdapterInfo& adapter = CurrentAdapterInfo();
      // The desktop's colour depth may have changed in the meantime, and the windowed back buffer
      // has to follow it.
      D3D->GetAdapterDisplayMode(adapter.AdapterOrdinal, &adapter.DesktopMode);
      PresentParams.BackBufferFormat = adapter.DesktopMode.Format;
    }
    return Resize3DEnvironment();
  }
  if (FAILED(level)) return level;
  HRESULT hr = FrameMove();
  if (FAILED(hr)) return hr;
  hr = Render();
  if (FAILED(hr)) return hr;
  // The result is not examined; a lost device shows up in TestCooperativeLevel on the next frame.
  Device->Present(nullptr, nullptr, nullptr, nullptr);
  return S_OK;
}

void TBasisScene::Cleanup3DEnvironment() {
  Active = false;
  Ready = false;
  if (Device) {
    InvalidateDeviceObjects();
    DeleteDeviceObjects();
    SafeRelease(Device);
  }
  SafeRelease(D3D);
  FinalCleanup();
}

// A device whose reset and rollback failed is reset again with the mode that worked.
HRESULT TBasisScene::TryRecovery() {
  const HRESULT hr = Resize3DEnvironment();
  if (FAILED(hr)) return hr;
  RecoveryPending_ = false;
  AdjustWindowForChange();
  if (Windowed) MoveWindowToBounds();
  Ready = true;
  return S_OK;
}

// A failing frame sends one close request per failure streak, so the program's
// close handling runs once instead of on every idle pass.
void TBasisScene::NoteFrameResult(HRESULT Result) {
  if (SUCCEEDED(Result)) {
    Failing_ = false;
    return;
  }
  if (!Failing_) {
    // Set before SendMessage, because the close handling runs inside that call. The time marks the
    // start of the streak that GiveUp measures.
    Failing_ = true;
    FailingSince_ = GetTickCount();
    SendMessage(Wnd, WM_CLOSE, 0, 0);
  }
}

// Unsigned subtraction survives the wrap of the tick counter: from 0xFFFFFF00 to 0x100 it still
// gives 512 ms.
bool TBasisScene::GiveUp() const { return Failing_ && GetTickCount() - FailingSince_ >= GiveUpAfterMs; }

int TBasisScene::Run() {
  MSG msg;
  PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
  // Gives the loop test a defined value, as the peek above may find nothing to store, and keeps a
  // WM_QUIT still in the queue from ending the loop before it is read.
  msg.message = WM_NULL;
  int exit_code = 0;
  while (msg.message != WM_QUIT) {
    bool got = false;
    // An active scene only polls, so idle passes can draw frames; an inactive one blocks in
    // GetMessage and uses no processor time. GetMessage returns 0 for WM_QUIT, hence the extra
    // test.
    if (Active) got = PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE) != FALSE;
    else got = GetMessage(&msg, nullptr, 0, 0) != FALSE || msg.message == WM_QUIT;
    if (got) {
      if (msg.message == WM_QUIT) {
        exit_code = static_cast<int>(msg.wParam);
        break;
      }
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    } else if (Active && (Ready || RecoveryPending_)) {
      const HRESULT hr = Ready ? Render3DEnvironment() : TryRecovery();
      NoteFrameResult(hr);
      if (Failing_) MsgWaitForMessages(kRetryWaitMs);
    } else if (Active) {
      MsgWaitForMessages(kRetryWaitMs);  // not ready: nothing to draw, no need to spin
    }
    if (QuitRequested || GiveUp()) {
      // A requested quit takes precedence over a failure streak: 0 for the request, 1 only for
      // giving up.
      exit_code = QuitRequested ? 0 : 1;
      msg.message = WM_QUIT;
      Cleanup3DEnvironment();
    }
  }
  return exit_code;
}

// ---- Messages -------------------------------------------------------------------------------------------
LRESULT SceneWndProc(HWND Wnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
  if (ActiveScene) return ActiveScene->HandleMessage(Wnd, Msg, wParam, lParam);
  return DefWindowProc(Wnd, Msg, wParam, lParam);
}

HRESULT TBasisScene::ExitSizeMove() {
  const RECT old_bounds = WindowBounds, old_client = WindowClient;
  const D3DPRESENT_PARAMETERS old_params = PresentParams;
  ReadWindowRects();
  const UINT w = static_cast<UINT>(WindowClient.right - WindowClient.left);
  const UINT h = static_cast<UINT>(WindowClient.bottom - WindowClient.top);
  // The client size is unchanged, as after a plain move: the new bounds are kept and no reset is
  // needed.
  if (w == old_params.BackBufferWidth && h == old_params.BackBufferHeight) return S_OK;
  Ready = false;
  PresentParams.BackBufferWidth = w;
  PresentParams.BackBufferHeight = h;
  const HRESULT hr = Resize3DEnvironment();
  if (FAILED(hr)) {
    Log.LogError(kResizeFailed, kLogFatal);
    // Back to the values that worked, then a second reset, since the failed one left the device
    // unusable. The first error is returned even if this succeeds.
    WindowBounds = old_bounds, WindowClient = old_client, PresentParams = old_params;
    if (SUCCEEDED(Resize3DEnvironment())) Ready = true;
    else RecoveryPending_ = true;
    return hr;
  }
  Width = w, Height = h;
  Ready = true;
  return S_OK;
}

// The scene's own handling comes first, then MsgProc, then DefWindowProc if MsgProc returned
// nonzero. Cases that return directly keep the message from both.
LRESULT TBasisScene::HandleMessage(HWND WndArg, UINT Msg, WPARAM wParam, LPARAM lParam) {
  switch (Msg) {
    // While the window is minimised or hidden behind a maximised one, Run blocks on messages
    // instead of drawing.
    case WM_SIZE: Active = !(wParam == SIZE_MINIMIZED || wParam == SIZE_MAXHIDE); break;
    case WM_PAINT:
      // When Ready is set Run redraws anyway; only a windowed scene that is not ready is painted
      // here.
      if (Device && !Ready && Windowed) {
        Render();
        Device->Present(nullptr, nullptr, nullptr, nullptr);
      }
      break;
    case WM_ACTIVATEAPP: Active = wParam != 0; break;
    case WM_SETCURSOR:
      if (Active && Ready && !Windowed) {
        SetCursor(nullptr);
        return 1;
      }
      break;
    case WM_GETMINMAXINFO:
      // The limit applies to the outer window and keeps dragging from shrinking the client area to
      // nothing.
      if (lParam) reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = POINT{100, 100};
      break;
    case WM_SYSCOMMAND:
      if (!Windowed) {
        // Windows uses the low four bits of the command itself: a caption drag arrives as 0xF012,
        // which masks to SC_MOVE, 0xF010.
        const WPARAM command = wParam & 0xFFF0;
        if (command == SC_MOVE || command == SC_SIZE || command == SC_MAXIMIZE || command == SC_KEYMENU ||
            command == SC_MONITORPOWER)
          return 1;
      }
      break;
    case WM_EXITSIZEMOVE:
      if (Active && Windowed && Device && FAILED(ExitSizeMove())) return 0;
      break;
    default: break;
  }
  if (MsgProc(WndArg, Msg, wParam, lParam) != 0) return DefWindowProc(WndArg, Msg, wParam, lParam);
  return 0;
}
