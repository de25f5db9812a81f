// The game program's hooks, compiled from the program's own source: the
// close request in every screen, the frame's elapsed-time rule, overlay and
// quit, the restore hook's light and projection, and the mouse hooks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "tests/support/fake_d3d.h"
#include "tests/support/temp_dir.h"

// The program's entry point gets another name here; gtest brings its own.
#define main ReelParadeMain
#include "game/Project1.cpp"
#undef main

using testing_support::ModesOf;
using testing_support::TFakeAdapter;
using testing_support::TFakeD3D;
using testing_support::TFakeDirect3DScope;

namespace {

void ResetGlobals() {
  ScreenMode = 0;
  ExitPagesLeft = 0;
  SoundOn = 0;
  QuitRequest = 0;
  ExitByWindowClose = 0;
  MenuPage = 0;
  PreviousMenuPage = 0;
  ClickedItemFont = 0;
  HoveredItem = 0;
  FrameTime = 0;
  ExitDeadline = 0;
  LoadStep = 0;
  Brightness = 0;
  Mouse = TMouseState{};
  MachineList.clear();
  DisplayModeList.clear();
  SelectedMachine = 0;
  GameState.ScriptActive = 0;
  CompetitionMode = 0;
  DesktopAspect = 0;
  if (!MainGame) MainGame = new TMainGame();
}

// ---- Close request ----------------------------------------------------------------------------------------
struct CloseCase {
  const char* name;
  uint8_t screen;
  uint8_t exit_pages;
  uint8_t load_step;
  bool quit;
  uint8_t screen_after;
  uint8_t menu_page_after;  // MenuPage was 50 before
  bool saved;
};

class CloseRequestTest : public ::testing::TestWithParam<CloseCase> {
 protected:
  void SetUp() override { ResetGlobals(); }
  testing_support::TempDir temp_;
};

TEST_P(CloseRequestTest, NeverClosesTheWindowAndEndsSavesOrStartsTheExitScreen) {
  const CloseCase& c = GetParam();
  temp_.Write("MACHINES/.keep", "");
  MachineList = {"DEMO.txt"};
  ScreenMode = c.screen;
  ExitPagesLeft = c.exit_pages;
  LoadStep = c.load_step;
  MenuPage = 50;
  HoveredItem = 7;
  ClickedItemFont = 2;
  FrameTime = 123456;
  bool can_close = true;
  Project1::OnCloseQuery(can_close);
  EXPECT_FALSE(can_close);
  EXPECT_EQ(ExitByWindowClose, 1);
  EXPECT_EQ(QuitRequest, c.quit ? 1 : 0);
  EXPECT_EQ(ScreenMode, c.screen_after);
  EXPECT_EQ(MenuPage, c.menu_page_after);
  if (c.menu_page_after == 49) {
    EXPECT_EQ(PreviousMenuPage, 50);
    EXPECT_EQ(HoveredItem, 0);
    EXPECT_EQ(ClickedItemFont, 0);
  }
  if (c.screen_after == 250) {
    EXPECT_EQ(ExitDeadline, 123456u) << "the next exit page is due at once";
  }
  EXPECT_EQ(std::filesystem::exists(temp_.path() / "MACHINES" / "DEMO.CFG"), c.saved);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, CloseRequestTest,
    ::testing::Values(
        // While loading the program ends at once: no exit screen, nothing saved.
        CloseCase{"LoadingNoExitPages", 0, 0, 0, true, 0, 50, false},
        CloseCase{"LoadingWithExitPages", 1, 2, 40, true, 1, 50, false},
        CloseCase{"MenuNoExitPages", 10, 0, 101, true, 10, 50, false},
        CloseCase{"MenuWithExitPages", 10, 2, 101, false, 250, 50, false},
        CloseCase{"PlayNoExitPages", 20, 0, 101, true, 10, 49, true},
        // A machine that loading never set up has no state to overwrite.
        CloseCase{"PlayBeforeLoadingFinished", 20, 0, 99, true, 10, 49, false},
        CloseCase{"SimulationWithExitPages", 40, 2, 101, false, 250, 49, true},
        CloseCase{"ExitScreenPagesLeft", 250, 1, 101, false, 250, 49, true},
        CloseCase{"ExitScreenLastPage", 250, 0, 101, true, 10, 49, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Mouse hooks ------------------------------------------------------------------------------------------
TEST(MouseHookTest, EngineButtonsLandInLeftMiddleRightAndUpKeepsTheClick) {
  ResetGlobals();
  struct Case {
    TMouseButton button;
    int index;  // in Mouse.Clicked / Held: 0 left, 1 middle, 2 right
  };
  for (const Case& c : {Case{mbLeft, 0}, Case{mbRight, 2}, Case{mbMiddle, 1}}) {
    Mouse = TMouseState{};
    Project1::OnMouseDown(c.button, 0, 5, 6);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(Mouse.Clicked[i], i == c.index ? 1 : 0) << "button " << int(c.button);
      EXPECT_EQ(Mouse.Held[i], i == c.index ? 1 : 0);
    }
    Project1::OnMouseUp(c.button, 0, 5, 6);
    EXPECT_EQ(Mouse.Held[c.index], 0);
    EXPECT_EQ(Mouse.Clicked[c.index], 1) << "the frame procedures consume the click";
  }
  Project1::OnMouseMove(ssLeft, 321, 123);
  EXPECT_EQ(Mouse.X, 321);
  EXPECT_EQ(Mouse.Y, 123);
}

// ---- Frame and restore on the fake device --------------------------------------------------------------
class ProgramEngineTest : public ::testing::Test {
 protected:
  ProgramEngineTest() : fake_(new TFakeD3D()), scope_(fake_) {
    TFakeAdapter a;
    a.Modes = ModesOf({{640, 480}, {800, 600}}, {D3DFMT_R5G6B5, D3DFMT_X8R8G8B8});
    fake_->Adapters = {a};
    ResetGlobals();
    ScreenSetup.Width = 640;
    ScreenSetup.Height = 480;
    ScreenSetup.Depth = 16;
    ScreenSetup.FullScreen = 0;
  }
  ~ProgramEngineTest() override {
    delete Engine;
    Engine = nullptr;
    delete Camera;
    Camera = nullptr;
    delete MusicEngine;
    MusicEngine = nullptr;
    fake_->Release();
  }
  void Start() {
    Engine = new TKVEngine();
    Project1::ConfigureEngine();
    ASSERT_EQ(Engine->Init(), S_OK);
  }
  size_t Count(const std::string& call) const { return std::count(fake_->Log->begin(), fake_->Log->end(), call); }

  TFakeD3D* fake_;
  TFakeDirect3DScope scope_;
};

TEST_F(ProgramEngineTest, RestoreSetsLightZeroAndTheCameraProjection) {
  LightSetup.Direction[0] = 0.25f;
  LightSetup.Direction[1] = -1.0f;
  LightSetup.Diffuse[1] = 0.75f;
  LightSetup.Ambient[2] = 0.5f;
  Start();
  const D3DLIGHT8& l = fake_->LastDevice->Lights[0];
  EXPECT_EQ(l.Direction.x, 0.25f);
  EXPECT_EQ(l.Direction.y, -1.0f);
  EXPECT_EQ(l.Diffuse.g, 0.75f);
  EXPECT_EQ(l.Ambient.b, 0.5f);
  EXPECT_EQ(l.Specular.r, 0.0f);
  EXPECT_EQ(l.Range, 0.0f);
  EXPECT_TRUE(fake_->LastDevice->LightsEnabled[0]);
  ASSERT_NE(Camera, nullptr);
  EXPECT_FLOAT_EQ(Camera->Aspect, 640.0f / 480.0f);
  EXPECT_EQ(Camera->NearPlane, 30.0f);
  EXPECT_EQ(Camera->FarPlane, 1700.0f);
  // Full screen with the desktop's proportions asked for.
  DesktopAspect = 1;
  DesktopWidth = 1600;
  DesktopHeight = 900;
  ASSERT_EQ(Engine->ChangeDisplayMode(640, 480, 16, true), S_OK);
  EXPECT_FLOAT_EQ(Camera->Aspect, 1600.0f / 900.0f);
  // A window keeps the engine's own size.
  ASSERT_EQ(Engine->ChangeDisplayMode(800, 600, 16, false), S_OK);
  EXPECT_FLOAT_EQ(Camera->Aspect, 800.0f / 600.0f);
}

TEST_F(ProgramEngineTest, FrameRunsWithAPositiveElapsedTimeAndOverlaysOnlyWithBrightness) {
  Start();
  struct Case {
    uint8_t screen;
    int brightness;
    bool overlay;
  };
  for (const Case& c : {Case{0, 0, false}, Case{10, 90, true}, Case{77, -18, true}, Case{250, 0, false}}) {
    ScreenMode = c.screen;
    Brightness = c.brightness;
    Engine->SetBrightness(c.brightness);
    Engine->ElapsedTime = 0.0f;
    const size_t draws = Count("DrawPrimitive 5 0 2");
    ASSERT_EQ(Engine->Render(), S_OK);
    EXPECT_EQ(Engine->ElapsedTime, 1e-8f);
    EXPECT_EQ(Count("DrawPrimitive 5 0 2") - draws, c.overlay ? 1u : 0u) << "screen " << int(c.screen);
    EXPECT_GT(FrameTime, 0u);
    EXPECT_FALSE(Engine->QuitRequested);
  }
}

TEST_F(ProgramEngineTest, AQuitRequestShutsTheGameDownInsideTheFrame) {
  Start();
  MusicEngine = new TKVMusicEngine();
  MachineList = {"A.txt", "B.txt"};
  DisplayModeList = {"1608000600"};
  GameState.ScriptLines = {"1"};
  ScreenMode = 77;  // any screen, known or not
  QuitRequest = 1;
  ASSERT_EQ(Engine->Render(), S_OK);
  EXPECT_TRUE(Engine->QuitRequested) << "the render loop ends after this frame";
  EXPECT_EQ(MusicEngine, nullptr);
  EXPECT_TRUE(MachineList.empty());
  EXPECT_TRUE(DisplayModeList.empty());
  EXPECT_TRUE(GameState.ScriptLines.empty());
}

// Frames that keep failing send one close request; the quit it asks for can
// never run inside a frame, yet the loop gives up and the game is shut down.
TEST_F(ProgramEngineTest, AQuitRequestedWhileFramesFailStillEndsTheProgram) {
  Start();
  fake_->LastDevice->CooperativeResults.assign(100000, E_FAIL);
  Engine->GiveUpAfterMs = 300;  // how long is not the point here
  MachineList = {"A.txt"};
  Project1::ShutdownDone = false;
  const int code = Project1::RunRenderLoop();
  EXPECT_NE(code, 0) << "the loop gave up";
  EXPECT_EQ(QuitRequest, 1);
  EXPECT_EQ(ExitByWindowClose, 1);
  EXPECT_TRUE(MachineList.empty()) << "the game was shut down";
  EXPECT_TRUE(Project1::ShutdownDone);
}

// A window that has lost the focus (or is minimised) renders no frames, yet a
// close request then must still end the program: the request wakes the loop,
// whose next frame carries the quit out. The loop runs in a child process
// that an alarm ends should it never return.
TEST_F(ProgramEngineTest, ACloseRequestEndsTheProgramWhileTheWindowIsInactive) {
  Start();
  MachineList = {"A.txt"};
  Project1::ShutdownDone = false;
  EXPECT_EXIT(
      {
        alarm(5);
        PostMessage(Engine->Wnd, WM_ACTIVATEAPP, 0, 0);
        PostMessage(Engine->Wnd, WM_CLOSE, 0, 0);
        const int code = Project1::RunRenderLoop();
        std::_Exit(code == 0 && Project1::ShutdownDone && MachineList.empty() && !Engine->Device ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
