// The jackpot machine over many games: a scripted player (coins, bets, holds,
// nudges, risks, cash-outs, quick starts) plays thousands of games and every
// cent is accounted for; the reel stops and the risk game are fair.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <fstream>
#include <sstream>
#include <random>
#include <string>

#include "tests/support/game_fakes.h"
#include "tests/support/jackpot_machine.h"
#include "tools/lib/machine_source.h"
#include "game/u_MenuText.h"

namespace {

using testing_support::GameFixture;

// Presses keys and buttons the way a restless player would, by the state.
class ScriptedPlayer {
 public:
  explicit ScriptedPlayer(uint32_t seed) : rng_(seed) {}

  void Act(GameFixture& f) {
    f.Input.ReleaseAll();
    for (int b = 0; b <= 18; ++b) GameState.ButtonHover[b] = 0;
    const int state = GameState.PlayState;
    if (state == 5) Ready(f);
    else if (state == 45) Nudge(f);
    else if (state == 105) Risk(f);
    else if ((state == 60 || state == 70) && Chance(20)) f.Input.Press(ScanSpace);
  }

 private:
  bool Chance(int percent) { return std::uniform_int_distribution<int>(0, 99)(rng_) < percent; }
  int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

  void Ready(GameFixture& f) {
    if (GameState.CoinMode && (GameState.Credit < 3 * GameState.Bet || Chance(3)))
      f.Input.Press(static_cast<uint8_t>(ScanF1 + Pick(0, 4)));
    if (Chance(2)) f.Input.Press(ScanReturn);
    if (GameState.HoldsOffered && Chance(10)) GameState.Holds[Pick(1, 3)] = 1;  // the hold button's click
    if (GameState.CoinMode && Chance(1)) f.Input.Press(ScanF12);
    if (Chance(30)) f.Input.Press(ScanSpace);
  }

  void Nudge(GameFixture& f) {
    if (!Chance(10)) return;
    const int reel = Pick(1, GameState.ReelCount);
    GameState.ButtonHover[Chance(50) ? 8 + reel : 13 + reel] = 1;
    f.Input.PressButton(0);
  }

  void Risk(GameFixture& f) {
    if (Chance(10)) f.Input.Press(ScanSpace);
    else if (Chance(2)) {
      GameState.ButtonHover[Pick(0, 4)] = 1;
      Mouse.Clicked[0] = 1;
    }
  }

  std::mt19937 rng_;
};

// Where the money went: every change of the credit the display counts toward
// is a coin, a stake, a payout or a cash-out.
struct MoneyBook {
  int64_t coins = 0, wagered = 0, won = 0, out = 0;
  int games = 0;

  void Frame(GameFixture& f, int64_t& failures) {
    const int state = GameState.PlayState;
    const int64_t target = GameState.TargetCredit, wageredBefore = GameState.TotalWagered,
                  wonBefore = GameState.TotalWon;
    const bool forcedBefore = GameState.ForcedCashOut;
    f.Frame(40);
    const int64_t stake = int64_t(GameState.TotalWagered) - wageredBefore;
    const int64_t pay = int64_t(GameState.TotalWon) - wonBefore;
    int64_t change = int64_t(GameState.TargetCredit) - target;
    if (stake > 0) ++games;
    wagered += stake;
    won += pay;
    change += stake - pay;
    if (state == 5 && change > 0) {
      // A coin is 1 to 5 times the bet.
      if (change % GameState.Bet != 0 || change / GameState.Bet > 5) ++failures;
      coins += change;
    } else if (state == 100 && change < 0) {
      out -= change;
    } else if (state == 48 && !forcedBefore && GameState.ForcedCashOut && change < 0) {
      // A forced cash-out shows at most 999.99 and pays the rest out at once.
      if (GameState.TargetCredit != 99999) ++failures;
      out -= change;
    } else if (change != 0) {
      ++failures;
    }
    if (GameState.Credit < 0 || GameState.TargetCredit < 0) ++failures;
    if (GameState.Balance != GameState.TotalWon - GameState.TotalWagered) ++failures;
  }
};

void PlayScriptedGames(GameFixture& f, int games, uint32_t seed) {
  ScriptedPlayer player(seed);
  MoneyBook book;
  const int64_t start = GameState.Credit;
  int64_t failures = 0;
  for (int frame = 0; book.games < games && frame < games * 2000; ++frame) {
    player.Act(f);
    book.Frame(f, failures);
    ASSERT_EQ(failures, 0) << "frame " << frame << " state " << int(GameState.PlayState);
  }
  ASSERT_EQ(book.games, games);
  // Let the last game finish and the display settle.
  f.Input.ReleaseAll();
  for (int i = 0; i < 5000 && !(GameState.PlayState == 5 && GameState.Credit == GameState.TargetCredit); ++i)
    book.Frame(f, failures);
  ASSERT_EQ(failures, 0);
  EXPECT_EQ(GameState.Credit, GameState.TargetCredit);
  EXPECT_EQ(start + book.coins, GameState.Credit + book.out + book.wagered - book.won)
      << "coins " << book.coins << " out " << book.out << " wagered " << book.wagered << " won " << book.won;
  EXPECT_GT(book.coins, 0);
  EXPECT_GT(book.won, 0);
  EXPECT_GT(book.out, 0);
}

TEST(JackpotMoney, ConservedToTheCentOverThousandsOfScriptedGames) {
  GameFixture f;
  testing_support::SetUpJackpotMachine(true);
  GameState.RiskLadderOn = 1;
  NudgeState.NudgeClassCount = 2;
  NudgeState.NudgeTable[0] = 3;
  NudgeState.NudgeTable[1] = 5;
  NudgeState.NudgeTable[2] = 6;
  NudgeState.NudgeDelay = 40;
  GameState.JackpotMax = 20000;
  GameState.JackpotStart = 1000;
  GameState.Jackpot = 1000;
  GameState.CashOutLimit = 40;  // forced cash-outs happen now and then
  GameState.CreditAfterForcedCashOut = 10;
  GameState.HoldEveryGame = 1;
  PlayScriptedGames(f, 3000, 7);
}

// The demo's jackpot machines, read by the game's own definition reader.
void LoadDemoMachine(const std::string& name) {
  const std::string path = std::string(RP_SOURCE_DIR) + "/data/machines/" + name + ".txt";
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const tools::MachineSource source = tools::ParseMachineSource(text.str(), path);
  tools::ResetDefinitionGlobals();
  ReadMachineDefinition(tools::LayOutMachineDefinition(source), "Machines\\" + name + ".txt");
}

TEST(JackpotMoney, DemoMachinesConserveMoneyInCoinMode) {
  for (const char* name : {"GOLDENSEVENS", "STARNUDGER"}) {
    GameFixture f;
    LoadDemoMachine(name);
    ASSERT_TRUE(GameState.IsJackpotFamily) << name;
    GameState.CoinMode = 1;
    GameState.Bet = BetForStep(true, GameState.BetStep);
    GameState.Credit = 2000;
    GameState.TargetCredit = 2000;
    SCOPED_TRACE(name);
    PlayScriptedGames(f, 1000, 11);
  }
}

// ---- Fairness -----------------------------------------------------------------------------------

// Chi-square of counts against a uniform spread.
double ChiSquare(const std::vector<int64_t>& counts) {
  int64_t total = 0;
  for (int64_t c : counts) total += c;
  const double expected = double(total) / double(counts.size());
  double chi = 0;
  for (int64_t c : counts) chi += (double(c) - expected) * (double(c) - expected) / expected;
  return chi;
}

TEST(JackpotFairness, EveryReelStopComesUpUniformly) {
  GameFixture f;
  testing_support::SetUpJackpotMachine(false);
  ScreenMode = ScreenModeSimulation;  // no waits: one state step per call
  RandSeed = 20261218;
  f.Clock.Elapsed = 0.1f;
  constexpr int kGames = 1000000;
  std::array<std::vector<int64_t>, 3> counts;
  for (auto& c : counts) c.assign(testing_support::TestSymbols, 0);
  int games = 0;
  int previous = GameState.PlayState;
  while (games < kGames) {
    f.Game.UpdateJackpotMachine();
    const int state = GameState.PlayState;
    if (state == 40 && previous != 40) {
      for (int k = 1; k <= 3; ++k) ++counts[k - 1][GameState.ReelStops[k]];
      ++games;
    }
    previous = state;
  }
  // 8 stops: 7 degrees of freedom, 1 % critical value 18.475.
  for (int k = 0; k < 3; ++k) EXPECT_LT(ChiSquare(counts[k]), 18.475) << "reel " << k + 1;
  EXPECT_GE(GameState.TotalWagered, int64_t(kGames) * 5);
}

TEST(JackpotFairness, TheRiskIsWonHalfTheTime) {
  GameFixture f;
  testing_support::SetUpJackpotMachine(false);
  f.Input.Press(ScanSpace);
  f.Input.Update();
  RandSeed = 42;
  constexpr int kRisks = 1000000;
  int won = 0;
  for (int i = 0; i < kRisks; ++i) {
    GameState.PlayState = 105;
    GameState.RiskStep = -2;  // standing on the first step, blinked once
    GameState.RiskCounter = 1;
    GameState.StateDeadline = int64_t(FrameTime) + 1000;
    f.Game.UpdateJackpotMachine();
    if (GameState.RiskStep == 3) ++won;
    else ASSERT_EQ(GameState.PlayState, 47);
  }
  const double p = double(won) / kRisks;
  const double standardError = std::sqrt(0.25 / kRisks);
  EXPECT_LT(std::fabs(p - 0.5), 3 * standardError) << p;
}

}  // namespace
