// The demo's jackpot machines as a player meets them: the real definitions,
// read by the game's own reader, played game after game through the real
// state machine by a plain player. Over many games each machine keeps part of
// the stakes and gives most of them back, wins often enough to feel alive, and
// its jackpot, nudges and risk ladder come up.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "game/u_MenuText.h"
#include "tests/support/game_fakes.h"
#include "tools/lib/datafiles.h"
#include "tools/lib/machine_source.h"

namespace {

using testing_support::GameFixture;
using testing_support::InstantCounters;

constexpr int kGames = 200000;

void LoadDemoMachine(const std::string& name) {
  const std::string path = std::string(RP_SOURCE_DIR) + "/data/machines/" + name + ".txt";
  const auto bytes = tools::ReadHostFile(path);
  tools::ResetDefinitionGlobals();
  ReadMachineDefinition(
      tools::LayOutMachineDefinition(tools::ParseMachineSource(std::string(bytes.begin(), bytes.end()), path)),
      "Machines\\" + name + ".txt");
}

struct Tally {
  int games = 0, wins = 0, jackpots = 0, nudgeDraws = 0, nudgesTaken = 0, nudgeWins = 0, riskOffers = 0;
  int64_t wagered = 0, won = 0;
  double Return() const { return double(won) / double(wagered); }
  double HitRate() const { return double(wins) / games; }
};

// Plays the way a plain player does: starts each game at once, holds nothing,
// collects every win offered on the risk ladder, and uses a nudge only where a
// single one completes a win (the best such), cancelling the rest. In coin
// mode it tops the credit up by 100.00 whenever it runs short of the bet.
class PlainPlayer {
 public:
  PlainPlayer(GameFixture& f, TMainGame& game) : f_(f), game_(game) {}

  Tally Play(int games) {
    int previous = GameState.PlayState;
    while (t_.games < games) {
      Act();
      f_.Frame(1000);  // every wait is over by the next frame
      Count(previous);
      previous = GameState.PlayState;
    }
    t_.wagered = GameState.TotalWagered;
    t_.won = GameState.TotalWon;
    return t_;
  }

 private:
  void Act() {
    f_.Input.ReleaseAll();
    for (int b = 0; b <= 18; ++b) GameState.ButtonHover[b] = 0;
    const bool clickedLast = clicked_;
    clicked_ = false;
    switch (static_cast<int>(GameState.PlayState)) {
      case 5:
        // Nothing waits on the clock while the machine is ready: it starts
        // over, so a long run of one-second frames never runs it out of range.
        FrameTime = 0;
        GameState.StateDeadline = 0;
        if (GameState.CoinMode && GameState.Credit < GameState.Bet) {
          GameState.Credit += 10000;
          GameState.TargetCredit += 10000;
        }
        f_.Input.Press(ScanSpace);
        break;
      case 45:
        if (!clickedLast && NudgeState.NudgesWon > 0 && !AnyReelNudging()) {
          const int button = ChooseNudgeButton();
          if (button != 8) ++t_.nudgesTaken;
          Click(button);
        }
        break;
      case 105:
        GameState.ButtonHover[0] = 1;  // collect
        Mouse.Clicked[0] = 1;
        break;
      default: break;
    }
  }

  void Click(int button) {
    GameState.ButtonHover[button] = 1;
    f_.Input.PressButton(0);
    clicked_ = true;
  }

  static bool AnyReelNudging() {
    for (int k = 1; k <= 5; ++k)
      if (NudgeState.NudgeDir[k] != 0) return true;
    return false;
  }

  // The window's worth without touching lamps or points; a jackpot counts above all.
  int Worth() {
    const int w = game_.EvaluateWin(false);
    return GameState.JackpotHit ? 1000 : w;
  }

  // The nudge-up (9..13) or nudge-down (14..18) button of the best single
  // nudge, or the cancel button (8) when the window wins already or no single
  // nudge makes it win.
  int ChooseNudgeButton() {
    if (Worth() > 0) return 8;
    int best = 0, button = 8;
    for (int k = 1; k <= GameState.ReelCount; ++k) {
      const int symbols = GameState.SymbolsPerReel[k];
      const int stop = GameState.ReelStops[k];
      for (int dir : {1, -1}) {
        GameState.ReelStops[k] = static_cast<uint8_t>((stop + dir + symbols) % symbols);
        const int w = Worth();
        if (w > best) {
          best = w;
          button = (dir > 0 ? 9 : 14) + (k - 1);
        }
      }
      GameState.ReelStops[k] = static_cast<uint8_t>(stop);
    }
    Worth();  // back to what the standing window says
    return button;
  }

  void Count(int previous) {
    const int state = GameState.PlayState;
    if (state == previous) return;
    if (state == 6) ++t_.games;
    if (state == 43) ++t_.nudgeDraws;
    if (state == 105) ++t_.riskOffers;
    const bool evaluated = previous == 40 || previous == 46;
    if (evaluated && GameState.WinAmount > 0) {
      ++t_.wins;
      if (previous == 46) ++t_.nudgeWins;
      if (GameState.JackpotHit) ++t_.jackpots;
    }
  }

  GameFixture& f_;
  TMainGame& game_;
  Tally t_;
  bool clicked_ = false;
};

class JackpotDemoMachine : public ::testing::Test {
 protected:
  JackpotDemoMachine() { GameServices.Counters = &counters; }

  // A fresh machine of the demo on the given bet step, in coin mode or free play.
  static void SetUp(const std::string& name, bool coinMode, int betStep, uint32_t seed) {
    LoadDemoMachine(name);
    SoundOn = 0;
    GameState.CoinMode = coinMode ? 1 : 0;
    GameState.BetStep = GameState.PrevBetStep = static_cast<uint8_t>(betStep);
    GameState.Bet = BetForStep(coinMode, betStep);
    GameState.Jackpot = GameState.JackpotStart;
    GameState.PlayState = 0;
    RandSeed = seed;
  }

  static void ExpectAliveAndFair(const Tally& t) {
    EXPECT_GT(t.Return(), 0.70) << "returns too little";
    EXPECT_LT(t.Return(), 0.95) << "returns too much";
    EXPECT_GT(t.HitRate(), 0.20);
    EXPECT_LT(t.HitRate(), 0.40);
  }

  GameFixture f;
  InstantCounters counters;
};

TEST_F(JackpotDemoMachine, GoldenSevensInFreePlayPaysTheJackpotMultiplier) {
  SetUp("GOLDENSEVENS", false, 1, 11);
  const Tally t = PlainPlayer(f, f.Game).Play(kGames);
  ExpectAliveAndFair(t);
  EXPECT_GT(t.jackpots, kGames / 5000);
  EXPECT_EQ(t.nudgeDraws, 0) << "the machine has no nudges";
  EXPECT_EQ(t.riskOffers, 0) << "the machine has no risk ladder";
  std::printf("GOLDENSEVENS free play: return %.3f, hits %.3f, jackpots %d in %d games\n", t.Return(),
              t.HitRate(), t.jackpots, t.games);
}

// On the top bet step a jackpot pays the progressive jackpot that every stake
// has fed; it often lifts the credit over the cash-out limit.
TEST_F(JackpotDemoMachine, GoldenSevensInCoinModeOnTheTopStepPaysTheProgressiveJackpot) {
  SetUp("GOLDENSEVENS", true, 4, 12);
  ASSERT_EQ(GameState.Bet, 100);
  const Tally t = PlainPlayer(f, f.Game).Play(kGames);
  ExpectAliveAndFair(t);
  EXPECT_GT(t.jackpots, kGames / 5000);
  EXPECT_GE(GameState.Jackpot, GameState.JackpotStart);
  EXPECT_LE(GameState.Jackpot, GameState.JackpotMax);
  std::printf("GOLDENSEVENS coin mode, top step: return %.3f, hits %.3f, jackpots %d in %d games\n",
              t.Return(), t.HitRate(), t.jackpots, t.games);
}

TEST_F(JackpotDemoMachine, StarNudgerNudgesToWinsAndOffersItsRiskLadder) {
  SetUp("STARNUDGER", false, 1, 13);
  ASSERT_EQ(GameState.ReelCount, 5);
  const Tally t = PlainPlayer(f, f.Game).Play(kGames);
  ExpectAliveAndFair(t);
  EXPECT_GT(t.nudgeDraws, t.games / 2) << "nudges follow every loss";
  EXPECT_GT(t.nudgesTaken, t.games / 50);
  EXPECT_GT(t.nudgeWins, t.games / 50);
  EXPECT_GT(t.riskOffers, t.games / 20);
  EXPECT_GT(t.jackpots, 0);
  std::printf("STARNUDGER free play: return %.3f, hits %.3f, nudge wins %d, risk offers %d, jackpots %d in %d games\n",
              t.Return(), t.HitRate(), t.nudgeWins, t.riskOffers, t.jackpots, t.games);
}

}  // namespace
