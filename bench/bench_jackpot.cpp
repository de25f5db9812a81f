// Throughput of the machine rules on the demo machines: reel windows evaluated
// per second, and complete jackpot games per second with no waits.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "game/u_MainGame.h"
#include "game/u_MenuText.h"
#include "tools/lib/machine_source.h"

namespace {

void LoadDemoMachine(const std::string& name) {
  const std::string path = std::string(RP_SOURCE_DIR) + "/data/machines/" + name + ".txt";
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  tools::ResetDefinitionGlobals();
  ReadMachineDefinition(tools::LayOutMachineDefinition(tools::ParseMachineSource(text.str(), path)),
                        "Machines\\" + name + ".txt");
}

// Frame timing for runs without waits: every call is a frame of `ms`.
class StepClock : public IGameClock {
 public:
  float Elapsed = 0.02f;
  float ElapsedTime() override { return Elapsed; }
};

class HeldSpace : public IGameInput {
 public:
  void Update() override {}
  bool IsKeyDown(uint8_t key) override { return key == ScanSpace; }
  bool IsMouseButtonDown(uint8_t) override { return false; }
};

class SettledCounters : public ICounterStepper {
 public:
  void StepCounters() override { GameState.Credit = GameState.TargetCredit; }
};

void RandomWindow() {
  for (int k = 1; k <= 5; ++k) GameState.ReelStops[k] = Random(GameState.SymbolsPerReel[k]);
}

void EvaluateWindows(benchmark::State& state, const char* machine, bool realGame) {
  LoadDemoMachine(machine);
  ScreenMode = ScreenModePlay;
  TMainGame game;
  RandSeed = 1;
  int64_t wins = 0;
  for (auto _ : state) {
    RandomWindow();
    wins += game.EvaluateWin(realGame) > 0;
    GameState.PlayState = 0;
    GameState.Credit = 0;
    GameState.TargetCredit = 0;
    GameState.SpecialGamesPending = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["wins"] = benchmark::Counter(double(wins) / double(state.iterations()));
}

void BM_EvaluateJackpotWindow(benchmark::State& state) { EvaluateWindows(state, "STARNUDGER", true); }
void BM_EvaluateSpecialGamesWindow(benchmark::State& state) { EvaluateWindows(state, "BONUSPARADE", true); }
void BM_PriceSpecialGamesWindow(benchmark::State& state) { EvaluateWindows(state, "BONUSPARADE", false); }

// Moves the clock and every deadline back, so a long run never reaches the
// end of the millisecond counter.
void RewindClock() {
  constexpr int64_t back = 3000000000;
  auto rewind = [](TCardinal& t) { t = std::max<int64_t>(0, int64_t(t) - back); };
  rewind(FrameTime);
  rewind(GameState.StateDeadline);
  rewind(GameState.CreditCounterDeadline);
}

// Runs the state machine until `games` more games have been staked.
void PlayGames(TMainGame& game, int64_t games, uint32_t frameMs) {
  const int64_t bet = GameState.Bet;
  const int64_t target = int64_t(GameState.TotalWagered) + games * bet;
  while (GameState.TotalWagered < target) {
    if (FrameTime > 4000000000u) RewindClock();
    FrameTime = int64_t(FrameTime) + frameMs;
    game.UpdateJackpotMachine();
    GameCounters().StepCounters();
    if (GameState.TotalWagered > 1000000000) {  // keep the totals far from their limits
      GameState.TotalWagered = 0;
      GameState.TotalWon = 0;
      GameState.Balance = 0;
      return;
    }
  }
}

// The game simulation's way: one state step per call and no state waiting for its timer.
void BM_JackpotGameSimulated(benchmark::State& state) {
  LoadDemoMachine("STARNUDGER");
  StepClock clock;
  GameServices = TGameServices{};
  GameServices.Clock = &clock;
  ScreenMode = ScreenModeSimulation;
  FrameTime = 1000000;
  GameState.Bet = BetForStep(false, GameState.BetStep);
  TMainGame game;
  for (auto _ : state) PlayGames(game, 1, 20);
  state.SetItemsProcessed(state.iterations());
  GameServices = TGameServices{};
}

// A coin-mode game in play: every call is a frame one second after the last,
// so every timer has run out; Space is held and the display settles at once.
void BM_JackpotGamePlayedWithoutWaits(benchmark::State& state) {
  LoadDemoMachine("GOLDENSEVENS");
  StepClock clock;
  clock.Elapsed = 1.0f;
  HeldSpace input;
  SettledCounters counters;
  GameServices = TGameServices{};
  GameServices.Clock = &clock;
  GameServices.Input = &input;
  GameServices.Counters = &counters;
  ScreenMode = ScreenModePlay;
  FrameTime = 1000000;
  GameState.CoinMode = 1;
  GameState.Bet = BetForStep(true, GameState.BetStep);
  GameState.CashOutLimit = 65535;
  TMainGame game;
  for (auto _ : state) {
    if (GameState.TargetCredit < 100000) {
      GameState.Credit = 1000000;
      GameState.TargetCredit = 1000000;
    }
    PlayGames(game, 1, 1000);
  }
  state.SetItemsProcessed(state.iterations());
  GameServices = TGameServices{};
}

BENCHMARK(BM_EvaluateJackpotWindow);
BENCHMARK(BM_EvaluateSpecialGamesWindow);
BENCHMARK(BM_PriceSpecialGamesWindow);
BENCHMARK(BM_JackpotGameSimulated);
BENCHMARK(BM_JackpotGamePlayedWithoutWaits);

}  // namespace
