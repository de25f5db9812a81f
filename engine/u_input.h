// Keyboard and mouse by polling: once per frame Update copies the state of all
// 256 keys and of the mouse (movement, wheel, eight buttons); the queries
// answer from that copy until the next Update.
#pragma once

#include <array>
#include <cstdint>

#include "platform/dinput8.h"

// The input library's entry point, taken when the program starts; nullptr
// when the library is missing. Tests put a scripted one in its place.
using TDirectInput8CreateProc = HRESULT (*)(HINSTANCE, DWORD, REFIID, void**, void*);
extern TDirectInput8CreateProc DirectInput8CreateProc;

class TKVInputEngine {
 public:
  explicit TKVInputEngine(HWND Wnd);  // never fails visibly: on any failure it stays not Ready
  ~TKVInputEngine();
  TKVInputEngine(const TKVInputEngine&) = delete;
  TKVInputEngine& operator=(const TKVInputEngine&) = delete;

  HRESULT CreateDirectInput();
  HRESULT InitKeyboard();
  HRESULT InitMouse();
  void Shutdown();

  // E_FAIL when not Ready; otherwise the first failed read (its device's state
  // is then cleared), else the mouse read's result.
  HRESULT Update();
  bool IsKeyDown(uint8_t Key) const;
  bool IsMouseButtonDown(int Button) const;  // 0 left, 1 right, 2 middle, 3..7; other values raise ERangeError
  float WheelDelta() const;

  bool Ready = false;
  HWND Wnd = nullptr;
  IDirectInput8* DirectInput = nullptr;
  IDirectInputDevice8* Keyboard = nullptr;
  IDirectInputDevice8* MouseDevice = nullptr;
  IDirectInputDevice8* Joystick = nullptr;  // never created
  std::array<uint8_t, 256> KeyState{};
  DIMOUSESTATE2 MouseState{};
  DIJOYSTATE2 JoystickState{};  // never filled
  float WheelScale = 0.0f;

 private:
  HRESULT InitDevice(REFGUID Guid, const DIDATAFORMAT& Format, IDirectInputDevice8*& Device);
};

extern TKVInputEngine* ActiveInputEngine;
