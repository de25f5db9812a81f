// Window and message layer: windows with a class, caption, style and
// rectangles on SDL2, a message queue with Windows' semantics (SendMessage
// calls the window procedure, PostMessage queues, GetMessage blocks,
// PeekMessage does not), window timers on the main thread, the cursor and
// message boxes (to standard error when there is no display).
//
// The SDL events of a window turn into messages: close request -> WM_CLOSE,
// minimise / restore -> WM_SIZE, focus -> WM_ACTIVATEAPP, exposure -> WM_PAINT,
// mouse and keys -> the mouse and key messages (mouse positions in the
// window's logical client size, see SetWindowLogicalSize).
#pragma once

#include <string>

#include "platform/windef.h"

// ---- Messages ----------------------------------------------------------------------
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_ENTERSIZEMOVE = 0x0231;
constexpr UINT WM_EXITSIZEMOVE = 0x0232;
constexpr UINT WM_USER = 0x0400;

// WM_SIZE kinds
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;
constexpr WPARAM SIZE_MAXSHOW = 3;
constexpr WPARAM SIZE_MAXHIDE = 4;

// WM_SYSCOMMAND commands (the low four bits are the system's own)
constexpr WPARAM SC_SIZE = 0xF000;
constexpr WPARAM SC_MOVE = 0xF010;
constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_MAXIMIZE = 0xF030;
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_KEYMENU = 0xF100;
constexpr WPARAM SC_RESTORE = 0xF120;
constexpr WPARAM SC_MONITORPOWER = 0xF170;

// Mouse-message key flags (wParam)
constexpr WPARAM MK_LBUTTON = 0x01;
constexpr WPARAM MK_RBUTTON = 0x02;
constexpr WPARAM MK_SHIFT = 0x04;
constexpr WPARAM MK_CONTROL = 0x08;
constexpr WPARAM MK_MBUTTON = 0x10;

constexpr int WHEEL_DELTA = 120;

// Window styles
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_OVERLAPPEDWINDOW = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;

constexpr int GWL_STYLE = -16;
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// SetWindowPos
inline const HWND HWND_TOP = nullptr;
inline const HWND HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-2));
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;

// ShowWindow
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOW = 5;

// PeekMessage
constexpr UINT PM_NOREMOVE = 0;
constexpr UINT PM_REMOVE = 1;

// Message boxes
constexpr UINT MB_OK = 0x0;
constexpr UINT MB_OKCANCEL = 0x1;
constexpr UINT MB_YESNO = 0x4;
constexpr UINT MB_ICONERROR = 0x10;
constexpr UINT MB_ICONQUESTION = 0x20;
constexpr UINT MB_ICONWARNING = 0x30;
constexpr UINT MB_ICONINFORMATION = 0x40;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// GetSystemMetrics
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;

// Virtual keys (WM_KEYDOWN / WM_KEYUP wParam, GetKeyState)
constexpr int VK_LBUTTON = 0x01, VK_RBUTTON = 0x02, VK_MBUTTON = 0x04;
constexpr int VK_BACK = 0x08, VK_TAB = 0x09, VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_PAUSE = 0x13;
constexpr int VK_ESCAPE = 0x1B, VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28;
constexpr int VK_INSERT = 0x2D, VK_DELETE = 0x2E;
constexpr int VK_F1 = 0x70;  // F1..F12 = 0x70..0x7B

// ---- Records and callbacks ----------------------------------------------------------
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TIMERPROC = void (*)(HWND, UINT, UINT_PTR, DWORD);

struct WNDCLASS {
  UINT style = 0;
  WNDPROC lpfnWndProc = nullptr;
  int cbClsExtra = 0;
  int cbWndExtra = 0;
  HINSTANCE hInstance = nullptr;
  HICON hIcon = nullptr;
  HCURSOR hCursor = nullptr;
  HBRUSH hbrBackground = 0;
  const char* lpszMenuName = nullptr;
  const char* lpszClassName = nullptr;
};

struct MSG {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD time = 0;
  POINT pt;
};

struct MINMAXINFO {
  POINT ptReserved, ptMaxSize, ptMaxPosition, ptMinTrackSize, ptMaxTrackSize;
};

// ---- Program instance, classes and windows ------------------------------------------------
HINSTANCE GetModuleHandle(const char* module);  // the program's instance for nullptr
ATOM RegisterClass(const WNDCLASS* window_class);  // 0 when the name is taken or missing
BOOL UnregisterClass(const char* class_name, HINSTANCE instance);
HICON LoadIcon(HINSTANCE instance, const char* name);  // an embedded icon; nullptr when none
HCURSOR LoadCursor(HINSTANCE instance, const char* name);
inline const char* const IDC_ARROW = reinterpret_cast<const char*>(32512);

// Creates the window (with WS_VISIBLE shown at once) and sends WM_CREATE to its
// procedure before returning; a procedure that answers WM_CREATE with -1 makes it fail.
// The size is the outer size; this platform draws no frame of its own, so the
// client area is the outer rectangle (AdjustWindowRect leaves a rectangle as it is).
HWND CreateWindow(const char* class_name, const char* caption, DWORD style, int x, int y, int width,
                  int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
BOOL DestroyWindow(HWND wnd);  // sends WM_DESTROY, kills the window's timers, drops its queued messages
BOOL IsWindow(HWND wnd);
BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu);
LONG GetWindowLong(HWND wnd, int index);
LONG SetWindowLong(HWND wnd, int index, LONG value);  // GWL_STYLE: popup style = full-screen window
BOOL GetWindowRect(HWND wnd, RECT* rect);
BOOL GetClientRect(HWND wnd, RECT* rect);
BOOL SetWindowPos(HWND wnd, HWND insert_after, int x, int y, int cx, int cy, UINT flags);
BOOL MoveWindow(HWND wnd, int x, int y, int width, int height, BOOL repaint);
BOOL ShowWindow(HWND wnd, int command);
BOOL UpdateWindow(HWND wnd);  // sends WM_PAINT
BOOL SetWindowText(HWND wnd, const char* text);
std::string GetWindowCaption(HWND wnd);
std::string GetWindowClassName(HWND wnd);
int GetSystemMetrics(int index);

// ---- Messages ---------------------------------------------------------------------------
LRESULT SendMessage(HWND wnd, UINT msg, WPARAM wparam, LPARAM lparam);
BOOL PostMessage(HWND wnd, UINT msg, WPARAM wparam, LPARAM lparam);  // nullptr window: a thread message
void PostQuitMessage(int exit_code);
// filter_min/filter_max are accepted for compatibility; 0, 0 takes every message.
BOOL PeekMessage(MSG* msg, HWND wnd, UINT filter_min, UINT filter_max, UINT remove);
BOOL GetMessage(MSG* msg, HWND wnd, UINT filter_min, UINT filter_max);  // FALSE on WM_QUIT
// Waits until a message waits (or a timer is due) or the time is up; TRUE when a message waits.
BOOL MsgWaitForMessages(UINT timeout_ms);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessage(const MSG* msg);  // WM_TIMER with a callback calls the callback
LRESULT DefWindowProc(HWND wnd, UINT msg, WPARAM wparam, LPARAM lparam);  // WM_CLOSE destroys the window

// ---- Timers --------------------------------------------------------------------------------
// Timers run on the thread of the message loop: a due timer puts one WM_TIMER in
// the queue (never more than one per timer), which GetMessage / PeekMessage return.
UINT_PTR SetTimer(HWND wnd, UINT_PTR id, UINT elapse_ms, TIMERPROC callback);
BOOL KillTimer(HWND wnd, UINT_PTR id);

// ---- Cursor, keys, boxes ------------------------------------------------------------------
int ShowCursor(BOOL show);  // display counter; the cursor shows while it is >= 0
HCURSOR SetCursor(HCURSOR cursor);  // nullptr hides the cursor over the window
int16_t GetKeyState(int virtual_key);  // bit 15 set while the key is down
int MessageBox(HWND owner, const char* text, const char* caption, UINT type);

// Texts of this program are CP1252 bytes; SDL and the terminal want UTF-8.
std::string Cp1252ToUtf8(const std::string& text);

// ---- Platform extras ------------------------------------------------------------------------------
// True when windows are shown on a real display (not the offscreen or dummy driver).
bool PlatformHasDisplay();
// Size in which mouse positions are reported for this window (the back buffer's
// size when a device presents into it); 0, 0 = the window's own client size.
// Positions go through PresentationRect, so they follow the picture, and a
// position over the bars beside it clamps to the picture's edge.
void SetWindowLogicalSize(HWND wnd, int width, int height);
// Where a picture of the given size is shown in the window, whose client area
// measures width x height (window or drawable pixels). A full-screen window
// shows it as large as fits with its aspect kept, centred, black bars filling
// the rest; a windowed one stretches it over the whole client area. An empty
// picture or client area gives the whole client area.
RECT PresentationRect(HWND wnd, int picture_width, int picture_height, int width, int height);
// Full-screen state of the window on the display (set by the device on reset).
void SetWindowFullScreen(HWND wnd, bool full_screen);
bool IsWindowFullScreen(HWND wnd);
// Injected input, as the display would deliver it (tests and demos): positions
// in window pixels; button 0 left, 1 right, 2 middle; key as a virtual key.
void InjectMouseMove(HWND wnd, int x, int y);
void InjectMouseButton(HWND wnd, int x, int y, int button, bool down);
void InjectKey(HWND wnd, int virtual_key, bool down);
void InjectCloseRequest(HWND wnd);
// Copies a 32-bit RGBA picture (top row first) into the window, scaled to its size.
// Used by windows that draw themselves without a Direct3D device (the resolution dialog).
bool PresentPixels(HWND wnd, const uint8_t* rgba, int width, int height);
// Internal use by the Direct3D stand-in: the SDL window behind a handle.
void* PlatformNativeWindow(HWND wnd);
