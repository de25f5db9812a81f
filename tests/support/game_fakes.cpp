/*
 * Fakes the input, sound and counters of the game and drives its state machine frame by frame. A
 * test holds keys in FakeInput, and GameFixture::Frame turns them into held flags, a poll, one
 * machine step and a counter step, which work on the game's globals. Because those globals are
 * shared, the fixture resets them at both ends and restores the services it replaced; two
 * overlapping fixtures would disturb each other.
 */
#include "tests/support/game_fakes.h"

#include <algorithm>
#include <cstdlib>

namespace testing_support {

// Lets go of the live state only; the rules still see the keys as held until the next Update.
void FakeInput::ReleaseAll() {
  live_keys_.clear();
  live_buttons_.fill(false);
}

// Takes a snapshot, so a key pressed and released between two polls is missed.
void FakeInput::Update() {
  ++Polls;
  polled_keys_ = live_keys_;
  polled_buttons_ = live_buttons_;
}

void RecordingSound::PlaySound(uint32_t flags, int slot) {
  Events.push_back({Kind::Play, slot, static_cast<int>(flags)});
  Playing.insert(slot);
}

void RecordingSound::StopSound(int slot) {
  Events.push_back({Kind::Stop, slot, 0});
  Playing.erase(slot);
}

void RecordingSound::SetSoundRepeats(int repeats, int slot) {
  Events.push_back({Kind::Repeats, slot, repeats});
}

void RecordingSound::SetSoundFrequency(int frequency, int slot) {
  Events.push_back({Kind::Frequency, slot, frequency});
}

int RecordingSound::Plays(int machineSound) const {
  return static_cast<int>(std::count_if(Events.begin(), Events.end(), [&](const Event& e) {
    return e.What == Kind::Play && e.Slot == machineSound + MachineSoundSlotBase;
  }));
}

int RecordingSound::Stops(int machineSound) const {
  return static_cast<int>(std::count_if(Events.begin(), Events.end(), [&](const Event& e) {
    return e.What == Kind::Stop && e.Slot == machineSound + MachineSoundSlotBase;
  }));
}

std::vector<int> RecordingSound::Frequencies(int machineSound) const {
  std::vector<int> out;
  for (const Event& e : Events)
    if (e.What == Kind::Frequency && e.Slot == machineSound + MachineSoundSlotBase) out.push_back(e.Value);
  return out;
}

void DigitDisplayCounters::StepCounters() {
  const int64_t credit = GameState.Credit, target = GameState.TargetCredit;
  if (credit == target || GameState.CreditCounterDeadline > FrameTime) return;
  GameState.CreditCounterDeadline = int64_t(FrameTime) + (GameState.CashOutRequest ? 150 : 80);
  if (GameState.CashOutRequest) GameState.CountUpSteps += 1;
  const bool down = credit > target;
  const int64_t distance = down ? credit - target : target - credit;
  int64_t step;
  // The step shrinks with the distance: from 0 to 1234 the steps are 1000, 100, 100, 10, 10, 10
  // and 4. At exactly 10000 a falling credit moves by 1000, a rising one by 10000.
  if ((down && distance > 10000) || (!down && distance >= 10000)) step = 10000;
  else if (distance >= 1000) step = 1000;
  else if (distance >= 100) step = 100;
  else if (distance >= 10) step = 10;
  else step = distance;
  GameState.Credit = down ? credit - step : credit + step;
}

void InstantCounters::StepCounters() {
  GameState.Credit = GameState.TargetCredit;
  GameState.SpecialGamesLeft = GameState.SpecialGamesTarget;
}

// Inverts the generator step state * 134775813 + 1 modulo 2^32. Needs a range above 0 and value <
// range. For range 10 and value 3, next is 1288490189, and that times 10, shifted right by 32
// bits, gives 3.
uint32_t SeedForNextDraw(uint32_t range, uint32_t value) {
  // The smallest state s with (s * range) >> 32 == value, then one step back.
  const uint64_t next = ((uint64_t(value) << 32) + range - 1) / range;
  uint32_t inverse = 134775813u;  // Newton's iteration for the inverse modulo 2^32
  // An odd number is its own inverse modulo 8, so three bits are right at the start and each pass
  // doubles them: 6, 12, 24, 48, beyond the 32 needed.
  for (int i = 0; i < 5; ++i) inverse *= 2u - 134775813u * inverse;
  return (static_cast<uint32_t>(next) - 1u) * inverse;
}

void ResetGameGlobals() {
  GameState = TGameState{};
  NudgeState = TNudgeState{};
  OddsCalculation = TOddsCalculation{};
  Mouse = TMouseState{};
  for (auto& spin : ReelSpins) spin = TReelSpin{};
  for (auto& item : Items) item = TLine{};
  // Starts well above zero, so that a deadline of 0 has already passed.
  FrameTime = 1000000;
  ScreenMode = ScreenModePlay;
  SoundOn = 1;
  CompetitionMode = 0;
  CompetitionPoints = 0;
  SimulationMoney = 0;
  MouseButtonHeld = 0;
  CoinKeyHeld = 0;
  ReturnKeyHeld = 0;
  ScaleX = 1.0f;
  ScaleY = 1.0f;
  RandSeed = 12345;
}

GameFixture::GameFixture() : previous_(GameServices) {
  ResetGameGlobals();
  GameServices.Clock = &Clock;
  GameServices.Input = &Input;
  GameServices.Sound = &Sound;
  GameServices.Scene = &Scene;
  GameServices.Texts = &Texts;
  GameServices.Counters = &Counters;
  StepMachine = [this] { Game.UpdateJackpotMachine(); };
  States.push_back(GameState.PlayState);
}

GameFixture::~GameFixture() {
  // Must happen before the members are destroyed, as GameServices points at them.
  GameServices = previous_;
  ResetGameGlobals();
}

void GameFixture::Frame(uint32_t ms) {
  FrameTime = int64_t(FrameTime) + ms;
  Clock.Elapsed = float(ms) / 1000.0f;
  // The previous poll's key state, as the play frame takes it before polling.
  MouseButtonHeld = Input.IsMouseButtonDown(0) || Input.IsMouseButtonDown(1);
  ReturnKeyHeld = Input.IsKeyDown(ScanReturn);
  bool coinKey = false;
  for (uint8_t k = ScanF1; k <= ScanF5; ++k) coinKey = coinKey || Input.IsKeyDown(k);
  CoinKeyHeld = coinKey;
  Input.Update();
  StepMachine();
  GameCounters().StepCounters();
  SettleBounces();
  // Cleared after the step, so a click set before Frame is seen by one step only.
  Mouse.Clicked[0] = 0;
  Mouse.Clicked[2] = 0;
  if (States.empty() || States.back() != GameState.PlayState) States.push_back(GameState.PlayState);
}

void GameFixture::SettleBounces() {
  // ReelSpinning counts reels from 1 and ReelSpins from 0, hence r + 1.
  for (int r = 0; r <= 4; ++r)
    if (!GameState.ReelSpinning[r + 1] && ReelSpins[r].BouncesLeft > 0) ReelSpins[r].BouncesLeft -= 1;
}

// Checks before each frame, so a state already reached costs no frame, and once more after the
// last.
bool GameFixture::RunUntilState(int state, int maxFrames, uint32_t ms) {
  for (int i = 0; i < maxFrames; ++i) {
    if (GameState.PlayState == state) return true;
    Frame(ms);
  }
  return GameState.PlayState == state;
}

bool GameFixture::RunWhileState(int state, int maxFrames, uint32_t ms) {
  for (int i = 0; i < maxFrames; ++i) {
    if (GameState.PlayState != state) return true;
    Frame(ms);
  }
  return GameState.PlayState != state;
}

}  // namespace testing_support
