// Basic Windows value types shared by the window layer and the Direct3D stand-in.
#pragma once

#include <cstdint>

using UINT = uint32_t;
using DWORD = uint32_t;
using ULONG = uint32_t;
using LONG = int32_t;
using WORD = uint16_t;
using BYTE = uint8_t;
using BOOL = int32_t;
using UINT_PTR = uintptr_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using ATOM = uint16_t;

constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;

// Handles are opaque pointers; 0 / nullptr is "none".
struct TPlatformWindow;
using HWND = TPlatformWindow*;
// Each handle kind points to its own struct, so the compiler refuses an HICON where an HCURSOR is
// expected.
struct TPlatformInstance;
using HINSTANCE = TPlatformInstance*;
struct TPlatformIcon;
using HICON = TPlatformIcon*;
struct TPlatformCursor;
using HCURSOR = TPlatformCursor*;
using HBRUSH = uintptr_t;
using HMENU = uintptr_t;

// right and bottom lie just outside the area, so the width is right - left.
struct RECT {
  LONG left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const RECT&) const = default;
};

struct POINT {
  LONG x = 0, y = 0;
  bool operator==(const POINT&) const = default;
};

constexpr WORD LOWORD(uintptr_t v) { return static_cast<WORD>(v & 0xFFFF); }
constexpr WORD HIWORD(uintptr_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
constexpr LPARAM MAKELPARAM(uint32_t lo, uint32_t hi) {
  // Going through uint32_t keeps a high word of 0x8000 or more from being sign-extended in a
  // 64-bit LPARAM. lo 5 and hi 2 give 0x20005.
  return static_cast<LPARAM>(static_cast<uint32_t>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16)));
}
