// The game program: creates the single objects, checks the start-up
// conditions, configures the engine and runs its render loop. Every frame it
// dispatches on ScreenMode; a close request of the window becomes the game's
// own way of ending (save, exit screen, quit), and a requested quit shuts the
// game down from inside the render hook.
//
// Screens and services that the program does not contain yet are left out
// where they would be called, each marked "not in the program yet"; the
// program then goes on as if that step had nothing to do.
#include <filesystem>
#include <string>

#include "engine/kv_engine.h"
#include "engine/u_Encrypt.h"
#include "engine/u_camera.h"
#include "engine/u_kvmodel.h"
#include "engine/u_music.h"
#include "game/u_Effects.h"
#include "game/u_MainGame.h"
#include "game/u_MenuText.h"
#include "game/u_Variables.h"
#include "platform/files.h"
#include "platform/rtl.h"
#include "platform/window.h"

namespace Project1 {
namespace {

bool ShutdownDone = false;

constexpr uint8_t kScreenLoading = 0;
constexpr uint8_t kScreenLoadingRunning = 1;
constexpr uint8_t kScreenMenu = 10;
constexpr uint8_t kScreenExit = 250;
constexpr uint8_t kInGameMenuPage = 49;
constexpr uint8_t kLoadingFinished = 100;  // LoadStep from which loading has finished

D3DCOLORVALUE ColorOf(const RArray<float, 0, 3>& c) { return D3DCOLORVALUE{c[0], c[1], c[2], c[3]}; }

}  // namespace

// ---- Hooks without work ---------------------------------------------------------------------------------
void OnCreate() {}
void OnFinalCleanup() {}
void OnInitDeviceObjects() {}
void OnInvalidateDeviceObjects() {}

// ---- Shut-down -------------------------------------------------------------------------------------------
void ShutdownGame() {
  ShutdownDone = true;
  MachineList.clear();
  GameState.ScriptLines.clear();
  DisplayModeList.clear();
  if (MusicEngine) {
    MusicEngine->StopOgg(1);
    for (int slot = 1; slot <= LastMachineSound + MachineSoundSlotBase; ++slot) MusicEngine->StopSound(slot);
    delete MusicEngine;
    MusicEngine = nullptr;
  }
  // Not in the program yet: the settings file written at exit and the release
  // of the machine's textures.
  for (long long i = MachineModels.Low; i <= MachineModels.High; ++i) {
    delete MachineModels[i];
    MachineModels[i] = nullptr;
  }
}

// ---- Frame -------------------------------------------------------------------------------------------------
void RunScreenFrame() {
  switch (ScreenMode) {
    case kScreenLoading:
    case kScreenLoadingRunning:  // the loading screen: not in the program yet
    case kScreenMenu:            // the menus: not in the program yet
    case ScreenModePlay:         // the play screen: not in the program yet
    case ScreenModeOdds:         // the odds calculator: not in the program yet
    case ScreenModeSimulation:   // the game simulation: not in the program yet
    case kScreenExit:            // the exit screen: not in the program yet
    default: break;
  }
}

void OnRender() {
  FrameTime = GetTickCount();
  if (Engine->ElapsedTime == 0.0f) Engine->ElapsedTime = 1e-8f;
  // The background music of every screen: not in the program yet.
  RunScreenFrame();
  if (Brightness != 0) Engine->DrawBrightness();
  if (QuitRequest == 1) {
    // The frame still ends and is presented; the render loop then sees the
    // engine's quit flag and returns, and the program ends.
    ShutdownGame();
    Engine->Quit();
  }
}

// ---- Close request -----------------------------------------------------------------------------------------
// Leaving a game screen for the in-game menu page, with the machine state
// saved first (only a machine that loading has set up has a state to keep).
void LeaveGameScreen() {
  if (LoadStep >= kLoadingFinished) MainGame->LoadSaveMachineState(false);
  ScreenMode = kScreenMenu;
  PreviousMenuPage = MenuPage;
  ClickedItemFont = 0;
  MenuPage = kInGameMenuPage;
  HoveredItem = 0;
}

void StopAllAudio() {
  if (!MusicEngine) return;
  MusicEngine->StopOgg(1);
  if (SoundOn)
    for (int slot = 0; slot <= LastMachineSound + MachineSoundSlotBase; ++slot) MusicEngine->StopSound(slot);
}

// Only a frame carries a quit or the exit screen out, and an inactive window
// (focus lost, minimised) renders none: the close request wakes the loop, or a
// game closed in the background would never end.
void WakeRenderLoop() {
  if (Engine) Engine->Active = true;
}

// The window never closes by itself. A close while the game is still loading
// ends the program at once: no exit screen, and no machine state is saved,
// since none has been loaded yet.
void OnCloseQuery(bool& CanClose) {
  CanClose = false;
  if (ScreenMode < kScreenMenu) {
    QuitRequest = 1;
  } else {
    if (ScreenMode >= ScreenModePlay) LeaveGameScreen();
    if (ExitPagesLeft == 0) {
      QuitRequest = 1;
    } else {
      ExitDeadline = FrameTime;
      ScreenMode = kScreenExit;
      // Building the exit screen's page: not in the program yet.
    }
  }
  ExitByWindowClose = 1;
  StopAllAudio();
  WakeRenderLoop();
}

// ---- Device restore: light 0 and the camera's projection -------------------------------------------------
void OnRestoreDeviceObjects() {
  const D3DVECTOR direction{LightSetup.Direction[0], LightSetup.Direction[1], LightSetup.Direction[2]};
  Engine->SetDirectionalLight(ColorOf(LightSetup.Diffuse), ColorOf(LightSetup.Ambient), D3DCOLORVALUE{}, direction,
                              0.0f, 0);
  if (!Camera) return;
  if (DesktopAspect == 1 && Engine->FullScreen && DesktopHeight != 0)
    Camera->Aspect = static_cast<float>(DesktopWidth) / static_cast<float>(DesktopHeight);
  else
    Camera->Aspect = static_cast<float>(Engine->Width) / static_cast<float>(Engine->Height);
  Camera->SetProjection(Camera->FOV, Camera->Aspect, 30.0f, 1700.0f);
}

// ---- Mouse -------------------------------------------------------------------------------------------------
// The engine numbers the buttons left, right, middle; Mouse keeps them as
// left, middle, right.
int MouseIndex(TMouseButton Button) { return Button == mbRight ? 2 : Button == mbMiddle ? 1 : 0; }

void OnMouseDown(TMouseButton Button, TShiftState, int, int) {
  const int i = MouseIndex(Button);
  Mouse.Clicked[i] = 1;
  Mouse.Held[i] = 1;
}

void OnMouseUp(TMouseButton Button, TShiftState, int, int) { Mouse.Held[MouseIndex(Button)] = 0; }

void OnMouseMove(TShiftState, int X, int Y) {
  Mouse.X = X;
  Mouse.Y = Y;
}

// ---- Start-up ----------------------------------------------------------------------------------------------
void EnterDataFolder() {
  const std::filesystem::path folder = ProgramFolder() / "DATAS";
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec))
    throw EFOpenError("the data folder " + folder.string() + " cannot be entered: it does not exist");
  SetCurrentDir(folder);
}

void StartupChecks() {
  QuitRequest = 0;
  GameTitle = "REEL PARADE";
  ExitByWindowClose = 0;
  EnterDataFolder();
  DataKey = RP_DATA_KEY;
  // The system checks (DirectX version, sound device, display-mode list,
  // required files): not in the program yet.
}

// The single objects, in their order. The system checks, the menu and the
// cursor are not in the program yet.
void CreateSingleObjects() {
  Variables = new TVariables();
  Encrypt = new TEncrypt();
  Effects = new TEffects();
  MainGame = new TMainGame();
  MenuText = new TMenuText();
}

void ConfigureEngine() {
  Engine->Caption = GameTitle;
  Engine->Width = ScreenSetup.Width;
  Engine->Height = ScreenSetup.Height;
  Engine->WindowX = (GetSystemMetrics(SM_CXSCREEN) - static_cast<int>(Engine->Width)) / 2;
  Engine->WindowY = (GetSystemMetrics(SM_CYSCREEN) - static_cast<int>(Engine->Height)) / 2;
  Engine->ColorDepth = ScreenSetup.Depth;
  Engine->FullScreen = ScreenSetup.FullScreen == 1;
  Engine->ShowCursor = false;
  Engine->OnCreate = &OnCreate;
  Engine->OnFinalCleanup = &OnFinalCleanup;
  Engine->OnCloseQuery = &OnCloseQuery;
  Engine->OnRender = &OnRender;
  Engine->OnInitDeviceObjects = &OnInitDeviceObjects;
  Engine->OnRestoreDeviceObjects = &OnRestoreDeviceObjects;
  Engine->OnInvalidateDeviceObjects = &OnInvalidateDeviceObjects;
  Engine->OnMouseDown = &OnMouseDown;
  Engine->OnMouseMove = &OnMouseMove;
  Engine->OnMouseUp = &OnMouseUp;
}

// Without any multisample type for the window kind in use, anti-aliasing is
// off. (Probing the types and choosing a supported level are not in the
// program yet, so no type is known.)
void CheckAntiAliasingLevel() {
  const auto& table = Engine->FullScreen ? AntiAliasing.FullScreenSupport : AntiAliasing.WindowedSupport;
  if (!table[1]) AntiAliasing.Level = 0;
}

// The loop also ends when the device keeps failing (no frame can carry out a
// quit then); a quit that was asked for meanwhile still shuts the game down.
int RunRenderLoop() {
  const int code = Engine->Run();
  if (QuitRequest == 1 && !ShutdownDone) ShutdownGame();
  return code;
}

void ShowFatalBox(const std::string& title, const std::string& text) {
  if (PlatformHasDisplay()) MessageBox(nullptr, text.c_str(), title.c_str(), MB_OK | MB_ICONERROR);
}

int Main(int, char**) {
  SetFatalReporter(&ShowFatalBox);
  CreateSingleObjects();
  DesktopWidth = GetSystemMetrics(SM_CXSCREEN);
  DesktopHeight = GetSystemMetrics(SM_CYSCREEN);
  ScreenSetup.Width = 640;
  ScreenSetup.Height = 480;
  ScreenSetup.Depth = 16;
  ScreenSetup.FullScreen = 1;
  StartupChecks();
  // Choosing the display mode, the language and the design size from the
  // settings file, the command line and DEFRESO.TXT: not in the program yet.
  Engine = new TKVEngine();
  ConfigureEngine();
  if (FAILED(Engine->Init())) return 1;
  CheckAntiAliasingLevel();
  // Storing the device's texture limits: not in the program yet.
  MusicEngine = new TKVMusicEngine();
  MusicEngine->Initialize(Engine->Wnd, 128, 8);
  // Applying the chosen display mode at start-up: not in the program yet.
  return RunRenderLoop();
}

}  // namespace Project1

int main(int argc, char** argv) { return RunGuarded(&Project1::Main, argc, argv); }
