// Special-games machine in the simulation: games per second of the state
// machine with the shared evaluation, random stops, special games, the bonus
// field and the risk ladder on.
#include <benchmark/benchmark.h>

#include "tests/support/special_machine.h"

namespace {

void SetUpSimulation() {
  GameState = TGameState{};
  testing_support::SetUpSpecialMachine();
  GameState.RiskLadderOn = 1;
  GameState.BonusFieldValue[0] = 2;
  for (int code = 1; code <= 4; ++code) GameState.SpecialGameEntries[2 + code] = code * 100;
  GameState.Credit = GameState.TargetCredit = 1000;
  ScreenMode = ScreenModeSimulation;
  FrameTime = 1000000;
  SoundOn = 0;
  RandSeed = 1;
}

void BM_SimulatedSpecialGames(benchmark::State& state) {
  SetUpSimulation();
  TMainGame game;
  int64_t games = 0;
  for (auto _ : state) {
    // One simulation as the simulation screen runs it: 1000 games.
    SimulationGames = 0;
    SimulationMoney = 0;
    while (SimulationGames < 1000) game.UpdateSpecialGamesMachine();
    games += SimulationGames;
    benchmark::DoNotOptimize(SimulationMoney);
  }
  state.counters["games/s"] = benchmark::Counter(double(games), benchmark::Counter::kIsRate);
  ScreenMode = 0;
  TMainGame::EndSimulation();
}
BENCHMARK(BM_SimulatedSpecialGames)->Unit(benchmark::kMillisecond);

}  // namespace
