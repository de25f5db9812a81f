/*
 * Polls keyboard and mouse through DirectInput. The constructor creates the library object, then
 * the keyboard, then the mouse, and sets Ready only when all three succeed; Update refills
 * KeyState and MouseState, and the queries read those copies. ActiveInputEngine points to the
 * engine constructed last, until that one is destroyed.
 */
#include "engine/u_input.h"

#include "platform/rtl.h"

TDirectInput8CreateProc DirectInput8CreateProc = &DirectInput8Create;
TKVInputEngine* ActiveInputEngine = nullptr;

namespace {

// Clears the field before releasing the object, so the field never holds a released pointer and a
// second call does nothing.
template <class T>
void ReleaseField(T*& p) {
  if (p) {
    T* old = p;
    p = nullptr;
    old->Release();
  }
}

// One read; lost input is acquired again once and read again.
HRESULT ReadDevice(IDirectInputDevice8* Device, void* Data, DWORD Size) {
  HRESULT hr = Device->GetDeviceState(Size, Data);
  // Only lost input is worth another try; success and other errors go straight back to Update.
  if (hr != DIERR_INPUTLOST) return hr;
  hr = Device->Acquire();
  if (FAILED(hr)) return hr;
  return Device->GetDeviceState(Size, Data);
}

}  // namespace

TKVInputEngine::TKVInputEngine(HWND Wnd) : Wnd(Wnd) {
  ActiveInputEngine = this;
  // The chain stops at the first failure. Whatever was created by then stays in its field until
  // Shutdown releases it, and WheelScale stays 0.
  if (FAILED(CreateDirectInput()) || FAILED(InitKeyboard()) || FAILED(InitMouse())) return;
  WheelScale = 1.0f;
  Ready = true;
}

TKVInputEngine::~TKVInputEngine() {
  Shutdown();
  // A later engine may have taken the pointer over; it must keep it.
  if (ActiveInputEngine == this) ActiveInputEngine = nullptr;
}

HRESULT TKVInputEngine::CreateDirectInput() {
  if (!DirectInput8CreateProc) return E_FAIL;  // the library is not there
  void* object = nullptr;
  const HRESULT hr = DirectInput8CreateProc(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A, &object, nullptr);
  if (FAILED(hr)) return hr;
  if (!object) return E_FAIL;
  DirectInput = static_cast<IDirectInput8*>(object);
  return hr;
}

HRESULT TKVInputEngine::InitDevice(REFGUID Guid, const DIDATAFORMAT& Format, IDirectInputDevice8*& Device) {
  if (!DirectInput) return E_FAIL;
  HRESULT hr = DirectInput->CreateDevice(Guid, &Device, nullptr);
  if (FAILED(hr)) return hr;
  if (!Device) return E_FAIL;
  hr = Device->SetDataFormat(&Format);
  if (FAILED(hr)) return hr;
  // Non-exclusive background access shares the device with other programs and keeps delivering
  // input while the window is not in front.
  hr = Device->SetCooperativeLevel(Wnd, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND);
  if (FAILED(hr)) return hr;
  return Device->Acquire();
}

HRESULT TKVInputEngine::InitKeyboard() { return InitDevice(GUID_SysKeyboard, c_dfDIKeyboard, Keyboard); }

HRESULT TKVInputEngine::InitMouse() {
  HRESULT hr = InitDevice(GUID_SysMouse, c_dfDIMouse2, MouseDevice);
  if (FAILED(hr)) return hr;
  DIDEVCAPS caps;
  hr = MouseDevice->GetCapabilities(&caps);
  if (FAILED(hr)) return hr;
  return (caps.dwFlags & DIDC_ATTACHED) ? S_OK : E_FAIL;
}

void TKVInputEngine::Shutdown() {
  // Cleared first, so Update and the pressed queries refuse from here on. The devices then go
  // before the DirectInput object that made them.
  Ready = false;
  for (IDirectInputDevice8** device : {&Keyboard, &MouseDevice}) {
    if (*device) (*device)->Unacquire();
    ReleaseField(*device);
  }
  ReleaseField(DirectInput);
}

HRESULT TKVInputEngine::Update() {
  if (!Ready) return E_FAIL;
  // A device that cannot be read counts as nothing pressed and nothing moved,
  // so a key held when the input went away is not taken as held for ever.
  const HRESULT keyboard = ReadDevice(Keyboard, KeyState.data(), static_cast<DWORD>(KeyState.size()));
  if (FAILED(keyboard)) KeyState.fill(0);
  const HRESULT mouse = ReadDevice(MouseDevice, &MouseState, sizeof MouseState);
  if (FAILED(mouse)) MouseState = DIMOUSESTATE2{};
  // The mouse is read even after a keyboard failure, so one failing device does not freeze the
  // other's state.
  return FAILED(keyboard) ? keyboard : mouse;
}

// DirectInput marks a pressed key by the high bit of its byte, hence the mask.
bool TKVInputEngine::IsKeyDown(uint8_t Key) const { return Ready && (KeyState[Key] & 0x80) != 0; }

bool TKVInputEngine::IsMouseButtonDown(int Button) const {
  // Checked before Ready, so a bad button number raises even when there is no input.
  if (Button < 0 || Button > 7) RaiseRangeError("mouse button", Button, 0, 7);
  return Ready && (MouseState.rgbButtons[Button] & 0x80) != 0;
}

// Ready is not consulted: after Shutdown the last movement read is still returned. With WheelScale
// 1, an lZ of -120 gives -120.0.
float TKVInputEngine::WheelDelta() const { return static_cast<float>(MouseState.lZ) * WheelScale; }
