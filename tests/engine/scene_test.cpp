// The render window and loop on the recording fake Direct3D: device choice,
// present parameters, the order of the device-object calls, lost and failing
// frames, display-mode changes with rollback, the message table.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "engine/u_scene.h"
#include "tests/support/fake_d3d.h"
#include "tests/support/temp_dir.h"

using testing_support::ModesOf;
using testing_support::TFakeAdapter;
using testing_support::TFakeD3D;
using testing_support::TFakeDevice;
using testing_support::TFakeDirect3DScope;

namespace {

// A scene that logs its virtual operations into the fake's call log.
class TRecordingScene : public TBasisScene {
 public:
  // The fake is borrowed, not owned, so it has to outlive the scene.
  explicit TRecordingScene(TFakeD3D* fake) : fake_(fake) {}
  HRESULT OneTimeSceneInit() override { return Note("OneTimeSceneInit", OneTimeResult); }
  HRESULT InitDeviceObjects() override { return Note("InitDeviceObjects", InitResult); }
  HRESULT RestoreDeviceObjects() override { return Note("RestoreDeviceObjects", RestoreResult); }
  HRESULT InvalidateDeviceObjects() override { return Note("InvalidateDeviceObjects", S_OK); }
  HRESULT DeleteDeviceObjects() override { return Note("DeleteDeviceObjects", S_OK); }
  HRESULT FinalCleanup() override { return Note("FinalCleanup", S_OK); }
  // Counts the call first, then compares: with QuitAfterFrames = 3 the third call sets
  // QuitRequested and still returns its normal result. With 0 it never asks to quit.
  HRESULT FrameMove() override {
    ++FrameMoves;
    if (QuitAfterFrames > 0 && FrameMoves >= QuitAfterFrames) QuitRequested = true;
    return Note("FrameMove", FrameMoveResult);
  }
  HRESULT Render() override { return Note("Render", RenderResult); }
  // Records what HandleMessage lets through. WM_CLOSE is answered with CloseAnswer, everything
  // else with 1, so a test can tell a swallowed message from one that was passed on.
  LRESULT MsgProc(HWND, UINT Msg, WPARAM, LPARAM) override {
    Messages.push_back(Msg);
    if (Msg == WM_CLOSE) ++Closes;
    return Msg == WM_CLOSE ? CloseAnswer : 1;
  }

  // Results the operations return. A test may change them between frames to make a single step
  // fail.
  HRESULT OneTimeResult = S_OK, InitResult = S_OK, RestoreResult = S_OK;
  HRESULT FrameMoveResult = S_OK, RenderResult = S_OK;
  LRESULT CloseAnswer = 0;  // 0: the close is refused (the window stays)
  int QuitAfterFrames = 0;
  int FrameMoves = 0;
  int Closes = 0;
  std::vector<UINT> Messages;

 private:
  // Writes to the same list as the fake's own device calls, so one vector shows how scene
  // operations and device calls interleave.
  HRESULT Note(const char* what, HRESULT result) {
    fake_->Log->push_back(what);
    return result;
  }
  TFakeD3D* fake_;
};

// Three sizes in a 16-bit and a 32-bit format. There is no 24-bit mode and no 700 x 500 one; the
// cases that expect a refusal depend on that.
TFakeAdapter StandardAdapter() {
  TFakeAdapter a;
  a.Modes = ModesOf({{640, 480}, {800, 600}, {1024, 768}}, {D3DFMT_R5G6B5, D3DFMT_X8R8G8B8});
  return a;
}

class SceneTest : public ::testing::Test {
 protected:
  // fake_ is declared before scope_ and so is already set when scope_ takes it.
  SceneTest() : fake_(new TFakeD3D()), scope_(fake_) {}
  ~SceneTest() override {
    // The scene goes first because it still points at the fake. Release then gives back the
    // reference that came from new in the constructor.
    scene_.reset();
    fake_->Release();
  }

  // Built on first use, so a test can set options on it before Create. After scene_.reset() the
  // next call builds a fresh scene with default settings.
  TRecordingScene& Scene() {
    if (!scene_) scene_ = std::make_unique<TRecordingScene>(fake_);
    return *scene_;
  }
  HRESULT Create() { return Scene().Create3DEnvironment(GetModuleHandle(nullptr)); }
  // Valid only once a device has been created; until then LastDevice is null.
  TFakeDevice& Device() { return *fake_->LastDevice; }
  std::vector<std::string>& Calls() { return *fake_->Log; }
  // The calls logged from index `from` on.
  std::vector<std::string> CallsFrom(size_t from) {
    // The index is clamped to the log's length, so a start past the end gives an empty list and
    // not an invalid range.
    return std::vector<std::string>(Calls().begin() + static_cast<long>(std::min(from, Calls().size())),
                                    Calls().end());
  }

  TFakeD3D* fake_;
  TFakeDirect3DScope scope_;
  std::unique_ptr<TRecordingScene> scene_;
};

// ---- Device choice -------------------------------------------------------------------------------------
struct ChoiceCase {
  // Also becomes the last part of the test's name, so it must be unique and hold only letters,
  // digits and underscores.
  const char* name;
  bool full_screen;
  uint32_t width, height, depth;
  // For a failing result the test stops early and the three back-buffer values below are not
  // looked at.
  HRESULT result;
  uint32_t back_width, back_height;  // of the created device
  D3DFORMAT back_format;
};

class SceneChoiceTest : public SceneTest, public ::testing::WithParamInterface<ChoiceCase> {};

// Runs creation once per case. The settings go into the scene before Create, and the expected
// values are compared with the parameters the fake received as well as with the scene's own
// fields.
TEST_P(SceneChoiceTest, ChoosesTheDeviceAndFillsThePresentParameters) {
  const ChoiceCase& c = GetParam();
  fake_->Adapters = {StandardAdapter()};
  Scene().FullScreen = c.full_screen;
  Scene().Width = c.width;
  Scene().Height = c.height;
  Scene().ColorDepth = c.depth;
  ASSERT_EQ(Create(), c.result);
  // After a failure the only reference left must be the fixture's own, so the count is 1. There
  // are no present parameters to check in that case.
  if (FAILED(c.result)) {
    EXPECT_EQ(Scene().D3D, nullptr);
    EXPECT_EQ(fake_->RefCount(), 1u) << "the scene must release its Direct3D object";
    return;
  }
  const D3DPRESENT_PARAMETERS& pp = fake_->LastCreateParams;
  EXPECT_EQ(pp.BackBufferWidth, c.back_width);
  EXPECT_EQ(pp.BackBufferHeight, c.back_height);
  // Full screen takes the format that fits the requested depth, a window takes the desktop's. That
  // is why the windowed cases ask for 16 bits and still expect X8R8G8B8.
  EXPECT_EQ(pp.BackBufferFormat, c.back_format);
  EXPECT_EQ(pp.Windowed, c.full_screen ? FALSE : TRUE);
  EXPECT_EQ(pp.BackBufferCount, 1u);
  EXPECT_EQ(pp.SwapEffect, D3DSWAPEFFECT_DISCARD);
  EXPECT_EQ(pp.EnableAutoDepthStencil, TRUE);
  EXPECT_EQ(pp.AutoDepthStencilFormat, D3DFMT_D16);
  EXPECT_EQ(pp.hDeviceWindow, Scene().Wnd);
  EXPECT_EQ(fake_->LastCreateBehavior, D3DCREATE_HARDWARE_VERTEXPROCESSING);
  EXPECT_EQ(Scene().Windowed, !c.full_screen);
  EXPECT_TRUE(Scene().Ready);
  EXPECT_TRUE(Scene().Active);
  EXPECT_EQ(Scene().BackBufferDesc.Width, c.back_width);
}

// The size 700 x 500 appears twice: a window may have any size, so it works there, while full
// screen needs a listed mode and fails. Depth 24 fails although 800 x 600 exists, because both
// size and depth must match.
INSTANTIATE_TEST_SUITE_P(
    Cases, SceneChoiceTest,
    ::testing::Values(ChoiceCase{"FullScreen16", true, 800, 600, 16, S_OK, 800, 600, D3DFMT_R5G6B5},
                      ChoiceCase{"FullScreen32", true, 1024, 768, 32, S_OK, 1024, 768, D3DFMT_X8R8G8B8},
                      ChoiceCase{"Windowed", false, 800, 600, 16, S_OK, 800, 600, D3DFMT_X8R8G8B8},
                      ChoiceCase{"WindowedWithoutSuchMode", false, 700, 500, 16, S_OK, 700, 500, D3DFMT_X8R8G8B8},
                      ChoiceCase{"NoFullScreenMode", true, 700, 500, 16, E_FAIL, 0, 0, 0},
                      ChoiceCase{"NoSuchDepth", true, 800, 600, 24, E_FAIL, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The adapter offers only D24X8, so the D16 seen in the other cases is not available. The window
// is still 700 x 500, but the device entry keeps its start mode, and the depth format has to come
// from there.
TEST_F(SceneTest, WindowedWithoutTheModeKeepsTheDevicesModeAndItsDepthFormat) {
  TFakeAdapter a = StandardAdapter();
  a.DepthFormats = {D3DFMT_D24X8};  // so the mode's format is not the first candidate
  fake_->Adapters = {a};
  Scene().Width = 700;
  Scene().Height = 500;
  ASSERT_EQ(Create(), S_OK);
  const TD3DDeviceInfo& dev = Scene().Graphics.Adapters[0].Devices[0];
  EXPECT_EQ(dev.Modes[dev.CurrentMode].Width, 640u);  // the start mode 640 x 480 x 16 stays
  EXPECT_TRUE(dev.Windowed);
  EXPECT_EQ(fake_->LastCreateParams.AutoDepthStencilFormat, D3DFMT_D24X8);
}

// Of three adapters the first drops out, so the list holds two entries with ordinals 1 and 2. Both
// match, the last one wins with list index 1, and CreateDevice must be given ordinal 2.
TEST_F(SceneTest, TheLastAdapterWithAMatchWinsAndItsOrdinalIsUsed) {
  TFakeAdapter unusable = StandardAdapter();
  unusable.DisplayFormats.clear();  // no mode of it is usable: it is left out of the list
  fake_->Adapters = {unusable, StandardAdapter(), StandardAdapter()};
  Scene().FullScreen = true;
  Scene().Width = 800;
  Scene().Height = 600;
  ASSERT_EQ(Create(), S_OK);
  EXPECT_EQ(Scene().Graphics.NumAdapters, 2u);
  EXPECT_EQ(Scene().Graphics.CurrentAdapter, 1u);
  EXPECT_EQ(fake_->LastCreateAdapter, 2u);  // the ordinal, not the list index
}

TEST_F(SceneTest, NoDirect3DOrNoDevices) {
  {
    // A null Direct3D applies only inside this block. Afterwards the fake answers again, this time
    // with no adapters, which yields a different error code. The same scene is used for both
    // attempts, so a failed creation must leave it ready for another try.
    TFakeDirect3DScope none(nullptr);
    EXPECT_EQ(Create(), E_FAIL);
  }
  fake_->Adapters.clear();
  EXPECT_EQ(Create(), static_cast<HRESULT>(0x82000003u));
  EXPECT_EQ(Scene().D3D, nullptr);
}

// The refusal comes before any device is created, as LastDevice stays null, and the chosen adapter
// index is left at 0.
TEST_F(SceneTest, NullReferenceDeviceIsRefused) {
  TFakeAdapter a = StandardAdapter();
  a.Caps.PrimitiveMiscCaps |= D3DPMISCCAPS_NULLREFERENCE;
  fake_->Adapters = {a};
  EXPECT_EQ(Create(), E_FAIL);
  EXPECT_EQ(fake_->LastDevice, nullptr);
  EXPECT_EQ(Scene().Graphics.CurrentAdapter, 0u);
}

// The flag is added to the vertex-processing flag and does not replace it.
TEST_F(SceneTest, PreserveFpuAddsItsCreationFlag) {
  fake_->Adapters = {StandardAdapter()};
  Scene().PreserveFPU = true;
  ASSERT_EQ(Create(), S_OK);
  EXPECT_EQ(fake_->LastCreateBehavior, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE);
}

// ---- Creation order ------------------------------------------------------------------------------------
TEST_F(SceneTest, CreationCallsTheOperationsInOrder) {
  fake_->Adapters = {StandardAdapter()};
  ASSERT_EQ(Create(), S_OK);
  // The enumeration reads the desktop mode first.
  const std::vector<std::string> expected = {"GetAdapterDisplayMode 0", "OneTimeSceneInit", "CreateDevice 0 640x480",
                                             "InitDeviceObjects", "RestoreDeviceObjects"};
  // Nothing was set on the scene, so this is the default: 640 x 480 in a window. The whole list is
  // compared, so an extra or repeated call fails as well.
  EXPECT_EQ(Calls(), expected);
  EXPECT_EQ(GetWindowClassName(Scene().Wnd), "Korvanti Window");
  EXPECT_EQ(GetWindowCaption(Scene().Wnd), "Korvanti Framework");
  RECT r;
  GetWindowRect(Scene().Wnd, &r);
  // Left 100 plus width 640 gives 740, top 100 plus height 480 gives 580.
  EXPECT_EQ(r, (RECT{100, 100, 740, 580}));
}

// Restore fails after Init has succeeded, so both steps are undone, Invalidate before Delete. The
// caller gets the code of the step that failed, not the result of the teardown. FinalCleanup does
// not run at this point.
TEST_F(SceneTest, FailedDeviceObjectsAreTornDownAndTheDeviceReleased) {
  fake_->Adapters = {StandardAdapter()};
  Scene().RestoreResult = E_OUTOFMEMORY;
  EXPECT_EQ(Create(), E_OUTOFMEMORY);
  const std::vector<std::string> expected = {"GetAdapterDisplayMode 0", "OneTimeSceneInit",
                                             "CreateDevice 0 640x480",  "InitDeviceObjects",
                                             "RestoreDeviceObjects",    "InvalidateDeviceObjects",
                                             "DeleteDeviceObjects"};
  EXPECT_EQ(Calls(), expected);
  EXPECT_EQ(Scene().Device, nullptr);
  EXPECT_FALSE(Scene().Active);
  EXPECT_FALSE(Scene().Ready);
  EXPECT_EQ(Scene().D3D, nullptr);
}

// The log ends with the failing step: no device is created, and there are no device objects to
// tear down.
TEST_F(SceneTest, FailedOneTimeInitStopsBeforeTheDevice) {
  fake_->Adapters = {StandardAdapter()};
  Scene().OneTimeResult = E_FAIL;
  EXPECT_EQ(Create(), E_FAIL);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"GetAdapterDisplayMode 0", "OneTimeSceneInit"}));
}

// (800 - 1024) / 2 is -112, the position that centres a window wider than the screen. It must be
// stored as 0 and not wrap round to a huge unsigned number.
TEST_F(SceneTest, NegativeWindowPositionsAreStoredAsZero) {
  Scene().WindowX = static_cast<long long>(800 - 1024) / 2;
  Scene().WindowY = -5;
  EXPECT_EQ(static_cast<uint32_t>(Scene().WindowX), 0u);
  EXPECT_EQ(static_cast<uint32_t>(Scene().WindowY), 0u);
}

// ---- Frames ----------------------------------------------------------------------------------------------
TEST_F(SceneTest, FramesByCooperativeLevel) {
  fake_->Adapters = {StandardAdapter()};
  ASSERT_EQ(Create(), S_OK);
  // Copied now because the reset in the third case overwrites the parameters with the new desktop
  // format.
  const D3DFORMAT desktop_before = Scene().PresentParams.BackBufferFormat;
  fake_->Adapters[0].Desktop.Format = D3DFMT_R5G6B5;  // the desktop changed while the device was lost

  struct Case {
    HRESULT level;
    HRESULT result;
    std::vector<std::string> calls;
  };
  // Each case is one call. A lost device is not an error: the frame is skipped and S_OK returned.
  // A device that can be reset is reset and restored, but no frame is drawn in that call. Any
  // other level is handed back with nothing done.
  const Case cases[] = {
      {S_OK, S_OK, {"FrameMove", "Render", "Present"}},
      {D3DERR_DEVICELOST, S_OK, {}},
      {D3DERR_DEVICENOTRESET,
       S_OK,
       {"GetAdapterDisplayMode 0", "InvalidateDeviceObjects", "Reset 640x480 windowed", "RestoreDeviceObjects"}},
      {D3DERR_DRIVERINTERNALERROR, D3DERR_DRIVERINTERNALERROR, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    const size_t from = Calls().size();
    // Sets the answer for the one level test that the next call makes.
    Device().CooperativeResults = {c.level};
    EXPECT_EQ(Scene().Render3DEnvironment(), c.result);
    EXPECT_EQ(CallsFrom(from), c.calls);
  }
  // Together these two show that the reset read the desktop again: the format was X8R8G8B8 at
  // creation and is R5G6B5 now.
  EXPECT_EQ(desktop_before, D3DFMT_X8R8G8B8);
  EXPECT_EQ(Device().Params.BackBufferFormat, D3DFMT_R5G6B5);
}

// Three calls fail at three different stages. Errors from FrameMove and Render come back unchanged
// and stop the frame there, while an error from Present does not reach the caller.
TEST_F(SceneTest, FailingFrameMoveOrRenderIsReturnedAndNothingIsPresented) {
  fake_->Adapters = {StandardAdapter()};
  ASSERT_EQ(Create(), S_OK);
  Scene().FrameMoveResult = E_FAIL;
  EXPECT_EQ(Scene().Render3DEnvironment(), E_FAIL);
  Scene().FrameMoveResult = S_OK;
  Scene().RenderResult = E_OUTOFMEMORY;
  EXPECT_EQ(Scene().Render3DEnvironment(), E_OUTOFMEMORY);
  Scene().RenderResult = S_OK;
  Device().PresentResult = D3DERR_DEVICELOST;  // ignored: the next frame's level test notices it
  EXPECT_EQ(Scene().Render3DEnvironment(), S_OK);
  // Only the third call got as far as Present.
  EXPECT_EQ(Device().Frames, 1);
}

// The log ends at the reset. RestoreDeviceObjects must not run on a device that could not be
// reset, so the objects stay invalidated until a later reset succeeds.
TEST_F(SceneTest, FailingResetIsReturnedAndObjectsStayInvalid) {
  fake_->Adapters = {StandardAdapter()};
  ASSERT_EQ(Create(), S_OK);
  const size_t from = Calls().size();
  Device().CooperativeResults = {D3DERR_DEVICENOTRESET};
  Device().ResetResults = {D3DERR_INVALIDCALL};
  EXPECT_EQ(Scene().Render3DEnvironment(), D3DERR_INVALIDCALL);
  const std::vector<std::string> expected = {"GetAdapterDisplayMode 0", "InvalidateDeviceObjects",
                                             "Reset 640x480 windowed"};
  EXPECT_EQ(CallsFrom(from), expected);
}

// ---- The loop ------------------------------------------------------------------------------------------------
TEST_F(SceneTest, RunRendersUntilQuitRequestedThenCleansUp) {
  fake_->Adapters = {StandardAdapter()};
  ASSERT_EQ(Create(), S_OK);
  Scene().QuitAfterFrames = 3;
  // Copied before Run because Run destroys the device; after that Device() may no longer be used,
  // but the flag can still be read through this copy.
  auto device_gone = Device().Destroyed;
  EXPECT_EQ(Scene().Run(), 0);
  EXPECT_EQ(Scene().FrameMoves, 3);
  EXPECT_TRUE(*device_gone);
  EXPECT_EQ(Scene().Device, nullptr);
  EXPECT_EQ(Calls().back(), "FinalCleanup");
}

// An inactive scene waits for messages instead of drawing. The quit message is already posted, so
// Run returns at once with its code, 7, and without a single FrameMove.
TEST_F(SceneTest, RunReturnsTheQuitMessagesCode) {
  fake_->Adapters = {StandardAdapter()};
  ASSERT_EQ(Create(), S_OK);
  Scene().Active = false;  // blocks on messages, renders nothing
  PostQuitMessage(7);
  EXPECT_EQ(Scene().Run(), 7);
  EXPECT_EQ(Scene().FrameMoves, 0);
}

// CloseAnswer stays 0, so the window refuses the close request and cannot end the loop. Run has to
// give up by itself once the streak has lasted 500 ms, and it then returns 1.
TEST_F(SceneTest, PersistentFrameFailureSendsOneCloseAndEndsTheLoop) {
  fake_->Adapters = {StandardAdapter()};
  ASSERT_EQ(Create(), S_OK);
  Scene().RenderResult = E_FAIL;  // every frame fails
  Scene().GiveUpAfterMs = 500;
  EXPECT_EQ(Scene().Run(), 1);
  EXPECT_EQ(Scene().Closes, 1);  // one close request for the whole streak
  EXPECT_GE(Scene().FrameMoves, 2);  // frames were still tried
  EXPECT_LE(Scene().FrameMoves, 12);  // with waits between them, not spinning
  EXPECT_EQ(Scene().Device, nullptr);
}

TEST_F(SceneTest, AFailureStreakEndsWithAGoodFrameAndTheNextStreakClosesAgain) {
  fake_->Adapters = {StandardAdapter()};
  ASSERT_EQ(Create(), S_OK);
  // Two failures form the first streak, S_OK is good frame 1, the next failure starts the second
  // streak, S_OK is good frame 2. The queue is then empty and frame 3 runs normally. Two streaks
  // mean two close requests, although three frames failed.
  Device().CooperativeResults = {D3DERR_DRIVERINTERNALERROR, D3DERR_DRIVERINTERNALERROR, S_OK,
                                 D3DERR_DRIVERINTERNALERROR, S_OK};
  Scene().QuitAfterFrames = 3;  // frames 1 and 2 are good, the third requests the quit
  EXPECT_EQ(Scene().Run(), 0);
  EXPECT_EQ(Scene().Closes, 2);
}

// ---- Display-mode change ------------------------------------------------------------------------------------
TEST_F(SceneTest, ChangeDisplayModeToFullScreenAndBack) {
  fake_->Adapters = {StandardAdapter()};
  ASSERT_EQ(Create(), S_OK);
  // Set on the device entry after creation, to show that a mode change takes the value from there
  // into the new present parameters.
  Scene().Graphics.Adapters[0].Devices[0].MultiSampleType = 2;
  ASSERT_EQ(Scene().ChangeDisplayMode(1024, 768, 32, true), S_OK);
  EXPECT_TRUE(Scene().Ready);
  EXPECT_FALSE(Scene().Windowed);
  EXPECT_EQ(Device().Params.BackBufferWidth, 1024u);
  EXPECT_EQ(Device().Params.BackBufferFormat, D3DFMT_X8R8G8B8);
  EXPECT_EQ(Device().Params.MultiSampleType, 2u);
  EXPECT_EQ(Device().Params.Windowed, FALSE);
  // Full screen drops the caption; the change back to a window further down must restore it.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLong(Scene().Wnd, GWL_STYLE)), WS_POPUP | WS_VISIBLE | WS_SYSMENU);
  EXPECT_EQ(Scene().BackBufferDesc.Width, 1024u);

  ASSERT_EQ(Scene().ChangeDisplayMode(800, 600, 16, false), S_OK);
  EXPECT_TRUE(Scene().Windowed);
  EXPECT_EQ(Device().Params.BackBufferWidth, 800u);
  EXPECT_EQ(Device().Params.BackBufferFormat, D3DFMT_X8R8G8B8);  // the desktop's
  // The window returns to its old corner at (100, 100) with the new size: 100 + 800 = 900 and 100
  // + 600 = 700.
  EXPECT_EQ(Scene().WindowBounds, (RECT{100, 100, 900, 700}));
  EXPECT_EQ(static_cast<DWORD>(GetWindowLong(Scene().Wnd, GWL_STYLE)), WS_VISIBLE | WS_CAPTION | WS_SYSMENU);
  RECT r;
  GetWindowRect(Scene().Wnd, &r);
  EXPECT_EQ(r, (RECT{100, 100, 900, 700}));
}

// Two refusals for different reasons: 1280 x 1024 is not among the modes, and the device has no
// windowed capability. Both are found before any device call, so the log stays empty and the scene
// keeps its size, its full-screen flag and its Ready state.
TEST_F(SceneTest, ChangeDisplayModeRefusesWhatTheDeviceCannotDo) {
  TFakeAdapter a = StandardAdapter();
  a.Caps.Caps2 = 0;  // cannot render in a window
  fake_->Adapters = {a};
  Scene().FullScreen = true;
  ASSERT_EQ(Create(), S_OK);
  const size_t from = Calls().size();
  EXPECT_EQ(Scene().ChangeDisplayMode(1280, 1024, 16, true), E_FAIL);
  EXPECT_EQ(Scene().ChangeDisplayMode(800, 600, 16, false), E_FAIL);
  EXPECT_TRUE(CallsFrom(from).empty());
  EXPECT_EQ(Scene().Width, 640u);
  EXPECT_TRUE(Scene().FullScreen);
  EXPECT_TRUE(Scene().Ready);
}

// Create was never called. The request must fail without storing the new size, so the width is
// still the default 640.
TEST_F(SceneTest, ChangeDisplayModeWithoutADeviceFails) {
  EXPECT_EQ(Scene().ChangeDisplayMode(800, 600, 16, true), E_FAIL);
  EXPECT_EQ(Scene().Width, 640u);
}

TEST_F(SceneTest, FailedDisplayModeChangeRollsBackToTheModeThatWorked) {
  fake_->Adapters = {StandardAdapter()};
  ASSERT_EQ(Create(), S_OK);
  const size_t from = Calls().size();
  // Only one failure is queued: it hits the change itself, and the rollback's reset then succeeds.
  Device().ResetResults = {D3DERR_INVALIDCALL};
  // The caller receives the error of the failed change even though the rollback worked, so a
  // failing result does not mean the scene is unusable.
  EXPECT_EQ(Scene().ChangeDisplayMode(1024, 768, 16, true), D3DERR_INVALIDCALL);
  const std::vector<std::string> expected = {"InvalidateDeviceObjects", "Reset 1024x768 fullscreen",
                                             "InvalidateDeviceObjects", "Reset 640x480 windowed",
                                             "RestoreDeviceObjects"};
  EXPECT_EQ(CallsFrom(from), expected);
  EXPECT_TRUE(Scene().Ready);
  EXPECT_TRUE(Scene().Windowed);
  EXPECT_FALSE(Scene().FullScreen);
  EXPECT_EQ(Scene().Width, 640u);
  // The rollback has to cover the device entry too. If CurrentMode still named the refused mode,
  // the entry and the running device would disagree.
  const TD3DDeviceInfo& dev = Scene().Graphics.Adapters[0].Devices[0];
  EXPECT_EQ(dev.Modes[dev.CurrentMode].Width, 640u);
  EXPECT_TRUE(dev.Windowed);
}

// Both the change and its rollback fail, which leaves Ready false. Run then has to reset the
// device before it draws. That first attempt succeeds, so no failure streak begins and no close is
// sent.
TEST_F(SceneTest, RollbackThatFailsTooIsRetriedByTheLoop) {
  fake_->Adapters = {StandardAdapter()};
  ASSERT_EQ(Create(), S_OK);
  Device().ResetResults = {D3DERR_INVALIDCALL, D3DERR_INVALIDCALL};
  EXPECT_EQ(Scene().ChangeDisplayMode(1024, 768, 16, true), D3DERR_INVALIDCALL);
  EXPECT_FALSE(Scene().Ready);
  Scene().QuitAfterFrames = 1;
  EXPECT_EQ(Scene().Run(), 0);  // the loop's reset succeeds, then frames run
  EXPECT_EQ(Scene().FrameMoves, 1);
  EXPECT_EQ(Scene().Closes, 0);
}

// ---- Messages ------------------------------------------------------------------------------------------------
TEST_F(SceneTest, MessageTable) {
  fake_->Adapters = {StandardAdapter()};
  ASSERT_EQ(Create(), S_OK);
  TRecordingScene& s = Scene();
  HWND w = s.Wnd;

  struct SizeCase {
    WPARAM kind;
    bool active;
  };
  // Minimized and hidden behind a maximized window both stop the drawing; restored and maximized
  // start it again. The order alternates, so each step has to change the flag.
  for (const SizeCase c : {SizeCase{SIZE_MINIMIZED, false}, SizeCase{SIZE_RESTORED, true},
                           SizeCase{SIZE_MAXHIDE, false}, SizeCase{SIZE_MAXIMIZED, true}}) {
    s.HandleMessage(w, WM_SIZE, c.kind, 0);
    EXPECT_EQ(s.Active, c.active) << c.kind;
  }
  s.HandleMessage(w, WM_ACTIVATEAPP, 0, 0);
  EXPECT_FALSE(s.Active);
  s.HandleMessage(w, WM_ACTIVATEAPP, 1, 0);
  EXPECT_TRUE(s.Active);

  // Left unset because only the minimum size is read back.
  MINMAXINFO info;
  s.HandleMessage(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
  EXPECT_EQ(info.ptMinTrackSize, (POINT{100, 100}));

  // Windowed: cursor and system commands go on to MsgProc.
  s.Messages.clear();
  // Comes before the switch to full screen on purpose: the same two messages are treated the other
  // way round there.
  s.HandleMessage(w, WM_SETCURSOR, 0, 0);
  s.HandleMessage(w, WM_SYSCOMMAND, SC_MOVE, 0);
  EXPECT_EQ(s.Messages, (std::vector<UINT>{WM_SETCURSOR, WM_SYSCOMMAND}));

  // Full screen: swallowed.
  ASSERT_EQ(s.ChangeDisplayMode(800, 600, 16, true), S_OK);
  s.Messages.clear();
  EXPECT_EQ(s.HandleMessage(w, WM_SETCURSOR, 0, 0), 1);
  // The system uses the low four bits of a WM_SYSCOMMAND code for itself. SC_MOVE | 2 is therefore
  // still a move, and it is recognised only if those bits are masked off before the comparison.
  for (WPARAM cmd : {SC_MOVE, SC_SIZE, SC_MAXIMIZE, SC_KEYMENU, SC_MONITORPOWER, SC_MOVE | 2})
    EXPECT_EQ(s.HandleMessage(w, WM_SYSCOMMAND, cmd, 0), 1) << cmd;
  EXPECT_TRUE(s.Messages.empty());
  // Minimizing is the one command tested here that still gets through in full screen.
  s.HandleMessage(w, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_EQ(s.Messages, std::vector<UINT>{WM_SYSCOMMAND});
}

// The end of a move or size: a new client size resets the device to it; a failed reset is
// logged as a fatal entry, answered with 0 at once and rolled back to the size that worked.
TEST_F(SceneTest, EndOfSizeMoveResetsToTheNewClientSize) {
  struct TCase {
    const char* Name;
    int NewWidth, NewHeight;
    // Results for the device resets in order; once they are used up, a reset succeeds. One entry
    // thus fails the resize and lets the rollback work.
    std::deque<HRESULT> Resets;
    std::vector<std::string> Calls;
    uint32_t Width, Height;  // of the scene afterwards
    // After a failed resize the message is answered at once, so MsgProc never sees it.
    bool ReachesMsgProc;
  };
  const TCase cases[] = {
      {"same size", 640, 480, {}, {}, 640, 480, true},
      {"grown", 800, 600, {}, {"InvalidateDeviceObjects", "Reset 800x600 windowed", "RestoreDeviceObjects"}, 800,
       600, true},
      {"reset fails",
       800,
       600,
       {D3DERR_INVALIDCALL},
       {"InvalidateDeviceObjects", "Reset 800x600 windowed", "InvalidateDeviceObjects", "Reset 640x480 windowed",
        "RestoreDeviceObjects"},
       640,
       480,
       false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case starts with a fresh scene and window at 640 x 480. The fake and its call log are
    // shared by the cases, which is why the calls are counted from an index.
    scene_.reset();
    fake_->Adapters = {StandardAdapter()};
    testing_support::TempDir dir;
    ASSERT_EQ(Create(), S_OK);
    TRecordingScene& s = Scene();
    ASSERT_TRUE(s.Log.OpenFile(dir.path() / "log.htm"));
    // Only the size changes, as SWP_NOMOVE keeps the position. The messages this call sends itself
    // are cleared below, so the checks see just what WM_EXITSIZEMOVE causes.
    SetWindowPos(s.Wnd, nullptr, 0, 0, c.NewWidth, c.NewHeight, SWP_NOMOVE | SWP_NOZORDER);
    Device().ResetResults = c.Resets;
    s.Messages.clear();
    const size_t from = Calls().size();
    const LRESULT answer = s.HandleMessage(s.Wnd, WM_EXITSIZEMOVE, 0, 0);
    EXPECT_EQ(CallsFrom(from), c.Calls);
    EXPECT_TRUE(s.Ready);
    EXPECT_EQ(Device().Params.BackBufferWidth, c.Width);
    EXPECT_EQ(Device().Params.BackBufferHeight, c.Height);
    EXPECT_EQ(s.Width, c.Width);
    EXPECT_EQ(s.Height, c.Height);
    const bool reached = std::find(s.Messages.begin(), s.Messages.end(), WM_EXITSIZEMOVE) != s.Messages.end();
    EXPECT_EQ(reached, c.ReachesMsgProc);
    if (!c.ReachesMsgProc) {
      EXPECT_EQ(answer, 0);
      // The fatal entry asks the window to close (refused here) and names the failed resize.
      EXPECT_NE(std::find(s.Messages.begin(), s.Messages.end(), WM_CLOSE), s.Messages.end());
      // Closing writes out buffered text, so the file is complete when it is read back.
      s.Log.LogFile.close();
      // The text holds single-byte characters. The literal is split after \xDF because the
      // following letter e is a hexadecimal digit and would otherwise become part of the escape.
      EXPECT_NE(dir.Read("log.htm").find("ERROR (HALT): Das Direct3D Device konnte nicht vergr\xF6\xDF"
                                         "ert/verkleinert werden."),
                std::string::npos);
    }
  }
}

// An answer of 0 ends the handling of WM_CLOSE, and the window lives on. With any other answer the
// message goes to the default procedure.
TEST_F(SceneTest, CloseRefusedByMsgProcKeepsTheWindow) {
  fake_->Adapters = {StandardAdapter()};
  ASSERT_EQ(Create(), S_OK);
  HWND w = Scene().Wnd;
  EXPECT_EQ(SendMessage(w, WM_CLOSE, 0, 0), 0);
  EXPECT_TRUE(IsWindow(w));
  Scene().CloseAnswer = 1;  // passed on: the default procedure destroys the window
  SendMessage(w, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(w));
  // The handle now names a destroyed window, and the scene itself is torn down after this, so the
  // handle is taken away from it.
  Scene().Wnd = nullptr;
}

TEST_F(SceneTest, PaintWhileNotReadyRendersAndPresentsInAWindow) {
  fake_->Adapters = {StandardAdapter()};
  ASSERT_EQ(Create(), S_OK);
  // The log is read twice from this index. The first paint adds nothing, so the later list holds
  // only the calls of the second one.
  size_t from = Calls().size();
  Scene().HandleMessage(Scene().Wnd, WM_PAINT, 0, 0);
  EXPECT_TRUE(CallsFrom(from).empty());  // ready: the loop draws
  Scene().Ready = false;
  Scene().HandleMessage(Scene().Wnd, WM_PAINT, 0, 0);
  EXPECT_EQ(CallsFrom(from), (std::vector<std::string>{"Render", "Present"}));
}

TEST_F(SceneTest, HiddenCursorAndLogWindow) {
  fake_->Adapters = {StandardAdapter()};
  Scene().ShowCursor = false;
  ASSERT_EQ(Create(), S_OK);
  EXPECT_EQ(Scene().Log.Window, Scene().Wnd);
  EXPECT_FALSE(Scene().Log.Active);
  // ShowCursor returns the counter after the change, so 0 here means it stood at -1. The call also
  // puts the counter back for the tests that follow in the same process.
  EXPECT_EQ(ShowCursor(TRUE), 0);  // the scene took the counter to -1
}

}  // namespace
