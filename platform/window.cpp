// Window and message layer on SDL2 (see window.h).
#include "platform/window.h"

#include "platform/gl_driver.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "platform/d3d8_gl_internal.h"
#include "platform/d3d8gl.h"
#include "platform/files.h"
#include "platform/rtl.h"

// What an HWND points to. X, Y, Width and Height describe the windowed state and go on doing so in
// full screen, so that SetWindowFullScreen can restore it. The logical size is the one mouse
// positions are scaled to; 0 means the window's own size. CreateWindow hands the object over to
// System().Windows, and DestroyWindow deletes it.
struct TPlatformWindow {
  std::string ClassName;
  std::string Caption;
  WNDPROC Proc = nullptr;
  DWORD Style = 0;
  int X = 0, Y = 0, Width = 0, Height = 0;
  int LogicalWidth = 0, LogicalHeight = 0;
  bool FullScreen = false;
  HCURSOR ClassCursor = nullptr;
  SDL_Window* Sdl = nullptr;
};

// Empty types: g_instance and g_arrow only lend their addresses as non-null handles.
struct TPlatformInstance {};
struct TPlatformCursor {};

namespace {

// A timer is identified by Wnd and Id together. Pending is set while its WM_TIMER waits in the
// queue, so a slow message loop does not find a pile of ticks from one timer.
struct TTimer {
  HWND Wnd = nullptr;
  UINT_PTR Id = 0;
  UINT Elapse = 0;
  TIMERPROC Callback = nullptr;
  uint64_t Due = 0;
  bool Pending = false;
};

// State shared by the functions below. Translated SDL events, posted messages and timer ticks all
// meet in Queue, in order of arrival, while a quit request is kept beside it as a flag and a code.
struct TWindowSystem {
  std::map<std::string, WNDCLASS> Classes;
  std::set<HWND> Windows;
  std::deque<MSG> Queue;
  std::vector<TTimer> Timers;
  bool QuitPending = false;
  int QuitCode = 0;
  // Raised and lowered by ShowCursor; the cursor can be seen only at 0 or above.
  int CursorCount = 0;
  HCURSOR CurrentCursor = nullptr;
  uint32_t ButtonState = 0;  // MK_ bits of the buttons held
  UINT_PTR NextTimerId = 1;
  bool VideoReady = false;
  // Remembers a failed start, so later calls neither try again nor repeat the error message.
  bool VideoFailed = false;
};

// A local static is built on first use, so it is ready even for code that runs during static
// initialisation.
TWindowSystem& System() {
  static TWindowSystem system;
  return system;
}

TPlatformInstance g_instance;
TPlatformCursor g_arrow;

uint64_t NowMs() { return SDL_GetTicks64(); }

bool EnsureVideo() {
  auto& s = System();
  if (s.VideoReady) return true;
  if (s.VideoFailed) return false;
  // Without this SDL adds an SDL_QUIT when the last window is asked to close, and that window
  // would get WM_CLOSE twice.
  SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
  SDL_SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "video: %s\n", SDL_GetError());
    s.VideoFailed = true;
    return false;
  }
  s.VideoReady = true;
  // SDL reads GL attributes when it creates an OpenGL window, so they have to be settled before
  // CreateWindow gets that far.
  SetContextAttributes();
  // Keeps the GL driver loaded for the whole run instead of loading it again with every window.
  SDL_GL_LoadLibrary(nullptr);
  return true;
}

// Looks the pointer up without reading through it, so the handle of a destroyed window is
// recognised instead of being dereferenced.
bool Alive(HWND wnd) { return wnd && System().Windows.count(wnd) > 0; }

HWND FromSdlId(uint32_t id) {
  // An event for a window that is not yet in the set, or has already left it, finds nothing, and
  // the translators drop it.
  for (HWND w : System().Windows)
    if (w->Sdl && SDL_GetWindowID(w->Sdl) == id) return w;
  return nullptr;
}

// ---- Key mapping -----------------------------------------------------------------------------
struct TKeyPair {
  SDL_Keycode Sdl;
  int Vk;
};
// Left and right keys share one virtual key. SdlKeyOf takes the first match, so the order matters:
// VK_SHIFT maps back to SDLK_LSHIFT.
constexpr TKeyPair kKeys[] = {
    {SDLK_BACKSPACE, VK_BACK}, {SDLK_TAB, VK_TAB},        {SDLK_RETURN, VK_RETURN},
    {SDLK_LSHIFT, VK_SHIFT},   {SDLK_RSHIFT, VK_SHIFT},   {SDLK_LCTRL, VK_CONTROL},
    {SDLK_RCTRL, VK_CONTROL},  {SDLK_LALT, VK_MENU},      {SDLK_RALT, VK_MENU},
    {SDLK_PAUSE, VK_PAUSE},    {SDLK_ESCAPE, VK_ESCAPE},  {SDLK_SPACE, VK_SPACE},
    {SDLK_PAGEUP, VK_PRIOR},   {SDLK_PAGEDOWN, VK_NEXT},  {SDLK_END, VK_END},
    {SDLK_HOME, VK_HOME},      {SDLK_LEFT, VK_LEFT},      {SDLK_UP, VK_UP},
    {SDLK_RIGHT, VK_RIGHT},    {SDLK_DOWN, VK_DOWN},      {SDLK_INSERT, VK_INSERT},
    {SDLK_DELETE, VK_DELETE},
};

int VirtualKeyOf(SDL_Keycode key) {
  // SDL's letter codes are lower-case ASCII and virtual keys upper-case: SDLK_c gives 'A' + 2 =
  // 'C'.
  if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
  if (key >= SDLK_F1 && key <= SDLK_F12) return VK_F1 + (key - SDLK_F1);
  for (const auto& k : kKeys)
    if (k.Sdl == key) return k.Vk;
  // 0 stands for a key without a mapping; TranslateEvent posts nothing for it.
  return 0;
}

SDL_Keycode SdlKeyOf(int vk) {
  if (vk >= 'A' && vk <= 'Z') return SDLK_a + (vk - 'A');
  if (vk >= '0' && vk <= '9') return SDLK_0 + (vk - '0');
  if (vk >= VK_F1 && vk <= VK_F1 + 11) return SDLK_F1 + (vk - VK_F1);
  for (const auto& k : kKeys)
    if (k.Vk == vk) return k.Sdl;
  return SDLK_UNKNOWN;
}

// ---- Event translation --------------------------------------------------------------------------
void Post(HWND wnd, UINT msg, WPARAM w, LPARAM l) {
  MSG m;
  m.hwnd = wnd;
  m.message = msg;
  m.wParam = w;
  m.lParam = l;
  m.time = static_cast<DWORD>(NowMs());
  System().Queue.push_back(m);
}

// Joins the buttons tracked in ButtonState with SDL's current modifiers. A caller handling a
// button event must update ButtonState first.
WPARAM KeyFlags() {
  WPARAM flags = System().ButtonState;
  const SDL_Keymod mod = SDL_GetModState();
  if (mod & KMOD_SHIFT) flags |= MK_SHIFT;
  if (mod & KMOD_CTRL) flags |= MK_CONTROL;
  return flags;
}

// One window coordinate into the picture shown over [first, last) of the window,
// at the picture's logical size, clamped into it.
int ToLogical(int position, LONG first, LONG last, int logical_size) {
  const int64_t shown = last - first;
  int64_t v = position;
  // A 640-wide picture shown over columns 240 to 1680 turns position 960 into (960 - 240) * 640 /
  // 1440 = 320. Position 100, on the left bar, comes out negative and is clamped to 0.
  if (shown > 0 && shown != logical_size) v = (v - first) * logical_size / shown;
  else v -= first;
  return static_cast<int>(std::clamp<int64_t>(v, 0, std::max(logical_size - 1, 0)));
}

// Window pixels to the window's logical client size through the rectangle the
// picture is presented in.
LPARAM MousePosition(HWND wnd, int x, int y) {
  int w = 0, h = 0;
  SDL_GetWindowSize(wnd->Sdl, &w, &h);
  // Without a logical size the window's current size takes its place, and the mapping becomes one
  // to one.
  const int lw = wnd->LogicalWidth > 0 ? wnd->LogicalWidth : w;
  const int lh = wnd->LogicalHeight > 0 ? wnd->LogicalHeight : h;
  const RECT shown = PresentationRect(wnd, lw, lh, w, h);
  x = ToLogical(x, shown.left, shown.right, lw);
  y = ToLogical(y, shown.top, shown.bottom, lh);
  return MAKELPARAM(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
}

void TranslateWindowEvent(const SDL_WindowEvent& e) {
  HWND wnd = FromSdlId(e.windowID);
  if (!wnd) return;
  switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE: Post(wnd, WM_CLOSE, 0, 0); break;
    case SDL_WINDOWEVENT_MINIMIZED: Post(wnd, WM_SIZE, SIZE_MINIMIZED, 0); break;
    case SDL_WINDOWEVENT_RESTORED:
      Post(wnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(wnd->Width, wnd->Height));
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: Post(wnd, WM_ACTIVATEAPP, 1, 0); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: Post(wnd, WM_ACTIVATEAPP, 0, 0); break;
    case SDL_WINDOWEVENT_EXPOSED: Post(wnd, WM_PAINT, 0, 0); break;
    case SDL_WINDOWEVENT_MOVED:  // moved by the user or the window manager
      // In full screen the move is ignored, so X and Y still hold the place to return to.
      if (!wnd->FullScreen) wnd->X = e.data1, wnd->Y = e.data2;
      break;
    default: break;
  }
}

UINT ButtonMessage(uint8_t button, bool down) {
  switch (button) {
    case SDL_BUTTON_LEFT: return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    case SDL_BUTTON_RIGHT: return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    case SDL_BUTTON_MIDDLE: return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    default: return 0;
  }
}

uint32_t ButtonFlag(uint8_t button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return MK_LBUTTON;
    case SDL_BUTTON_RIGHT: return MK_RBUTTON;
    case SDL_BUTTON_MIDDLE: return MK_MBUTTON;
    default: return 0;
  }
}

void TranslateEvent(const SDL_Event& e) {
  auto& s = System();
  switch (e.type) {
    case SDL_QUIT:  // a signal or the session ends: every window is asked to close
      for (HWND w : s.Windows) Post(w, WM_CLOSE, 0, 0);
      break;
    case SDL_WINDOWEVENT: TranslateWindowEvent(e.window); break;
    case SDL_MOUSEMOTION: {
      HWND wnd = FromSdlId(e.motion.windowID);
      if (!wnd) break;
      // Sent directly instead of queued, so the window procedure chooses the cursor while the
      // motion is being translated.
      SendMessage(wnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(wnd), 1);
      Post(wnd, WM_MOUSEMOVE, KeyFlags(), MousePosition(wnd, e.motion.x, e.motion.y));
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      HWND wnd = FromSdlId(e.button.windowID);
      const bool down = e.type == SDL_MOUSEBUTTONDOWN;
      const UINT msg = ButtonMessage(e.button.button, down);
      // Buttons other than the three known ones stop here and leave ButtonState alone.
      if (!wnd || msg == 0) break;
      // Updated before KeyFlags reads it, so a press carries its own button's flag and a release
      // no longer does.
      if (down) s.ButtonState |= ButtonFlag(e.button.button);
      else s.ButtonState &= ~ButtonFlag(e.button.button);
      Post(wnd, msg, KeyFlags(), MousePosition(wnd, e.button.x, e.button.y));
      break;
    }
    case SDL_MOUSEWHEEL: {
      HWND wnd = FromSdlId(e.wheel.windowID);
      if (!wnd) break;
      int delta = e.wheel.y * WHEEL_DELTA;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) delta = -delta;
      // The delta travels as a signed 16-bit number in the high word: -120 is stored as 0xFF88.
      // The cast to uint16_t keeps the sign from spreading into the bits above.
      Post(wnd, WM_MOUSEWHEEL, (static_cast<WPARAM>(static_cast<uint16_t>(delta)) << 16) | KeyFlags(), 0);
      break;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      HWND wnd = FromSdlId(e.key.windowID);
      const int vk = VirtualKeyOf(e.key.keysym.sym);
      if (!wnd || vk == 0) break;
      const bool down = e.type == SDL_KEYDOWN;
      // Follows the Windows layout: repeat count 1 in the low word, scan code in bits 16 to 23,
      // ALT in bit 29, and bits 30 and 31 set for a release. The scan code is SDL's number, which
      // follows USB usages and not the PC keyboard's codes.
      LPARAM l = 1 | (static_cast<LPARAM>(e.key.keysym.scancode & 0xFF) << 16);
      if (e.key.keysym.mod & KMOD_ALT) l |= (1 << 29);
      if (!down) l |= static_cast<LPARAM>(3u << 30);
      Post(wnd, down ? WM_KEYDOWN : WM_KEYUP, static_cast<WPARAM>(vk), l);
      break;
    }
    default: break;
  }
}

void ExpireTimers() {
  const uint64_t now = NowMs();
  for (auto& t : System().Timers) {
    if (t.Pending || now < t.Due) continue;
    t.Pending = true;
    // Counted from now and not from the old due time, so missed ticks are not made up: a 100 ms
    // timer due at 1000 but seen at 1350 is next due at 1450.
    t.Due = now + t.Elapse;
    // The callback rides in lParam, where DispatchMessage finds it; 0 sends the tick to the window
    // procedure instead.
    Post(t.Wnd, WM_TIMER, t.Id, reinterpret_cast<LPARAM>(t.Callback));
  }
}

// Moves waiting SDL events and due timers into Queue. Timers work before video has started, when
// there are no SDL events to poll.
void Pump() {
  if (System().VideoReady) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) TranslateEvent(e);
  }
  ExpireTimers();
}

bool Matches(const MSG& m, HWND filter) { return filter == nullptr || m.hwnd == filter || m.message == WM_QUIT; }

// Takes (or looks at) the first message for the filter; the quit message comes once the queue is empty.
bool TakeMessage(MSG* out, HWND filter, bool remove) {
  auto& s = System();
  for (auto it = s.Queue.begin(); it != s.Queue.end(); ++it) {
    if (!Matches(*it, filter)) continue;
    *out = *it;
    if (remove) {
      s.Queue.erase(it);
      // Taking the tick lets its timer post again. A mere look leaves Pending set, because the
      // message is still in the queue.
      if (out->message == WM_TIMER)
        for (auto& t : s.Timers)
          if (t.Wnd == out->hwnd && t.Id == out->wParam) t.Pending = false;
    }
    return true;
  }
  if (s.QuitPending) {
    *out = MSG{};
    out->message = WM_QUIT;
    out->wParam = static_cast<WPARAM>(s.QuitCode);
    if (remove) s.QuitPending = false;
    return true;
  }
  return false;
}

uint32_t MillisecondsToNextTimer() {
  uint64_t next = 50;  // the display is looked at at least this often
  const uint64_t now = NowMs();
  // Pending timers are passed over, as they cannot post until their message is taken. A timer due
  // in 12 ms gives 12, an overdue one 0, and none at all 50.
  for (const auto& t : System().Timers)
    if (!t.Pending) next = std::min<uint64_t>(next, t.Due > now ? t.Due - now : 0);
  return static_cast<uint32_t>(next);
}

void UpdateCursor() {
  auto& s = System();
  if (!s.VideoReady) return;
  // Both conditions must hold, so a negative count and SetCursor(nullptr) each hide the cursor on
  // their own.
  SDL_ShowCursor(s.CursorCount >= 0 && s.CurrentCursor != nullptr ? SDL_ENABLE : SDL_DISABLE);
}

// Only adds the box; RunGuarded has already printed the text, so nothing is lost without a
// display.
void ReportFatal(const std::string& title, const std::string& text) {
  if (PlatformHasDisplay())
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, Cp1252ToUtf8(title).c_str(), Cp1252ToUtf8(text).c_str(), nullptr);
}

// Every program linked with the window layer shows its fatal errors in a box when a display exists.
const bool g_reporter_installed = [] {
  // Run for its side effect during static initialisation. The reporter variable in rtl.cpp starts
  // as a constant nullptr, which is set before any such code runs and so cannot overwrite this.
  SetFatalReporter(&ReportFatal);
  return true;
}();

}  // namespace

// ---- Classes and windows -------------------------------------------------------------------------
HINSTANCE GetModuleHandle(const char*) { return &g_instance; }

ATOM RegisterClass(const WNDCLASS* wc) {
  if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) return 0;
  auto& classes = System().Classes;
  // A second registration under the same name fails and leaves the first in force.
  if (classes.count(wc->lpszClassName)) return 0;
  classes[wc->lpszClassName] = *wc;
  // The atom is just the count of classes, non-zero to signal success. Counts can recur after
  // UnregisterClass, so windows find their class by name.
  return static_cast<ATOM>(classes.size());
}

BOOL UnregisterClass(const char* name, HINSTANCE) {
  return name && System().Classes.erase(name) > 0 ? TRUE : FALSE;
}

HICON LoadIcon(HINSTANCE, const char*) { return nullptr; }
// Every cursor is the same arrow; what matters later is only whether the handle is null.
HCURSOR LoadCursor(HINSTANCE, const char*) { return &g_arrow; }

// Creates the SDL window, enters it in Windows, and only then sends its first messages, because
// SendMessage ignores handles that are not in the set. The result is nullptr for an unknown class,
// without video, when SDL fails, or when the procedure answers WM_CREATE with -1.
HWND CreateWindow(const char* class_name, const char* caption, DWORD style, int x, int y, int width,
                  int height, HWND, HMENU, HINSTANCE, void*) {
  auto& s = System();
  auto cls = class_name ? s.Classes.find(class_name) : s.Classes.end();
  if (cls == s.Classes.end() || !EnsureVideo()) return nullptr;
  if (x == CW_USEDEFAULT) x = SDL_WINDOWPOS_CENTERED;
  if (y == CW_USEDEFAULT) y = SDL_WINDOWPOS_CENTERED;
  width = std::max(width, 1);
  height = std::max(height, 1);
  auto wnd = std::make_unique<TPlatformWindow>();
  wnd->ClassName = class_name;
  wnd->Caption = caption ? caption : "";
  // Procedure and cursor are copied, so the window outlives the unregistering of its class.
  wnd->Proc = cls->second.lpfnWndProc;
  wnd->ClassCursor = cls->second.hCursor;
  wnd->Style = style;
  const uint32_t flags = SDL_WINDOW_OPENGL | ((style & WS_VISIBLE) ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
  wnd->Sdl = SDL_CreateWindow(Cp1252ToUtf8(wnd->Caption).c_str(), x, y, width, height, flags);
  // Creating an OpenGL window can bring in driver libraries, so pinning is repeated after each
  // creation and catches the new ones.
  KeepGlDriverLoaded();
  if (!wnd->Sdl) {
    std::fprintf(stderr, "window: %s\n", SDL_GetError());
    return nullptr;
  }
  // Read back because x and y may hold SDL's centring marker and not a real position.
  SDL_GetWindowPosition(wnd->Sdl, &wnd->X, &wnd->Y);
  wnd->Width = width;
  wnd->Height = height;
  // Ownership passes from the unique_ptr to the window set; from here on only DestroyWindow may
  // free the object.
  HWND handle = wnd.release();
  s.Windows.insert(handle);
  MINMAXINFO limits;
  SendMessage(handle, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  // The limit is applied only when both sides are positive, as SDL requires of a minimum size.
  if (limits.ptMinTrackSize.x > 0 && limits.ptMinTrackSize.y > 0)
    SDL_SetWindowMinimumSize(handle->Sdl, limits.ptMinTrackSize.x, limits.ptMinTrackSize.y);
  if (SendMessage(handle, WM_CREATE, 0, 0) == -1) {
    DestroyWindow(handle);
    return nullptr;
  }
  return handle;
}

// WM_DESTROY goes out first, while the handle still counts as alive and the procedure can use it.
// Timers and messages are cleared after that, so those added by the procedure go too and nothing
// queued refers to the deleted object.
BOOL DestroyWindow(HWND wnd) {
  auto& s = System();
  if (!Alive(wnd)) return FALSE;
  SendMessage(wnd, WM_DESTROY, 0, 0);
  std::erase_if(s.Timers, [wnd](const TTimer& t) { return t.Wnd == wnd; });
  std::erase_if(s.Queue, [wnd](const MSG& m) { return m.hwnd == wnd; });
  s.Windows.erase(wnd);
  if (wnd->Sdl) SDL_DestroyWindow(wnd->Sdl);
  delete wnd;
  return TRUE;
}

BOOL IsWindow(HWND wnd) { return Alive(wnd) ? TRUE : FALSE; }

// The rectangle stays as it is, because sizes in this layer are client sizes and a frame adds
// nothing to them.
BOOL AdjustWindowRect(RECT* rect, DWORD, BOOL) { return rect ? TRUE : FALSE; }

LONG GetWindowLong(HWND wnd, int index) {
  if (!Alive(wnd) || index != GWL_STYLE) return 0;
  return static_cast<LONG>(wnd->Style);
}

LONG SetWindowLong(HWND wnd, int index, LONG value) {
  if (!Alive(wnd) || index != GWL_STYLE) return 0;
  const LONG old = static_cast<LONG>(wnd->Style);
  wnd->Style = static_cast<DWORD>(value);
  // Only WS_VISIBLE has an effect on the SDL window; the other bits are stored for GetWindowLong.
  if (wnd->Style & WS_VISIBLE) SDL_ShowWindow(wnd->Sdl);
  else SDL_HideWindow(wnd->Sdl);
  return old;
}

// Position and size come from the stored windowed state, so they do not change while the window
// covers the screen.
BOOL GetWindowRect(HWND wnd, RECT* rect) {
  if (!Alive(wnd) || !rect) return FALSE;
  *rect = RECT{wnd->X, wnd->Y, wnd->X + wnd->Width, wnd->Y + wnd->Height};
  return TRUE;
}

BOOL GetClientRect(HWND wnd, RECT* rect) {
  if (!Alive(wnd) || !rect) return FALSE;
  *rect = RECT{0, 0, wnd->Width, wnd->Height};
  return TRUE;
}

BOOL SetWindowPos(HWND wnd, HWND, int x, int y, int cx, int cy, UINT flags) {
  if (!Alive(wnd)) return FALSE;
  // In full screen a new place or size is only recorded; SetWindowFullScreen applies it on the way
  // back.
  if (!(flags & SWP_NOMOVE)) {
    wnd->X = x;
    wnd->Y = y;
    if (!wnd->FullScreen) SDL_SetWindowPosition(wnd->Sdl, x, y);
  }
  const bool resized = !(flags & SWP_NOSIZE) && (cx != wnd->Width || cy != wnd->Height);
  if (resized) {
    wnd->Width = std::max(cx, 1);
    wnd->Height = std::max(cy, 1);
    if (!wnd->FullScreen) SDL_SetWindowSize(wnd->Sdl, wnd->Width, wnd->Height);
  }
  if (flags & SWP_SHOWWINDOW) {
    wnd->Style |= WS_VISIBLE;
    SDL_ShowWindow(wnd->Sdl);
  }
  if (flags & SWP_HIDEWINDOW) {
    wnd->Style &= ~WS_VISIBLE;
    SDL_HideWindow(wnd->Sdl);
  }
  // Sent last, when the fields, the SDL window and its visibility agree, since the procedure may
  // query them. An unchanged size sends nothing.
  if (resized) SendMessage(wnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(wnd->Width, wnd->Height));
  return TRUE;
}

BOOL MoveWindow(HWND wnd, int x, int y, int width, int height, BOOL) {
  return SetWindowPos(wnd, nullptr, x, y, width, height, SWP_NOZORDER);
}

BOOL ShowWindow(HWND wnd, int command) {
  if (!Alive(wnd)) return FALSE;
  // Read before the change, because the result tells the former state, as in Windows.
  const BOOL was_visible = (wnd->Style & WS_VISIBLE) ? TRUE : FALSE;
  if (command == SW_HIDE) {
    wnd->Style &= ~WS_VISIBLE;
    SDL_HideWindow(wnd->Sdl);
  } else {
    wnd->Style |= WS_VISIBLE;
    SDL_ShowWindow(wnd->Sdl);
    if (command == SW_SHOWMINIMIZED) SDL_MinimizeWindow(wnd->Sdl);
  }
  return was_visible;
}

BOOL UpdateWindow(HWND wnd) {
  if (!Alive(wnd)) return FALSE;
  // Goes straight to the procedure, ahead of whatever waits in the queue.
  SendMessage(wnd, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL SetWindowText(HWND wnd, const char* text) {
  if (!Alive(wnd)) return FALSE;
  wnd->Caption = text ? text : "";
  SDL_SetWindowTitle(wnd->Sdl, Cp1252ToUtf8(wnd->Caption).c_str());
  return TRUE;
}

std::string GetWindowCaption(HWND wnd) { return Alive(wnd) ? wnd->Caption : std::string(); }
std::string GetWindowClassName(HWND wnd) { return Alive(wnd) ? wnd->ClassName : std::string(); }

int GetSystemMetrics(int index) {
  if (!EnsureVideo()) return 0;
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0) return 0;
  if (index == SM_CXSCREEN) return mode.w;
  if (index == SM_CYSCREEN) return mode.h;
  return 0;
}

// ---- Messages ------------------------------------------------------------------------------------
LRESULT SendMessage(HWND wnd, UINT msg, WPARAM w, LPARAM l) {
  // The procedure runs on the caller's stack, bypassing the queue, and may itself send messages or
  // destroy windows. A dead handle yields 0.
  if (!Alive(wnd) || !wnd->Proc) return 0;
  return wnd->Proc(wnd, msg, w, l);
}

BOOL PostMessage(HWND wnd, UINT msg, WPARAM w, LPARAM l) {
  // A null window is accepted; such a message is found only by callers that use no window filter,
  // and DispatchMessage then has no procedure to call.
  if (wnd && !Alive(wnd)) return FALSE;
  Post(wnd, msg, w, l);
  return TRUE;
}

void PostQuitMessage(int exit_code) {
  // Nothing enters Queue here; a second call before delivery just replaces the exit code.
  System().QuitPending = true;
  System().QuitCode = exit_code;
}

BOOL PeekMessage(MSG* msg, HWND wnd, UINT, UINT, UINT remove) {
  if (!msg) return FALSE;
  Pump();
  return TakeMessage(msg, wnd, (remove & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL GetMessage(MSG* msg, HWND wnd, UINT, UINT) {
  if (!msg) return FALSE;
  for (;;) {
    Pump();
    if (TakeMessage(msg, wnd, true)) return msg->message == WM_QUIT ? FALSE : TRUE;
    const uint32_t wait = MillisecondsToNextTimer();
    // With nullptr SDL waits but leaves the event in its queue, so the next Pump still sees it.
    // The minimum of 1 ms keeps an overdue timer from turning the wait into a pure poll.
    if (System().VideoReady) SDL_WaitEventTimeout(nullptr, static_cast<int>(std::max<uint32_t>(wait, 1)));
    else SleepMs(std::max<uint32_t>(wait, 1));
  }
}

BOOL MsgWaitForMessages(UINT timeout_ms) {
  const uint64_t end = NowMs() + timeout_ms;
  MSG m;
  for (;;) {
    Pump();
    // Looks without removing, so the message is still there for the caller's PeekMessage or
    // GetMessage.
    if (TakeMessage(&m, nullptr, false)) return TRUE;
    const uint64_t now = NowMs();
    // Tested after a full pump and look, so a timeout of 0 still polls once.
    if (now >= end) return FALSE;
    // Sleeps no longer than the time left or the next timer: with 30 ms left and a timer due in
    // 12, it waits 12 and pumps again.
    const uint32_t wait = std::min<uint32_t>(MillisecondsToNextTimer(), static_cast<uint32_t>(end - now));
    if (System().VideoReady) SDL_WaitEventTimeout(nullptr, static_cast<int>(std::max<uint32_t>(wait, 1)));
    else SleepMs(std::max<uint32_t>(wait, 1));
  }
}

BOOL TranslateMessage(const MSG* msg) { return msg ? TRUE : FALSE; }

LRESULT DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  // A non-zero lParam is the callback given to SetTimer, and it is called in place of the window
  // procedure.
  if (msg->message == WM_TIMER && msg->lParam != 0) {
    auto callback = reinterpret_cast<TIMERPROC>(msg->lParam);
    callback(msg->hwnd, WM_TIMER, msg->wParam, static_cast<DWORD>(NowMs()));
    return 0;
  }
  return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT DefWindowProc(HWND wnd, UINT msg, WPARAM w, LPARAM) {
  switch (msg) {
    // The window goes only if its procedure passes WM_CLOSE on to here, so a program can refuse to
    // close by handling the message itself.
    case WM_CLOSE: DestroyWindow(wnd); return 0;
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of a system command internally, so they are masked off
      // before comparing.
      if ((w & 0xFFF0) == SC_CLOSE) SendMessage(wnd, WM_CLOSE, 0, 0);
      return 0;
    case WM_SETCURSOR:
      if (Alive(wnd)) SetCursor(wnd->ClassCursor);
      return 0;
    default: return 0;
  }
}

// ---- Timers --------------------------------------------------------------------------------------
UINT_PTR SetTimer(HWND wnd, UINT_PTR id, UINT elapse_ms, TIMERPROC callback) {
  auto& s = System();
  if (wnd && !Alive(wnd)) return 0;
  // Timers without a window can have an id given out here, counting up from 1; timers of a window
  // must bring a non-zero id.
  if (!wnd && id == 0) id = s.NextTimerId++;
  if (wnd && id == 0) return 0;
  // The floor keeps an interval of 0 from making the timer due at every pump.
  elapse_ms = std::max<UINT>(elapse_ms, 10);
  for (auto& t : s.Timers)
    if (t.Wnd == wnd && t.Id == id) {
      // An existing timer is re-armed in place. Pending is kept, so a tick already queued is still
      // delivered and no second one joins it.
      t.Elapse = elapse_ms;
      t.Callback = callback;
      t.Due = NowMs() + elapse_ms;
      return id;
    }
  s.Timers.push_back(TTimer{wnd, id, elapse_ms, callback, NowMs() + elapse_ms, false});
  return id;
}

BOOL KillTimer(HWND wnd, UINT_PTR id) {
  auto& s = System();
  const auto removed = std::erase_if(s.Timers, [&](const TTimer& t) { return t.Wnd == wnd && t.Id == id; });
  // Ticks already queued go as well, or one could still be dispatched after its timer was killed.
  std::erase_if(s.Queue, [&](const MSG& m) { return m.message == WM_TIMER && m.hwnd == wnd && m.wParam == id; });
  return removed > 0 ? TRUE : FALSE;
}

// ---- Cursor, keys, boxes --------------------------------------------------------------------------
int ShowCursor(BOOL show) {
  auto& s = System();
  s.CursorCount += show ? 1 : -1;
  // Falls back to the arrow if no cursor is set, since UpdateCursor shows nothing without one.
  if (!s.CurrentCursor) s.CurrentCursor = &g_arrow;
  UpdateCursor();
  return s.CursorCount;
}

HCURSOR SetCursor(HCURSOR cursor) {
  auto& s = System();
  HCURSOR old = s.CurrentCursor;
  s.CurrentCursor = cursor;
  UpdateCursor();
  return old;
}

int16_t GetKeyState(int vk) {
  const SDL_Keymod mod = System().VideoReady ? SDL_GetModState() : KMOD_NONE;
  bool down = false;
  if (vk == VK_SHIFT) down = (mod & KMOD_SHIFT) != 0;
  else if (vk == VK_CONTROL) down = (mod & KMOD_CTRL) != 0;
  else if (vk == VK_MENU) down = (mod & KMOD_ALT) != 0;
  else if (vk == VK_LBUTTON) down = (System().ButtonState & MK_LBUTTON) != 0;
  else if (vk == VK_RBUTTON) down = (System().ButtonState & MK_RBUTTON) != 0;
  else if (vk == VK_MBUTTON) down = (System().ButtonState & MK_MBUTTON) != 0;
  else if (System().VideoReady) {
    // SDL's keyboard state is indexed by scan code, so the virtual key goes through the key code
    // first. An unmapped key ends at scan code 0 and counts as up.
    const SDL_Scancode sc = SDL_GetScancodeFromKey(SdlKeyOf(vk));
    int count = 0;
    const uint8_t* keys = SDL_GetKeyboardState(&count);
    down = sc > 0 && sc < count && keys[sc];
  }
  // Windows reports a held key in the high bit, so the result is negative while the key is down.
  return down ? static_cast<int16_t>(0x8000) : 0;
}

int MessageBox(HWND, const char* text, const char* caption, UINT type) {
  const std::string t = text ? text : "";
  const std::string c = caption ? caption : "";
  const UINT buttons = type & 0xF;
  // The affirmative answer, returned when no box can be shown, so a run without a display goes on
  // as if the user had agreed.
  const int first = buttons == MB_YESNO ? IDYES : IDOK;
  if (!PlatformHasDisplay()) {
    std::fprintf(stderr, "[%s] %s\n", Cp1252ToUtf8(c).c_str(), Cp1252ToUtf8(t).c_str());
    return first;
  }
  const uint32_t icon = (type & 0xF0) == MB_ICONERROR     ? SDL_MESSAGEBOX_ERROR
                        : (type & 0xF0) == MB_ICONWARNING ? SDL_MESSAGEBOX_WARNING
                                                          : SDL_MESSAGEBOX_INFORMATION;
  std::vector<SDL_MessageBoxButtonData> list;
  if (buttons == MB_YESNO) {
    list.push_back({SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"});
    list.push_back({SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "No"});
  } else if (buttons == MB_OKCANCEL) {
    list.push_back({SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDOK, "OK"});
    list.push_back({SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDCANCEL, "Cancel"});
  } else {
    // The single button answers both Return and Escape.
    list.push_back({SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDOK, "OK"});
  }
  // Named strings, because data holds only pointers into them and they must last until the box has
  // closed.
  const std::string ut = Cp1252ToUtf8(t), uc = Cp1252ToUtf8(c);
  SDL_MessageBoxData data{icon, nullptr, uc.c_str(), ut.c_str(), static_cast<int>(list.size()), list.data(), nullptr};
  int pressed = first;
  if (SDL_ShowMessageBox(&data, &pressed) != 0) {
    std::fprintf(stderr, "[%s] %s\n", uc.c_str(), ut.c_str());
    return first;
  }
  return pressed;
}

std::string Cp1252ToUtf8(const std::string& text) {
  // 0x80..0x9F of CP1252 hold printable signs; the rest of the upper half equals Latin-1.
  static constexpr uint16_t kHigh[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                         0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                         0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                         0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  std::string out;
  out.reserve(text.size());
  for (unsigned char ch : text) {
    uint32_t cp = ch;
    // The bytes that CP1252 leaves undefined keep their own value, so 0x81 becomes U+0081.
    if (ch >= 0x80 && ch < 0xA0) cp = kHigh[ch - 0x80];
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      // Two bytes hold 11 bits: 0xE9 becomes C3 A9.
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      // Three bytes hold 16 bits, enough for every table entry: byte 0x80 maps to 0x20AC and
      // becomes E2 82 AC.
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// ---- Platform extras ---------------------------------------------------------------------------------
bool PlatformHasDisplay() {
  const char* forced = std::getenv("RP_MESSAGEBOX");
  // Checked before EnsureVideo, so this setting answers without starting SDL's video.
  if (forced && std::strcmp(forced, "stderr") == 0) return false;
  if (!EnsureVideo()) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  // These two SDL drivers have no visible screen, so a message box there could not be answered.
  return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

void SetWindowLogicalSize(HWND wnd, int width, int height) {
  if (!Alive(wnd)) return;
  wnd->LogicalWidth = width;
  wnd->LogicalHeight = height;
}

void SetWindowFullScreen(HWND wnd, bool full_screen) {
  // A repeated request stops here, so the frame, size and position are not set again.
  if (!Alive(wnd) || wnd->FullScreen == full_screen) return;
  wnd->FullScreen = full_screen;
  if (full_screen) {
    // Covering the desktop first makes the window full screen even where no window manager honours the request.
    const D3DDISPLAYMODE desktop = PlatformDesktopMode();
    if (desktop.Width > 0 && desktop.Height > 0) {
      SDL_SetWindowBordered(wnd->Sdl, SDL_FALSE);
      SDL_SetWindowPosition(wnd->Sdl, 0, 0);
      SDL_SetWindowSize(wnd->Sdl, static_cast<int>(desktop.Width), static_cast<int>(desktop.Height));
    }
    // A pretended monitor is the window covering it; the display's own full-screen mode would take the real size.
    if (!DesktopModeIsPretended()) SDL_SetWindowFullscreen(wnd->Sdl, SDL_WINDOW_FULLSCREEN_DESKTOP);
  } else {
    // SDL's full-screen mode ends before the frame, the stored size and the stored position are
    // put back.
    SDL_SetWindowFullscreen(wnd->Sdl, 0);
    SDL_SetWindowBordered(wnd->Sdl, SDL_TRUE);
    SDL_SetWindowSize(wnd->Sdl, wnd->Width, wnd->Height);
    SDL_SetWindowPosition(wnd->Sdl, wnd->X, wnd->Y);
  }
}

bool IsWindowFullScreen(HWND wnd) { return Alive(wnd) && wnd->FullScreen; }

RECT PresentationRect(HWND wnd, int picture_width, int picture_height, int width, int height) {
  const RECT whole{0, 0, std::max(width, 0), std::max(height, 0)};
  // A window that is not full screen shows the picture stretched over its whole area, without
  // bars.
  if (!IsWindowFullScreen(wnd) || picture_width <= 0 || picture_height <= 0 || width <= 0 || height <= 0)
    return whole;
  const int64_t pw = picture_width, ph = picture_height, ww = width, wh = height;
  int64_t w = ww, h = wh;
  // Cross-multiplying compares the aspect ratios in whole numbers, and adding half the divisor
  // rounds. For 640 x 480 in 1920 x 1080, 1920 * 480 = 921600 exceeds 1080 * 640 = 691200, so w
  // becomes 1440 and the bars are 240 wide on each side.
  if (ww * ph > wh * pw) w = (pw * wh + ph / 2) / ph;  // wider window: bars left and right
  else if (ww * ph < wh * pw) h = (ph * ww + pw / 2) / pw;  // taller window: bars above and below
  const auto left = static_cast<LONG>((ww - w) / 2), top = static_cast<LONG>((wh - h) / 2);
  return RECT{left, top, left + static_cast<LONG>(w), top + static_cast<LONG>(h)};
}

namespace {
// Injected events enter SDL's own queue, so Pump translates them along the same path as real
// input.
void PushSdl(SDL_Event& e) {
  if (EnsureVideo()) SDL_PushEvent(&e);
}
}  // namespace

void InjectMouseMove(HWND wnd, int x, int y) {
  if (!Alive(wnd)) return;
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.windowID = SDL_GetWindowID(wnd->Sdl);
  // x and y are window pixels, not logical ones; MousePosition converts them during translation.
  e.motion.x = x;
  e.motion.y = y;
  PushSdl(e);
}

void InjectMouseButton(HWND wnd, int x, int y, int button, bool down) {
  if (!Alive(wnd)) return;
  static constexpr uint8_t kButtons[3] = {SDL_BUTTON_LEFT, SDL_BUTTON_RIGHT, SDL_BUTTON_MIDDLE};
  // 0, 1 and 2 select left, right and middle; other numbers inject nothing.
  if (button < 0 || button > 2) return;
  SDL_Event e{};
  e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  e.button.windowID = SDL_GetWindowID(wnd->Sdl);
  e.button.button = kButtons[button];
  e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.button.clicks = 1;
  e.button.x = x;
  e.button.y = y;
  PushSdl(e);
}

void InjectKey(HWND wnd, int vk, bool down) {
  if (!Alive(wnd)) return;
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = SDL_GetWindowID(wnd->Sdl);
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.keysym.sym = SdlKeyOf(vk);
  // Filled in because TranslateEvent copies the scan code into lParam. A pushed event does not
  // change SDL's keyboard state, which GetKeyState reads for ordinary keys.
  e.key.keysym.scancode = SDL_GetScancodeFromKey(e.key.keysym.sym);
  PushSdl(e);
}

void InjectCloseRequest(HWND wnd) {
  if (!Alive(wnd)) return;
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = SDL_GetWindowID(wnd->Sdl);
  // Arrives as a posted WM_CLOSE, so the procedure can still decline it.
  e.window.event = SDL_WINDOWEVENT_CLOSE;
  PushSdl(e);
}

bool PresentPixels(HWND wnd, const uint8_t* rgba, int width, int height) {
  if (!Alive(wnd) || !rgba || width <= 0 || height <= 0) return false;
  // This surface belongs to SDL and the window, so it is not freed here, unlike source below.
  SDL_Surface* target = SDL_GetWindowSurface(wnd->Sdl);
  if (!target) return false;
  // Wraps the caller's pixels without copying them, so rgba must stay valid until the blit is
  // done. The const_cast only satisfies SDL's signature, as the blit just reads its source.
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(rgba), width, height, 32,
                                                           width * 4, SDL_PIXELFORMAT_RGBA32);
  if (!source) return false;
  // With both rectangles null the whole picture is stretched over the whole window, whatever its
  // proportions.
  const bool ok = SDL_BlitScaled(source, nullptr, target, nullptr) == 0 && SDL_UpdateWindowSurface(wnd->Sdl) == 0;
  SDL_FreeSurface(source);
  return ok;
}

// The pointer is an SDL_Window, not the window system's own handle, and it stays owned by wnd.
void* PlatformNativeWindow(HWND wnd) { return Alive(wnd) ? wnd->Sdl : nullptr; }
