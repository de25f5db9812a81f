// TMainGame: the services the rules call and the steps both state machines share.
#include "game/u_MainGame.h"

#include <cmath>
#include <numbers>

TMainGame* MainGame = nullptr;
TGameServices GameServices;

namespace {

// Absent devices: what the rules see while no engine object is plugged in.
class NullClock final : public IGameClock {
 public:
  float ElapsedTime() override { return 0.0f; }
};
class NullInput final : public IGameInput {
 public:
  void Update() override {}
  bool IsKeyDown(uint8_t) override { return false; }
  bool IsMouseButtonDown(uint8_t) override { return false; }
};
class NullSound final : public IGameSound {
 public:
  void PlaySound(uint32_t, int) override {}
  void StopSound(int) override {}
  // Code that waits for a sound to end would therefore pass straight on.
  bool IsSoundPlaying(int) override { return false; }
  void SetSoundRepeats(int, int) override {}
  void SetSoundFrequency(int, int) override {}
};
class NullScene final : public IGameScene {
 public:
  void SetModelFrame(int, float) override {}
  void SetTextureTransform(const D3DMATRIX&) override {}
};
class NullTexts final : public IGameTexts {
 public:
  void UpdateStatusTexts() override {}
  void SetHelpTexts() override {}
  bool HelpTextsShown() override { return false; }
  void LayoutItems(const std::string&, const std::string&, const std::string&) override {}
};
class NullCounters final : public ICounterStepper {
 public:
  // Credit does not follow TargetCredit here, so after one coin InsertCoinJackpot refuses more
  // until something else makes the two equal.
  void StepCounters() override {}
};

template <class T, class Null>
T& ServiceOrNull(T* service) {
  static Null null;
  return service ? *service : null;
}

// Bets in cents by bet step 1..8.
constexpr int32_t CoinModeBets[8] = {10, 25, 50, 100, 200, 300, 400, 500};
constexpr int32_t FreePlayBets[8] = {5, 10, 25, 50, 100, 500, 1000, 2000};

// lo + Random(hi - lo + 1); lo when the range is empty.
int32_t RandomBetween(int32_t lo, int32_t hi) {
  // No random number is drawn for an empty or single-value range, so the generator's sequence does
  // not advance.
  if (hi <= lo) return lo;
  // The difference is taken in 64 bits because hi - lo can overflow 32 when the ends lie far
  // apart. A range of 3 to 6 asks for Random(4).
  return lo + static_cast<int32_t>(Random(static_cast<uint32_t>(int64_t(hi) - lo + 1)));
}

}  // namespace

IGameClock& GameClock() { return ServiceOrNull<IGameClock, NullClock>(GameServices.Clock); }
IGameInput& GameInput() { return ServiceOrNull<IGameInput, NullInput>(GameServices.Input); }
IGameSound& GameSound() { return ServiceOrNull<IGameSound, NullSound>(GameServices.Sound); }
IGameScene& GameScene() { return ServiceOrNull<IGameScene, NullScene>(GameServices.Scene); }
IGameTexts& GameTexts() { return ServiceOrNull<IGameTexts, NullTexts>(GameServices.Texts); }
ICounterStepper& GameCounters() {
  return ServiceOrNull<ICounterStepper, NullCounters>(GameServices.Counters);
}

int32_t BetForStep(bool coinMode, int betStep) {
  // Steps count from 1 and the tables from 0, so step 0 would read before the table. Step 4 gives
  // 100 in coin mode and 50 in free play.
  if (betStep < 1 || betStep > 8) RaiseRangeError("bet step", betStep, 1, 8);
  return coinMode ? CoinModeBets[betStep - 1] : FreePlayBets[betStep - 1];
}

// ---- Shared steps ---------------------------------------------------------------

bool TMainGame::InSimulation() { return ScreenMode == ScreenModeSimulation; }

bool TMainGame::DeadlinePassed() {
  // The comparison is strict: a deadline equal to FrameTime still waits, so SetDeadline(0) acts at
  // the next later tick, not in the same frame.
  return InSimulation() || GameState.StateDeadline < FrameTime;
}

void TMainGame::SetDeadline(uint32_t ms) {
  // Widened before the addition so that the sum cannot wrap at 32 bits.
  GameState.StateDeadline = static_cast<long long>(FrameTime) + ms;
}

void TMainGame::SetDeadlinePassed() {
  // FrameTime starts far above 0 on a running system; never wrap below it.
  GameState.StateDeadline = FrameTime > 0 ? static_cast<long long>(FrameTime) - 1 : 0;
}

namespace {
bool MachineSoundsAudible() { return SoundOn != 0 && !TMainGame::InSimulation(); }
int MachineSlot(int n) { return n + MachineSoundSlotBase; }
}  // namespace

void TMainGame::PlayMachineSound(int n) {
  if (MachineSoundsAudible()) GameSound().PlaySound(SoundPlayFlags, MachineSlot(n));
}

void TMainGame::LoopMachineSound(int n) {
  if (!MachineSoundsAudible()) return;
  // The repeat count is set before the start so that playback begins with it in place.
  GameSound().SetSoundRepeats(SoundLoopRepeats, MachineSlot(n));
  GameSound().PlaySound(SoundPlayFlags, MachineSlot(n));
}

void TMainGame::StopMachineSound(int n) {
  // Nothing plays in the simulation, so nothing is stopped there either.
  if (MachineSoundsAudible()) GameSound().StopSound(MachineSlot(n));
}

// Unlike the calls around it, this asks the sound service even with sound off or in the
// simulation.
bool TMainGame::MachineSoundPlaying(int n) { return GameSound().IsSoundPlaying(MachineSlot(n)); }

void TMainGame::SetMachineSoundFrequency(int n, int frequency) {
  if (MachineSoundsAudible()) GameSound().SetSoundFrequency(frequency, MachineSlot(n));
}

void TMainGame::DrawReelSpin(int record) {
  TReelSpin& r = ReelSpins[record];
  r.BouncesLeft = RandomBetween(r.BouncesMin, r.BouncesMax);
  r.Amplitude = static_cast<float>(RandomBetween(r.AmplitudeMin, r.AmplitudeMax));
  r.Frequency = static_cast<float>(RandomBetween(r.FrequencyMin, r.FrequencyMax));
  // The damping range is in hundredths: a draw of 85 becomes 0.85.
  r.Damping = static_cast<float>(RandomBetween(r.DampingMin, r.DampingMax)) / 100.0f;
  // With any other setting the direction already in the record stays.
  if (r.DirectionSetting == 0) r.BounceDirection = Random(50) >= 25 ? 1 : -1;
  // The swing starts at an extreme, where the sine is -1 or 1, and LastSine is seeded from the
  // same phase so that the two agree.
  r.Phase = r.BounceSide < 0 ? -90.0f : 90.0f;
  r.LastSine = std::sin(r.Phase * std::numbers::pi_v<float> / 180.0f);
  // The bounce step divides by the amplitude and advances with the frequency:
  // a record without either would never come to rest, so it does not swing.
  if (r.Amplitude == 0.0f || r.Frequency == 0.0f || r.BouncesLeft < 0) r.BouncesLeft = 0;
}

// The angle is kept in radians: stop 3 at 18 degrees per symbol is 54 degrees, about 0.942. Stop,
// angle and spinning flag are set together so that the reel rests exactly on its symbol.
void TMainGame::SetReelStop(int k, int stop) {
  GameState.ReelStops[k] = stop;
  GameState.ReelAngles[k] = static_cast<float>(stop) * GameState.DegreesPerSymbol[k] *
                            std::numbers::pi_v<float> / 180.0f;
  GameState.ReelSpinning[k] = 0;
}

bool TMainGame::LeftOrRightButtonDown() {
  return GameInput().IsMouseButtonDown(0) || GameInput().IsMouseButtonDown(1);
}

// The click entries are 0 and 2, while the polled buttons above are 0 and 1, so the indices are
// not interchangeable.
bool TMainGame::LeftOrRightClicked() { return Mouse.Clicked[0] != 0 || Mouse.Clicked[2] != 0; }
