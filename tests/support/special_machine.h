// A small special-games machine built in code, for the rule tests and the
// benchmark: three reels of 24 symbols with pairs-and-triples evaluation
// (upper codes), a two-lamp row, a ladder prize, a bonus field, a six-step risk
// ladder (off until a test turns it on) and a test script set in memory.
//
// Script lines (reel 1, 2, 3 stops) and what they show:
//   "202000"  40 41 1   loss
//   "060600"  7 7 1     pair of 7: win 7 (0.70), lights lamp-row lamp 0
//   "131300"  14 14 1   pair of 14: win 14 and 3 special games
//   "101000"  11 11 1   pair of 11: win 11 and the bonus field
//   "090900"  10 10 1   pair of 10: win 10 (1.00), the first risk step
//   "002223"  1 97 97   high symbol 97: win 5 (its line value)
//   "202300"  40 7* 1   flagged reel-2 symbol, no line: pays only in a special game
// Reel 3 never shows 7, 40 or 41, so "2020xx" always loses and "0606xx" always
// wins 7 whatever reel 3 shows.
#pragma once

#include <string>

#include "game/u_MainGame.h"

namespace testing_support {

constexpr const char* ScriptLoss = "202000";
constexpr const char* ScriptWin7 = "060600";
constexpr const char* ScriptSpecial14 = "131300";
constexpr const char* ScriptBonus = "101000";
constexpr const char* ScriptRisk10 = "090900";
constexpr const char* ScriptHigh = "002223";
constexpr const char* ScriptFlagged = "202300";

inline void SetUpSpecialStrips() {
  TGameState& g = GameState;
  for (int i = 0; i < 24; ++i) {
    g.ReelStrips[0][i] = (i < 20 ? i + 1 : 40 + (i - 20)) * 100;
    g.ReelStrips[1][i] = i < 20 ? i + 1 : (i == 20 ? 41 : i == 21 ? 40 : i == 22 ? 97 : 107);
    g.ReelStrips[2][i] = (i == 6 ? 30 : i == 23 ? 97 : i + 1) * 100;
  }
}

inline void SetUpSpecialMachine() {
  TGameState& g = GameState;
  g.MachineType = 1;
  g.IsJackpotFamily = 0;
  for (int r = 1; r <= 5; ++r) {
    g.SymbolsPerReel[r] = 24;
    g.DegreesPerSymbol[r] = 15.0f;
  }
  SetUpSpecialStrips();
  g.Stake = 20;
  g.SpecialGameWinValue = 20;
  g.SpecialGamesMax = 10;
  for (int c = 91; c <= 99; ++c) g.SpecialLineValues[c] = c == 97 ? 5 : 0;
  for (int c = 92; c <= 99; ++c) g.SpecialScatterValues[c] = 0;
  g.LampRowOn = 1;
  g.LampCount = 2;
  g.LampRow.Code[0] = 7;
  g.LampRow.Code[1] = 6;
  for (int i = 0; i < 4; ++i) g.LampRow.GroupEnd[i] = 99;
  for (int i = 0; i < 15; ++i) g.SpecialGameEntries[i] = 0;
  g.SpecialGameEntries[0] = 1403;  // code 14: 3 special games
  g.SpecialGameEntries[1] = 1100;  // code 11: the bonus field
  // Ladder: lamp 0 is a prize (with 2 special games left a 7 gives 4 more);
  // lamps 1..10 show the special-games count.
  g.LadderLamps.Entry[0] = 200407;
  g.LadderLamps.Step[0] = 0;
  for (int i = 1; i <= 10; ++i) g.LadderLamps.Step[i] = i;
  g.LadderLampCount = 11;
  g.HasBonusField = 1;
  g.BonusFieldCount = 2;
  g.BonusFieldValue[0] = 5;
  g.BonusFieldValue[1] = 2;
  g.BonusFieldWeight[0] = 10;  // field 0 always wins the weighted draw
  g.BonusFieldWeight[1] = 10;
  g.BonusStepInterval = 100;
  g.BonusSteps = 20;
  g.BonusField = 255;
  g.RiskLadderOn = 0;
  const int steps[] = {100, 200, 400, 1000, 2000, 3000};
  for (int i = 0; i < 24; ++i) g.RiskStepValues[i] = i < 6 ? steps[i] : 0;
  g.RiskStepCount = 6;
  g.RiskMaxSpecialGames = 50;
  g.RiskBlinkInterval = 200;
  g.RiskBlinkLimit = 10;
  g.RiskWinDelay = 3;
  for (int i = 0; i <= 25; ++i) g.RiskFrequencies[i] = 20000 + 1000 * i;
  g.ReactionDelayMin = 0;
  g.ReactionDelayMax = 0;
  g.StartOrder = 0;
  g.AutoFirstStop = 0;
  g.ReelStartInterval = 0;
  g.WinDelay = 500;
  g.PlayState = 0;
  g.StateDeadline = 0;
}

// The test script in memory: the game lines from here on.
inline void SetScript(const TStringList& games) {
  TGameState& g = GameState;
  g.ScriptLines = {"0", "0", "", ""};
  g.ScriptLines.insert(g.ScriptLines.end(), games.begin(), games.end());
  g.ScriptActive = 1;
  g.ScriptLine = 4;
}

}  // namespace testing_support
