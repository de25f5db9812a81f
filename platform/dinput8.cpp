// The keyboard and mouse devices read what an SDL event watch collected. The
// watch sees every event as it enters SDL's queue (pumped by the window layer
// or pushed by a program), so it needs no message loop of its own.
#include "platform/dinput8.h"

#include <SDL2/SDL.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

// These ids are compared by value: DirectInput8Create checks the first, CreateDevice picks the
// device by the other two.
const GUID IID_IDirectInput8A = {0x52504449, 0x0008, 0x0001, {'K', 'V', 'I', 'N', 'P', 'U', 'T', '8'}};
const GUID GUID_SysKeyboard = {0x52504449, 0x0001, 0x0002, {'K', 'E', 'Y', 'B', 'O', 'A', 'R', 'D'}};
const GUID GUID_SysMouse = {0x52504449, 0x0001, 0x0003, {'M', 'O', 'U', 'S', 'E', 0, 0, 0}};

// Only the fourth value counts here: SetDataFormat compares it with the size of the device's
// state, 256 or 20 bytes.
const DIDATAFORMAT c_dfDIKeyboard = {sizeof(DIDATAFORMAT), 0, 0, 256, 0, nullptr};
const DIDATAFORMAT c_dfDIMouse2 = {sizeof(DIDATAFORMAT), 0, 0, sizeof(DIMOUSESTATE2), 0, nullptr};

namespace {

// ---- Scan codes ----

std::array<BYTE, SDL_NUM_SCANCODES> BuildScanCodeTable() {
  // Zero-filled at the start, so a key that no step below names keeps 0, meaning no scan code.
  std::array<BYTE, SDL_NUM_SCANCODES> t{};
  // Letters in keyboard rows, as set 1 numbers them.
  const char* rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  // Set 1 numbers keys by position along a row, while SDL numbers letters by the alphabet. S is at
  // index 1 of the second row, so it gets 0x1E + 1 = 0x1F.
  const BYTE row_start[] = {0x10, 0x1E, 0x2C};
  for (int r = 0; r < 3; ++r)
    for (int i = 0; rows[r][i]; ++i)
      t.at(SDL_SCANCODE_A + (rows[r][i] - 'A')) = static_cast<BYTE>(row_start[r] + i);
  // Digits 1 to 9 become 0x02 to 0x0A. 0 is set apart because SDL puts it after 9, and its code is
  // 0x0B.
  for (int i = 0; i < 9; ++i) t.at(SDL_SCANCODE_1 + i) = static_cast<BYTE>(0x02 + i);
  t.at(SDL_SCANCODE_0) = 0x0B;
  // Stops at F10 (0x44): F11 and F12 do not continue the run and stand in the pairs below.
  for (int i = 0; i < 10; ++i) t.at(SDL_SCANCODE_F1 + i) = static_cast<BYTE>(0x3B + i);
  const std::pair<SDL_Scancode, BYTE> pairs[] = {
      {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_MINUS, 0x0C}, {SDL_SCANCODE_EQUALS, 0x0D},
      {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F}, {SDL_SCANCODE_LEFTBRACKET, 0x1A},
      {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_LCTRL, 0x1D},
      {SDL_SCANCODE_SEMICOLON, 0x27}, {SDL_SCANCODE_APOSTROPHE, 0x28}, {SDL_SCANCODE_GRAVE, 0x29},
      {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_BACKSLASH, 0x2B}, {SDL_SCANCODE_COMMA, 0x33},
      {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35}, {SDL_SCANCODE_RSHIFT, 0x36},
      {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_LALT, 0x38}, {SDL_SCANCODE_SPACE, 0x39},
      {SDL_SCANCODE_CAPSLOCK, 0x3A}, {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_SCROLLLOCK, 0x46},
      {SDL_SCANCODE_KP_7, 0x47}, {SDL_SCANCODE_KP_8, 0x48}, {SDL_SCANCODE_KP_9, 0x49},
      {SDL_SCANCODE_KP_MINUS, 0x4A}, {SDL_SCANCODE_KP_4, 0x4B}, {SDL_SCANCODE_KP_5, 0x4C},
      {SDL_SCANCODE_KP_6, 0x4D}, {SDL_SCANCODE_KP_PLUS, 0x4E}, {SDL_SCANCODE_KP_1, 0x4F},
      {SDL_SCANCODE_KP_2, 0x50}, {SDL_SCANCODE_KP_3, 0x51}, {SDL_SCANCODE_KP_0, 0x52},
      {SDL_SCANCODE_KP_PERIOD, 0x53}, {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_F11, 0x57},
      {SDL_SCANCODE_F12, 0x58}, {SDL_SCANCODE_F13, 0x64}, {SDL_SCANCODE_F14, 0x65},
      {SDL_SCANCODE_F15, 0x66},
      // Extended keys: their set-1 code after the E0 prefix, plus 128.
      {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_RCTRL, 0x9D}, {SDL_SCANCODE_KP_DIVIDE, 0xB5},
      {SDL_SCANCODE_PRINTSCREEN, 0xB7}, {SDL_SCANCODE_RALT, 0xB8}, {SDL_SCANCODE_PAUSE, 0xC5},
      {SDL_SCANCODE_HOME, 0xC7}, {SDL_SCANCODE_UP, 0xC8}, {SDL_SCANCODE_PAGEUP, 0xC9},
      {SDL_SCANCODE_LEFT, 0xCB}, {SDL_SCANCODE_RIGHT, 0xCD}, {SDL_SCANCODE_END, 0xCF},
      {SDL_SCANCODE_DOWN, 0xD0}, {SDL_SCANCODE_PAGEDOWN, 0xD1}, {SDL_SCANCODE_INSERT, 0xD2},
      {SDL_SCANCODE_DELETE, 0xD3}, {SDL_SCANCODE_LGUI, 0xDB}, {SDL_SCANCODE_RGUI, 0xDC},
      {SDL_SCANCODE_APPLICATION, 0xDD},
  };
  for (const auto& [sdl, code] : pairs) t.at(sdl) = code;
  return t;
}

// Built on the first call and shared afterwards; C++ makes the initialisation of a local static
// thread-safe.
const std::array<BYTE, SDL_NUM_SCANCODES>& ScanCodeTable() {
  static const auto table = BuildScanCodeTable();
  return table;
}

// SDL numbers buttons left 1, middle 2, right 3, X1 4, X2 5; DirectInput left 0, right 1, middle 2.
int ButtonIndexOfSdlButton(int sdl_button) {
  switch (sdl_button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    // X1 (4) becomes 3 and button 8 becomes 7, the last of the eight slots. Other numbers give -1,
    // which TakeEvent ignores.
    default: return sdl_button >= 4 && sdl_button <= 8 ? sdl_button - 1 : -1;
  }
}

// ---- What the events told ----

struct TInputFeed {
  // Guards all the fields below, since SDL can run an event watch on whichever thread adds the
  // event while another thread reads a device.
  std::mutex lock;
  std::array<BYTE, 256> keys{};
  std::array<BYTE, 8> buttons{};
  LONG dx = 0, dy = 0;
  float wheel = 0;  // in DirectInput units; whole units are handed out, the rest kept
  // Live DirectInput objects; the event watch is installed while this is above 0.
  int users = 0;

  // The caller holds the lock. The user count is left alone, because a loss of focus must not end
  // the feed.
  void ClearAll() {
    keys.fill(0);
    buttons.fill(0);
    dx = dy = 0;
    wheel = 0;
  }
};

// One feed for the whole process, so two mouse devices share the movement and a read by one takes
// it from the other.
TInputFeed& Feed() {
  static TInputFeed feed;
  return feed;
}

// Keys and buttons are stored as their latest state, movement and wheel as sums that grow until a
// mouse read or a reset. The caller holds the lock.
void TakeEvent(TInputFeed& f, const SDL_Event& e) {
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const BYTE code = ScanCodeOfSdlScancode(e.key.keysym.scancode);
      // Code 0 is skipped, so keys without a scan code do not all land in slot 0. A repeated
      // key-down just stores 0x80 again.
      if (code != 0) f.keys[code] = e.type == SDL_KEYDOWN ? 0x80 : 0;
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const int index = ButtonIndexOfSdlButton(e.button.button);
      if (index >= 0) f.buttons.at(index) = e.type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0;
      break;
    }
    case SDL_MOUSEMOTION:
      f.dx += e.motion.xrel;
      f.dy += e.motion.yrel;
      break;
    case SDL_MOUSEWHEEL: {
      // The precise value keeps fractions of a notch from smooth wheels and touchpads; the whole
      // count steps in when it is zero.
      float notches = e.wheel.preciseY != 0.0f ? e.wheel.preciseY : static_cast<float>(e.wheel.y);
      // A flipped wheel reports the opposite sign; negating it keeps positive as away from the
      // user.
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      f.wheel += notches * 120.0f;
      break;
    }
    case SDL_WINDOWEVENT:
      // Keys released while another window has the focus send no key-up here, so without this they
      // would stay down.
      if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) f.ClearAll();
      break;
    default:
      break;
  }
}

// Locks for the whole update, so a reader never sees half an event. SDL ignores the return value
// of a watch.
int SDLCALL WatchEvent(void*, SDL_Event* event) {
  TInputFeed& f = Feed();
  std::lock_guard guard(f.lock);
  TakeEvent(f, *event);
  return 1;
}

// Each success must be paired with one StopFeed; on failure nothing is held and the user count is
// unchanged.
bool StartFeed() {
  if (SDL_InitSubSystem(SDL_INIT_EVENTS) != 0) return false;
  TInputFeed& f = Feed();
  std::lock_guard guard(f.lock);
  // Only the first user clears the state and adds the watch. A second watch would count every
  // movement twice, and a later clear would drop keys that are held.
  if (f.users++ == 0) {
    f.ClearAll();
    SDL_AddEventWatch(WatchEvent, nullptr);
  }
  return true;
}

// The last user removes the watch before SDL's event subsystem is given back. SDL counts its
// subsystem users too, so other parts of the program keep theirs.
void StopFeed() {
  {
    TInputFeed& f = Feed();
    std::lock_guard guard(f.lock);
    if (--f.users == 0) SDL_DelEventWatch(WatchEvent, nullptr);
  }
  SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

// ---- Objects ----

template <class Interface>
class TCounted : public Interface {
 public:
  DWORD AddRef() override { return ++refs_; }
  // The count is copied to a local because the object may be gone by the return.
  DWORD Release() override {
    const DWORD left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<DWORD> refs_{1};
};

// Stands for one successful StartFeed, which its destructor undoes. Each device holds a reference
// to it, so the feed outlives a caller's early Release of this object.
class TSdlDirectInput : public TCounted<IDirectInput8> {
 public:
  ~TSdlDirectInput() override { StopFeed(); }
  HRESULT CreateDevice(REFGUID device, IDirectInputDevice8** out, void* outer) override;
};

enum class TDeviceKind { Keyboard, Mouse };

class TSdlDevice : public TCounted<IDirectInputDevice8> {
 public:
  TSdlDevice(TSdlDirectInput* owner, TDeviceKind kind) : owner_(owner), kind_(kind) { owner_->AddRef(); }
  // May delete the owner, and with it stop the feed, if this was the last reference.
  ~TSdlDevice() override { owner_->Release(); }

  // The caller must fill in dwSize before the call; a different size is refused and nothing is
  // written.
  HRESULT GetCapabilities(DIDEVCAPS* caps) override {
    if (!caps || caps->dwSize != sizeof(DIDEVCAPS)) return DIERR_INVALIDPARAM;
    caps->dwFlags = DIDC_ATTACHED;  // SDL always keeps a keyboard and a mouse state
    caps->dwAxes = kind_ == TDeviceKind::Mouse ? 3 : 0;
    caps->dwButtons = kind_ == TDeviceKind::Mouse ? 8 : 256;
    return DI_OK;
  }
  HRESULT SetDataFormat(const DIDATAFORMAT* format) override {
    // The format cannot change while the device is acquired, and its size must match the device: a
    // mouse format on a keyboard fails.
    if (!format || acquired_ || format->dwDataSize != ExpectedSize()) return DIERR_INVALIDPARAM;
    format_set_ = true;
    return DI_OK;
  }
  HRESULT SetCooperativeLevel(HWND, DWORD flags) override {
    // Exactly one flag of each pair is required: 1 + 4 = 5 passes, while 1 + 2 = 3 fails because
    // it names both modes and no scope.
    const bool one_mode = ((flags & DISCL_EXCLUSIVE) != 0) != ((flags & DISCL_NONEXCLUSIVE) != 0);
    const bool one_scope = ((flags & DISCL_FOREGROUND) != 0) != ((flags & DISCL_BACKGROUND) != 0);
    return one_mode && one_scope ? DI_OK : DIERR_INVALIDPARAM;
  }
  HRESULT Acquire() override {
    if (!format_set_) return DIERR_INVALIDPARAM;
    // Skipped when already acquired, so calling Acquire every frame does not throw away movement
    // that has not been read yet.
    if (!acquired_ && kind_ == TDeviceKind::Mouse) {  // movement counts from here
      TInputFeed& f = Feed();
      std::lock_guard guard(f.lock);
      f.dx = f.dy = 0;
      f.wheel = 0;
    }
    acquired_ = true;
    return DI_OK;
  }
  HRESULT Unacquire() override {
    acquired_ = false;
    return DI_OK;
  }
  HRESULT GetDeviceState(DWORD size, void* data) override {
    // Wrong arguments are reported before a missing Acquire, so a bad size gives
    // DIERR_INVALIDPARAM in either state.
    if (!data || size != ExpectedSize()) return DIERR_INVALIDPARAM;
    if (!acquired_) return DIERR_NOTACQUIRED;
    TInputFeed& f = Feed();
    std::lock_guard guard(f.lock);
    if (kind_ == TDeviceKind::Keyboard) {
      std::memcpy(data, f.keys.data(), f.keys.size());
    } else {
      DIMOUSESTATE2 state;
      // Reading and zeroing happen under one lock, so movement that arrives between two reads is
      // counted once. Buttons are only copied, since they are states and not sums.
      state.lX = std::exchange(f.dx, 0);
      state.lY = std::exchange(f.dy, 0);
      // Cuts toward zero and keeps the rest: a sum of 60.5 hands out 60 and leaves 0.5, and -1.5
      // hands out -1 and leaves -0.5. Slow scrolling therefore still adds up.
      state.lZ = static_cast<LONG>(std::trunc(f.wheel));
      f.wheel -= static_cast<float>(state.lZ);
      std::memcpy(state.rgbButtons, f.buttons.data(), f.buttons.size());
      std::memcpy(data, &state, sizeof state);
    }
    return DI_OK;
  }

 private:
  DWORD ExpectedSize() const { return kind_ == TDeviceKind::Keyboard ? 256 : sizeof(DIMOUSESTATE2); }

  TSdlDirectInput* owner_;
  TDeviceKind kind_;
  bool format_set_ = false;
  bool acquired_ = false;
};

// A new device starts with one reference, which belongs to the caller. For an unknown id *out
// stays nullptr.
HRESULT TSdlDirectInput::CreateDevice(REFGUID device, IDirectInputDevice8** out, void*) {
  if (!out) return DIERR_INVALIDPARAM;
  *out = nullptr;
  if (device == GUID_SysKeyboard) {
    *out = new TSdlDevice(this, TDeviceKind::Keyboard);
  } else if (device == GUID_SysMouse) {
    *out = new TSdlDevice(this, TDeviceKind::Mouse);
  } else {
    return DIERR_DEVICENOTREG;
  }
  return DI_OK;
}

}  // namespace

// The range check comes first because the table is then indexed without one; values outside it
// give 0, like keys without a code.
BYTE ScanCodeOfSdlScancode(int sdl_scancode) {
  if (sdl_scancode < 0 || sdl_scancode >= SDL_NUM_SCANCODES) return 0;
  return ScanCodeTable()[static_cast<size_t>(sdl_scancode)];
}

HRESULT DirectInput8Create(HINSTANCE, DWORD version, REFIID interface_id, void** out, void*) {
  if (!out) return DIERR_INVALIDPARAM;
  *out = nullptr;
  if (version != DIRECTINPUT_VERSION) return DIERR_OLDDIRECTINPUTVERSION;
  if (!(interface_id == IID_IDirectInput8A)) return DIERR_NOINTERFACE;
  // Must come before the object is made, because the object's destructor calls StopFeed. The
  // checks above return earlier, so a refused call leaves the feed untouched.
  if (!StartFeed()) return E_FAIL;
  *out = static_cast<IDirectInput8*>(new TSdlDirectInput);
  return DI_OK;
}
