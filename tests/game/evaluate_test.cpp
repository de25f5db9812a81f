// Win evaluation: a reel window and the machine's tables give a result and
// side effects, for every evaluation kind of both families.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/game_fakes.h"

namespace {

using testing_support::GameFixture;

// Fixture shared by the tests below. Its helpers write reel strips, stops and tables straight into
// the global GameState, then f.Game evaluates what stands there. Because that state is global,
// settings from an earlier case in the same test stay in force until they are overwritten.
class Evaluate : public ::testing::Test {
 protected:
  GameFixture f;

  void SetUp() override {
    // 99 marks a lamp group as unused, so no group can complete unless a test gives it an end of
    // its own.
    for (int g = 0; g < 4; ++g) GameState.LampRow.GroupEnd[g] = 99;
    for (int r = 1; r <= 5; ++r) GameState.SymbolsPerReel[r] = 24;
    // Gives each special code a different small value. A result of 5 can then be traced to code
    // 95, and a result of 1 to the joker code 91.
    for (int c = 91; c <= 99; ++c) GameState.SpecialLineValues[c] = c - 90;  // 91 pays 1 ... 99 pays 9
  }

  // Special-games window: reel 1 upper/lower, reel 2's whole strip entry, reel 3 upper/lower.
  static void Window(int r1u, int r1l, int r2, int r3u, int r3l) {
    // Clears what a jackpot window may have left, since the family decides how strips and tables
    // are read.
    GameState.IsJackpotFamily = 0;
    // Reels 1 and 3 hold two visible codes in one number: upper 5 and lower 1 are stored as 501.
    // Reel 2 is written unsplit, so a test can also pass 104 or 256.
    GameState.ReelStrips[0][0] = r1u * 100 + r1l;
    GameState.ReelStrips[1][0] = r2;
    GameState.ReelStrips[2][0] = r3u * 100 + r3l;
    // All stops point at entry 0, the only strip position this helper fills.
    for (int r = 1; r <= 5; ++r) GameState.ReelStops[r] = 0;
  }

  // Jackpot window: codes of reels 1..5.
  static void JackpotWindow(std::vector<int> codes) {
    GameState.IsJackpotFamily = 1;
    GameState.MachineType = 3;
    // Must be read before the resize below, which pads the list to five codes and would make every
    // window a five-reel one.
    GameState.ReelCount = static_cast<int>(codes.size());
    codes.resize(5, 0);
    // Reel 1's upper code at stop 1, reel 4's lower code at stop 4; likewise reels 3 and 5.
    GameState.ReelStrips[0][1] = codes[0] * 100;
    // Reel 4 has no strip of its own here. It reads the lower code of reel 1's strip at its own
    // stop, so the entry holds the bare code with an upper part of 0. Distinct stops keep the
    // reels from overwriting each other's entries.
    GameState.ReelStrips[0][4] = codes[3];
    GameState.ReelStrips[1][2] = codes[1];
    GameState.ReelStrips[2][3] = codes[2] * 100;
    GameState.ReelStrips[2][5] = codes[4];
    GameState.ReelStops[1] = 1;
    GameState.ReelStops[2] = 2;
    GameState.ReelStops[3] = 3;
    GameState.ReelStops[4] = 4;
    GameState.ReelStops[5] = 5;
  }

  // Fills all 30 slots and zeroes those past the list, so entries of a previous case cannot match.
  // Entries beyond the thirtieth would be dropped.
  static void WinTable(const std::vector<int>& entries) {
    for (int i = 0; i < 30; ++i) GameState.WinTable[i] = i < int(entries.size()) ? entries[i] : 0;
  }
};

// ---- Line rules of the special-games family ----------------------------------------------

struct WindowCase {
  const char* name;
  int kind;
  int r1u, r1l, r2, r3u, r3l;
  int result;
};

// MachineType picks the rule. Kind 0 takes a code on reel 1, upper or lower, that meets reel 2 and
// either code of reel 3, with 91 on reel 2 standing in for any code. Kind 1 looks at the upper
// codes and pays a matching pair its code. Three alike pay triple, and a product that lands on a
// special code is looked up: 3 * 31 = 93, which pays 3.
TEST_F(Evaluate, LineRulesOfTheSpecialGamesFamily) {
  const WindowCase cases[] = {
      {"two lines: upper line", 0, 5, 1, 5, 5, 2, 5},
      {"two lines: upper line against reel 3 lower", 0, 5, 1, 5, 2, 5, 5},
      {"two lines: reel 2 breaks the line", 0, 5, 1, 6, 5, 2, 0},
      {"two lines: upper line with the joker", 0, 5, 1, 91, 2, 5, 5},
      {"two lines: lower line", 0, 1, 7, 7, 7, 2, 7},
      {"two lines: the better of both lines", 0, 5, 7, 91, 7, 5, 7},
      {"two lines: a joker alone pays the joker line", 0, 1, 2, 91, 3, 4, 1},
      {"two lines: a special line pays its line value", 0, 95, 1, 95, 95, 2, 5},
      {"pairs: reel 1 and 3", 1, 12, 0, 40, 12, 0, 12},
      {"pairs: reel 1 and 2", 1, 12, 0, 12, 40, 0, 12},
      {"pairs: reel 2 and 3", 1, 40, 0, 12, 12, 0, 12},
      {"pairs: lower codes do not count", 1, 3, 9, 4, 5, 9, 0},
      {"triple pays three times the code", 1, 30, 0, 30, 30, 0, 90},
      {"triple landing on a special code pays its line value", 1, 31, 0, 31, 31, 0, 3},
      {"pairs: no joker line", 1, 1, 0, 91, 2, 0, 0},
  };
  for (const WindowCase& c : cases) {
    GameState.MachineType = c.kind;
    Window(c.r1u, c.r1l, c.r2, c.r3u, c.r3l);
    EXPECT_EQ(f.Game.EvaluateWin(true), c.result) << c.name;
    // Checked for losing cases too: the flag must go back to 0 after a win in the case before.
    EXPECT_EQ(GameState.LastGameWon, c.result > 0 ? 1 : 0) << c.name;
  }
}

TEST_F(Evaluate, TripleAboveAByteIsARangeError) {
  GameState.MachineType = 1;
  // 3 * 86 = 258 does not fit the byte that holds a result, while 3 * 85 = 255 just does. The
  // excess has to raise an error rather than wrap to a small win.
  Window(86, 0, 86, 86, 0);
  EXPECT_THROW(f.Game.EvaluateWin(true), ERangeError);
  Window(85, 0, 85, 85, 0);
  EXPECT_EQ(f.Game.EvaluateWin(true), 255);
}

TEST_F(Evaluate, ReelTwoEntryAboveAByteIsARangeError) {
  GameState.MachineType = 0;
  // No line matches here, so the error comes from reading the reel 2 code itself and not from a
  // payout.
  Window(1, 1, 256, 1, 1);
  EXPECT_THROW(f.Game.EvaluateWin(true), ERangeError);
}

// An entry ends in two digits of value, preceded by one digit each for reels 3 and 2, and the rest
// is reel 1. So 12307 reads as 1, 2, 3 paying 7, and 123015 as 12, 3, any, paying 15. The whole
// table is searched and the largest matching value counts.
TEST_F(Evaluate, WinTableOfThreeReels) {
  GameState.MachineType = 2;
  struct {
    const char* name;
    std::vector<int> table;
    int r1u, r2, r3u;
    int result;
  } cases[] = {
      {"exact entry", {12307}, 1, 2, 3, 7},
      {"wildcard entry 10 matches every window", {10}, 4, 5, 6, 10},
      {"zero digits are wildcards", {10012}, 1, 9, 9, 12},
      {"reel 1 takes two digits", {123015}, 12, 3, 4, 15},
      {"the highest match wins, whatever its place", {10, 12030, 10040}, 1, 2, 7, 40},
      {"a mismatching digit", {12350}, 1, 2, 4, 0},
      {"a value 91..99 is paid as its line value", {97}, 1, 1, 1, 7},
  };
  for (auto& c : cases) {
    WinTable(c.table);
    Window(c.r1u, 0, c.r2, c.r3u, 0);
    EXPECT_EQ(f.Game.EvaluateWin(true), c.result) << c.name;
  }
}

// ---- The jackpot family's win table ---------------------------------------------------------

TEST_F(Evaluate, WinTableOfTheJackpotFamilyByReelCount) {
  // In this family the value takes three digits and one more digit is added per extra reel, with
  // reel 1 taking what is left in front. 1234060 is 1, 2, 3, 4 paying 60 with four reels, and
  // 112345120 is 11, 2, 3, 4, 5 paying 120 with five. The same number therefore means something
  // else under another ReelCount.
  struct {
    const char* name;
    std::vector<int> codes;
    std::vector<int> table;
    int result;
  } cases[] = {
      {"three reels", {1, 2, 3}, {123005}, 5},
      {"three reels, wildcards", {1, 2, 3}, {100007, 20011}, 11},
      {"three reels, two-digit reel 1", {12, 2, 3}, {1223040}, 40},
      {"four reels: reel 4 is reel 1's lower code", {1, 2, 3, 4}, {1234060}, 60},
      {"four reels: reel 4 mismatch", {1, 2, 3, 5}, {1234060}, 0},
      {"five reels: reel 5 is reel 3's lower code", {1, 2, 3, 4, 5}, {12345200}, 200},
      {"five reels, two-digit reel 1", {11, 2, 3, 4, 5}, {112345120}, 120},
      {"a value up to 255 pays", {1, 1, 1}, {111255}, 255},
  };
  for (auto& c : cases) {
    WinTable(c.table);
    JackpotWindow(c.codes);
    EXPECT_EQ(f.Game.EvaluateWin(true), c.result) << c.name;
    // An ordinary table win must leave the jackpot flag down.
    EXPECT_EQ(GameState.JackpotHit, 0) << c.name;
  }
}

// An entry whose value is 89 does not pay 89 but marks the jackpot. It must win over the 120 entry
// whichever comes first, although a plain search for the maximum would choose 120. The payout is
// then drawn from the base up to base + range - 1, here 50 to 59.
TEST_F(Evaluate, JackpotBeatsALargerValueInEitherOrder) {
  GameState.JackpotMultiplierBase = 50;
  GameState.JackpotMultiplierRange = 10;
  for (const std::vector<int>& table : {std::vector<int>{777089, 777120}, std::vector<int>{777120, 777089}}) {
    WinTable(table);
    JackpotWindow({7, 7, 7});
    const int result = f.Game.EvaluateWin(true);
    EXPECT_EQ(GameState.JackpotHit, 1);
    EXPECT_GE(result, 50);
    EXPECT_LE(result, 59);
  }
}

TEST_F(Evaluate, JackpotMultiplierAboveAByteIsARangeError) {
  GameState.JackpotMultiplierBase = 250;
  GameState.JackpotMultiplierRange = 100;
  WinTable({777089});
  JackpotWindow({7, 7, 7});
  bool raised = false;
  // The multiplier is drawn from 250 to 349, and a draw of 250 to 255 is still valid, so a single
  // evaluation might not raise the error. Fifty tries make a run without one practically
  // impossible.
  for (int i = 0; i < 50 && !raised; ++i) {
    try {
      f.Game.EvaluateWin(true);
    } catch (const ERangeError&) {
      raised = true;
    }
  }
  EXPECT_TRUE(raised);
}

TEST_F(Evaluate, WinTableValueAboveAByteIsARangeError) {
  WinTable({111256});
  JackpotWindow({1, 1, 1});
  EXPECT_THROW(f.Game.EvaluateWin(true), ERangeError);
}

TEST_F(Evaluate, JackpotMachineOfAnUnknownKindNeverWins) {
  // Both entries match 1, 1, 1 on a three-reel machine of kind 3, the first through its zero
  // digits. The zero results below thus come from the kind and the reel count, not from a table
  // without a match.
  WinTable({10, 111005});
  JackpotWindow({1, 1, 1});
  GameState.MachineType = 4;
  EXPECT_EQ(f.Game.EvaluateWin(true), 0);
  GameState.MachineType = 3;
  GameState.ReelCount = 2;  // neither 3, 4 nor 5 reels: the table finds nothing
  EXPECT_EQ(f.Game.EvaluateWin(true), 0);
}

// ---- Result of the special-games family -------------------------------------------------------

TEST_F(Evaluate, ScatterSymbolsRaiseTheResult) {
  // A scatter code counts wherever it shows, here as the lower code of reel 1, off the winning
  // line. It does not add to the line win: the larger of the two is paid, so 30 beats 5 but 2 does
  // not.
  GameState.MachineType = 0;
  GameState.SpecialScatterValues[94] = 30;
  GameState.SpecialScatterValues[96] = 12;
  Window(5, 94, 5, 5, 1);  // upper line 5, a 94 anywhere
  EXPECT_EQ(f.Game.EvaluateWin(true), 30);
  Window(5, 96, 5, 5, 1);
  EXPECT_EQ(f.Game.EvaluateWin(true), 12);
  GameState.SpecialScatterValues[96] = 2;
  EXPECT_EQ(f.Game.EvaluateWin(true), 5);  // the line pays more
}

TEST_F(Evaluate, EveryWinOfASpecialGamePaysTheFixedValue) {
  GameState.MachineType = 0;
  GameState.SpecialGameWinValue = 25;
  // While special games are left, a win is replaced by the fixed value. A reel 2 entry of 100 or
  // more, such as 104, counts as a win even without a line. Once the count is 0 the same window
  // pays nothing.
  GameState.SpecialGamesLeft = 3;
  Window(5, 1, 5, 5, 2);
  EXPECT_EQ(f.Game.EvaluateWin(true), 25);
  Window(1, 2, 104, 3, 4);  // no win, but a flagged reel-2 symbol
  EXPECT_EQ(f.Game.EvaluateWin(true), 25);
  Window(1, 2, 4, 3, 5);  // no win, plain symbol
  EXPECT_EQ(f.Game.EvaluateWin(true), 0);
  GameState.SpecialGamesLeft = 0;
  Window(1, 2, 104, 3, 4);
  EXPECT_EQ(f.Game.EvaluateWin(true), 0);
}

// ---- Lamp row, ladder and special-games entries -------------------------------------------------

class EvaluateLamps : public Evaluate {
 protected:
  void SetUp() override {
    Evaluate::SetUp();
    GameState.MachineType = 0;
    GameState.LampRowOn = 1;
    GameState.LampCount = 6;
    Row({5, -5, 7, 91, 8, 9});
  }
  static void Row(const std::vector<int>& codes) {
    for (int i = 0; i < 6; ++i) GameState.LampRow.Code[i] = codes[i];
  }
  // The first character is lamp 0. Twelve lamps are printed though only six are in use, so a lamp
  // lit beyond LampCount shows up as well.
  static std::string Lit() {
    std::string s;
    for (int i = 0; i < 12; ++i) s += GameState.LampRow.Lit[i] ? '1' : '0';
    return s;
  }
};

// A lamp lights when its code equals that of the best line. A negative code asks in addition that
// the line was made without the joker. Lamp 91 is the fallback: with -5 in the row and 5, 91, 5 in
// the window, the -5 lamp is refused and the joker lamp lights instead.
TEST_F(EvaluateLamps, LampsLightByTheBestLineAndNegativeCodesOnlyWithoutJoker) {
  const std::vector<int> plain = {5, 7, 91, 8, 9, 6}, negative = {-5, 7, 91, 8, 9, 6},
                         negativeLower = {5, -7, 91, 8, 9, 6};
  struct {
    const char* name;
    const std::vector<int>& row;
    int r1u, r1l, r2, r3u, r3l;
    const char* lit;
  } cases[] = {
      {"+5 lights for a 5 line made with the joker", plain, 5, 1, 91, 2, 5, "100000000000"},
      {"-5 does not: the joker lamp lights instead", negative, 5, 1, 91, 2, 5, "001000000000"},
      {"-5 lights for a 5 line made without the joker", negative, 5, 1, 5, 5, 2, "100000000000"},
      {"the best line lights: 7 over 5", plain, 5, 7, 91, 7, 5, "010000000000"},
      {"the joker lights only when nothing else does", plain, 1, 2, 91, 3, 4, "001000000000"},
      {"no line: nothing lights", plain, 1, 2, 3, 4, 6, "000000000000"},
      {"-7 does not light for a lower 7 line made with the joker", negativeLower, 1, 7, 91, 7, 2, "001000000000"},
      {"-7 lights for a lower 7 line made without it", negativeLower, 1, 7, 7, 7, 2, "010000000000"},
  };
  for (auto& c : cases) {
    Row(c.row);
    // Lamps stay lit from one evaluation to the next, so each case has to start from a dark row.
    GameState.LampRow.Lit.Fill(0);
    Window(c.r1u, c.r1l, c.r2, c.r3u, c.r3l);
    f.Game.EvaluateWin(true);
    EXPECT_EQ(Lit(), c.lit) << c.name;
  }
}

TEST_F(EvaluateLamps, CompletedGroupsSetPendingGamesAndTheLaterGroupWins) {
  // Group 0: lamps 0..1 (codes 5 and -5); group 1: lamps 2..3; group 2 unused; group 3 empty.
  GameState.LampRow.GroupEnd[0] = 1;
  GameState.LampRow.GroupEnd[1] = 3;
  GameState.LampRow.GroupEnd[2] = 99;
  GameState.LampRow.GroupEnd[3] = 5;  // starts after the unused group: empty, never complete
  // Packed as other count * 100000 + count * 100 + code: 401205 gives 12 games if the lamp win was
  // 5, otherwise 4.
  GameState.LampRow.GroupValue[0] = 4 * 100000 + 12 * 100 + 5;  // 12 games when won with 5, else 4
  GameState.LampRow.GroupValue[1] = 9 * 100000 + 30 * 100 + 7;
  // Would overwrite the pending games with 50 if an empty group were taken as complete.
  GameState.LampRow.GroupValue[3] = 50 * 100000;
  Window(5, 1, 5, 5, 2);  // upper line 5 without the joker lights lamps 0 and 1
  f.Game.EvaluateWin(true);
  EXPECT_EQ(GameState.SpecialGamesPending, 12);
  // Group 1 completes with a 7 win while group 0 stays complete: the later group assigns last.
  GameState.LampRow.Lit[3] = 1;
  // Lights lamp 2, which completes group 1 with the preset lamp 3. Group 0 is still complete and
  // on its own would give 4, since the win is 7 and not 5. Group 1 is handled after it and sets
  // 30.
  Window(7, 1, 7, 7, 2);
  f.Game.EvaluateWin(true);
  EXPECT_EQ(GameState.SpecialGamesPending, 30);
  // A complete group whose code is not the lamp win gives its other count.
  GameState.LampRow.GroupValue[1] = 9 * 100000 + 30 * 100 + 6;
  f.Game.EvaluateWin(true);
  EXPECT_EQ(GameState.SpecialGamesPending, 9);
}

TEST_F(EvaluateLamps, LadderEntriesAtTheCurrentCount) {
  GameState.SpecialGamesLeft = 3;
  // A ladder entry is count of games left * 100000 + games won * 100 + code, so 301007 applies at
  // 3 games left. A match sets the pending games instead of adding to them, which is why the
  // second evaluation ends at 15 and not 25.
  GameState.LadderLamps.Entry[0] = 3 * 100000 + 10 * 100 + 7;   // at 3 games, a 7 gives 10
  GameState.LadderLamps.Entry[1] = 4 * 100000 + 20 * 100 + 7;   // other count: never
  GameState.LadderLamps.Entry[2] = 3 * 100000 + 15 * 100 + 91;  // the joker on reel 2 gives 15
  Window(7, 1, 7, 7, 2);
  f.Game.EvaluateWin(true);
  EXPECT_EQ(GameState.SpecialGamesPending, 10);
  EXPECT_EQ(GameState.LadderLamps.Lit[0], 1);
  EXPECT_EQ(GameState.LadderLamps.Lit[1], 0);
  EXPECT_EQ(GameState.LadderLamps.Lit[2], 0);
  Window(7, 1, 91, 7, 2);
  f.Game.EvaluateWin(true);
  EXPECT_EQ(GameState.SpecialGamesPending, 15);
  EXPECT_EQ(GameState.LadderLamps.Lit[2], 1);
}

TEST_F(EvaluateLamps, AnEntryOfNoGamesStartsTheBonusFieldOnlyInTheEvaluationState) {
  GameState.SpecialGamesLeft = 2;
  // The entry matches at 2 games left but awards 0 games. That starts the bonus field, state 101,
  // if the machine has one and the play state is 100. In other states it has no effect.
  GameState.LadderLamps.Entry[0] = 2 * 100000 + 0 * 100 + 7;
  Window(7, 1, 7, 7, 2);
  for (int state : {100, 90}) {
    for (int bonus : {0, 1}) {
      GameState.HasBonusField = bonus;
      // Set again on each pass because the evaluation itself may have moved the state to 101.
      GameState.PlayState = state;
      f.Game.EvaluateWin(true);
      EXPECT_EQ(GameState.PlayState, state == 100 && bonus ? 101 : state) << state << " " << bonus;
    }
  }
}

TEST_F(EvaluateLamps, SpecialGameEntriesByLineCode) {
  // Packed as code * 100 + games, with a minus sign for lines made without the joker. Unlike
  // ladder entries, these add up: 704 and -702 give 4 + 2 = 6 for a plain 7 line, and 4 alone when
  // reel 2 shows the joker.
  GameState.SpecialGameEntries[0] = 7 * 100 + 4;     // a 7 line gives 4
  GameState.SpecialGameEntries[1] = -(7 * 100 + 2);  // and 2 more when made without the joker
  GameState.SpecialGameEntries[2] = 5 * 100 + 9;     // a 5 line: not here
  Window(7, 1, 7, 7, 2);
  f.Game.EvaluateWin(true);
  EXPECT_EQ(GameState.SpecialGamesPending, 6);
  // Needed because the entries add to whatever is already pending.
  GameState.SpecialGamesPending = 0;
  Window(7, 1, 91, 7, 2);
  f.Game.EvaluateWin(true);
  EXPECT_EQ(GameState.SpecialGamesPending, 4);
}

TEST_F(EvaluateLamps, SpecialGameEntriesOfTheWinTableKindReadTheirOwnDigits) {
  GameState.MachineType = 2;
  // An empty win table means no win at all, so the games counted below come from the entries
  // alone.
  WinTable({});
  // d1 = E div 100000, d2, d3 below it, then three digits of games: 1 2 3 -> 7 games.
  GameState.SpecialGameEntries[0] = 123007;
  GameState.SpecialGameEntries[1] = 100002;  // reel 1 shows 1: 2 games
  // Zero digits are wildcards here too. This entry and the one for 1, 2, 3 both match, and their
  // games add up to 2 + 7 = 9.
  GameState.SpecialGameEntries[2] = 12307;   // read as 0 1 2: no match
  // In a win table 12307 would mean 1, 2, 3 paying 7. Here the value has three digits, so reel 2
  // would have to show 1 and it shows 2.
  Window(1, 0, 2, 3, 0);
  f.Game.EvaluateWin(true);
  EXPECT_EQ(GameState.SpecialGamesPending, 9);
}

// The argument of EvaluateWin separates pricing a window (false) from playing it (true). Pricing
// must give the same result without booking anything, and the second call on the same window shows
// what it held back.
TEST_F(EvaluateLamps, PricingAWindowLeavesLampsLadderPendingPointsAndMoneyAlone) {
  GameState.SpecialGamesLeft = 3;
  GameState.LadderLamps.Entry[0] = 3 * 100000 + 10 * 100 + 7;
  GameState.SpecialGameEntries[0] = 7 * 100 + 4;
  GameState.RiskLadderOn = 1;
  GameState.RiskMaxSpecialGames = 5;
  GameState.RiskStepCount = 4;
  const int steps[] = {20, 40, 80, 160};
  for (int i = 0; i < 4; ++i) GameState.RiskStepValues[i] = steps[i];
  CompetitionMode = 1;
  GameState.Credit = 500;
  GameState.TargetCredit = 500;
  // Leftover values that both calls must replace, so the checks below cannot pass on untouched
  // fields.
  GameState.RiskStep = 3;
  GameState.RiskCounter = 7;
  GameState.SpecialGameWinValue = 12;  // a special game pays 1.20: 0.40 of it would be paid aside
  Window(7, 1, 7, 7, 2);
  const int result = f.Game.EvaluateWin(false);
  // The special game pays 12 tenths, 1.20. The highest step not above it is 0.80, so 8 stays as
  // the result and 0.40 is split off, though not credited when only pricing.
  EXPECT_EQ(result, 8);
  EXPECT_EQ(Lit(), "000000000000");
  EXPECT_EQ(GameState.LadderLamps.Lit[0], 0);
  EXPECT_EQ(GameState.SpecialGamesPending, 0);
  EXPECT_EQ(CompetitionPoints, 0);
  EXPECT_EQ(GameState.Credit, 500);
  EXPECT_EQ(GameState.TargetCredit, 500);
  EXPECT_EQ(GameState.RiskStep, -4);  // the ladder position is still computed
  EXPECT_EQ(GameState.RiskCounter, 0);
  // The real game books all of it.
  EXPECT_EQ(f.Game.EvaluateWin(true), 8);
  EXPECT_EQ(GameState.Credit, 540);
  EXPECT_EQ(GameState.TargetCredit, 540);
  // The ladder entry sets 10 and the special-game entry adds 4. Both go by the line code 7,
  // although the fixed value replaced the line's payout.
  EXPECT_EQ(GameState.SpecialGamesPending, 14);
  // Points follow the result left after the split, 8, and not the full 12.
  EXPECT_EQ(CompetitionPoints, 8);
}

// ---- Risk-ladder preparation -------------------------------------------------------------------

class RiskPreparation : public Evaluate {
 protected:
  void SetUp() override {
    Evaluate::SetUp();
    GameState.MachineType = 0;
    GameState.RiskLadderOn = 1;
    GameState.RiskMaxSpecialGames = 2;
  }
  // Step values are in hundredths, while results are in tenths. The unused slots are cleared so
  // that a longer ladder from the case before leaves nothing behind.
  static void Steps(const std::vector<int>& values) {
    for (int i = 0; i < 24; ++i) GameState.RiskStepValues[i] = i < int(values.size()) ? values[i] : 0;
    GameState.RiskStepCount = static_cast<int>(values.size());
  }
  // A window whose upper line pays `win` through the line value of code 91.
  static void WinOf(int win) {
    // The joker on reel 2 with four different codes around it makes only the joker line, so the
    // win can be set freely without changing the window.
    GameState.SpecialLineValues[91] = win;
    Window(1, 2, 91, 3, 4);
  }
};

TEST_F(RiskPreparation, PaysThePartAboveTheStepAtOnceAndStandsOnIt) {
  // The part above the highest step not over the win goes to the credit, and the rest stands on
  // the ladder. RiskStep is then minus the number of the next step, counted from 1: 0.80 on step 3
  // gives -4. A standing win that is half of a step is placed before that step, so 0.20 on 0.20,
  // 0.30, 0.40 gives -3, not -2. RiskStep 0 means no ladder is offered.
  struct {
    const char* name;
    std::vector<int> steps;
    int win;
    int result, paid, riskStep, riskWin;
  } cases[] = {
      {"1.20 over steps 0.20 .. 1.60: 0.40 at once, 0.80 stands before 1.60", {20, 40, 80, 160}, 12, 8, 40, -4, 80},
      {"exactly a step", {20, 40, 80, 160}, 4, 4, 0, -3, 40},
      {"half the first step, below every step: nothing paid aside", {20, 40, 80, 160}, 1, 1, 0, -1, 10},
      {"half the middle step", {20, 30, 40, 100}, 2, 2, 0, -3, 20},
      {"the rest above the highest step below the win is paid at once", {30, 50, 120, 200}, 6, 5, 10, -3, 50},
      {"below every step and matching none: paid as it is", {30, 60}, 2, 2, 0, 0, 0},
      {"above the top step: the rest over the top is paid", {20, 40, 80, 160}, 20, 16, 40, -5, 160},
      {"step values with special games never take money", {1020, 1040}, 5, 5, 0, 0, 0},
  };
  for (auto& c : cases) {
    Steps(c.steps);
    // Reset for each case, because the part paid aside is added to both credits.
    GameState.Credit = 1000;
    GameState.TargetCredit = 1000;
    WinOf(c.win);
    const int result = f.Game.EvaluateWin(true);
    EXPECT_EQ(result, c.result) << c.name;
    EXPECT_EQ(GameState.Credit, 1000 + c.paid) << c.name;
    EXPECT_EQ(GameState.TargetCredit, 1000 + c.paid) << c.name;
    EXPECT_EQ(GameState.RiskStep, c.riskStep) << c.name;
    EXPECT_EQ(GameState.RiskWin, c.riskWin) << c.name;
    // Money is conserved: what is paid now plus what stands or is paid later is the win.
    EXPECT_EQ(GameState.Credit - 1000 + result * 10, c.win * 10) << c.name;
  }
}

TEST_F(RiskPreparation, OddStepValuesNeverCreateMoney) {
  Steps({25, 85});
  GameState.Credit = 0;
  GameState.TargetCredit = 0;
  WinOf(12);  // 1.20 - 0.85 = 0.35, of which only whole tenths leave the result
  const int result = f.Game.EvaluateWin(true);
  // Only 0.30 of the 0.35 can be paid aside, so the result is 0.90 and lies slightly above the
  // 0.85 step. Rounding the other way would pay more than the win.
  EXPECT_EQ(result, 9);
  EXPECT_EQ(GameState.TargetCredit, 30);
  EXPECT_EQ(GameState.TargetCredit + result * 10, 120);
}

TEST_F(RiskPreparation, NegativeStepValueIsARangeErrorBeforeAnyMoneyMoves) {
  // 1.20 against a step of -0.50 (the only one below it) would pay 1.70 aside
  // and leave a win of -0.50.
  for (bool realGame : {true, false}) {
    Steps({-50, 200});
    GameState.Credit = 1000;
    GameState.TargetCredit = 1000;
    WinOf(12);
    EXPECT_THROW(f.Game.EvaluateWin(realGame), ERangeError) << realGame;
    // The step has to be rejected before the credit is touched, or the player would keep money
    // from a game that ended in an error.
    EXPECT_EQ(GameState.Credit, 1000) << realGame;
    EXPECT_EQ(GameState.TargetCredit, 1000) << realGame;
  }
}

TEST_F(RiskPreparation, NotOfferedWithTooManySpecialGamesInTheSimulationOrWithoutLadder) {
  Steps({20, 40, 80, 160});
  WinOf(12);
  GameState.SpecialGamesLeft = 3;  // above RiskMaxSpecialGames 2
  // Special games pay this fixed value, so it must equal the win for the result to stay 12 and
  // show that nothing was split off.
  GameState.SpecialGameWinValue = 12;
  EXPECT_EQ(f.Game.EvaluateWin(true), 12);
  EXPECT_EQ(GameState.RiskStep, 0);
  // Removes the first obstacle, so that the simulation mode alone keeps the ladder away. The same
  // is done with the mode before the empty ladder is tried.
  GameState.SpecialGamesLeft = 0;
  ScreenMode = ScreenModeSimulation;
  EXPECT_EQ(f.Game.EvaluateWin(true), 12);
  EXPECT_EQ(GameState.Credit, 0);
  ScreenMode = ScreenModePlay;
  GameState.RiskStepCount = 0;
  EXPECT_EQ(f.Game.EvaluateWin(true), 12);
  EXPECT_EQ(GameState.RiskStep, 0);
  EXPECT_EQ(GameState.Credit, 0);
}

TEST_F(Evaluate, BonusFieldGameIsPaidOnceIntoTheCreditOrTheSimulationMoney) {
  GameState.MachineType = 0;
  Window(5, 1, 5, 5, 2);
  GameState.Credit = 200;
  GameState.TargetCredit = 300;  // a coin still counting in stays whole
  GameState.PlayState = 101;
  // In play state 101 the win of 5 is credited at once as 50 hundredths. TargetCredit is raised by
  // that amount and not set to Credit, which would lose the 100 still counting in.
  EXPECT_EQ(f.Game.EvaluateWin(true), 5);
  EXPECT_EQ(GameState.Credit, 250);
  EXPECT_EQ(GameState.TargetCredit, 350);
  // Pricing the window in the same state must not pay a second time.
  f.Game.EvaluateWin(false);
  EXPECT_EQ(GameState.TargetCredit, 350);
  ScreenMode = ScreenModeSimulation;
  f.Game.EvaluateWin(true);
  EXPECT_EQ(SimulationMoney, 50);
  EXPECT_EQ(GameState.TargetCredit, 350);
}

TEST_F(Evaluate, OddsRecordAndResultLine) {
  ScreenMode = ScreenModeOdds;
  GameState.MachineType = 0;
  Window(5, 7, 91, 5, 7);  // both lines with the joker: code 7
  // While Running is 0 the evaluation fills the target fields and writes the result line. While it
  // is 1 it fills the trial fields and leaves the line alone, so trials do not overwrite the shown
  // target.
  OddsCalculation.Running = 0;
  f.Game.EvaluateWin(false);
  EXPECT_EQ(OddsCalculation.TargetCode, 7);
  EXPECT_EQ(OddsCalculation.TargetResult, 7);
  EXPECT_EQ(Items[6].Caption, "     70      ");
  Window(1, 2, 91, 3, 4);  // the joker line alone
  OddsCalculation.Running = 1;
  Items[6].Caption = "KEEP";
  f.Game.EvaluateWin(false);
  EXPECT_EQ(OddsCalculation.TrialCode, 91);
  EXPECT_EQ(OddsCalculation.TrialResult, 1);
  EXPECT_EQ(Items[6].Caption, "KEEP");
  OddsCalculation.Running = 0;
  WinTable({777089, 111007});
  GameState.JackpotMultiplierBase = 60;
  JackpotWindow({7, 7, 7});
  f.Game.EvaluateWin(false);
  // The recorded code is the table's jackpot marker 89, not the drawn multiplier.
  EXPECT_EQ(OddsCalculation.TargetCode, 89);
  EXPECT_EQ(Items[6].Caption, "      JACKPOT");
  JackpotWindow({1, 1, 1});
  f.Game.EvaluateWin(false);
  // The jackpot family shows the value as a multiplier, 7, where the special-games family shows
  // the same result in hundredths, 70.
  EXPECT_EQ(Items[6].Caption, " X     7     ");
}

TEST_F(Evaluate, CompetitionPointsCountTheResultAndOverflowIsARangeError) {
  CompetitionMode = 1;
  GameState.MachineType = 0;
  Window(5, 1, 5, 5, 2);
  f.Game.EvaluateWin(true);
  f.Game.EvaluateWin(true);
  EXPECT_EQ(CompetitionPoints, 10);
  // 65533 + 5 = 65538 exceeds 65535, the largest 16-bit value, so the counter has to raise an
  // error instead of starting again near 0.
  CompetitionPoints = 65533;
  EXPECT_THROW(f.Game.EvaluateWin(true), ERangeError);
}

// ---- Companions ----------------------------------------------------------------------------------

TEST_F(Evaluate, RiskStepExceedsLimitLooksAtTheNextStep) {
  // The thousands of a step value are its special games: 2040 stands for 2. They are added to
  // SpecialGamesTarget and compared with SpecialGamesMax. The sign of RiskStep does not matter, so
  // 3 and -3 both look at the third step.
  const int steps[] = {20, 1020, 2040, 3000};
  for (int i = 0; i < 4; ++i) GameState.RiskStepValues[i] = steps[i];
  GameState.RiskStepCount = 4;
  GameState.SpecialGamesMax = 3;
  struct {
    int riskStep, target;
    bool exceeds;
  } cases[] = {
      {2, 2, false},   // next step 1020: 1 + 2 = 3, not above 3
      {2, 3, true},    // 1 + 3 = 4
      {-3, 1, false},  // next step 2040: 2 + 1
      {-3, 2, true},
      {4, 0, false},   // 3000: 3 + 0
      {5, 9, false},   // at the top of the ladder there is no next step
  };
  for (auto& c : cases) {
    GameState.RiskStep = c.riskStep;
    GameState.SpecialGamesTarget = c.target;
    EXPECT_EQ(f.Game.RiskStepExceedsLimit(), c.exceeds) << c.riskStep << " " << c.target;
  }
  GameState.RiskStepCount = 24;
  // There is no 25th step to read, so the top of the ladder must be recognised before the table is
  // indexed.
  GameState.RiskStep = 25;  // top of a full ladder
  EXPECT_FALSE(f.Game.RiskStepExceedsLimit());
  // With 0 there is no next step at all, and step numbers count from 1, so this is an error and
  // not a plain false.
  GameState.RiskStep = 0;
  EXPECT_THROW(f.Game.RiskStepExceedsLimit(), ERangeError);
}

TEST_F(Evaluate, ClearCompletedLampGroupsSkipsUnusedAndEmptyGroups) {
  GameState.LampRow.GroupEnd[0] = 2;   // lamps 0..2
  GameState.LampRow.GroupEnd[1] = 99;  // unused
  GameState.LampRow.GroupEnd[2] = 5;   // starts at 100: empty
  GameState.LampRow.GroupEnd[3] = 99;
  for (int i = 0; i <= 5; ++i) GameState.LampRow.Lit[i] = 1;
  f.Game.ClearCompletedLampGroups();
  for (int i = 0; i <= 2; ++i) EXPECT_EQ(GameState.LampRow.Lit[i], 0) << i;
  for (int i = 3; i <= 5; ++i) EXPECT_EQ(GameState.LampRow.Lit[i], 1) << i;
  // An incomplete group stays lit.
  GameState.LampRow.GroupEnd[1] = 4;  // lamps 3..4
  GameState.LampRow.Lit[4] = 0;
  f.Game.ClearCompletedLampGroups();
  EXPECT_EQ(GameState.LampRow.Lit[3], 1);
}

// Lamps with a Step light when it equals the current count: SpecialGamesTarget for true,
// SpecialGamesLeft for false. Lamps with an Entry are prizes and ignore the count until it reaches
// 0.
TEST_F(Evaluate, SpecialGameLampsFollowTheCountAndPrizeLampsGoOutOnlyAtZero) {
  GameState.LadderLamps.Step[0] = 1;
  GameState.LadderLamps.Step[1] = 2;
  GameState.LadderLamps.Step[2] = 0;  // no entry, no step: always off
  GameState.LadderLamps.Entry[3] = 2 * 100000 + 500 + 7;  // prize lamp
  GameState.LadderLamps.Lit[3] = 1;
  GameState.SpecialGamesTarget = 2;
  GameState.SpecialGamesLeft = 1;
  f.Game.UpdateSpecialGameLamps(true);
  EXPECT_EQ(GameState.LadderLamps.Lit[0], 0);
  EXPECT_EQ(GameState.LadderLamps.Lit[1], 1);
  EXPECT_EQ(GameState.LadderLamps.Lit[2], 0);
  // Stays lit in both calls, also when the count is 1 and no longer equals the 2 in its entry.
  EXPECT_EQ(GameState.LadderLamps.Lit[3], 1);
  f.Game.UpdateSpecialGameLamps(false);
  EXPECT_EQ(GameState.LadderLamps.Lit[0], 1);
  EXPECT_EQ(GameState.LadderLamps.Lit[1], 0);
  EXPECT_EQ(GameState.LadderLamps.Lit[3], 1);
  GameState.SpecialGamesLeft = 0;
  f.Game.UpdateSpecialGameLamps(false);
  EXPECT_EQ(GameState.LadderLamps.Lit[0], 0);
  EXPECT_EQ(GameState.LadderLamps.Lit[3], 0);
}

}  // namespace
