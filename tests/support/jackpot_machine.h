// A small jackpot-family machine built in code, for the rule tests and the
// benchmark: three reels of eight symbols, a win table with a jackpot, all bet
// steps enabled. Tests change the fields they care about afterwards.
#pragma once

#include "game/u_MainGame.h"

namespace testing_support {

constexpr int TestSymbols = 8;

// Symbol codes 1..8 on every reel; reels 1 and 3 carry the same code in both halves.
inline void SetUpJackpotStrips() {
  for (int k = 0; k < TestSymbols; ++k) {
    GameState.ReelStrips[0][k] = (k + 1) * 100 + (k + 1);
    GameState.ReelStrips[1][k] = k + 1;
    GameState.ReelStrips[2][k] = (k + 1) * 100 + (k + 1);
  }
}

// Every stop of `reel` (1..3) shows `code`.
inline void FillReel(int reel, int code) {
  for (int k = 0; k < 24; ++k) GameState.ReelStrips[reel - 1][k] = reel == 2 ? code : code * 100 + code;
}

inline void SetUpJackpotMachine(bool coinMode) {
  TGameState& g = GameState;
  g.MachineType = 3;
  g.IsJackpotFamily = 1;
  g.ReelCount = 3;
  for (int r = 1; r <= 5; ++r) {
    g.SymbolsPerReel[r] = TestSymbols;
    g.DegreesPerSymbol[r] = 360.0f / TestSymbols;
  }
  SetUpJackpotStrips();
  // Three reels: d1 d2 d3 vvv.
  const int table[] = {111005, 222010, 333020, 444040, 777089, 100002};
  for (int i = 0; i < 30; ++i) g.WinTable[i] = i < 6 ? table[i] : 0;
  g.WinDelay = 300;
  g.ReelStartInterval = 100;
  for (int s = 1; s <= 8; ++s) g.BetStepEnabled[s] = 1;
  g.BetStep = 1;
  g.PrevBetStep = 1;
  g.CoinMode = coinMode ? 1 : 0;
  g.Bet = BetForStep(coinMode, 1);
  const int steps[] = {2, 5, 10, 20, 40, 80};
  for (int i = 0; i < 24; ++i) g.RiskStepValues[i] = i < 6 ? steps[i] : 0;
  g.RiskStepCount = 6;
  g.RiskBlinkInterval = 150;
  g.RiskBlinkLimit = 8;
  g.RiskWinDelay = 3;
  for (int i = 0; i <= 25; ++i) g.RiskFrequencies[i] = 20000 + 1000 * i;
  g.JackpotMultiplierBase = 50;
  g.JackpotMultiplierRange = 51;
  g.InsertLimit = 100;
  g.CashOutLimit = 500;
  g.CreditAfterForcedCashOut = 0;
  g.CoinShowerArea[1] = -200;
  g.CoinShowerArea[2] = 400;
  g.CoinShowerArea[3] = 0;
  g.CoinShowerArea[4] = 100;
  g.JackpotSignPresent = 1;
  g.BonusField = 255;
  for (int i = 1; i <= 4; ++i) g.LampRow.GroupEnd[i - 1] = 99;
  g.PlayState = 0;
  g.StateDeadline = 0;
}

}  // namespace testing_support
