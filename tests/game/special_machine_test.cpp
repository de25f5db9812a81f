// The special-games machine played frame by frame through its real state
// machine and the shared evaluation, with a scripted clock, fake input and
// sound, counters that catch up step by step, and a test script for the stops.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "game/u_MenuText.h"
#include "platform/files.h"
#include "tests/support/game_fakes.h"
#include "tests/support/special_machine.h"
#include "tests/support/temp_dir.h"
#include "tools/lib/datafiles.h"
#include "tools/lib/machine_source.h"

namespace {

using namespace testing_support;

// The credit drums and the special-games counter: up to 1.00 and one special
// game per frame; money counted down during a cash-out is paid out.
class SpecialCounters : public ICounterStepper {
 public:
  int64_t PaidOut = 0;
  void StepCounters() override {
    TGameState& g = GameState;
    const int32_t d = g.TargetCredit - g.Credit;
    const int32_t step = std::clamp(d, -100, 100);
    if (step < 0 && g.CashOutRequest) PaidOut -= step;
    g.Credit += step;
    if (g.SpecialGamesLeft < g.SpecialGamesTarget) g.SpecialGamesLeft += 1;
    else if (g.SpecialGamesLeft > g.SpecialGamesTarget) g.SpecialGamesLeft -= 1;
  }
};

class SpecialMachine : public ::testing::Test {
 protected:
  SpecialMachine() {
    f.StepMachine = [this] { f.Game.UpdateSpecialGamesMachine(); };
    GameServices.Counters = &counters;
    Fresh();
  }

  // A new machine with 10.00 credit; the services stay.
  static void Fresh() {
    ResetGameGlobals();
    SetUpSpecialMachine();
    SetCredit(1000);
  }
  static void SetCredit(int32_t credit) { GameState.Credit = GameState.TargetCredit = credit; }
  static void SetSpecialGames(int n) { GameState.SpecialGamesLeft = GameState.SpecialGamesTarget = n; }

  // From wherever the machine stands to the end of the next game (back in 10).
  void PlayGame(uint32_t ms = 20) {
    ASSERT_TRUE(f.RunWhileState(10, 20000, ms)) << "the game does not start";
    ASSERT_TRUE(f.RunUntilState(255, 20000, ms)) << "stuck in " << int(GameState.PlayState);
    ASSERT_TRUE(f.RunUntilState(10, 20000, ms)) << "stuck in " << int(GameState.PlayState);
  }
  void PlayGames(const TStringList& lines) {
    SetScript(lines);
    f.RunUntilState(10);
    for (size_t i = 0; i < lines.size(); ++i) PlayGame();
  }
  // Holds a key for one frame.
  void Tap(uint8_t key) {
    f.Input.Press(key);
    f.Frame();
    f.Input.Release(key);
  }
  // A seed whose next Random(100) wins (below 50) or loses the risk.
  static uint32_t RiskSeed(bool win) {
    for (uint32_t s = 1;; ++s) {
      RandSeed = s;
      if ((Random(100) < 50) == win) return s;
    }
  }

  GameFixture f;
  SpecialCounters counters;
};

TEST_F(SpecialMachine, PlainGamesTakeTheStakeAndPayWinsInHundredths) {
  struct Case {
    const char* line;
    int32_t credit_after;
    int lamp0;
  };
  const Case cases[] = {{ScriptLoss, 980, 0}, {ScriptWin7, 1050, 1}, {ScriptHigh, 1030, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Fresh();
    GameState.LampRow.Lit[0] = 0;
    f.ClearStates();
    PlayGames({c.line});
    EXPECT_EQ(GameState.Credit, c.credit_after);
    EXPECT_EQ(GameState.TargetCredit, c.credit_after);
    EXPECT_EQ(GameState.LampRow.Lit[0], c.lamp0);
    EXPECT_EQ(GameState.SpecialGamesLeft, 0);
  }
  EXPECT_EQ(f.States, (std::vector<int>{0, 10, 30, 55, 60, 70, 80, 90, 100, 110, 120, 130, 140, 255, 10}));
  EXPECT_EQ(GameState.ReelStops[1], 0);
  EXPECT_EQ(GameState.ReelStops[2], 22);
  EXPECT_EQ(GameState.ReelStops[3], 23);
}

TEST_F(SpecialMachine, ReelsStartInTheirOrderAndStopLeftRightMiddle) {
  struct Case {
    int auto_first_stop, interval, start_order;
    int first, second;  // reels started one after the other (0: all at once)
    std::vector<int> states;
  };
  const std::vector<int> keyed = {10, 30, 55, 60, 70, 80, 90, 100};
  const std::vector<int> automatic = {10, 30, 40, 50, 60, 70, 80, 90, 100};
  const Case cases[] = {
      {0, 0, 0, 0, 0, keyed},
      {1, 0, 0, 0, 0, automatic},
      {0, 100, 0, 1, 3, {10, 20, 21, 30, 55, 60, 70, 80, 90, 100}},
      {0, 100, 1, 1, 2, {10, 20, 21, 30, 55, 60, 70, 80, 90, 100}},
      {0, 100, 2, 3, 2, {10, 20, 21, 30, 55, 60, 70, 80, 90, 100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.auto_first_stop << c.interval << c.start_order);
    Fresh();
    GameState.AutoFirstStop = c.auto_first_stop;
    GameState.ReelStartInterval = c.interval;
    GameState.StartOrder = c.start_order;
    SetScript({"010203"});
    ASSERT_TRUE(f.RunUntilState(10));
    f.ClearStates();
    std::vector<int> started;  // reels in the order they began to spin
    std::vector<int> stopped;  // reels in the order they stopped
    for (int frame = 0; GameState.PlayState != 100; ++frame) {
      ASSERT_LT(frame, 5000);
      RArray<TFlag, 1, 5> before = GameState.ReelSpinning;
      f.Frame();
      for (int k = 1; k <= 3; ++k) {
        if (!before[k] && GameState.ReelSpinning[k]) started.push_back(k);
        if (before[k] && !GameState.ReelSpinning[k]) stopped.push_back(k);
      }
    }
    EXPECT_EQ(f.States, c.states);
    ASSERT_EQ(started.size(), 3u);
    if (c.first) {
      EXPECT_EQ((std::vector<int>{started[0], started[1]}), (std::vector<int>{c.first, c.second}));
    }
    EXPECT_EQ(stopped, (std::vector<int>{1, 3, 2}));
    EXPECT_EQ(GameState.ReelStops[1], 1);
    EXPECT_EQ(GameState.ReelStops[2], 2);
    EXPECT_EQ(GameState.ReelStops[3], 3);
  }
}

TEST_F(SpecialMachine, ARestartedFirstReelStopsAgainAfterReelThreeAtRandom) {
  GameState.AutoFirstStop = 1;
  PlayGames({});
  SetScript({ScriptWin7});
  ASSERT_TRUE(f.RunUntilState(50));
  Tap(ScanSpace);
  EXPECT_EQ(GameState.PlayState, 60);
  EXPECT_EQ(GameState.ReelSpinning[1], 1);
  f.ClearStates();
  ASSERT_TRUE(f.RunUntilState(100));
  EXPECT_EQ(f.States, (std::vector<int>{60, 70, 74, 76, 80, 90, 100}));
  EXPECT_EQ(GameState.ReelStops[2], 6) << "reel 2 still takes its scripted stop";
  EXPECT_EQ(GameState.ScriptLine, 5);
}

TEST_F(SpecialMachine, AKeyStopsTheReelOnlyAfterTheReactionDelay) {
  GameState.ReactionDelayMin = GameState.ReactionDelayMax = 300;
  SetScript({ScriptLoss});
  ASSERT_TRUE(f.RunUntilState(55));
  f.Frame();
  const uint32_t pressed = FrameTime;
  Tap(ScanSpace);
  EXPECT_EQ(GameState.PlayState, 55) << "the press waits for the delay";
  for (int i = 0; i < 5; ++i) f.Frame();
  Tap(ScanSpace);  // a second press during the delay changes nothing
  ASSERT_TRUE(f.RunUntilState(60));
  const uint32_t stopped_after = uint32_t(FrameTime) - pressed;
  EXPECT_GE(stopped_after, 300u);
  EXPECT_LE(stopped_after, 340u);
}

// Only the armed reel's button acts: reel 1 first, then reel 3, then reel 2.
TEST_F(SpecialMachine, AClickStopsOnlyTheArmedReel) {
  SetScript({ScriptLoss});
  struct Step {
    int state, button, next;
  };
  const Step steps[] = {{55, 1, 55}, {55, 0, 60}, {70, 1, 70}, {70, 2, 80}, {90, 1, 100}};
  f.RunUntilState(10);
  for (const Step& s : steps) {
    SCOPED_TRACE(::testing::Message() << s.state << " button " << s.button);
    ASSERT_TRUE(f.RunUntilState(s.state));
    f.Frame();
    GameState.ButtonHover[s.button] = 1;
    Mouse.Clicked[0] = 1;
    f.Frame();
    GameState.ButtonHover[s.button] = 0;
    EXPECT_EQ(GameState.PlayState, s.next);
  }
}

TEST_F(SpecialMachine, TheHumStopsWhenTheCreditNoLongerCoversAStake) {
  SetCredit(20);
  PlayGames({ScriptLoss});
  EXPECT_EQ(GameState.Credit, 0);
  EXPECT_EQ(f.Sound.Plays(4), 1);
  EXPECT_EQ(f.Sound.Stops(4), 1);
  EXPECT_EQ(f.Sound.Plays(8), 1);
  EXPECT_EQ(f.Sound.Plays(1), 1);
  EXPECT_EQ(f.Sound.Stops(1), 1);
  EXPECT_EQ(f.Sound.Plays(0), 3) << "one stop sound per reel";
}

TEST_F(SpecialMachine, SpecialGamesAreWonPlayedAndUsedUp) {
  SetScript({ScriptSpecial14, ScriptWin7, ScriptFlagged, ScriptLoss, ScriptLoss});
  f.RunUntilState(10);
  PlayGame();
  EXPECT_EQ(GameState.Credit, 1000 - 20 + 140);
  EXPECT_EQ(GameState.SpecialGamesLeft, 3);
  const int32_t credits[] = {1120 - 20 + 200, 1300 - 20 + 200, 1480 - 20, 1460 - 20};
  const int left[] = {2, 1, 0, 0};
  for (int game = 0; game < 4; ++game) {
    SCOPED_TRACE(game);
    PlayGame();
    EXPECT_EQ(GameState.Credit, credits[game]) << "a winning special game pays 2.00";
    EXPECT_EQ(GameState.SpecialGamesLeft, left[game]);
    EXPECT_EQ(GameState.SpecialGamesTarget, left[game]);
    EXPECT_EQ(GameState.LadderLamps.Lit[left[game]], left[game] > 0 ? 1 : 0) << "the ladder shows the count";
  }
}

TEST_F(SpecialMachine, SpecialGamesStopAtTheirMaximum) {
  SetSpecialGames(9);
  PlayGames({ScriptSpecial14});
  EXPECT_EQ(GameState.SpecialGamesLeft, 10) << "9 - 1 + 3 held at 10";
}

TEST_F(SpecialMachine, TheLastSpecialGameEndsByTheKeepOptions) {
  struct Case {
    int keep_win, keep_high;
    const char* line;
    int left_after;
  };
  const Case cases[] = {
      {0, 0, ScriptLoss, 0},  {1, 0, ScriptLoss, 1}, {1, 0, ScriptWin7, 0},
      {0, 1, ScriptWin7, 1},  {0, 1, ScriptHigh, 0}, {0, 1, ScriptLoss, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.keep_win << c.keep_high << c.line);
    Fresh();
    SetSpecialGames(1);
    GameState.KeepLastSpecialUntilWin = c.keep_win;
    GameState.KeepLastSpecialUntilHigh = c.keep_high;
    PlayGames({c.line});
    EXPECT_EQ(GameState.SpecialGamesLeft, c.left_after);
  }
}

TEST_F(SpecialMachine, ALadderPrizeLampGivesSpecialGames) {
  SetSpecialGames(2);
  PlayGames({ScriptWin7});
  EXPECT_EQ(GameState.LadderLamps.Lit[0], 1) << "the prize lamp stays lit";
  EXPECT_EQ(GameState.SpecialGamesLeft, 2 - 1 + 4);
  EXPECT_EQ(GameState.LadderLamps.Lit[5], 1);
  EXPECT_EQ(GameState.LadderLamps.Lit[2], 0);
  EXPECT_EQ(GameState.Credit, 1000 - 20 + 200);
}

TEST_F(SpecialMachine, TheBonusFieldAddsSpecialGamesOrOffersThemOnTheLadder) {
  struct Case {
    int field_value;
    bool on_ladder;
  };
  for (const Case c : {Case{5, false}, Case{2, true}}) {
    SCOPED_TRACE(c.field_value);
    Fresh();
    GameState.RiskLadderOn = 1;
    GameState.BonusFieldValue[0] = c.field_value;
    SetScript({ScriptBonus});
    f.RunUntilState(10);
    f.ClearStates();
    ASSERT_TRUE(f.RunUntilState(102));
    // The running light jumps from field to field, never twice on one.
    std::vector<int> lit;
    uint32_t step = GameState.BonusStepDeadline;
    while (GameState.PlayState == 102) {
      f.Frame();
      if (GameState.PlayState == 102 && uint32_t(GameState.BonusStepDeadline) != step) {
        step = GameState.BonusStepDeadline;
        EXPECT_EQ(GameState.BonusLight, -1);
        lit.push_back(GameState.BonusField);
      }
    }
    EXPECT_GE(lit.size(), 10u);
    EXPECT_TRUE(std::adjacent_find(lit.begin(), lit.end()) == lit.end());
    PlayGame();
    const std::vector<int> path = c.on_ladder ? std::vector<int>{100, 101, 102, 103, 105, 125, 130}
                                              : std::vector<int>{100, 101, 102, 103, 125, 130};
    EXPECT_TRUE(std::search(f.States.begin(), f.States.end(), path.begin(), path.end()) != f.States.end());
    EXPECT_EQ(GameState.SpecialGamesLeft, c.field_value);
    EXPECT_EQ(GameState.Credit, 1000 - 20 + 110) << "the bonus game's win is paid at once";
    EXPECT_EQ(GameState.BonusField, 255);
  }
}

// A bonus field worth the top step's special games closes the offer at once:
// the key that stopped the running light, still held, risks nothing.
TEST_F(SpecialMachine, ABonusFieldOnTheTopStepIsCollectedWhateverTheKey) {
  GameState.RiskLadderOn = 1;
  GameState.BonusFieldValue[0] = 3;  // the top step, 3000
  SetScript({ScriptBonus});
  f.RunUntilState(10);
  ASSERT_TRUE(f.RunUntilState(102));
  f.Input.Press(ScanSpace);
  ASSERT_TRUE(f.RunUntilState(125));
  f.Input.Release(ScanSpace);
  PlayGame();
  EXPECT_EQ(GameState.SpecialGamesLeft, 3);
}

TEST_F(SpecialMachine, PickBonusFieldFollowsItsCumulativeWeights) {
  GameState.BonusFieldCount = 3;
  const int weights[] = {1, 2, 6};  // field 1 (weight 1) and field 2 (weight 4)
  for (int i = 0; i < 3; ++i) GameState.BonusFieldWeight[i] = weights[i];
  std::map<int, int> picks;
  RandSeed = 4711;
  for (int n = 0; n < 600; ++n) {
    f.Game.PickBonusField(true);
    picks[GameState.BonusField] += 1;
  }
  // w = 0..5: w <= 1 gives field 0, w = 2 field 1, w = 3..5 field 2.
  EXPECT_EQ(picks.size(), 3u);
  EXPECT_NEAR(picks[0], 200, 45);
  EXPECT_NEAR(picks[1], 100, 35);
  EXPECT_NEAR(picks[2], 300, 50);
  GameState.BonusFieldWeight[0] = 1;
  GameState.BonusFieldWeight[1] = 2;
  GameState.BonusFieldCount = 2;
  for (int n = 0; n < 200; ++n) {
    f.Game.PickBonusField(true);
    ASSERT_EQ(GameState.BonusField, 0) << "a last field of weight 1 is never drawn";
  }
}

TEST_F(SpecialMachine, RiskLadderIsWonThenLostOrCollected) {
  struct Case {
    std::vector<bool> risks;  // true: the risk is won
    int32_t credit_after;
  };
  const Case cases[] = {
      {{}, 1000 - 20 + 100},
      {{true}, 1000 - 20 + 200},
      {{true, false}, 1000 - 20},
      {{false}, 1000 - 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.risks.size());
    Fresh();
    GameState.RiskLadderOn = 1;
    SetScript({ScriptRisk10});
    f.RunUntilState(10);
    ASSERT_TRUE(f.RunUntilState(105));
    EXPECT_EQ(GameState.RiskWin, 100);
    int step = 2;
    for (bool win : c.risks) {
      ASSERT_TRUE(f.RunUntilState(105));
      while (GameState.RiskCounter == 0) f.Frame();  // a risk needs a blink first
      RandSeed = RiskSeed(win);
      Tap(ScanSpace);
      if (win) {
        ++step;
        EXPECT_EQ(std::abs(int(GameState.RiskStep)), step);
        EXPECT_EQ(GameState.RiskWin, GameState.RiskStepValues[step - 2]);
      } else {
        EXPECT_EQ(GameState.PlayState, 125);
      }
    }
    ASSERT_TRUE(f.RunUntilState(10));
    EXPECT_EQ(GameState.Credit, c.credit_after);
    EXPECT_EQ(GameState.RiskStep, 0);
  }
}

TEST_F(SpecialMachine, CashOutPaysTheRestBelowOneStake) {
  struct Case {
    int32_t credit;
    bool f12;
    int32_t credit_after;
    bool starts;
  };
  const Case cases[] = {{15, true, 0, false}, {15, false, 15, false}, {40, false, 20, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.credit);
    Fresh();
    SetCredit(c.credit);
    SetScript({ScriptLoss});
    f.ClearStates();
    f.RunUntilState(10);
    if (c.f12) Tap(ScanF12);
    for (int i = 0; i < 100 && GameState.PlayState == 10; ++i) f.Frame();
    EXPECT_EQ(GameState.PlayState != 10, c.starts);
    if (c.starts) f.RunUntilState(10);
    EXPECT_EQ(GameState.Credit, c.credit_after);
  }
}

TEST_F(SpecialMachine, CoinsCountInAndNinetyOrMorePaysOutAtTheEndOfTheGame) {
  SetCredit(8990);
  SetScript({ScriptLoss, ScriptLoss});
  f.RunUntilState(10);
  Tap(ScanF5);
  EXPECT_EQ(GameState.TargetCredit, 8990 + 500);
  PlayGame();
  EXPECT_EQ(GameState.Credit, 0);
  EXPECT_EQ(counters.PaidOut, 9490 - 20);
  EXPECT_EQ(GameState.PlayState, 10);
  EXPECT_EQ(GameState.CashOutRequest, 0);
  // Coins of every size, F5 first (a stake above the credit keeps the machine idle).
  GameState.Stake = 255;
  for (auto [key, coin] : {std::pair{ScanF1, 10}, std::pair{uint8_t(ScanF1 + 2), 100}, std::pair{ScanF5, 500}}) {
    SetCredit(0);
    f.Input.Press(key);
    f.Input.Press(ScanF1);
    f.Frame();
    f.Input.ReleaseAll();
    f.Frame();
    EXPECT_EQ(GameState.TargetCredit, coin) << int(key);
  }
}

TEST_F(SpecialMachine, ACompetitionRunsToItsEndAndKeepsItsHighScore) {
  testing_support::TempDir dir;
  std::filesystem::create_directories(dir.path() / "MACHINES");
  MachineList = {"Demo.txt"};
  SelectedMachine = 0;
  DataKey = 12345;
  CompetitionMode = CompetitionRunning = 1;
  CompetitionGameNo = 0;
  CompetitionPoints = 0;
  SetCredit(GameState.Stake * 25);
  SetScript({"060611", ScriptLoss, "060623", "202011"});
  f.RunUntilState(10);
  Tap(ScanF5);
  EXPECT_EQ(GameState.TargetCredit, 500) << "no coins in a Competition";
  for (int game = 0; game < 3; ++game) PlayGame();
  EXPECT_EQ(CompetitionGameNo, 3);
  EXPECT_EQ(CompetitionPoints, 14);
  EXPECT_EQ(GameState.Credit, 500 - 60 + 140);
  // The fourth game is cashed out while its first reel waits: that ends it.
  ASSERT_TRUE(f.RunUntilState(55));
  Tap(ScanF12);
  EXPECT_EQ(CompetitionRunning, 0);
  EXPECT_EQ(CompetitionEndMoney, 560);
  ASSERT_TRUE(f.RunUntilState(10));
  EXPECT_EQ(GameState.Credit, 0);
  EXPECT_EQ(CompetitionGameNo, 4);

  // The result screen finds a new high score; leaving the game stores it. (The
  // script only fixed the stops here; a Competition under a script stores none.)
  GameState.ScriptActive = 0;
  CompetitionNewHiscore = 1;
  std::string text;
  f.Game.LoadSaveHiscore(false, text);
  CompetitionHiscorePoints = 0;
  f.Game.LoadSaveHiscore(true, text);
  EXPECT_EQ(CompetitionHiscoreGames, 4);
  EXPECT_EQ(CompetitionHiscoreMoney, 560);
  EXPECT_EQ(CompetitionHiscorePoints, 14);
  EXPECT_EQ(text, "14 / " + ShortDateString());
}

TEST_F(SpecialMachine, TheAutomaticPayoutEndsACompetitionWithItsBonusPoints) {
  CompetitionMode = CompetitionRunning = 1;
  CompetitionGameNo = 0;
  CompetitionPoints = 0;
  SetCredit(8980);
  PlayGames({ScriptWin7});
  EXPECT_EQ(CompetitionRunning, 0);
  EXPECT_EQ(CompetitionEndMoney, 0);
  EXPECT_EQ(CompetitionPoints, 7 + 9000 - 1);
  EXPECT_EQ(GameState.Credit, 0);
}

// Thousands of scripted games against a ledger kept beside the machine: the
// stake once per game, each window's win once, special games won, used and
// held at the maximum, coins in and the automatic payout out.
TEST_F(SpecialMachine, MoneyAndSpecialGamesAreConservedOverThousandsOfGames) {
  struct Window {
    const char* line;
    int value;    // win value outside special games
    int special;  // special games won
    bool pays_in_special;
  };
  const Window windows[] = {
      {ScriptLoss, 0, 0, false}, {ScriptWin7, 7, 0, true},       {ScriptSpecial14, 14, 3, true},
      {ScriptHigh, 5, 0, true},  {ScriptFlagged, 0, 0, true},
  };
  GameState.KeepLastSpecialUntilWin = 1;
  GameState.LadderLamps.Entry[0] = 0;
  constexpr int kGames = 3000;
  RandSeed = 2026;
  TStringList lines;
  std::vector<int> picks;
  for (int i = 0; i < kGames; ++i) {
    // Mostly losses, so the credit runs down and coins come in.
    const uint32_t r = Random(20);
    picks.push_back(r < 11 ? 0 : r < 15 ? 1 : r < 17 ? 2 : r < 19 ? 3 : 4);
    lines.push_back(windows[picks.back()].line);
  }
  SetCredit(300);
  int64_t credit = 300, coins = 0, paid_out = 0;
  int left = 0;
  SetScript({});
  f.RunUntilState(10, 20000, 100);
  for (int game = 0; game < kGames; ++game) {
    // A script holds at most 251 games (its line counter is a byte): load the next part.
    if (game % 250 == 0) SetScript(TStringList(lines.begin() + game, lines.begin() + std::min(game + 250, kGames)));
    if (GameState.Credit < GameState.Stake) {
      Tap(ScanF1 + 2);
      coins += 100;
      credit += 100;
    }
    PlayGame(100);
    if (HasFatalFailure()) return;
    const Window& w = windows[picks[game]];
    const bool special = left > 0;
    const int value = special ? (w.pays_in_special ? int(GameState.SpecialGameWinValue) : 0) : w.value;
    credit += value * 10 - GameState.Stake;
    if (left > 1 || (left == 1 && value > 0)) left -= 1;
    left = std::min(left + w.special, int(GameState.SpecialGamesMax));
    if (credit >= 9000) {
      paid_out += credit;
      credit = 0;
    }
    ASSERT_EQ(GameState.Credit, credit) << "game " << game;
    ASSERT_EQ(GameState.SpecialGamesLeft, left) << "game " << game;
  }
  EXPECT_EQ(counters.PaidOut, paid_out);
  EXPECT_EQ(GameState.TargetCredit, GameState.Credit);
  EXPECT_GT(coins, 0);
}

// ---- Simulation ----

TEST_F(SpecialMachine, ASimulationOfAThousandGamesRunsWithoutWaitsAndLeavesTheMachineAsItWas) {
  GameState.RiskLadderOn = 1;
  GameState.BonusFieldValue[0] = 2;  // the bonus goes onto the ladder
  GameState.SpecialGameEntries[2] = 503;
  for (int code = 1; code <= 4; ++code) GameState.SpecialGameEntries[2 + code] = code * 100;  // more bonus games
  SetCredit(1230);
  SetSpecialGames(4);
  GameState.LampRow.Lit[1] = 1;
  GameState.LadderLamps.Lit[4] = 1;
  const TGameState before = GameState;

  ScreenMode = ScreenModeSimulation;
  SimulationMoney = 0;
  SimulationGames = 0;
  RandSeed = 99;
  const uint32_t clock = FrameTime;
  int calls = 0;
  int bonus_games = 0;
  while (SimulationGames < 1000 && calls < 100000) {
    f.Game.UpdateSpecialGamesMachine();  // the clock stands still: nothing may wait for it
    if (GameState.PlayState == 101) ++bonus_games;
    ++calls;
  }
  ASSERT_EQ(SimulationGames, 1000);
  EXPECT_EQ(uint32_t(FrameTime), clock);
  EXPECT_GT(bonus_games, 10);
  // A plain game is 13 steps (10 .. 255); a bonus game adds 101, 103 and 105.
  EXPECT_LE(calls, 1 + 1000 * 13 + bonus_games * 3);
  EXPECT_EQ(GameState.Credit, 1230) << "the stakes and wins are the simulation's";
  EXPECT_EQ(GameState.TargetCredit, 1230);
  EXPECT_NE(SimulationMoney, 0);
  EXPECT_TRUE(f.Sound.Events.empty() || std::all_of(f.Sound.Events.begin(), f.Sound.Events.end(), [](auto& e) {
                return e.What == RecordingSound::Kind::Stop;
              })) << "no sound plays in the simulation";

  // Left by any way: the next step outside the simulation brings the machine back.
  ScreenMode = ScreenModePlay;
  GameState.PlayState = 0;
  f.Game.UpdateSpecialGamesMachine();
  EXPECT_EQ(GameState.Credit, before.Credit);
  EXPECT_EQ(GameState.SpecialGamesLeft, 4);
  EXPECT_EQ(GameState.SpecialGamesTarget, 4);
  EXPECT_EQ(GameState.SpecialGamesPending, before.SpecialGamesPending);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(GameState.LampRow.Lit[i], before.LampRow.Lit[i]) << i;
  for (int i = 0; i < 40; ++i) EXPECT_EQ(GameState.LadderLamps.Lit[i], before.LadderLamps.Lit[i]) << i;
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(GameState.ReelStops[k], before.ReelStops[k]);
}

// ---- The demo machine ----

// The demo's special-games machine, read by the game's own definition reader.
void LoadDemoSpecialMachine() {
  const std::string path = std::string(RP_SOURCE_DIR) + "/data/machines/BONUSPARADE.txt";
  const auto bytes = tools::ReadHostFile(path);
  tools::ResetDefinitionGlobals();
  ReadMachineDefinition(
      tools::LayOutMachineDefinition(tools::ParseMachineSource(std::string(bytes.begin(), bytes.end()), path)),
      "Machines\\BONUSPARADE.txt");
}

// A machine a player can really play: over many games it keeps part of the
// stakes and gives most of them back, and its special games and bonus field
// come up often enough to be seen. The simulation counts every stake and win.
TEST(SpecialDemoMachine, ReturnsMostButNotAllOfTheStakesAndShowsItsFeatures) {
  GameFixture f;
  LoadDemoSpecialMachine();
  GameState.BonusField = 255;
  ScreenMode = ScreenModeSimulation;
  SimulationMoney = 0;
  SimulationGames = 0;
  RandSeed = 7;
  constexpr int kGames = 100000;
  int special_games = 0, bonus_fields = 0;
  int previous = GameState.PlayState;
  while (SimulationGames < kGames) {
    f.Game.UpdateSpecialGamesMachine();
    const int state = GameState.PlayState;
    if (previous == 30 && state != 30 && GameState.ThisGameSpecial) ++special_games;
    if (state != previous && state == 101) ++bonus_fields;
    previous = state;
  }
  const double staked = double(kGames) * GameState.Stake;
  const double returned = (staked + SimulationMoney) / staked;
  EXPECT_GT(returned, 0.70);
  EXPECT_LT(returned, 0.95);
  EXPECT_GT(special_games, kGames / 20);
  EXPECT_LT(special_games, kGames * 2 / 5);
  EXPECT_GT(bonus_fields, kGames / 100);
  ScreenMode = ScreenModePlay;
  TMainGame::EndSimulation();
}

}  // namespace
