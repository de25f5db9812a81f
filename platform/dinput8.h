// DirectInput 8 stand-in: the system keyboard and mouse, read by polling.
// The keyboard's 256 bytes are indexed by set-1 scan codes (extended keys at
// code + 128), bit 7 set while a key is down. The mouse reports relative x, y
// and wheel movement since the previous read (the wheel in units of 120 per
// notch, positive away from the user) and eight button bytes. Both are fed by
// SDL's events; leaving the window's focus clears every key and button.
#pragma once

#include <cstdint>

#include "platform/d3d8types.h"
#include "platform/guiddef.h"

struct TPlatformWindow;
using HWND = TPlatformWindow*;
struct TPlatformInstance;
using HINSTANCE = TPlatformInstance*;
using DWORD = uint32_t;
using LONG = int32_t;
using BYTE = uint8_t;

constexpr DWORD DIRECTINPUT_VERSION = 0x0800;

constexpr HRESULT DI_OK = S_OK;
constexpr HRESULT DIERR_INPUTLOST = static_cast<HRESULT>(0x8007001Eu);
constexpr HRESULT DIERR_NOTACQUIRED = static_cast<HRESULT>(0x8007000Cu);
constexpr HRESULT DIERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DIERR_DEVICENOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT DIERR_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT DIERR_OLDDIRECTINPUTVERSION = static_cast<HRESULT>(0x8007047Eu);

constexpr DWORD DISCL_EXCLUSIVE = 1;
constexpr DWORD DISCL_NONEXCLUSIVE = 2;
constexpr DWORD DISCL_FOREGROUND = 4;
constexpr DWORD DISCL_BACKGROUND = 8;

constexpr DWORD DIDC_ATTACHED = 1;

extern const GUID IID_IDirectInput8A;
extern const GUID GUID_SysKeyboard;
extern const GUID GUID_SysMouse;

// A data format: only its size of the device state matters to the stand-in.
struct DIDATAFORMAT {
  DWORD dwSize = sizeof(DIDATAFORMAT);
  DWORD dwObjSize = 0;
  DWORD dwFlags = 0;
  DWORD dwDataSize = 0;
  DWORD dwNumObjs = 0;
  const void* rgodf = nullptr;
};
extern const DIDATAFORMAT c_dfDIKeyboard;  // 256 bytes
extern const DIDATAFORMAT c_dfDIMouse2;    // DIMOUSESTATE2, 20 bytes

struct DIMOUSESTATE2 {
  LONG lX = 0, lY = 0, lZ = 0;
  BYTE rgbButtons[8] = {};
};
static_assert(sizeof(DIMOUSESTATE2) == 20);

struct DIJOYSTATE2 {
  LONG lX = 0, lY = 0, lZ = 0, lRx = 0, lRy = 0, lRz = 0;
  LONG rglSlider[2] = {};
  DWORD rgdwPOV[4] = {};
  BYTE rgbButtons[128] = {};
  LONG lVX = 0, lVY = 0, lVZ = 0, lVRx = 0, lVRy = 0, lVRz = 0;
  LONG rglVSlider[2] = {};
  LONG lAX = 0, lAY = 0, lAZ = 0, lARx = 0, lARy = 0, lARz = 0;
  LONG rglASlider[2] = {};
  LONG lFX = 0, lFY = 0, lFZ = 0, lFRx = 0, lFRy = 0, lFRz = 0;
  LONG rglFSlider[2] = {};
};

struct DIDEVCAPS {
  DWORD dwSize = sizeof(DIDEVCAPS);
  DWORD dwFlags = 0;
  DWORD dwDevType = 0;
  DWORD dwAxes = 0;
  DWORD dwButtons = 0;
  DWORD dwPOVs = 0;
};

// Reference-counted interfaces: a new object holds one reference; Release at 0 frees it.
class IDirectInputDevice8 {
 public:
  virtual DWORD AddRef() = 0;
  virtual DWORD Release() = 0;
  virtual HRESULT GetCapabilities(DIDEVCAPS* caps) = 0;
  virtual HRESULT SetDataFormat(const DIDATAFORMAT* format) = 0;
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
  virtual HRESULT Acquire() = 0;
  virtual HRESULT Unacquire() = 0;
  // Copies the state in the device's data format; size must be that format's size.
  virtual HRESULT GetDeviceState(DWORD size, void* data) = 0;

 protected:
  virtual ~IDirectInputDevice8() = default;
};

class IDirectInput8 {
 public:
  virtual DWORD AddRef() = 0;
  virtual DWORD Release() = 0;
  virtual HRESULT CreateDevice(REFGUID device, IDirectInputDevice8** out, void* outer) = 0;

 protected:
  virtual ~IDirectInput8() = default;
};

// The library's entry point: version 0x0800 and IID_IDirectInput8A give an IDirectInput8.
HRESULT DirectInput8Create(HINSTANCE instance, DWORD version, REFIID interface_id, void** out, void* outer);

// ---- Set-1 scan codes (only the names callers use are spelled out) ----
constexpr BYTE DIK_ESCAPE = 0x01;
constexpr BYTE DIK_1 = 0x02;
constexpr BYTE DIK_0 = 0x0B;
constexpr BYTE DIK_BACK = 0x0E;
constexpr BYTE DIK_TAB = 0x0F;
constexpr BYTE DIK_Q = 0x10;
constexpr BYTE DIK_I = 0x17;
constexpr BYTE DIK_P = 0x19;
constexpr BYTE DIK_RETURN = 0x1C;
constexpr BYTE DIK_LCONTROL = 0x1D;
constexpr BYTE DIK_A = 0x1E;
constexpr BYTE DIK_LSHIFT = 0x2A;
constexpr BYTE DIK_Z = 0x2C;
constexpr BYTE DIK_RSHIFT = 0x36;
constexpr BYTE DIK_LMENU = 0x38;
constexpr BYTE DIK_SPACE = 0x39;
constexpr BYTE DIK_F1 = 0x3B;
constexpr BYTE DIK_F2 = 0x3C;
constexpr BYTE DIK_F3 = 0x3D;
constexpr BYTE DIK_F4 = 0x3E;
constexpr BYTE DIK_F5 = 0x3F;
constexpr BYTE DIK_F9 = 0x43;
constexpr BYTE DIK_F10 = 0x44;
constexpr BYTE DIK_F11 = 0x57;
constexpr BYTE DIK_F12 = 0x58;
constexpr BYTE DIK_NUMPADENTER = 0x9C;
constexpr BYTE DIK_RCONTROL = 0x9D;
constexpr BYTE DIK_RMENU = 0xB8;
constexpr BYTE DIK_HOME = 0xC7;
constexpr BYTE DIK_UP = 0xC8;
constexpr BYTE DIK_PRIOR = 0xC9;  // Page Up
constexpr BYTE DIK_LEFT = 0xCB;
constexpr BYTE DIK_RIGHT = 0xCD;
constexpr BYTE DIK_END = 0xCF;
constexpr BYTE DIK_DOWN = 0xD0;
constexpr BYTE DIK_NEXT = 0xD1;  // Page Down
constexpr BYTE DIK_INSERT = 0xD2;
constexpr BYTE DIK_DELETE = 0xD3;

// The scan code of an SDL scancode (an SDL_Scancode value); 0 for keys without one.
BYTE ScanCodeOfSdlScancode(int sdl_scancode);
