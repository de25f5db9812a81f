// The jackpot machine's state machine, driven frame by frame through its real
// code path with a fake clock, fake input, a recording sound sink and the
// digit display's counter stepping.
#include <gtest/gtest.h>

#include "tests/support/game_fakes.h"
#include "tests/support/jackpot_machine.h"

namespace {

using testing_support::FillReel;
using testing_support::GameFixture;
using testing_support::SetUpJackpotMachine;

enum { SndStop = 0, SndRun = 1, SndCount = 2, SndStart = 4, SndCoin = 5, SndWin = 6, SndJackpot = 8 };

class JackpotMachine : public ::testing::Test {
 protected:
  GameFixture f;

  // Runs one game from the ready state with Space; returns when the machine is ready again.
  void PlayOneGame() {
    ASSERT_TRUE(f.RunUntilState(5));
    f.Input.Press(ScanSpace);
    f.Frame();
    f.Input.Release(ScanSpace);
    ASSERT_NE(GameState.PlayState, 5) << "the game did not start";
    ASSERT_TRUE(f.RunUntilState(5));
  }
};

TEST_F(JackpotMachine, LosingFreePlayGameRunsEveryStateAndBooksTheStake) {
  SetUpJackpotMachine(false);
  FillReel(1, 5);
  FillReel(2, 6);
  FillReel(3, 8);  // 5 6 8 matches no line of the table
  f.ClearStates();
  PlayOneGame();
  const std::vector<int> expected = {0, 5, 6, 10, 20, 30, 40, 48, 50, 70, 0, 5};
  EXPECT_EQ(f.States, expected);
  EXPECT_EQ(GameState.TotalWagered, 5);
  EXPECT_EQ(GameState.TotalWon, 0);
  EXPECT_EQ(GameState.Balance, -5);
  EXPECT_EQ(GameState.WinAmount, 0);
  EXPECT_EQ(f.Sound.Plays(SndStart), 1);
  EXPECT_EQ(f.Sound.Plays(SndStop), 3);
  EXPECT_EQ(f.Sound.Plays(SndWin), 0);
  EXPECT_GE(f.Sound.Stops(SndRun), 1);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(GameState.ReelSpinning[k], 0);
}

}  // namespace
