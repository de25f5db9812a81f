// TKVInputEngine over a scripted DirectInput and over the SDL-fed one.
#include "engine/u_input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/rtl.h"

namespace {

// ---- A scripted DirectInput ----

struct Script {
  // A failing value makes FakeCreate return before it builds anything, so live_objects stays at 0.
  HRESULT create = DI_OK;
  bool mouse_attached = true;
  // Answers the keyboard's first Acquire, and later ones whenever keyboard_reacquires is empty.
  HRESULT keyboard_acquire = DI_OK;
  // Results of successive reads; an empty queue reads DI_OK.
  std::deque<HRESULT> keyboard_reads, mouse_reads;
  // Used only from the second Acquire on, so a test can let set-up succeed and still make the
  // recovery after a lost read fail.
  std::deque<HRESULT> keyboard_reacquires;
  uint8_t keys[256] = {};
  DIMOUSESTATE2 mouse{};
  std::vector<std::string> log;
  // Raised by the constructor of either fake and lowered on its last Release, so a forgotten or
  // doubled Release leaves a count other than zero.
  int live_objects = 0;
};
// FakeCreate is a plain function with no context argument, so the fakes find their script here. It
// must be set before a fake is built, as their constructors write through it.
Script* script = nullptr;

// Plays both devices: keyboard_ picks the log prefix, the queue of read results and the buffer
// copied out, and only the keyboard can be made to fail an Acquire.
class FakeDevice : public IDirectInputDevice8 {
 public:
  explicit FakeDevice(bool keyboard) : keyboard_(keyboard) { ++script->live_objects; }
  DWORD AddRef() override { return ++refs_; }
  DWORD Release() override {
    if (--refs_ == 0) {
      --script->live_objects;
      delete this;
      // The member is gone after the delete, so the zero is written out and not read from refs_.
      return 0;
    }
    return refs_;
  }
  HRESULT GetCapabilities(DIDEVCAPS* caps) override {
    caps->dwFlags = script->mouse_attached ? DIDC_ATTACHED : 0;
    return DI_OK;
  }
  HRESULT SetDataFormat(const DIDATAFORMAT* format) override {
    Log("format " + std::to_string(format->dwDataSize));
    return DI_OK;
  }
  HRESULT SetCooperativeLevel(HWND, DWORD flags) override {
    Log("level " + std::to_string(flags));
    return DI_OK;
  }
  HRESULT Acquire() override {
    Log("acquire");
    if (!keyboard_) return DI_OK;
    if (acquired_ && !script->keyboard_reacquires.empty()) return Pop(script->keyboard_reacquires);
    acquired_ = true;
    return script->keyboard_acquire;
  }
  HRESULT Unacquire() override {
    Log("unacquire");
    return DI_OK;
  }
  HRESULT GetDeviceState(DWORD size, void* data) override {
    Log("read");
    const HRESULT hr = Pop(keyboard_ ? script->keyboard_reads : script->mouse_reads);
    // A failed read leaves the caller's buffer untouched. If a test then sees cleared keys, the
    // engine cleared them.
    if (FAILED(hr)) return hr;
    if (keyboard_) {
      EXPECT_EQ(256u, size);
      std::memcpy(data, script->keys, 256);
    } else {
      EXPECT_EQ(sizeof(DIMOUSESTATE2), size);
      std::memcpy(data, &script->mouse, sizeof script->mouse);
    }
    return hr;
  }

 private:
  static HRESULT Pop(std::deque<HRESULT>& q) {
    if (q.empty()) return DI_OK;
    const HRESULT hr = q.front();
    q.pop_front();
    return hr;
  }
  void Log(const std::string& what) { script->log.push_back((keyboard_ ? "keyboard " : "mouse ") + what); }
  bool keyboard_;
  bool acquired_ = false;
  // Starts at 1 for the reference CreateDevice hands out, so one Release by its owner destroys the
  // device.
  DWORD refs_ = 1;
};

class FakeInput : public IDirectInput8 {
 public:
  FakeInput() { ++script->live_objects; }
  DWORD AddRef() override { return ++refs_; }
  DWORD Release() override {
    if (--refs_ == 0) {
      --script->live_objects;
      delete this;
      return 0;
    }
    return refs_;
  }
  HRESULT CreateDevice(REFGUID guid, IDirectInputDevice8** out, void*) override {
    *out = new FakeDevice(guid == GUID_SysKeyboard);
    return DI_OK;
  }

 private:
  DWORD refs_ = 1;
};

HRESULT FakeCreate(HINSTANCE, DWORD version, REFIID, void** out, void*) {
  EXPECT_EQ(0x0800u, version);
  if (FAILED(script->create)) return script->create;
  *out = static_cast<IDirectInput8*>(new FakeInput);
  return DI_OK;
}

// Swaps the creation function for each test and puts the saved one back, so tests outside this
// fixture get the usual DirectInput.
class ScriptedInput : public ::testing::Test {
 protected:
  void SetUp() override {
    script = &script_;
    saved_ = DirectInput8CreateProc;
    DirectInput8CreateProc = FakeCreate;
  }
  void TearDown() override {
    DirectInput8CreateProc = saved_;
    // An engine local to the test body is already destroyed when this runs, so the count covers
    // its destructor as well.
    EXPECT_EQ(0, script_.live_objects) << "every interface released";
    script = nullptr;
  }
  Script script_;
  TDirectInput8CreateProc saved_ = nullptr;
};

TEST_F(ScriptedInput, SetUpOrderAndReadiness) {
  {
    // The inner scope ends the engine's life before the last check, which needs the destructor to
    // have cleared ActiveInputEngine.
    TKVInputEngine input(nullptr);
    EXPECT_TRUE(input.Ready);
    EXPECT_EQ(1.0f, input.WheelScale);
    EXPECT_EQ(&input, ActiveInputEngine);
    // The sizes are 256 key bytes and the 20 bytes of DIMOUSESTATE2: three 4-byte axes and eight
    // buttons.
    const std::vector<std::string> expected = {"keyboard format 256", "keyboard level 10", "keyboard acquire",
                                               "mouse format 20",     "mouse level 10",    "mouse acquire"};
    EXPECT_EQ(expected, script_.log);
  }
  EXPECT_EQ(nullptr, ActiveInputEngine);
}

TEST_F(ScriptedInput, AFailedSetUpLeavesEverythingUnpressed) {
  struct Case {
    const char* name;
    void (*arrange)(Script&);
  } cases[] = {
      {"library missing", [](Script&) { DirectInput8CreateProc = nullptr; }},
      {"creation fails", [](Script& s) { s.create = E_FAIL; }},
      {"keyboard not acquired", [](Script& s) { s.keyboard_acquire = E_FAIL; }},
      {"no mouse attached", [](Script& s) { s.mouse_attached = false; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // This also zeroes live_objects, which is right only because the previous case's engine died
    // at the end of its iteration. The creation function is reset too, since the first case nulls
    // it.
    script_ = Script{};
    DirectInput8CreateProc = FakeCreate;
    c.arrange(script_);
    // Key and button are down in the script, so a false answer below means that no state was taken
    // over, not that nothing was pressed.
    script_.keys[DIK_SPACE] = 0x80;
    script_.mouse.rgbButtons[0] = 0x80;
    TKVInputEngine input(nullptr);
    EXPECT_FALSE(input.Ready);
    EXPECT_EQ(E_FAIL, input.Update());
    EXPECT_FALSE(input.IsKeyDown(DIK_SPACE));
    EXPECT_FALSE(input.IsMouseButtonDown(0));
    if (std::string(c.name) == "keyboard not acquired") {
      for (const auto& line : script_.log) EXPECT_EQ(0u, line.rfind("keyboard", 0)) << "mouse never tried";
    }
  }
}

TEST_F(ScriptedInput, QueriesAnswerFromTheLastUpdate) {
  TKVInputEngine input(nullptr);
  script_.keys[DIK_UP] = 0x80;
  script_.keys[DIK_SPACE] = 0x7F;  // only bit 7 counts
  script_.mouse.rgbButtons[1] = 0x80;
  script_.mouse.lZ = 240;
  EXPECT_FALSE(input.IsKeyDown(DIK_UP)) << "nothing read yet";
  ASSERT_EQ(DI_OK, input.Update());
  // Releasing the key in the script must not show until the next Update, since queries read the
  // stored state and not the device.
  script_.keys[DIK_UP] = 0;
  EXPECT_TRUE(input.IsKeyDown(DIK_UP));
  EXPECT_FALSE(input.IsKeyDown(DIK_SPACE));
  EXPECT_TRUE(input.IsMouseButtonDown(1));
  EXPECT_FALSE(input.IsMouseButtonDown(0));
  EXPECT_EQ(240.0f, input.WheelDelta());
  // DIMOUSESTATE2 holds buttons 0 to 7, so 8 is the first index out of range.
  EXPECT_THROW(input.IsMouseButtonDown(8), ERangeError);
  script_.mouse.lZ = 0;
  ASSERT_EQ(DI_OK, input.Update());
  EXPECT_FALSE(input.IsKeyDown(DIK_UP));
  EXPECT_EQ(0.0f, input.WheelDelta());
}

TEST_F(ScriptedInput, LostInputIsAcquiredAgainOnce) {
  TKVInputEngine input(nullptr);
  script_.keys[DIK_LEFT] = 0x80;
  script_.keyboard_reads = {DIERR_INPUTLOST};
  // Drops the set-up calls, so that the comparison below covers one Update alone.
  script_.log.clear();
  EXPECT_EQ(DI_OK, input.Update());
  EXPECT_TRUE(input.IsKeyDown(DIK_LEFT));
  const std::vector<std::string> expected = {"keyboard read", "keyboard acquire", "keyboard read", "mouse read"};
  EXPECT_EQ(expected, script_.log);
}

TEST_F(ScriptedInput, AFailedReadClearsThatDeviceAndIsReported) {
  TKVInputEngine input(nullptr);
  script_.keys[DIK_LEFT] = 0x80;
  script_.mouse.rgbButtons[0] = 0x80;
  // A nonzero axis value shows whether the whole mouse state is cleared or just its buttons.
  script_.mouse.lX = 9;
  ASSERT_EQ(DI_OK, input.Update());
  ASSERT_TRUE(input.IsKeyDown(DIK_LEFT));

  struct Case {
    const char* name;
    std::deque<HRESULT> keyboard, reacquire, mouse;
    HRESULT expected;
    bool keys_cleared, mouse_cleared;
  } cases[] = {
      {"keyboard read fails", {E_FAIL}, {}, {}, E_FAIL, true, false},
      {"recovery fails", {DIERR_INPUTLOST}, {DIERR_NOTACQUIRED}, {}, DIERR_NOTACQUIRED, true, false},
      {"second read fails", {DIERR_INPUTLOST, DIERR_INPUTLOST}, {}, {}, DIERR_INPUTLOST, true, false},
      {"mouse lost for good", {}, {}, {DIERR_INPUTLOST, E_FAIL}, E_FAIL, false, true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Refills both states, so a clearing left over from the previous case can't pass for this one.
    // It also proves that the earlier case used up its queued results, as a leftover failure would
    // surface here.
    ASSERT_EQ(DI_OK, input.Update());  // a good read first
    script_.keyboard_reads = c.keyboard;
    script_.keyboard_reacquires = c.reacquire;
    script_.mouse_reads = c.mouse;
    EXPECT_EQ(c.expected, input.Update());
    EXPECT_EQ(!c.keys_cleared, input.IsKeyDown(DIK_LEFT));
    EXPECT_EQ(!c.mouse_cleared, input.IsMouseButtonDown(0));
    EXPECT_EQ(c.mouse_cleared ? 0 : 9, input.MouseState.lX);
  }
}

TEST_F(ScriptedInput, ShutdownReleasesAndStopsAnswering) {
  TKVInputEngine input(nullptr);
  script_.keys[DIK_ESCAPE] = 0x80;
  ASSERT_EQ(DI_OK, input.Update());
  input.Shutdown();
  EXPECT_FALSE(input.IsKeyDown(DIK_ESCAPE));
  EXPECT_EQ(E_FAIL, input.Update());
  // The engine is still in scope, so Shutdown itself released everything. TearDown then checks
  // that the destructor did not release a second time.
  EXPECT_EQ(0, script_.live_objects);
}

// The real stand-in comes up ready and reads without failure.
TEST(InputOnSdl, SetsUpAndReads) {
  // Runs without the fixture and so depends on DirectInput8CreateProc holding its usual value.
  TKVInputEngine input(nullptr);
  ASSERT_TRUE(input.Ready);
  EXPECT_EQ(DI_OK, input.Update());
  EXPECT_EQ(0.0f, input.WheelDelta());
}

}  // namespace
