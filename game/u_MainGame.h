// The machine's rules: win evaluation, the state machines of both rule
// families, coins, bets, cash-out, machine files. TMainGame has no fields; the
// state lives in the u_Variables globals (GameState, NudgeState, ReelSpins...).
//
// The rules reach the engine (frame timing, input polling, sounds, model
// poses, the device's texture transform), the text overlay and the counter
// displays through the narrow service interfaces below. The play screen plugs
// the engine's objects in; tests plug in fakes. The rules never see which.
#pragma once

#include <cstdint>
#include <string>

#include "game/u_Variables.h"
#include "platform/d3d8types.h"

// ---- Services -----------------------------------------------------------------

// The engine's smoothed seconds per frame. FrameTime (milliseconds, taken at
// the start of the frame) is the u_Variables global.
class IGameClock {
 public:
  virtual ~IGameClock() = default;
  virtual float ElapsedTime() = 0;
};

// Keyboard and mouse buttons as last polled: keys by DirectInput scan code,
// buttons 0 = left, 1 = right. Update polls again.
class IGameInput {
 public:
  virtual ~IGameInput() = default;
  virtual void Update() = 0;
  virtual bool IsKeyDown(uint8_t key) = 0;
  virtual bool IsMouseButtonDown(uint8_t button) = 0;
};

// Sound slots of the music engine (1-based; machine sound n is slot n + 8).
class IGameSound {
 public:
  virtual ~IGameSound() = default;
  virtual void PlaySound(uint32_t flags, int slot) = 0;
  virtual void StopSound(int slot) = 0;
  virtual bool IsSoundPlaying(int slot) = 0;
  virtual void SetSoundRepeats(int repeats, int slot) = 0;
  virtual void SetSoundFrequency(int frequency, int slot) = 0;
};

// The machine's models and the device state the rules set.
class IGameScene {
 public:
  virtual ~IGameScene() = default;
  // Poses model `model` (index into MachineModels) at animation frame `frame`.
  virtual void SetModelFrame(int model, float frame) = 0;
  // The transform of texture stage 0 (the atlas cell of the next part drawn).
  virtual void SetTextureTransform(const D3DMATRIX& matrix) = 0;
};

// The play overlay's text items: the help block, the status lines and the
// item layout strings.
class IGameTexts {
 public:
  virtual ~IGameTexts() = default;
  virtual void UpdateStatusTexts() = 0;
  virtual void SetHelpTexts() = 0;
  // The first text item still carries a help caption.
  virtual bool HelpTextsShown() = 0;
  // Applies layout strings (style, y position, action) to the items they name;
  // an empty string changes nothing.
  virtual void LayoutItems(const std::string& styles, const std::string& positions,
                           const std::string& actions) = 0;
};

// Lets the shown counters catch up with their targets: Credit toward
// TargetCredit, SpecialGamesLeft toward SpecialGamesTarget. In play the
// machine's digit displays and drums do this while they are drawn, once per
// frame after the state machine; the states that pay or take money wait for it.
class ICounterStepper {
 public:
  virtual ~ICounterStepper() = default;
  virtual void StepCounters() = 0;
};

// The services in use. A null entry behaves as an absent device: no time
// passes, no key is down, nothing sounds, nothing is posed or shown.
struct TGameServices {
  IGameClock* Clock = nullptr;
  IGameInput* Input = nullptr;
  IGameSound* Sound = nullptr;
  IGameScene* Scene = nullptr;
  IGameTexts* Texts = nullptr;
  ICounterStepper* Counters = nullptr;
};
extern TGameServices GameServices;

// The engine's objects behind the interfaces that already have one.
class TKVInputEngine;

// Input polling through the engine's input engine (none: no key is down).
class TInputEngineService final : public IGameInput {
 public:
  explicit TInputEngineService(TKVInputEngine* input) : input_(input) {}
  void Update() override;
  bool IsKeyDown(uint8_t key) override;
  bool IsMouseButtonDown(uint8_t button) override;

 private:
  TKVInputEngine* input_;
};

// Sounds through the global MusicEngine; silent while there is none.
class TMusicEngineSoundService final : public IGameSound {
 public:
  void PlaySound(uint32_t flags, int slot) override;
  void StopSound(int slot) override;
  bool IsSoundPlaying(int slot) override;
  void SetSoundRepeats(int repeats, int slot) override;
  void SetSoundFrequency(int frequency, int slot) override;
};

IGameClock& GameClock();
IGameInput& GameInput();
IGameSound& GameSound();
IGameScene& GameScene();
IGameTexts& GameTexts();
ICounterStepper& GameCounters();

// ---- Names the rules use ------------------------------------------------------

// DirectInput scan codes of the keys the rules read.
constexpr uint8_t ScanReturn = 28;
constexpr uint8_t ScanSpace = 57;
constexpr uint8_t ScanF1 = 59;
constexpr uint8_t ScanF2 = 60;
constexpr uint8_t ScanF3 = 61;
constexpr uint8_t ScanF4 = 62;
constexpr uint8_t ScanF5 = 63;
constexpr uint8_t ScanF12 = 88;

constexpr uint32_t SoundPlayFlags = 0x4080;    // secondary segment: sounds mix over each other
constexpr int SoundLoopRepeats = 999999999;    // repeats until stopped
constexpr int MachineSoundSlotBase = 8;        // machine sound n plays in slot n + 8
constexpr uint8_t ScreenModePlay = 20;
constexpr uint8_t ScreenModeOdds = 30;
constexpr uint8_t ScreenModeSimulation = 40;

constexpr int LeverModel = 8;      // index into MachineModels
constexpr int PlayCoinModel = 14;

// Bet in cents by bet step 1..8.
int32_t BetForStep(bool coinMode, int betStep);

// The reel window as the evaluation reads it. Special-games family: both codes
// of reels 1 and 3 and reel 2. Jackpot family: the upper codes of reels 1 and 3,
// reel 2, and reels 4 and 5 in the places of reel 1 lower and reel 3 lower.
struct TReelWindow {
  int Reel1Upper = 0, Reel1Lower = 0;
  int Reel2 = 0;
  bool Reel2Flagged = false;  // reel 2's strip entry is 100 or more
  int Reel3Upper = 0, Reel3Lower = 0;
};
TReelWindow ReadReelWindow();


// What differs between the two families' risk ladders.
struct TRiskLadderExits {
  uint8_t StateAfterLoss = 0;
  uint32_t DelayAfterLoss = 0;
  uint8_t StateAfterCollect = 0;
  bool SetDelayAfterCollect = false;  // the jackpot family keeps the running deadline
  uint32_t DelayAfterCollect = 0;
  int FirstCollectButton = 0;  // ButtonHover entries whose click collects
  int LastCollectButton = 0;
  void (*Collect)() = nullptr;  // books RiskWin once the win is collected
};

// ---- The game's rules --------------------------------------------------------------

class TMainGame {
 public:
  // Win evaluation, both families.
  uint8_t EvaluateWin(bool RealGame);
  bool RiskStepExceedsLimit();
  void ClearCompletedLampGroups();
  void UpdateSpecialGameLamps(bool UseTarget);

  // Jackpot machine.
  void UpdateJackpotMachine();
  bool StartKeyPressed();
  void ScatterParticles(bool Many);

  // Jackpot machine coins, bet steps and cash-out key.
  int32_t InsertCoinJackpot();
  void SelectBet();
  void CheckCashOutKey();
  void SetBetCoinTexture();

  // Special-games machine.
  void UpdateSpecialGamesMachine();
  int32_t InsertCoinSpecialGames();
  void HandleCashOut(bool ZeroTarget);
  void PickBonusField(bool Weighted);

  // Machine files: state, high scores, test script.
  void LoadSaveMachineState(bool Load);
  void LoadSaveHiscore(bool Load, std::string& Text);
  void LoadScriptFile();

  // Steps shared by both state machines.
  static bool InSimulation();
  // The current state acts: StateDeadline < FrameTime. In the simulation no
  // state waits for its timer.
  static bool DeadlinePassed();
  // StateDeadline := FrameTime + ms ("deadline + ms" in the state tables).
  static void SetDeadline(uint32_t ms);
  // StateDeadline := FrameTime - 1 (acts at the next call).
  static void SetDeadlinePassed();
  // Machine sounds: slot n + 8, only with sound on and outside the simulation
  // (stopping included).
  static void PlayMachineSound(int n);
  static void LoopMachineSound(int n);
  static void StopMachineSound(int n);
  static bool MachineSoundPlaying(int n);
  static void SetMachineSoundFrequency(int n, int frequency);
  // Fresh stop-bounce values for ReelSpins[record] from its ranges.
  static void DrawReelSpin(int record);
  // Stops reel k (1..5) at `stop`: ReelStops, its angle, not spinning.
  static void SetReelStop(int k, int stop);
  static bool LeftOrRightButtonDown();
  static bool LeftOrRightClicked();

  // The risk ladder, shared by both families.
  // True when `step` (a positive RiskStep) stands at the top of either half.
  static bool RiskStepAtTop(int step);
  // The last ladder step (among the first RiskStepCount) for which `matches`
  // holds, or -1.
  static int FindRiskStep(bool (*matches)(int32_t stepValue, int32_t wanted), int32_t wanted);
  // Puts the win on ladder step `index`: RiskStep, RiskWin, RiskCounter (closed
  // at the top of a half and in the simulation).
  static void StandOnRiskStep(int index);
  // One call of the risk ladder (PlayState 105). `exits` says where each
  // family goes after a loss and after collecting, and who pays.
  void RunRiskLadder(const TRiskLadderExits& exits);

  // Special-games machine: the stop a reel takes when it stops (test script or random).
  uint8_t NextReelStop(int k);
  // "MACHINES\\" + the selected machine without ".txt" + Extension.
  static std::string MachineFileName(const std::string& Extension);
  // The simulation plays on the machine's own fields: the real machine is kept
  // aside while it runs (a save writes the kept machine) and comes back at its end.
  static void BeginSimulation();
  static void EndSimulation();
  static bool SimulationHeld();
};


extern TMainGame* MainGame;

// The play camera's third value (carried through the machine state) and the
// saved camera of the machine state, each x 1000 (distance, yaw, pitch, third).
extern float CameraThirdValue;
extern TInteger SavedCameraDistance;
extern TInteger SavedCameraYaw;
extern TInteger SavedCameraPitch;
extern TInteger SavedCameraThirdValue;
