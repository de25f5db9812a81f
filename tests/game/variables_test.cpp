/*
 * Checks that the game's global arrays and number fields raise ERangeError for an index or a
 * stored value out of range, and that a refused access leaves the earlier contents alone. The
 * tests share the same globals, so what one stores is still there for the next.
 */
#include <gtest/gtest.h>

#include "game/u_Variables.h"

namespace {

TEST(Variables, IndexOutsideTheBoundsRaisesAndTouchesNothing) {
  Items[25].Caption = "LAST";
  GameState.BetStepEnabled[8] = 1;
  EXPECT_THROW(Items[26], ERangeError);
  EXPECT_THROW(Items[0], ERangeError);
  EXPECT_THROW(ReelSpins[5], ERangeError);
  EXPECT_THROW(GameState.BetStepEnabled[9], ERangeError);
  EXPECT_THROW(GameState.BetStepEnabled[0], ERangeError);
  EXPECT_THROW(GameState.SpecialLineValues[90], ERangeError);
  EXPECT_THROW(GameState.SpecialScatterValues[91], ERangeError);
  EXPECT_THROW(GameState.CoinShowerX[256], ERangeError);
  // Index 91 is valid here although the scatter values refuse it: the two tables have different
  // bounds.
  EXPECT_NO_THROW(GameState.SpecialLineValues[91] = 7);
  EXPECT_NO_THROW(GameState.CoinShowerX[255] = 1.5f);
  EXPECT_EQ(Items[25].Caption, "LAST");
  EXPECT_EQ(GameState.BetStepEnabled[8], 1);
}

TEST(Variables, StoreOutsideTheRangeRaisesAndKeepsTheValue) {
  GameState.Stake = 200;
  EXPECT_THROW(GameState.Stake = 256, ERangeError);
  EXPECT_EQ(GameState.Stake, 200);
  GameState.SpinSpeed = -128;
  EXPECT_THROW(GameState.SpinSpeed -= 1, ERangeError);
  EXPECT_EQ(GameState.SpinSpeed, -128);
  GameState.Credit = 2147483647;
  EXPECT_THROW(GameState.Credit += 1, ERangeError);
  EXPECT_EQ(GameState.Credit, 2147483647);
  EXPECT_THROW(GameState.Holds[1] = 2, ERangeError);
  EXPECT_THROW(NudgeState.NudgeClassCount = 16, ERangeError);
  EXPECT_THROW(OddsCalculation.RowsDone = 11, ERangeError);
  // Puts the extreme values stored above back to a fresh state.
  GameState = TGameState{};
}

}  // namespace
