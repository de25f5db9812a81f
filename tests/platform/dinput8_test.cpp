// The DirectInput stand-in fed by scripted SDL events.
#include "platform/dinput8.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <array>

namespace {

// Queues hand-made SDL events and reads them back through DirectInput keyboard and mouse devices
// to check the translation. SetUp creates the input object and both devices, then gives each a
// data format and cooperative level before acquiring it. The static helpers push one event each,
// and Keys and Mouse take a snapshot with GetDeviceState. No test pumps the SDL queue itself, so
// the device calls have to pick the events up. Reading the mouse also uses up its movement, so the
// number and order of reads matter.
class SdlInput : public ::testing::Test {
 protected:
  void SetUp() override {
    void* object = nullptr;
    ASSERT_EQ(DI_OK, DirectInput8Create(nullptr, DIRECTINPUT_VERSION, IID_IDirectInput8A, &object, nullptr));
    input_ = static_cast<IDirectInput8*>(object);
    ASSERT_EQ(DI_OK, input_->CreateDevice(GUID_SysKeyboard, &keyboard_, nullptr));
    ASSERT_EQ(DI_OK, input_->CreateDevice(GUID_SysMouse, &mouse_, nullptr));
    ASSERT_EQ(DI_OK, keyboard_->SetDataFormat(&c_dfDIKeyboard));
    ASSERT_EQ(DI_OK, mouse_->SetDataFormat(&c_dfDIMouse2));
    for (auto* device : {keyboard_, mouse_}) {
      ASSERT_EQ(DI_OK, device->SetCooperativeLevel(nullptr, DISCL_NONEXCLUSIVE | DISCL_BACKGROUND));
      ASSERT_EQ(DI_OK, device->Acquire());
    }
  }
  // GoogleTest runs this even when an ASSERT in SetUp failed, so some of the pointers may still be
  // null.
  void TearDown() override {
    if (keyboard_) keyboard_->Release();
    if (mouse_) mouse_->Release();
    if (input_) input_->Release();
  }

  static void Key(SDL_Scancode code, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = code;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    // SDL_PushEvent returns 1 only when the event was queued; 0 means it was filtered out and a
    // negative value is an error.
    ASSERT_EQ(1, SDL_PushEvent(&e));
  }
  static void Button(int sdl_button, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = static_cast<Uint8>(sdl_button);
    ASSERT_EQ(1, SDL_PushEvent(&e));
  }
  static void Motion(int dx, int dy) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    ASSERT_EQ(1, SDL_PushEvent(&e));
  }
  static void Wheel(float notches, bool flipped = false) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    // The cast drops fractions, so half a notch leaves y at 0 and only preciseY carries the 0.5.
    e.wheel.y = static_cast<Sint32>(notches);
    e.wheel.preciseY = notches;
    e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    ASSERT_EQ(1, SDL_PushEvent(&e));
  }
  std::array<uint8_t, 256> Keys() {
    std::array<uint8_t, 256> keys{};
    // The keyboard format is 256 bytes, one per key code, with 0x80 set while the key is down.
    // ASSERT can't be used in a function that returns a value.
    EXPECT_EQ(DI_OK, keyboard_->GetDeviceState(256, keys.data()));
    return keys;
  }
  DIMOUSESTATE2 Mouse() {
    DIMOUSESTATE2 state;
    EXPECT_EQ(DI_OK, mouse_->GetDeviceState(sizeof state, &state));
    return state;
  }

  IDirectInput8* input_ = nullptr;
  IDirectInputDevice8* keyboard_ = nullptr;
  IDirectInputDevice8* mouse_ = nullptr;
};

TEST_F(SdlInput, KeysArriveAsSetOneScanCodes) {
  // The second number is the index into the key array. Extended keys sit 128 above their base scan
  // code: Enter is 28 and keypad Enter 28 + 128 = 156.
  const std::pair<SDL_Scancode, int> cases[] = {
      {SDL_SCANCODE_ESCAPE, 1},    {SDL_SCANCODE_I, 23},       {SDL_SCANCODE_RETURN, 28},
      {SDL_SCANCODE_LSHIFT, 42},   {SDL_SCANCODE_RSHIFT, 54},  {SDL_SCANCODE_SPACE, 57},
      {SDL_SCANCODE_F1, 59},       {SDL_SCANCODE_F5, 63},      {SDL_SCANCODE_F9, 67},
      {SDL_SCANCODE_F12, 88},      {SDL_SCANCODE_UP, 200},     {SDL_SCANCODE_PAGEUP, 201},
      {SDL_SCANCODE_LEFT, 203},    {SDL_SCANCODE_RIGHT, 205},  {SDL_SCANCODE_DOWN, 208},
      {SDL_SCANCODE_PAGEDOWN, 209}, {SDL_SCANCODE_A, 30},      {SDL_SCANCODE_Z, 44},
      {SDL_SCANCODE_1, 2},         {SDL_SCANCODE_0, 11},       {SDL_SCANCODE_KP_ENTER, 156},
      {SDL_SCANCODE_RCTRL, 157},
  };
  for (const auto& [sdl, code] : cases) {
    SCOPED_TRACE(code);
    Key(sdl, true);
    auto keys = Keys();
    EXPECT_EQ(0x80, keys[code]);
    EXPECT_EQ(0x80, Keys()[code]) << "a held key reads down on every read";
    Key(sdl, false);
    keys = Keys();
    EXPECT_EQ(0, keys[code]);
  }
  // With each key released the whole array must be clear, which also catches a key that had set a
  // second entry.
  for (int v : Keys()) EXPECT_EQ(0, v);
}

TEST_F(SdlInput, ButtonsMapToLeftRightMiddleAndFurther) {
  // SDL numbers the middle button before the right one, while DirectInput puts right at 1 and
  // middle at 2, so subtracting 1 is not enough.
  const std::pair<int, int> cases[] = {{SDL_BUTTON_LEFT, 0}, {SDL_BUTTON_RIGHT, 1}, {SDL_BUTTON_MIDDLE, 2},
                                       {SDL_BUTTON_X1, 3}, {SDL_BUTTON_X2, 4}};
  for (const auto& [sdl, index] : cases) {
    SCOPED_TRACE(index);
    Button(sdl, true);
    const DIMOUSESTATE2 down = Mouse();
    // Checks all eight slots, so a press that leaks into another button fails too.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(i == index ? 0x80 : 0, down.rgbButtons[i]);
    Button(sdl, false);
    EXPECT_EQ(0, Mouse().rgbButtons[index]);
  }
}

TEST_F(SdlInput, MotionAndWheelAreRelativeToThePreviousRead) {
  // Events between two reads are summed: 5 + 2 = 7 and -3 + 1 = -2. A wheel notch counts 120, so
  // two give 240.
  Motion(5, -3);
  Motion(2, 1);
  Wheel(2);
  DIMOUSESTATE2 state = Mouse();
  EXPECT_EQ(7, state.lX);
  EXPECT_EQ(-2, state.lY);
  EXPECT_EQ(240, state.lZ);
  // Nothing was pushed since the last read, so the movement must be back at zero instead of being
  // reported twice.
  state = Mouse();
  EXPECT_EQ(0, state.lX);
  EXPECT_EQ(0, state.lY);
  EXPECT_EQ(0, state.lZ);
  Wheel(1, true);  // a flipped report turns the other way
  EXPECT_EQ(-120, Mouse().lZ);
  Wheel(0.5f);  // half notches add up
  EXPECT_EQ(60, Mouse().lZ);
}

TEST_F(SdlInput, FocusLossClearsKeysButtonsAndMovement) {
  Key(SDL_SCANCODE_LEFT, true);
  Button(SDL_BUTTON_LEFT, true);
  Motion(10, 10);
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  // Queued last, so it has to wipe the presses and motion before it. No release events follow, and
  // without the reset the key and button would stay down.
  ASSERT_EQ(1, SDL_PushEvent(&e));
  EXPECT_EQ(0, Keys()[DIK_LEFT]);
  // The keyboard was read first, so the focus loss must reach the mouse state even if that read
  // already drained the queue.
  const DIMOUSESTATE2 state = Mouse();
  EXPECT_EQ(0, state.rgbButtons[0]);
  EXPECT_EQ(0, state.lX);
}

TEST_F(SdlInput, ReadsNeedAnAcquiredDeviceAndTheFormatSize) {
  std::array<uint8_t, 256> keys{};
  // The device is still acquired here, so the wrong size alone causes the error. The read after
  // Unacquire passes the right size to isolate the other cause.
  EXPECT_EQ(DIERR_INVALIDPARAM, keyboard_->GetDeviceState(20, keys.data()));
  keyboard_->Unacquire();
  EXPECT_EQ(DIERR_NOTACQUIRED, keyboard_->GetDeviceState(256, keys.data()));
  // The two flags contradict each other; a caller must choose one.
  EXPECT_EQ(DIERR_INVALIDPARAM, keyboard_->SetCooperativeLevel(nullptr, DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE));
  DIDEVCAPS caps;
  EXPECT_EQ(DI_OK, mouse_->GetCapabilities(&caps));
  EXPECT_TRUE(caps.dwFlags & DIDC_ATTACHED);
  IDirectInputDevice8* other = nullptr;
  // An interface id is not a device id, so no device may be created for it.
  EXPECT_EQ(DIERR_DEVICENOTREG, input_->CreateDevice(IID_IDirectInput8A, &other, nullptr));
  EXPECT_EQ(nullptr, other);
}

TEST(DirectInput8Create, RefusesOtherVersions) {
  // Starts non-null so that the final check proves the refused call cleared the output.
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(DIERR_OLDDIRECTINPUTVERSION, DirectInput8Create(nullptr, 0x0700, IID_IDirectInput8A, &object, nullptr));
  EXPECT_EQ(nullptr, object);
}

}  // namespace
