// The jackpot machine's state machine, driven frame by frame through its real
// code path with a fake clock, fake input, a recording sound sink and the
// digit display's counter stepping.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "tests/support/game_fakes.h"
#include "tests/support/jackpot_machine.h"

namespace {

using testing_support::FillReel;
using testing_support::GameFixture;
using testing_support::SetUpJackpotMachine;

// These are the numbers the tests hand to the recording sink's Plays and Stops. Sounds without a
// name here, such as 3, 7 and 9 to 15, appear as bare numbers in the tests.
enum { SndStop = 0, SndRun = 1, SndCount = 2, SndStart = 4, SndCoin = 5, SndWin = 6, SndJackpot = 8 };

// The machine keeps its state in globals such as GameState and NudgeState, so each test calls
// Fresh before it sets anything up. A failed ASSERT inside a helper leaves only that helper and
// the test goes on, which is why later checks can fail as a consequence of the first.
class JackpotMachine : public ::testing::Test {
 protected:
  GameFixture f;

  // Waits for the ready state and starts a game with Space held for one frame.
  void StartGame() {
    ASSERT_TRUE(f.RunUntilState(5));
    f.Input.Press(ScanSpace);
    // Space is down for one frame only. Left down, it would start the next game as soon as this
    // one ended, as the quick start test shows.
    f.Frame();
    f.Input.Release(ScanSpace);
    ASSERT_NE(GameState.PlayState, 5) << "the game did not start";
  }

  // Lets the reels stop at the given stops (reels that do not spin are skipped).
  void StopReelsAt(const std::vector<int>& stops) {
    // The draws of earlier states must be over before seeding begins, so this waits for state 30,
    // in which the reels stop.
    ASSERT_TRUE(f.RunUntilState(30));
    while (GameState.PlayState == 30) {
      // The reels come to rest in order, so the lowest one still spinning is the next to draw its
      // stop.
      for (int k = 1; k <= 3; ++k)
        if (GameState.ReelSpinning[k]) {
          // The frame in which the reel stops is not known beforehand, so the seed is set again
          // before every frame. Whenever the draw out of 8 comes, it gives the wanted stop. The
          // list counts from 0 and the reels from 1.
          RandSeed = testing_support::SeedForNextDraw(8, stops.at(k - 1));
          break;
        }
      f.Frame();
    }
  }

  // A new machine in a clean game: every global, recording and key back at its start.
  void Fresh(bool coinMode) {
    // Resetting the globals does not touch the recordings, which belong to the fixture. Tests that
    // loop over cases call this once per case, and leftovers would spoil their sound counts and
    // state lists.
    testing_support::ResetGameGlobals();
    f.Sound.Events.clear();
    f.Sound.Playing.clear();
    f.Scene = testing_support::RecordingScene{};
    f.Texts = testing_support::FakeTexts{};
    f.Input.ReleaseAll();
    SetUpJackpotMachine(coinMode);
    // This comes last so that the list begins with the state standing now. The expected lists
    // therefore open with 0, and with 100 in the cash-out test, which clears the list in that
    // state.
    f.ClearStates();
  }

  // StartGame has already left state 5, so the wait below ends at the next ready state and not at
  // the one the game started from.
  void PlayOneGame() {
    StartGame();
    ASSERT_TRUE(f.RunUntilState(5));
  }

  // The risk decision drawn in this frame: 0..49 wins, 50..99 loses.
  void TakeRisk(int draw) {
    // The ladder must be open, and the seed goes in right before the frame that reads Space, so
    // that the decision is the first draw out of 100 made from it.
    ASSERT_EQ(GameState.PlayState, 105);
    RandSeed = testing_support::SeedForNextDraw(100, draw);
    f.Input.Press(ScanSpace);
    f.Frame();
    f.Input.Release(ScanSpace);
  }

  // Frames in the risk ladder until the next blink has been counted.
  void WaitForBlink() {
    // The wait ends on a change of the counter, on leaving state 105 or after 100 frames. A ladder
    // that stops blinking thus fails the caller's checks and does not hang the test.
    const int blinks = GameState.RiskCounter;
    for (int i = 0; i < 100 && GameState.RiskCounter == blinks && GameState.PlayState == 105; ++i) f.Frame();
  }
};

// This is the baseline path of a free play game. With nothing to count up, state 50 goes straight
// to 70, while a win passes through 60 in between.
TEST_F(JackpotMachine, LosingFreePlayGameRunsEveryStateAndBooksTheStake) {
  Fresh(false);
  FillReel(1, 5);
  FillReel(2, 6);
  FillReel(3, 8);  // 5 6 8 matches no line of the table
  f.ClearStates();
  PlayOneGame();
  const std::vector<int> expected = {0, 5, 6, 10, 20, 30, 40, 48, 50, 70, 0, 5};
  EXPECT_EQ(f.States, expected);
  EXPECT_EQ(GameState.TotalWagered, 5);
  EXPECT_EQ(GameState.TotalWon, 0);
  // The balance is what was won less what was staked, here 0 - 5.
  EXPECT_EQ(GameState.Balance, -5);
  EXPECT_EQ(GameState.WinAmount, 0);
  EXPECT_EQ(f.Sound.Plays(SndStart), 1);
  EXPECT_EQ(f.Sound.Plays(SndStop), 3);
  EXPECT_EQ(f.Sound.Plays(SndWin), 0);
  EXPECT_GE(f.Sound.Stops(SndRun), 1);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(GameState.ReelSpinning[k], 0);
  // The lever was pulled past frame 60 and came back.
  ASSERT_FALSE(f.Scene.Frames.empty());
  // The scene records each model frame it is given, so the highest value shows how far the lever
  // was pulled, although it is back at rest by now.
  float highest = 0;
  for (auto& [model, frame] : f.Scene.Frames) {
    EXPECT_EQ(model, LeverModel);
    highest = std::max(highest, frame);
  }
  EXPECT_GT(highest, 60.0f);
  EXPECT_LT(GameState.LeverFrame, 1.0f);
}

TEST_F(JackpotMachine, ReelsStartOneByOneAndStopAtRandomStops) {
  Fresh(false);
  StartGame();
  ASSERT_TRUE(f.RunUntilState(20));
  std::vector<uint32_t> starts;
  while (GameState.PlayState == 20) {
    // The spinning flags are 0 or 1, so their sum is the number of reels turning. A rise across
    // one frame marks a start.
    const int before = GameState.ReelSpinning[1] + GameState.ReelSpinning[2] + GameState.ReelSpinning[3];
    f.Frame();
    const int after = GameState.ReelSpinning[1] + GameState.ReelSpinning[2] + GameState.ReelSpinning[3];
    if (after > before) starts.push_back(FrameTime);
  }
  // Two reels starting in the same frame would add only one entry, so three entries also prove
  // that they started in different frames.
  ASSERT_EQ(starts.size(), 3u);
  EXPECT_GT(starts[1] - starts[0], 100u);  // the reel start interval
  EXPECT_GT(starts[2] - starts[1], 100u);
  EXPECT_EQ(f.Sound.Plays(9), 3);
  // One reel-run loop for all reels.
  EXPECT_EQ(f.Sound.Plays(SndRun), 1);
  StopReelsAt({6, 2, 7});
  EXPECT_EQ(GameState.ReelStops[1], 6);
  EXPECT_EQ(GameState.ReelStops[2], 2);
  EXPECT_EQ(GameState.ReelStops[3], 7);
  // Eight stops share the full circle, 45 degrees each. Stop 6 stands at 270 degrees, about 4.71
  // in radians.
  EXPECT_FLOAT_EQ(GameState.ReelAngles[1], 6 * 45.0f * 3.14159265f / 180.0f);
}

TEST_F(JackpotMachine, WinIsCountedUpInFreePlay) {
  Fresh(false);
  for (int r = 1; r <= 3; ++r) FillReel(r, 1);  // 1 1 1 pays 5 times the bet
  f.ClearStates();
  StartGame();
  ASSERT_TRUE(f.RunUntilState(50));
  const uint32_t countStart = FrameTime;
  ASSERT_TRUE(f.RunUntilState(60));
  // The win is 5 bets and each takes at least 150 ms to count, so no less than 750 ms may pass
  // before state 60.
  EXPECT_GE(FrameTime - countStart, 5u * 150u);
  ASSERT_TRUE(f.RunUntilState(5));
  const std::vector<int> expected = {0, 5, 6, 10, 20, 30, 40, 48, 50, 60, 70, 0, 5};
  EXPECT_EQ(f.States, expected);
  // WinAmount is a multiple of the bet, while the totals are in the stake's own unit: 5 x 5 = 25
  // won, less the stake of 5, leaves a balance of 20.
  EXPECT_EQ(GameState.TotalWon, 25);
  EXPECT_EQ(GameState.Balance, 20);
  EXPECT_EQ(GameState.CountUpSteps, 5);
  EXPECT_EQ(f.Sound.Plays(SndCount), 5);
  EXPECT_EQ(f.Sound.Plays(SndWin), 1);
}

// Measures the time between state changes in 10 ms frames, fine enough to tell a wrong delay from
// the rounding up to the next frame.
TEST_F(JackpotMachine, StateTimingsOfAWinningFreePlayGame) {
  Fresh(false);
  for (int r = 1; r <= 3; ++r) FillReel(r, 1);  // 1 1 1 pays 5 times the bet
  StartGame();
  std::vector<std::pair<int, uint32_t>> entered;  // state, FrameTime of the frame that entered it
  for (int i = 0; i < 2000 && GameState.PlayState != 5; ++i) {
    const int before = GameState.PlayState;
    f.Frame(10);
    if (GameState.PlayState != before) entered.emplace_back(GameState.PlayState, FrameTime);
  }
  // Gives the time from entering one state to entering the other after it, or -1 when the pair was
  // not seen. As every case expects at least 190 ms, -1 fails the lower bound.
  auto since = [&](int from, int to) -> int64_t {
    uint32_t a = 0, b = 0;
    for (auto& [state, time] : entered) {
      if (state == from) a = time;
      if (state == to && a != 0) b = time;
    }
    return b == 0 ? -1 : int64_t(b) - a;
  };
  struct {
    int from, to;
    int64_t ms;
    int waits;  // deadlines on the way: each acts on the first 10 ms frame after it
    const char* why;
  } cases[] = {
      {10, 20, 300, 1, "the lever passes frame 60 at 200 frames a second"},
      {30, 40, 2000 + 400 + 400, 3, "the first reel stops after 2 s, the others 400 ms apart"},
      {40, 48, 200, 1, "the evaluation waits 200 ms"},
      {48, 50, 300, 1, "the win delay"},
      {50, 60, 200 + 5 * 150, 6, "200 ms, then one bet every 150 ms"},
      {60, 70, 510, 1, "the coin shower fades at 500 a second"},
      {70, 0, 200, 1, "the play coin fades in at 1300 a second"},
  };
  for (auto& c : cases) {
    const int64_t took = since(c.from, c.to);
    // One frame of slack is allowed below, and one above for each deadline on the way. From 50 to
    // 60 the nominal time is 200 + 750 = 950 ms with 6 deadlines, so 940 to 1010 ms passes.
    EXPECT_GE(took, c.ms - 10) << c.why;
    EXPECT_LE(took, c.ms + 10 * c.waits) << c.why;
  }
}

TEST_F(JackpotMachine, LargeFreePlayWinBooksAllButFiftyBetsAtOnce) {
  Fresh(false);
  // An entry holds the three symbols in its upper digits and the multiple in the lower three:
  // 111080 pays 80 times the bet for 1 1 1.
  GameState.WinTable[0] = 111080;
  for (int r = 1; r <= 3; ++r) FillReel(r, 1);
  StartGame();
  ASSERT_TRUE(f.RunUntilState(50));
  // Of the 80 bets, 80 - 50 = 30 are booked on entering state 50. The other 50 stay in WinAmount
  // and are counted up one by one, which bounds the length of the show.
  EXPECT_EQ(GameState.TotalWon, 30 * 5);
  EXPECT_EQ(GameState.WinAmount, 50);
  ASSERT_TRUE(f.RunUntilState(5));
  EXPECT_EQ(GameState.TotalWon, 80 * 5);
  EXPECT_EQ(GameState.TotalWagered, 5);
  EXPECT_EQ(GameState.Balance, 80 * 5 - 5);
  // Only the bets that were counted singly make the count sound; the 30 booked at once are silent.
  EXPECT_EQ(f.Sound.Plays(SndCount), 50);
}

TEST_F(JackpotMachine, CoinModeWinIsPaidIntoTheCreditAndCountedIn) {
  Fresh(true);
  GameState.Credit = 1000;
  GameState.TargetCredit = 1000;
  for (int r = 1; r <= 3; ++r) FillReel(r, 1);
  f.ClearStates();
  StartGame();
  ASSERT_TRUE(f.RunUntilState(52));
  // The stake of 10 has gone and the win of 5 x 10 has come, all in the target. Credit itself
  // follows by counting towards it during state 52.
  EXPECT_EQ(GameState.TargetCredit, 1000 - 10 + 50);
  ASSERT_TRUE(f.RunUntilState(5));
  // In coin mode state 52 takes the place of 50 and 60, because the win is counted into the credit
  // and not into the totals.
  const std::vector<int> expected = {0, 5, 6, 10, 20, 30, 40, 48, 52, 70, 0, 5};
  EXPECT_EQ(f.States, expected);
  EXPECT_EQ(GameState.Credit, 1040);
  EXPECT_EQ(GameState.TargetCredit, 1040);
  EXPECT_EQ(GameState.TotalWon, 50);
}

TEST_F(JackpotMachine, HeldReelKeepsItsStopAndHoldsComeEveryOtherGame) {
  Fresh(false);
  for (int r = 0; r < 3; ++r) {
    // With each minimum equal to its maximum the spin's random values are fixed, so the bounce
    // count checked below must be exactly 2. ReelSpins counts from 0, so entry 0 is reel 1.
    ReelSpins[r].BouncesMin = 2;
    ReelSpins[r].BouncesMax = 2;
    ReelSpins[r].AmplitudeMin = 10;
    ReelSpins[r].AmplitudeMax = 10;
    ReelSpins[r].FrequencyMin = 40;
    ReelSpins[r].FrequencyMax = 40;
  }
  PlayOneGame();
  ASSERT_EQ(GameState.HoldsOffered, 1) << "holds come after the first game";
  // The stop is kept because it was drawn at random in the first game, and the second game must
  // end on the same one.
  const int stop = GameState.ReelStops[1];
  GameState.Holds[1] = 1;  // the hold button's click
  StartGame();
  ASSERT_TRUE(f.RunUntilState(30));
  EXPECT_EQ(GameState.ReelSpinning[1], 0);
  EXPECT_EQ(GameState.ReelSpinning[2], 1);
  EXPECT_EQ(ReelSpins[0].BouncesLeft, 0);  // a held reel does not bounce
  EXPECT_EQ(ReelSpins[1].BouncesLeft, 2);
  ASSERT_TRUE(f.RunUntilState(40));
  EXPECT_EQ(GameState.ReelStops[1], stop);
  ASSERT_TRUE(f.RunUntilState(5));
  // The offer alternates: made after the first game, withheld after the second because that one
  // had holds, and made again after the third.
  EXPECT_EQ(GameState.HoldsOffered, 0) << "no holds after a game with holds";
  EXPECT_EQ(GameState.Holds[1], 0);
  PlayOneGame();
  EXPECT_EQ(GameState.HoldsOffered, 1);
}

TEST_F(JackpotMachine, NoHoldsAfterAWinWhenTheMachineSaysSo) {
  for (int noHoldAfterWin : {0, 1}) {
    Fresh(false);
    // With all reels full of symbol 1 the game wins whatever stops are drawn, so the outcome
    // depends on the flag alone.
    for (int r = 1; r <= 3; ++r) FillReel(r, 1);
    GameState.NoHoldAfterWin = noHoldAfterWin;
    PlayOneGame();
    EXPECT_EQ(GameState.HoldsOffered, noHoldAfterWin ? 0 : 1) << noHoldAfterWin;
  }
}

TEST_F(JackpotMachine, BetChangeCancelsHoldsUnlessTheyCrossBetChanges) {
  for (int across : {0, 1}) {
    Fresh(false);
    GameState.HoldAcrossBetChange = across;
    // The offer and the hold are set by hand, which spares the test a game played only to earn
    // them.
    GameState.HoldsOffered = 1;
    GameState.Holds[1] = 1;
    // The machine notices a change of bet by BetStep differing from PrevBetStep. Starting the game
    // brings the two together again, which is checked below.
    GameState.BetStep = 2;  // changed since the last game
    StartGame();
    ASSERT_TRUE(f.RunUntilState(30));
    // A reel whose hold survives stands still, so 0 means the hold was kept and 1 that it was
    // cancelled.
    EXPECT_EQ(GameState.ReelSpinning[1], across ? 0 : 1) << across;
    EXPECT_EQ(GameState.PrevBetStep, 2);
    ASSERT_TRUE(f.RunUntilState(5));
  }
}

TEST_F(JackpotMachine, NudgeThatWins) {
  Fresh(false);
  FillReel(1, 1);
  FillReel(2, 1);
  // Even stops show symbol 1 and odd stops symbol 2, so one nudge either way turns a loss into 1 1
  // 1. The strips count from 0, and index 2 is reel 3.
  for (int k = 0; k < 8; ++k) GameState.ReelStrips[2][k] = (k % 2 == 0 ? 1 : 2) * 101;
  NudgeState.NudgeClassCount = 1;
  // Both running sums are 0, so any draw reaches the highest class, which is class 1.
  NudgeState.NudgeTable[0] = 0;  // every draw wins the one nudge
  NudgeState.NudgeTable[1] = 0;
  NudgeState.NudgeDelay = 50;
  StartGame();
  StopReelsAt({0, 0, 3});  // 1 1 2: no win
  ASSERT_TRUE(f.RunUntilState(45));
  EXPECT_EQ(NudgeState.NudgesWon, 1);
  EXPECT_EQ(NudgeState.NudgeActive, 1);
  // Buttons 9 to 13 nudge reels 1 to 5 up and 14 to 18 nudge them down, so reel 3 up is 9 + 2 =
  // 11.
  GameState.ButtonHover[9 + 2] = 1;  // nudge-up of reel 3
  f.Input.PressButton(0);
  f.Frame();
  f.Input.ReleaseButton(0);
  GameState.ButtonHover[9 + 2] = 0;
  // The nudge is spent by the click itself, before the reel has arrived.
  EXPECT_EQ(NudgeState.NudgesWon, 0);
  EXPECT_EQ(NudgeState.NudgeDir[3], 1);
  ASSERT_TRUE(f.RunUntilState(46));
  // From stop 3 one nudge up leads to stop 4, an even stop with symbol 1, which completes the
  // line.
  EXPECT_EQ(GameState.ReelStops[3], 4);
  EXPECT_EQ(f.Sound.Plays(3), 1);
  ASSERT_TRUE(f.RunUntilState(48));
  EXPECT_EQ(GameState.WinAmount, 5);
  ASSERT_TRUE(f.RunUntilState(5));
  EXPECT_EQ(GameState.TotalWon, 25);
}

TEST_F(JackpotMachine, NudgingEndsOnAWinOnlyWhenTheMachineSaysSoElseByTheCancelButton) {
  // Both rounds reach the same winning window with one nudge left over. Only the way in which
  // nudging ends differs.
  for (int stopOnWin : {1, 0}) {
    Fresh(false);
    FillReel(1, 1);
    FillReel(2, 1);
    for (int k = 0; k < 8; ++k) GameState.ReelStrips[2][k] = (k % 2 == 0 ? 1 : 2) * 101;
    NudgeState.NudgeStopOnWin = stopOnWin;
    NudgeState.NudgeClassCount = 2;  // every draw wins both nudges
    NudgeState.NudgeDelay = 50;
    StartGame();
    StopReelsAt({0, 0, 3});  // 1 1 2: no win
    ASSERT_TRUE(f.RunUntilState(45));
    ASSERT_EQ(NudgeState.NudgesWon, 2);
    GameState.ButtonHover[9 + 2] = 1;  // nudge-up of reel 3: 1 1 1 wins
    f.Input.PressButton(0);
    f.Frame();
    f.Input.ReleaseButton(0);
    GameState.ButtonHover[9 + 2] = 0;
    // The direction returns to 0 when the reel has arrived. One more frame follows so that the
    // state machine can act on the new window.
    for (int i = 0; i < 200 && NudgeState.NudgeDir[3] != 0; ++i) f.Frame();
    f.Frame();
    // With the flag set, the win takes away the remaining nudge and moves on to state 46. Without
    // it, the player keeps the nudge and state 45 stays open.
    EXPECT_EQ(NudgeState.NudgesWon, stopOnWin ? 0 : 1) << stopOnWin;
    EXPECT_EQ(GameState.PlayState, stopOnWin ? 46 : 45) << stopOnWin;
    if (!stopOnWin) {
      GameState.ButtonHover[8] = 1;  // the nudge cancel button gives up the nudge left
      f.Input.PressButton(1);
      f.Frame();
      f.Input.ReleaseButton(1);
      GameState.ButtonHover[8] = 0;
      EXPECT_EQ(NudgeState.NudgesWon, 0);
      EXPECT_EQ(GameState.PlayState, 46);
    }
    // The second play of sound 7 belongs to the round in which the cancel button was also clicked.
    EXPECT_EQ(f.Sound.Plays(7), stopOnWin ? 1 : 2) << stopOnWin;
    EXPECT_EQ(f.Sound.Stops(13), 1) << stopOnWin;
    ASSERT_TRUE(f.RunUntilState(48));
    EXPECT_EQ(GameState.WinAmount, 5) << stopOnWin;
  }
}

TEST_F(JackpotMachine, NudgeDownWrapsAndAButtonWithoutNudgesLeftDoesNothing) {
  Fresh(false);
  NudgeState.NudgeClassCount = 1;
  NudgeState.NudgeTable[0] = 0;
  NudgeState.NudgeTable[1] = 0;
  NudgeState.NudgeDelay = -50;  // counts silently
  StartGame();
  StopReelsAt({0, 5, 5});
  ASSERT_TRUE(f.RunUntilState(45));
  EXPECT_EQ(f.Sound.Plays(14), 1) << "the draw ticks once, the count does not";
  GameState.ButtonHover[14] = 1;  // nudge-down of reel 1
  GameState.ButtonHover[15] = 1;  // and of reel 2 in the same click: only one nudge is left
  f.Input.PressButton(1);
  f.Frame();
  f.Input.ReleaseButton(1);
  EXPECT_EQ(NudgeState.NudgeDir[1], -1);
  // One nudge cannot serve two reels. The lower numbered reel takes it, and the second request is
  // dropped.
  EXPECT_EQ(NudgeState.NudgeDir[2], 0);
  // One stop below 0 wraps round to the last of the eight: (0 - 1 + 8) % 8 = 7.
  EXPECT_EQ(NudgeState.NudgeTarget[1], 7);
  ASSERT_TRUE(f.RunUntilState(46));
  EXPECT_EQ(GameState.ReelStops[1], 7);
  EXPECT_EQ(GameState.ReelStops[2], 5);
}

TEST_F(JackpotMachine, NudgeCountDrawnFromTheTable) {
  // Weights 5, 3, 2: running sums 5, 8, 10; a draw w of 0..10 wins the largest class k with w >= sum k.
  struct {
    int draw, won;
  } cases[] = {{0, 0}, {7, 0}, {8, 1}, {9, 1}, {10, 2}};
  for (auto& c : cases) {
    Fresh(false);
    // The whole nudge state is cleared so that only the values set here decide the result.
    NudgeState = TNudgeState{};
    NudgeState.NudgeClassCount = 2;
    NudgeState.NudgeTable[0] = 5;
    NudgeState.NudgeTable[1] = 8;
    NudgeState.NudgeTable[2] = 10;
    FillReel(1, 5);  // no win
    // Entering state 43 directly, with its deadline already past, skips the spin and makes the
    // very next frame draw the nudges.
    GameState.PlayState = 43;
    GameState.StateDeadline = 0;
    // The last sum is 10 and the draw may equal it, so there are 11 possible values. Draw 9 passes
    // 8 but not 10 and wins one nudge; draw 7 passes only 5 and wins none.
    RandSeed = testing_support::SeedForNextDraw(11, c.draw);
    f.Frame();
    EXPECT_EQ(GameState.PlayState, 44);
    EXPECT_EQ(NudgeState.NudgesWon, c.won) << c.draw;
    ASSERT_TRUE(f.RunWhileState(44));
    // Nudges won lead to state 45, where the player uses them. With none the machine goes straight
    // on to 48.
    EXPECT_EQ(GameState.PlayState, c.won ? 45 : 48) << c.draw;
  }
}

TEST_F(JackpotMachine, RiskLadderTakenUpAndLost) {
  Fresh(false);
  const int steps[] = {2, 5, 10, 20, 40, 80, 160, 320};
  for (int i = 0; i < 8; ++i) GameState.RiskStepValues[i] = steps[i];
  GameState.RiskStepCount = 8;
  GameState.RiskLadderOn = 1;
  for (int r = 1; r <= 3; ++r) FillReel(r, 1);  // a win of 5, the ladder's second step
  StartGame();
  ASSERT_TRUE(f.RunUntilState(105));
  // RiskStep counts from 1 and names the step being played for, here the third, worth 10. RiskWin
  // is the amount already in hand, the second step's 5.
  EXPECT_EQ(GameState.RiskStep, 3);
  EXPECT_EQ(GameState.RiskWin, 5);
  WaitForBlink();
  EXPECT_EQ(GameState.RiskCounter, 1);
  // Each blink flips the sign of RiskStep: positive while the step shows, negative while it is
  // dark. The number itself does not change.
  EXPECT_EQ(GameState.RiskStep, -3);
  TakeRisk(10);  // won: one step up
  // Winning moves the target one step up, makes it positive again and restarts the blink count, so
  // the player gets the full time for the next decision.
  EXPECT_EQ(GameState.RiskStep, 4);
  EXPECT_EQ(GameState.RiskWin, 10);
  EXPECT_EQ(GameState.RiskCounter, 0);
  EXPECT_EQ(f.Sound.Plays(15), 1);
  WaitForBlink();
  WaitForBlink();
  TakeRisk(80);  // lost
  EXPECT_EQ(GameState.PlayState, 47);
  EXPECT_EQ(GameState.RiskWin, 0);
  EXPECT_EQ(GameState.WinAmount, 0);
  EXPECT_EQ(f.Sound.Plays(12), 1);
  ASSERT_TRUE(f.RunUntilState(5));
  // The original win of 5 is lost as well: nothing is booked before the ladder closes.
  EXPECT_EQ(GameState.TotalWon, 0);
  // Blinks sound at the step's frequency while the step shows, at the base frequency while it does not.
  const std::vector<int> freq = f.Sound.Frequencies(10);
  // The first blink sounds with step 3 showing. After the win step 4 shows for the next blink, and
  // the last one falls in its dark phase and uses entry 0.
  const std::vector<int> expected = {GameState.RiskFrequencies[3], GameState.RiskFrequencies[4],
                                     GameState.RiskFrequencies[0]};
  EXPECT_EQ(freq, expected);
}

TEST_F(JackpotMachine, RiskWinCollectedByTheBlinkLimitOrAClick) {
  for (bool click : {false, true}) {
    Fresh(false);
    GameState.RiskLadderOn = 1;
    for (int r = 1; r <= 3; ++r) FillReel(r, 1);  // 5: step 1 of 2 5 10 20 40 80
    StartGame();
    ASSERT_TRUE(f.RunUntilState(105));
    WaitForBlink();
    if (click) {
      GameState.ButtonHover[2] = 1;
      Mouse.Clicked[0] = 1;
      f.Frame();
      GameState.ButtonHover[2] = 0;
      // Collecting keeps the win as it stands and ends the ladder without a draw.
      EXPECT_EQ(GameState.PlayState, 47) << "the click collects at once";
    } else {
      ASSERT_TRUE(f.RunUntilState(47));
    }
    // The blink limit collects after its eighth blink; a click after the first.
    EXPECT_EQ(f.Sound.Frequencies(10).size(), click ? 1u : 8u) << click;
    ASSERT_TRUE(f.RunUntilState(48));
    EXPECT_EQ(GameState.WinAmount, 5) << click;
    EXPECT_EQ(f.Sound.Plays(11), 1) << click;
    ASSERT_TRUE(f.RunUntilState(5));
    EXPECT_EQ(GameState.TotalWon, 25) << click;
  }
}

TEST_F(JackpotMachine, RiskOfferClosesAtTheTopOfEitherHalf) {
  // The ladder 2 5 10 20 40 80 falls into halves of three. A win of 10 already tops the lower half
  // and 7 is no step at all, so both are paid without an offer.
  struct {
    const char* name;
    int code;  // all reels show it
    int table;
    int paid;  // multiple of the bet
  } cases[] = {
      {"a win on the top step of the lower half is not offered", 2, 222010, 10},
      {"a win matching no step is not offered", 3, 333007, 7},
  };
  for (auto& c : cases) {
    Fresh(false);
    GameState.RiskLadderOn = 1;
    GameState.WinTable[2] = c.table;
    for (int r = 1; r <= 3; ++r) FillReel(r, c.code);
    f.ClearStates();
    StartGame();
    ASSERT_TRUE(f.RunUntilState(5));
    EXPECT_EQ(std::count(f.States.begin(), f.States.end(), 105), 0) << c.name;
    EXPECT_EQ(GameState.TotalWon, c.paid * 5) << c.name;
  }
  // Winning the step below the top closes the offer and collects at once.
  Fresh(false);
  GameState.RiskLadderOn = 1;
  GameState.WinTable[3] = 444040;
  for (int r = 1; r <= 3; ++r) FillReel(r, 4);  // 40: step 4, the top is 80
  StartGame();
  ASSERT_TRUE(f.RunUntilState(105));
  WaitForBlink();
  // Draw 0 wins and lifts 40 to 80. As that is the top, the ladder does not wait for another
  // decision but collects in the same frame.
  TakeRisk(0);
  EXPECT_EQ(GameState.PlayState, 47);
  EXPECT_EQ(GameState.WinAmount, 80);
  ASSERT_TRUE(f.RunUntilState(5));
  EXPECT_EQ(GameState.TotalWon, 80 * 5);
}

TEST_F(JackpotMachine, ProgressiveJackpotIsPaidOnlyAtTheHighestBetStep) {
  // The progressive jackpot needs both the highest bet step and a maximum above 0. In the other
  // cases a jackpot pays a drawn multiple of the bet.
  struct {
    int betStep;
    int jackpotMax;
    bool progressivePaid;
  } cases[] = {{8, 100000, true}, {1, 100000, false}, {8, 0, false}};
  for (auto& c : cases) {
    Fresh(true);
    for (int r = 1; r <= 3; ++r) FillReel(r, 7);
    GameState.BetStep = c.betStep;
    GameState.PrevBetStep = c.betStep;
    GameState.Bet = BetForStep(true, c.betStep);
    GameState.JackpotMax = c.jackpotMax;
    GameState.JackpotStart = 2000;
    GameState.Jackpot = 2000;
    // The limit is in units of 100 cents, so it stands at 200000 cents. That keeps the large wins
    // from forcing a cash-out, which would change the final credit.
    GameState.CashOutLimit = 2000;
    GameState.Credit = 10000;
    GameState.TargetCredit = 10000;
    f.Sound.Clear();
    StartGame();
    const int bet = GameState.Bet;
    // A fifth of each stake feeds the jackpot as the game starts, so this game's own stake is in
    // the sum it can win: a bet of 500 makes 2000 into 2100.
    const int grown = c.jackpotMax > 0 ? 2000 + bet / 5 : 2000;
    EXPECT_EQ(GameState.Jackpot, grown);
    ASSERT_TRUE(f.RunUntilState(48));
    EXPECT_EQ(GameState.JackpotHit, 1);
    // The multiple is drawn between 50 and 100, so the test reads it back and computes the
    // expected payment from it.
    const int multiplier = GameState.WinAmount;
    EXPECT_GE(multiplier, 50);
    EXPECT_LE(multiplier, 100);
    ASSERT_TRUE(f.RunUntilState(5));
    const int paid = c.progressivePaid ? grown : multiplier * bet;
    EXPECT_EQ(GameState.Credit, 10000 - bet + paid) << c.betStep << " " << c.jackpotMax;
    EXPECT_EQ(GameState.TotalWon, paid);
    EXPECT_EQ(GameState.Jackpot, c.progressivePaid ? 2000 : grown) << "refilled to its start value";
    EXPECT_EQ(GameState.JackpotHit, 0);
    EXPECT_EQ(f.Sound.Plays(SndJackpot), 1);
    EXPECT_EQ(f.Sound.Stops(SndJackpot), 1);
    EXPECT_EQ(f.Sound.Plays(SndWin), 0);
  }
}

TEST_F(JackpotMachine, JackpotGrowsByAFifthOfTheBetUpToItsMaximum) {
  Fresh(true);
  FillReel(1, 5);
  GameState.Bet = 500;
  GameState.BetStep = 8;
  GameState.PrevBetStep = 8;
  GameState.Credit = 5000;
  GameState.TargetCredit = 5000;
  GameState.JackpotMax = 2150;
  GameState.Jackpot = 2000;
  GameState.JackpotStart = 2000;
  PlayOneGame();
  EXPECT_EQ(GameState.Jackpot, 2100);
  PlayOneGame();
  // The second stake would lift 2100 to 2200, so the maximum cuts it off at 2150.
  EXPECT_EQ(GameState.Jackpot, 2150);
}

TEST_F(JackpotMachine, CashOutCountsTheCreditDownToZero) {
  Fresh(true);
  GameState.Credit = 1230;
  GameState.TargetCredit = 1230;
  ASSERT_TRUE(f.RunUntilState(5));
  f.Input.Press(ScanF12);
  f.Frame();
  f.Input.Release(ScanF12);
  EXPECT_EQ(GameState.PlayState, 100);
  f.ClearStates();
  ASSERT_TRUE(f.RunUntilState(5));
  const std::vector<int> expected = {100, 70, 0, 5};
  EXPECT_EQ(f.States, expected);
  EXPECT_EQ(GameState.Credit, 0);
  EXPECT_EQ(GameState.TargetCredit, 0);
  EXPECT_EQ(GameState.CashOutRequest, 0);
  EXPECT_EQ(GameState.CountUpSteps, 6);  // 10.00, 1.00, 1.00, 0.10, 0.10, 0.10
  // Cashing out is not a game, so no stake is booked.
  EXPECT_EQ(GameState.TotalWagered, 0);
}

TEST_F(JackpotMachine, CashOutByClickNeedsTheCashOutPart) {
  Fresh(true);
  GameState.Credit = 500;
  GameState.TargetCredit = 500;
  ASSERT_TRUE(f.RunUntilState(5));
  Mouse.Clicked[2] = 1;
  f.Frame();
  EXPECT_EQ(GameState.PlayState, 5);
  // The same click counts once the pointer is on the cash-out part. The click is set again for the
  // second try.
  GameState.CashOutHover = 1;
  Mouse.Clicked[2] = 1;
  f.Frame();
  EXPECT_EQ(GameState.PlayState, 100);
}

TEST_F(JackpotMachine, ForcedCashOutAboveTheLimitLeavesTheCreditAfterIt) {
  // The game brings the credit to 90 - 10 + 50 = 130, over the limit of 1 unit, or 100 cents.
  // Keeping 2 units would need 200, more than there is, so the credit stays at 130.
  struct {
    int creditAfter;  // units of 100 cents
    int end;
  } cases[] = {{0, 0}, {1, 100}, {2, 130}};  // never counts the credit up
  for (auto& c : cases) {
    Fresh(true);
    for (int r = 1; r <= 3; ++r) FillReel(r, 1);  // wins 5 x 10 cents
    GameState.CashOutLimit = 1;
    GameState.CreditAfterForcedCashOut = c.creditAfter;
    GameState.Credit = 90;
    GameState.TargetCredit = 90;
    f.ClearStates();
    StartGame();
    ASSERT_TRUE(f.RunUntilState(100));
    EXPECT_EQ(GameState.ForcedCashOut, 1);
    EXPECT_EQ(GameState.CashOutRequest, 1);
    EXPECT_EQ(GameState.Credit, 130);
    ASSERT_TRUE(f.RunUntilState(5));
    EXPECT_EQ(GameState.Credit, c.end) << c.creditAfter;
    EXPECT_EQ(GameState.TargetCredit, c.end);
    EXPECT_EQ(GameState.ForcedCashOut, 0);
    EXPECT_EQ(GameState.CashOutRequest, 0);
    // A forced cash-out replaces the usual counting in of the win, so state 52 must not appear.
    EXPECT_EQ(std::count(f.States.begin(), f.States.end(), 52), 0);
  }
}

TEST_F(JackpotMachine, ForcedCashOutShowsAtMost999Dollars) {
  Fresh(true);
  for (int r = 1; r <= 3; ++r) FillReel(r, 7);
  GameState.BetStep = 8;
  GameState.PrevBetStep = 8;
  GameState.Bet = 500;
  GameState.JackpotMax = 500000;
  GameState.Jackpot = 400000;
  GameState.CashOutLimit = 900;
  GameState.Credit = 80000;
  GameState.TargetCredit = 80000;
  StartGame();
  ASSERT_TRUE(f.RunUntilState(100));
  // The sum would be 80000 - 500 + 400100 = 479600 cents. It is cut to 99999, and the target with
  // it, so that no counting towards the larger sum follows.
  EXPECT_EQ(GameState.Credit, 99999);
  EXPECT_EQ(GameState.TargetCredit, 99999);
}

TEST_F(JackpotMachine, QuickStartNeedsTheCreditToCoverTheBet) {
  Fresh(true);
  FillReel(1, 5);  // every game loses
  GameState.Credit = 20;
  GameState.TargetCredit = 20;
  f.Input.Press(ScanSpace);  // held throughout
  f.ClearStates();
  // The credit covers exactly two bets of 10. Checking every frame catches a start that the credit
  // does not cover, even if the value recovered later.
  for (int i = 0; i < 3000; ++i) {
    f.Frame();
    ASSERT_GE(GameState.TargetCredit, 0);
    ASSERT_GE(GameState.Credit, 0);
  }
  EXPECT_EQ(GameState.TotalWagered, 20);
  EXPECT_EQ(GameState.Credit, 0);
  EXPECT_EQ(GameState.PlayState, 5);
  // The second game started straight from the play-coin fade.
  const auto second = std::find(std::find(f.States.begin(), f.States.end(), 70), f.States.end(), 6);
  ASSERT_NE(second, f.States.end());
  EXPECT_EQ(*(second - 1), 70);
}

TEST_F(JackpotMachine, CoinStillCountingInIsKeptWholeWhenAGameStarts) {
  Fresh(true);
  FillReel(1, 5);
  GameState.BetStep = 4;
  GameState.PrevBetStep = 4;
  GameState.Bet = 100;
  GameState.Credit = 50;
  GameState.TargetCredit = 50;
  ASSERT_TRUE(f.RunUntilState(5));
  f.Input.Press(ScanF5);
  f.Input.Press(ScanSpace);
  f.Frame();
  f.Input.Release(ScanF5);
  // The coin adds 500 to the target at once. The old credit of 50 could not pay the bet of 100, so
  // the start has to wait for the counting.
  EXPECT_EQ(GameState.TargetCredit, 550);
  ASSERT_TRUE(f.RunUntilState(10));
  f.Input.Release(ScanSpace);
  EXPECT_LT(GameState.Credit, 550) << "the game started while the coin was counting in";
  ASSERT_TRUE(f.RunUntilState(5));
  // The stake comes off the whole 550 and leaves 450. Taking the half-counted credit as the new
  // base would lose the rest of the coin.
  EXPECT_EQ(GameState.Credit, 450);
  EXPECT_EQ(GameState.TargetCredit, 450);
}

TEST_F(JackpotMachine, SpaceDoesNothingWhileTheCreditIsBelowTheBet) {
  Fresh(true);
  GameState.Credit = 5;
  GameState.TargetCredit = 5;
  ASSERT_TRUE(f.RunUntilState(5));
  f.Input.Press(ScanSpace);
  // Space stays down for all the frames, so a start that was merely delayed would show up too.
  for (int i = 0; i < 20; ++i) f.Frame();
  EXPECT_EQ(GameState.PlayState, 5);
  EXPECT_EQ(GameState.TotalWagered, 0);
}

TEST_F(JackpotMachine, LeverOrStartButtonStartsWithTheLeftButtonTheCoinSlotWithTheRight) {
  // Each accepted part is paired with its own mouse button, and the last three cases swap the
  // buttons or point at nothing.
  struct {
    bool lever, start, slot;
    uint8_t button;
    bool starts;
  } cases[] = {
      {true, false, false, 0, true},  {false, true, false, 0, true}, {false, false, true, 1, true},
      {true, false, false, 1, false}, {false, false, true, 0, false}, {false, false, false, 0, false},
  };
  for (auto& c : cases) {
    Fresh(false);
    GameState.LeverHover = c.lever;
    GameState.ButtonHover[7] = c.start;
    GameState.CoinSlotHover = c.slot;
    ASSERT_TRUE(f.RunUntilState(5));
    f.Input.PressButton(c.button);
    f.Frame();
    f.Input.ReleaseButton(c.button);
    EXPECT_EQ(GameState.PlayState != 5, c.starts) << c.lever << c.start << c.slot << int(c.button);
    GameState.LeverHover = 0;
    GameState.ButtonHover[7] = 0;
    GameState.CoinSlotHover = 0;
    // A started game has to run to its end here, while after a refused start this returns at once.
    ASSERT_TRUE(f.RunUntilState(5));
  }
}

TEST_F(JackpotMachine, StartHidesTheHelpOverlayAndAnEmptyCreditBringsItBack) {
  Fresh(true);
  FillReel(1, 5);
  // The credit pays for exactly one game. As it loses, the credit ends at 0, below the bet, and
  // that brings the help back.
  GameState.Credit = 10;
  GameState.TargetCredit = 10;
  f.Texts.HelpShown = true;
  for (int i = 1; i <= 4; ++i) Items[i].Caption = "HELP";
  StartGame();
  ASSERT_TRUE(f.RunUntilState(10));
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(Items[i].Caption, "") << i;
  ASSERT_EQ(f.Texts.Layouts.size(), 1u);
  EXPECT_EQ(std::get<0>(f.Texts.Layouts[0]), "1-20,2-20,3-20,4-20,");
  EXPECT_EQ(std::get<2>(f.Texts.Layouts[0]), "011-A0000,021-A0000,031-A0000,041-A0000,");
  EXPECT_GT(f.Texts.StatusUpdates, 0);
  ASSERT_TRUE(f.RunUntilState(5));
  EXPECT_EQ(f.Texts.HelpSets, 1) << "the game ended with the credit below the bet";
  // In a competition the overlay stays as it is.
  Fresh(true);
  GameState.Credit = 100;
  GameState.TargetCredit = 100;
  CompetitionMode = 1;
  f.Texts.HelpShown = true;
  StartGame();
  ASSERT_TRUE(f.RunUntilState(10));
  EXPECT_TRUE(f.Texts.Layouts.empty());
}

TEST_F(JackpotMachine, SimulationRunsWithoutWaitsOrSounds) {
  Fresh(false);
  for (int r = 1; r <= 3; ++r) FillReel(r, 1);
  GameState.RiskLadderOn = 1;  // the simulation never offers the ladder
  ScreenMode = ScreenModeSimulation;
  // UpdateJackpotMachine is called directly here and not through Frame, so the elapsed time is set
  // by hand.
  f.Clock.Elapsed = 0.1f;
  int calls = 0;
  // Stops as soon as the tenth stake of 5 is booked. The limit of 1000 calls ends the loop if the
  // machine gets stuck in a state.
  while (GameState.TotalWagered < 5 * 10 && calls < 1000) {
    f.Game.UpdateJackpotMachine();  // one state step per call, the clock standing still
    ++calls;
  }
  EXPECT_EQ(GameState.TotalWagered, 50);
  // Ten games in fewer than 250 calls means under 25 calls a game, which is possible only if the
  // states do not wait for their deadlines.
  EXPECT_LT(calls, 250);
  EXPECT_TRUE(f.Sound.Events.empty());
  EXPECT_EQ(GameState.RiskCounter, 255);
}

}  // namespace
