// The jackpot machine's money inputs (coins, bet steps, cash-out key, the play
// coin's atlas cell) and the start/stop key and coin shower shared by both families.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/game_fakes.h"
#include "tests/support/jackpot_machine.h"

namespace {

using testing_support::GameFixture;
using testing_support::SetUpJackpotMachine;

// Feeds keys, clicks and mouse positions to the machine through fakes and checks the global
// GameState, the sound counts and the texture transform that result. A test either calls one
// method directly or runs to state 5 and then steps whole frames. A coin raises TargetCredit at
// once, while Credit, the displayed value, counts up to it later. GameState, Mouse and Items are
// globals, so tests set the fields they depend on first and put some of them back afterwards.
class Coins : public ::testing::Test {
 protected:
  GameFixture f;
  void SetUp() override {
    SetUpJackpotMachine(true);
    GameState.BetStep = 3;
    GameState.Bet = 50;
    GameState.Credit = 1000;
    GameState.TargetCredit = 1000;
  }
  int Insert(std::vector<uint8_t> keys) {
    for (uint8_t k : keys) f.Input.Press(k);
    // No Update is needed after the key presses, because InsertCoinJackpot polls the input itself.
    // The keys are released afterwards so that they do not carry over into the next call.
    const int coin = f.Game.InsertCoinJackpot();
    f.Input.ReleaseAll();
    return coin;
  }
};

TEST_F(Coins, TheHighestCoinKeyDownWinsAndTheSlotGivesFour) {
  // F1 to F5 give 50 to 250 in steps of 50, and with several down the highest counts: F1 with F5
  // gives 250. A click on the slot gives 200 even while F5 is down.
  struct {
    std::vector<uint8_t> keys;
    bool slotClick;
    int coin;
  } cases[] = {
      {{ScanF1}, false, 50},
      {{ScanF3}, false, 150},
      {{ScanF1, ScanF5}, false, 250},
      {{ScanF2, ScanF4}, false, 200},
      {{}, true, 200},
      {{ScanF5}, true, 200},
      {{}, false, 0},
  };
  for (auto& c : cases) {
    GameState.Credit = 1000;
    GameState.TargetCredit = 1000;
    GameState.CoinSlotHover = c.slotClick;
    Mouse.Clicked[0] = c.slotClick;
    const int polls = f.Input.Polls;
    EXPECT_EQ(Insert(c.keys), c.coin);
    EXPECT_EQ(f.Input.Polls, polls + 1) << "the input is polled for the coin keys";
    EXPECT_EQ(GameState.TargetCredit, 1000 + c.coin);
    EXPECT_EQ(GameState.Credit, 1000) << "the display counts the coin in";
  }
  // Six of the seven cases insert a coin, and the empty one must stay silent.
  EXPECT_EQ(f.Sound.Plays(5), 6);
  EXPECT_EQ(GameState.PlayCoinFrame, 1.0f);
}

TEST_F(Coins, RefusedWhileCountingAtTheLimitOrDuringACashOut) {
  // Each refused row departs from the accepted one in a single condition. The limit of 10000 is
  // compared with the credit before the coin, so 9999 still takes 250 and the target becomes
  // 10249.
  struct {
    const char* name;
    int credit, target;
    uint32_t counterDeadline;
    bool cashOut;
    int coin;
  } cases[] = {
      {"accepted", 1000, 1000, 0, false, 250},
      {"the display still counts", 1000, 1250, 0, false, 0},
      {"the counter's next step is still ahead", 1000, 1000, 2000000, false, 0},
      {"at the insert limit", 10000, 10000, 0, false, 0},
      {"during a cash-out", 1000, 1000, 0, true, 0},
      {"just below the limit: the coin may carry the credit over it", 9999, 9999, 0, false, 250},
  };
  for (auto& c : cases) {
    GameState.Credit = c.credit;
    GameState.TargetCredit = c.target;
    GameState.CreditCounterDeadline = c.counterDeadline;
    GameState.CashOutRequest = c.cashOut;
    EXPECT_EQ(Insert({ScanF5}), c.coin) << c.name;
    EXPECT_EQ(GameState.TargetCredit, c.target + c.coin) << c.name;
  }
}

TEST_F(Coins, CoinThatCoversTheBetRefreshesTheStatusLines) {
  GameState.Bet = 500;
  GameState.Credit = 300;
  GameState.TargetCredit = 300;
  Insert({ScanF1});  // 3.00 + 5.00 covers the bet
  EXPECT_EQ(f.Texts.StatusUpdates, 1);
  Insert({});  // nothing inserted
  // The display is brought level with the target by hand, since a coin is refused while the two
  // differ.
  GameState.Credit = GameState.TargetCredit;
  Insert({ScanF1});  // already covered
  EXPECT_EQ(f.Texts.StatusUpdates, 1);
}

TEST_F(Coins, HoldingACoinKeyInsertsOneCoin) {
  ASSERT_TRUE(f.RunUntilState(5));
  f.Input.Press(ScanF2);
  // Credit reaches 1100 within these frames, so counting no longer holds a second coin back. The
  // single coin has to come from the key acting once per press.
  for (int i = 0; i < 50; ++i) f.Frame();
  EXPECT_EQ(GameState.TargetCredit, 1000 + 100);
  EXPECT_EQ(GameState.Credit, 1100);
}

TEST_F(Coins, NoCoinsInACompetitionOrInFreePlay) {
  for (int competition : {1, 0}) {
    // The second round needs the credit and the machine state as new, because the first has
    // already run to state 5.
    SetUp();
    CompetitionMode = competition;
    GameState.CoinMode = competition ? 1 : 0;
    ASSERT_TRUE(f.RunUntilState(5));
    f.Input.Press(ScanF5);
    f.Frame();
    f.Input.ReleaseAll();
    EXPECT_EQ(GameState.TargetCredit, 1000) << competition;
  }
  // CompetitionMode is a global outside GameState and would otherwise stay changed for later
  // tests.
  CompetitionMode = 0;
}

class BetSteps : public Coins {
 protected:
  // One frame of the ready state with the given keys and buttons down.
  void Trigger(bool ret, int button) {
    if (ret) f.Input.Press(ScanReturn);
    if (button >= 0) f.Input.PressButton(uint8_t(button));
    f.Frame();
    f.Input.ReleaseAll();
    // A frame with everything released lets the next Trigger count as a new press.
    f.Frame();
  }
};

TEST_F(BetSteps, StepsWrapOverTheEnabledStepsOnly) {
  // With steps 2 and 5 alone enabled, a step in either direction lands on the other one: from 5
  // the sequence goes 2, 5, 2, 5, 2. The bet follows at once, 25 for step 2 and 200 for step 5.
  for (int s = 1; s <= 8; ++s) GameState.BetStepEnabled[s] = s == 2 || s == 5;
  GameState.BetStep = 5;
  GameState.PlayCoinHover = 1;
  ASSERT_TRUE(f.RunUntilState(5));
  struct {
    bool ret;
    int button;
    int step;
  } sequence[] = {{false, 1, 2}, {false, 1, 5}, {false, 0, 2}, {false, 0, 5}, {true, -1, 2}};
  for (auto& s : sequence) {
    Trigger(s.ret, s.button);
    EXPECT_EQ(GameState.BetStep, s.step);
    EXPECT_EQ(GameState.Bet, BetForStep(true, s.step));
  }
  // Four of the five steps came from the mouse, and the one by Return adds no click.
  EXPECT_EQ(f.Sound.Plays(7), 4) << "mouse steps click in coin mode";
}

TEST_F(BetSteps, HoldingReturnStepsOnce) {
  GameState.BetStep = 1;
  ASSERT_TRUE(f.RunUntilState(5));
  f.Input.Press(ScanReturn);
  for (int i = 0; i < 30; ++i) f.Frame();
  EXPECT_EQ(GameState.BetStep, 2);
  f.Input.ReleaseAll();
  // Return has to be seen up for a frame before it can step again.
  f.Frame();
  f.Input.Press(ScanReturn);
  f.Frame();
  EXPECT_EQ(GameState.BetStep, 3);
}

TEST_F(BetSteps, TheMouseStepsOnlyOverThePlayCoinOrTheBetText) {
  GameState.BetStep = 1;
  Items[1].ColorOverride = 0x00AAAAFF;
  ASSERT_TRUE(f.RunUntilState(5));
  // The mouse is over neither target yet, so this click must change nothing.
  Trigger(false, 0);
  EXPECT_EQ(GameState.BetStep, 1);
  Mouse.X = 130;  // the BET status line: x 0..130, y 480..505 at scale 1
  Mouse.Y = 480;
  // The hover flag and the text colour are updated by a frame, so one runs before they are
  // checked. The point lies on the right and top edges, which both belong to the area.
  f.Frame();
  EXPECT_EQ(GameState.BetTextHover, 1);
  EXPECT_EQ(Items[1].ColorOverride, 0x00BBBBFF);
  Trigger(false, 0);
  EXPECT_EQ(GameState.BetStep, 2);
  // One pixel below the last row of the area.
  Mouse.Y = 506;
  f.Frame();
  EXPECT_EQ(GameState.BetTextHover, 0);
  EXPECT_EQ(Items[1].ColorOverride, 0x00AAAAFF);
  Items[1].ColorOverride = 0x00123456;  // another colour is left alone
  Mouse.Y = 490;
  f.Frame();
  EXPECT_EQ(Items[1].ColorOverride, 0x00123456);
}

TEST_F(BetSteps, BetTableOfBothModes) {
  const int coin[8] = {10, 25, 50, 100, 200, 300, 400, 500};
  const int free[8] = {5, 10, 25, 50, 100, 500, 1000, 2000};
  for (int s = 1; s <= 8; ++s) {
    EXPECT_EQ(BetForStep(true, s), coin[s - 1]);
    EXPECT_EQ(BetForStep(false, s), free[s - 1]);
  }
  // Steps run from 1 to 8, and the values on either side raise an error instead of reading beyond
  // the table.
  EXPECT_THROW(BetForStep(true, 0), ERangeError);
  EXPECT_THROW(BetForStep(false, 9), ERangeError);
}

TEST_F(Coins, CashOutKeyOrClickOnTheCashOutPart) {
  f.Game.CheckCashOutKey();
  EXPECT_EQ(GameState.CashOutRequest, 0);
  f.Input.Press(ScanF12);
  // CheckCashOutKey goes by the state of the last Update, unlike InsertCoinJackpot, so the press
  // has to be polled first.
  f.Input.Update();
  f.Game.CheckCashOutKey();
  EXPECT_EQ(GameState.CashOutRequest, 1);
  f.Input.ReleaseAll();
  f.Input.Update();
  f.Game.CheckCashOutKey();
  EXPECT_EQ(GameState.CashOutRequest, 1) << "a request stays set";
  // The request stays set until it is cleared, so it is cleared here to show that the click alone
  // sets it.
  GameState.CashOutRequest = 0;
  GameState.CashOutHover = 1;
  Mouse.Clicked[2] = 1;
  f.Game.CheckCashOutKey();
  EXPECT_EQ(GameState.CashOutRequest, 1);
}

TEST(BetCoinTexture, AtlasCellByModeAndStep) {
  GameFixture f;
  // In free play the cells run four to a row: column (step - 1) % 4, row (step - 1) / 4, so step 5
  // is column 0 of row 1. Coin mode uses column 2 of row 0 whatever the step.
  struct {
    bool coinMode;
    int step;
    int column, row;
  } cases[] = {{true, 1, 2, 0}, {true, 8, 2, 0}, {false, 1, 0, 0}, {false, 4, 3, 0}, {false, 5, 0, 1}, {false, 8, 3, 1}};
  for (auto& c : cases) {
    GameState.CoinMode = c.coinMode;
    GameState.BetStep = c.step;
    f.Game.SetBetCoinTexture();
    const D3DMATRIX& m = f.Scene.TextureTransforms.back();
    EXPECT_FLOAT_EQ(m._11, 0.21765625f);
    EXPECT_FLOAT_EQ(m._22, 0.21765625f);
    EXPECT_FLOAT_EQ(m._33, 1.0f);
    EXPECT_FLOAT_EQ(m._44, 1.0f);
    // The offset sits in the third row of the matrix, the place for a two-dimensional texture
    // transform. Step 8 in free play gives 3 x 0.22265625 + 0.0025 = 0.67046875 across.
    EXPECT_FLOAT_EQ(m._31, c.column * 0.22265625f + 0.0025f) << c.step;
    EXPECT_FLOAT_EQ(m._32, c.row * 0.22265625f + 0.0025f) << c.step;
    EXPECT_FLOAT_EQ(m._12 + m._13 + m._14 + m._21 + m._23 + m._24 + m._34 + m._41 + m._42 + m._43, 0.0f);
  }
  GameState.CoinMode = 0;
  GameState.BetStep = 0;
  EXPECT_THROW(f.Game.SetBetCoinTexture(), ERangeError);
}

// ---- The start/stop key --------------------------------------------------------------------

TEST(StartKey, ArmedPartsByState) {
  GameFixture f;
  struct {
    int state;
    int hover;  // ButtonHover entry under the mouse
    int armed;  // ReelStopArmed entry set, 0 none
    bool pressed;
  } cases[] = {
      {102, 7, 0, true}, {102, 5, 0, false}, {105, 5, 0, true}, {105, 6, 0, true}, {105, 7, 0, false},
      {90, 1, 2, true},  {90, 1, 0, false},  {90, 0, 2, false}, {55, 0, 1, true},  {70, 2, 3, true},
  };
  for (auto& c : cases) {
    // A new state for each row keeps the hover and armed flags of the row before from letting a
    // press through. The click is in Mouse, not in GameState, and is cleared separately below.
    GameState = TGameState{};
    GameState.PlayState = c.state;
    GameState.ButtonHover[c.hover] = 1;
    if (c.armed) GameState.ReelStopArmed[c.armed] = 1;
    Mouse.Clicked[2] = 1;
    EXPECT_EQ(f.Game.StartKeyPressed(), c.pressed) << c.state << " " << c.hover << " " << c.armed;
    Mouse.Clicked[2] = 0;
  }
}

TEST(StartKey, ReactionDelayHoldsThePressBack) {
  GameFixture f;
  GameState.PlayState = 55;
  // Equal bounds leave one possible delay, 100 ms, which is kept in seconds as 0.1.
  GameState.ReactionDelayMin = 100;
  GameState.ReactionDelayMax = 100;
  f.Clock.Elapsed = 0.03f;
  f.Input.Press(ScanSpace);
  f.Input.Update();
  EXPECT_FALSE(f.Game.StartKeyPressed());
  EXPECT_FLOAT_EQ(GameState.ReactionDelay, 0.1f);
  f.Input.ReleaseAll();
  f.Input.Update();
  std::vector<bool> results;
  for (int i = 0; i < 6; ++i) {
    if (i == 1) {  // a second press during the delay changes nothing
      f.Input.Press(ScanSpace);
      f.Input.Update();
    }
    results.push_back(f.Game.StartKeyPressed());
  }
  // 0.1 s falls by 0.03 per call and acts once at the fourth call; the key still
  // held then starts a new delay.
  const std::vector<bool> expected = {false, false, false, true, false, false};
  EXPECT_EQ(results, expected);
  // The click sounds when the press takes effect, not when a delay starts. Two delays were started
  // here, and one ran out.
  EXPECT_EQ(f.Sound.Plays(7), 1);
}

TEST(StartKey, NoDelayBoundsActAtOnceAndTheRiskLadderStaysSilent) {
  GameFixture f;
  f.Input.Press(ScanSpace);
  f.Input.Update();
  GameState.PlayState = 55;
  EXPECT_TRUE(f.Game.StartKeyPressed());
  EXPECT_EQ(f.Sound.Plays(7), 1);
  GameState.PlayState = 105;
  GameState.ReactionDelayMin = 500;
  GameState.ReactionDelayMax = 900;
  // The key is still down from above. State 105 ignores the delay bounds and adds no click, so the
  // count stays at 1.
  EXPECT_TRUE(f.Game.StartKeyPressed()) << "the risk ladder takes presses at once";
  EXPECT_EQ(f.Sound.Plays(7), 1);
  GameState.PlayState = 50;
  EXPECT_TRUE(f.Game.StartKeyPressed());
}

TEST(CoinShower, ParticlesInTheShowerArea) {
  GameFixture f;
  // The area is given in tenths as start and size: -200 and 400 give x from -20 up to but not
  // including 20, and 50 and 100 give z from 5 up to 15.
  GameState.CoinShowerArea[1] = -200;
  GameState.CoinShowerArea[2] = 400;
  GameState.CoinShowerArea[3] = 50;
  GameState.CoinShowerArea[4] = 100;
  for (bool many : {false, true}) {
    // A value no scatter can produce marks the particles that were left alone, those after 50 when
    // many is false.
    for (int i = 1; i <= 255; ++i) GameState.CoinShowerX[i] = 1e9f;
    f.Game.ScatterParticles(many);
    const int count = many ? 255 : 50;
    for (int i = 1; i <= 255; ++i) {
      const float x = GameState.CoinShowerX[i];
      if (i > count) {
        EXPECT_EQ(x, 1e9f);
        continue;
      }
      EXPECT_GE(x, -20.0f);
      EXPECT_LT(x, 20.0f);
      EXPECT_GE(GameState.CoinShowerZ[i], 5.0f);
      EXPECT_LT(GameState.CoinShowerZ[i], 15.0f);
      EXPECT_GE(GameState.CoinShowerAngle[i], 0.0f);
      EXPECT_LT(GameState.CoinShowerAngle[i], 2.0f * 3.1415927f);
      // Whole degrees, whole tenths.
      EXPECT_NEAR(std::fmod(x * 10.0f + 1000.0f, 1.0f), 0.0f, 1e-3f);
    }
  }
}

}  // namespace
