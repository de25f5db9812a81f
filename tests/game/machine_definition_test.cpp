// The machine definition reader. Fixtures are the demo sources laid out by the
// builder; the tests then write values at line numbers counted by hand, so a
// wrong line in the shared layout table shows up here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <numbers>
#include <string>

#include "engine/u_Encrypt.h"
#include "game/u_MenuText.h"
#include "game/u_Variables.h"
#include "tests/support/temp_dir.h"
#include "tools/lib/datafiles.h"
#include "tools/lib/machine_source.h"

namespace {

const std::string kFile = "Machines\\TEST.txt";

// Gives the parsed but not yet laid out source, so a test can change or erase entries by name in
// its values map before LayOutMachineDefinition turns them into numbered lines.
tools::MachineSource Source(const std::string& machine) {
  const auto bytes = tools::ReadHostFile(std::string(RP_SOURCE_DIR) + "/data/machines/" + machine + ".txt");
  return tools::ParseMachineSource(std::string(bytes.begin(), bytes.end()), machine);
}
TStringList Jackpot() { return tools::LayOutMachineDefinition(Source("GOLDENSEVENS")); }   // n = 0
TStringList Special() { return tools::LayOutMachineDefinition(Source("BONUSPARADE")); }    // n = 0
// A jackpot machine with two nudge classes and weights 5, 3, 2.
TStringList TwoNudges() {
  // The demo source has three nudge classes. Lowering the count to 2 means the lamp and weight
  // lists must be replaced as well, each with one entry more than the count, hence three numbers
  // per list.
  tools::MachineSource s = Source("STARNUDGER");
  s.values["NudgeClassCount"] = "2";
  s.values["NudgeLampX"] = "1 2 3";
  s.values["NudgeLampY"] = "4 5 6";
  s.values["NudgeLampZ"] = "7 8 9";
  s.values["NudgeWeights"] = "5 3 2";
  return tools::LayOutMachineDefinition(s);
}

// Resets the globals first, so that nothing left by an earlier read can satisfy an expectation.
// Tests about values that survive from one machine to the next call ReadMachineDefinition directly
// instead.
std::string Read(const TStringList& lines) {
  tools::ResetDefinitionGlobals();
  return ReadMachineDefinition(lines, kFile);
}

TStringList With(TStringList lines, std::initializer_list<std::pair<int, std::string>> changes) {
  for (const auto& [line, text] : changes) lines.at(static_cast<size_t>(line)) = text;
  return lines;
}

// Computed in float because CharacterOptions compares ReelAngleOffset with it by ==, without a
// tolerance.
constexpr float kThreeHalvesPi = 3 * std::numbers::pi_v<float> / 2;

// Takes the long way through scrambled files, MachineList and GetText(102), which returns the
// machine name and fills the globals. The second machine is read without a reset in between, so
// the switch of family itself must clear the jackpot flag and replace the counts.
TEST(MachineDefinition, BothFamiliesReadThroughTheMachineList) {
  testing_support::TempDir dir;
  // Must be set before the files are written, because the writes below take it as their key, while
  // GetText is given no key of its own.
  DataKey = tools::kDefaultDataKey;
  tools::WriteScrambledLines(dir.path(), "Machines\\STARNUDGER.txt", tools::LayOutMachineDefinition(Source("STARNUDGER")),
                             DataKey);
  tools::WriteScrambledLines(dir.path(), "Machines\\BONUSPARADE.txt", Special(), DataKey);
  // The entries carry no folder, unlike the names passed to WriteScrambledLines. SelectedMachine
  // indexes this list from 0, so 1 is STARNUDGER and 0 is BONUSPARADE.
  MachineList = {"BONUSPARADE.txt", "STARNUDGER.txt"};
  tools::ResetDefinitionGlobals();
  GameState.Credit = 1234;  // running values survive a read
  TMenuText text;
  std::string name;

  SelectedMachine = 1;
  text.GetText(102, name);
  EXPECT_EQ(name, "STAR NUDGER");
  EXPECT_TRUE(GameState.IsJackpotFamily);
  EXPECT_EQ(GameState.ReelCount, 5);
  EXPECT_EQ(GameState.ButtonCount, 5);
  EXPECT_EQ(GameState.RiskStepCount, 12);
  EXPECT_EQ(NudgeState.NudgeClassCount, 3);
  // The table holds running sums of the weights. Three classes need four entries, so index 3 is
  // the last one and holds the total, 100 for this machine.
  EXPECT_EQ(NudgeState.NudgeTable[3], 100);
  EXPECT_EQ(GameState.ReactionDelayMax, 0);
  EXPECT_EQ(GameState.Credit, 1234);

  SelectedMachine = 0;
  text.GetText(102, name);
  EXPECT_EQ(name, "BONUS PARADE");
  EXPECT_FALSE(GameState.IsJackpotFamily);
  EXPECT_TRUE(GameState.HasBonusField);
  EXPECT_EQ(GameState.BonusFieldCount, 14);
  EXPECT_EQ(GameState.LadderLampCount, 40);
  EXPECT_EQ(GameState.ReactionDelayMax, 150);
  EXPECT_EQ(GameState.NeutralBackdrop, 0);
  EXPECT_EQ(GameState.Stake, 40);
  EXPECT_EQ(GameState.Credit, 1234);

  // One past the end of a list of two: the index must fail as a list error, whereas a listed name
  // without a file, below, must fail as an open error.
  SelectedMachine = 2;
  EXPECT_THROW(text.GetText(102, name), EListError);
  MachineList = {"MISSING.txt"};
  SelectedMachine = 0;
  EXPECT_THROW(text.GetText(102, name), EFOpenError);
}

// Each line number is counted from the file format, not taken from the table.
TEST(MachineDefinition, ValuesComeFromTheirLines) {
  // The checks capture nothing and read the globals, so they are meaningful only right after the
  // read of their own case.
  struct Case {
    int line;
    std::string text;
    std::function<bool()> stored;
  };
  const Case cases[] = {
      {2, "Gl\xFC" "ck", [] { return true; }},
      {9, "12", [] { return GameState.SymbolsPerReel[4] == 12 && GameState.DegreesPerSymbol[5] == 30.0f; }},
      {10, "8", [] { return GameState.SymbolsPerReel[2] == 8 && GameState.DegreesPerSymbol[2] == 45.0f; }},
      {20, "-1234", [] { return GameState.JackpotDigitCount == 5; }},
      {24, "10", [] { return GameState.CoinShowerArea[2] == 100 - -400; }},
      {54, "3", [] { return TextureMipLevels[1] == 3; }},
      {56, "-3", [] { return ReelSpins[0].BouncesMin == -3 && ReelSpins[3].BouncesMin == -3; }},
      {70, "-1", [] { return ReelSpins[1].DirectionSetting == -1 && ReelSpins[4].BounceDirection == -1; }},
      {91, "FALSE", [] { return ReelSpins[2].TwoSided == 0; }},
      {96, "90", [] { return std::fabs(GameState.ReelTilt - std::numbers::pi_v<float> / 2) < 1e-6f; }},
      {122, "7.25", [] { return GameState.WinLampY[11] == 7.25f; }},
      {131, "2147483647", [] { return GameState.LampRow.GroupValue[3] == 2147483647u; }},
      {305, "2", [] { return GameState.LadderLampKind[39] == 2; }},
      {325, "3.5", [] { return GameState.ButtonY[8] == 3.5f; }},
      {391, "-4.5", [] { return GameState.InfoPanelPos[1] == -4.5f; }},
      {418, "33", [] { return GameState.CashOutAngle == 33; }},
      {431, "-7", [] { return GameState.LampRow.Code[11] == -7; }},
      {433, "4321", [] { return GameState.ReelStrips[0][0] == 4321u; }},
      {504, "9999", [] { return GameState.ReelStrips[2][23] == 9999u; }},
      {535, "-5", [] { return GameState.WinTable[29] == -5; }},
      {593, "17", [] { return GameState.BonusFieldWeight[13] == 17; }},
      {674, "501091", [] { return GameState.LadderLamps.Entry[39] == 501091u; }},
      {684, "44", [] { return GameState.SpecialLineValues[99] == 44; }},
      {693, "45", [] { return GameState.SpecialScatterValues[99] == 45; }},
      {712, "55", [] { return GameState.BackWallDepth == 55.0f; }},
      {736, "-9", [] { return GameState.RiskStepValues[23] == -9; }},
      {767, "6.5", [] { return NudgeState.NudgeDownZ[5] == 6.5f; }},
      {775, "0.125", [] { return LightSetup.Direction[0] == 0.125f; }},
      {778, "0.75", [] { return LightSetup.Diffuse[0] == 0.75f && LightSetup.Diffuse[2] == 0.75f; }},
      {779, "0.25", [] { return LightSetup.Ambient[1] == 0.25f; }},
      {780, "true", [] { return GameState.SphereMapped == 1; }},
      {782, "250", [] { return CameraDistanceMax == 250.0f && CameraDistance == 250.0f; }},
      {784, "11025", [] { return GameState.RiskFrequencies[0] == 11025; }},
      {809, "44100", [] { return GameState.RiskFrequencies[25] == 44100; }},
  };
  for (const Case& c : cases) {
    tools::ResetDefinitionGlobals();
    CameraDistance = 999;
    const TStringList lines = With(Jackpot(), {{c.line, c.text}});
    ASSERT_EQ(lines.size(), 810u);
    std::string name;
    EXPECT_NO_THROW(name = ReadMachineDefinition(lines, kFile)) << "line " << c.line;
    EXPECT_TRUE(c.stored()) << "line " << c.line;
    if (c.line == 2) {
      EXPECT_EQ(MachineDisplayName(name), "GL\xDC" "CK");
    }
  }
}

TEST(MachineDefinition, CharacterOptions) {
  struct Case {
    int line;
    std::string text;
    std::function<bool()> expected;
  };
  const Case cases[] = {
      {4, "2x", [] { return GameState.ReelsAlt == 1 && GameState.SpecialReelCount == 5 &&
                            GameState.ReelAngleOffset == kThreeHalvesPi && GameState.AutoFirstStop == 1; }},
      {4, "7x", [] { return GameState.ReelsAlt == 1 && GameState.SpecialReelCount == 9; }},  // kept
      {4, "", [] { return GameState.SpecialReelCount == 9 && GameState.AutoFirstStop == 0; }},
      {4, "2", [] { return GameState.AutoFirstStop == 0; }},
      {4, "30", [] { return GameState.SpecialReelCount == 1 && GameState.AutoFirstStop == 0; }},
      {6, "", [] { return GameState.LampRowOn == 1 && GameState.SpecialGamesDisc == 0; }},
      {6, "02", [] { return GameState.LampRowOn == 0 && GameState.KeepLastSpecialUntilHigh == 1 &&
                            GameState.KeepLastSpecialUntilWin == 0; }},
      {6, "21", [] { return GameState.SpecialGamesDisc == 1 && GameState.KeepLastSpecialUntilWin == 1; }},
      {8, "1050", [] { return GameState.RiskLampMode == 0 && GameState.ReelStartInterval == 100; }},
      {8, "29931", [] { return GameState.ReelStartInterval == 1980 && GameState.StartOrder == 3 &&
                               GameState.RiskLampMode == 1; }},
  };
  for (const Case& c : cases) {
    tools::ResetDefinitionGlobals();
    // Set after the reset and before the read, so a first character that selects nothing, such as
    // "7" or an empty line, can be seen to leave the 9 in place.
    GameState.ReelsAlt = 1;
    GameState.SpecialReelCount = 9;
    ReadMachineDefinition(With(Special(), {{c.line, c.text}}), kFile);
    EXPECT_TRUE(c.expected()) << "line " << c.line << " '" << c.text << "'";
  }
}

TEST(MachineDefinition, RiskLampLayouts) {
  TStringList triples = Jackpot();
  triples[134] = "0";
  // Written as "0.0" so that a lamp is recognised as unused by its numeric value and not by the
  // text "0".
  for (int line = 135; line <= 182; ++line) triples[static_cast<size_t>(line)] = "0.0";
  tools::ResetDefinitionGlobals();
  GameState.RiskLampX[20] = 5;  // lamps 16..23 are not part of the triple layout
  ReadMachineDefinition(triples, kFile);
  EXPECT_EQ(GameState.RiskStepCount, 0);
  EXPECT_EQ(GameState.RiskLampX[20], 5.0f);

  triples[137] = "3";    // lamp 0: z only
  triples[182] = "-1";   // lamp 15: z
  ReadMachineDefinition(triples, kFile);
  // Lamps 0 and 15 have only a z off zero, and that is enough for each to count as a step.
  EXPECT_EQ(GameState.RiskStepCount, 2);
  EXPECT_EQ(GameState.RiskLampZ[15], -1.0f);

  TStringList pairs = With(Jackpot(), {{134, "12.5"}, {135, "1"}, {182, "2"}});
  Read(pairs);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(GameState.RiskLampZ[i], 12.5f) << i;
  EXPECT_EQ(GameState.RiskLampX[0], 1.0f);
  EXPECT_EQ(GameState.RiskLampY[23], 2.0f);
  // All 24 lamps share the z of 12.5, yet only lamps 0 and 23 count, so in this layout x and y
  // alone decide.
  EXPECT_EQ(GameState.RiskStepCount, 2);
}

TEST(MachineDefinition, DerivedCounts) {
  // Reel positions (10,0,0), (0,0,0.05), (0,5,0), (0,0,0), (0.2,0,0).
  TStringList lines = Jackpot();
  const char* positions[15] = {"10", "0", "0", "0", "0", "0.05", "0", "5", "0", "0", "0", "0", "0.2", "0", "0"};
  // Three lines per reel starting at 373, so the reel with index 2 begins at 379.
  for (int k = 0; k < 15; ++k) lines[static_cast<size_t>(373 + k)] = positions[k];
  // Hold buttons: only button 3 (x at line 314) is off zero.
  for (int line = 308; line <= 317; ++line) lines[static_cast<size_t>(line)] = "0";
  // Two lines per button, so button 3 has its x on 308 + 2 * 3 = 314. The expected count is 3 + 1
  // = 4: the buttons below it are included although they sit at zero.
  lines[314] = "0.02";
  Read(lines);
  EXPECT_EQ(GameState.ReelCount, 3);
  EXPECT_EQ(GameState.ButtonCount, 4);

  // The special-games family counts no reels and keeps its button layout digit.
  Read(With(Special(), {{373, "10"}, {8, "30801"}}));
  EXPECT_EQ(GameState.ReelCount, 0);
  EXPECT_EQ(GameState.ButtonCount, 3);
}

// Digit k of the line switches bet step k, counted from 1. The first two parts call
// ReadMachineDefinition without a reset in between, since the selected step and the step flags
// left by the earlier read are what they test.
TEST(MachineDefinition, BetStepsFromLine93) {
  tools::ResetDefinitionGlobals();
  GameState.BetStep = 3;
  ReadMachineDefinition(With(Jackpot(), {{93, "11001"}}), kFile);
  // "11001" enables steps 1, 2 and 5. The selected step 3 is off, so the selection goes to step 1
  // and not to the nearer step 2.
  EXPECT_EQ(GameState.BetStep, 1);
  EXPECT_EQ(GameState.PrevBetStep, 1);
  EXPECT_TRUE(GameState.BetDisplayLow);
  EXPECT_TRUE(GameState.BetDisplayHigh);

  // A shorter line leaves the later steps as the machine read before left them.
  ReadMachineDefinition(With(Jackpot(), {{93, "11111111"}}), kFile);
  // Step 7 lies beyond the four digits of "0001", so it stays selectable only because the eight
  // ones read before left it enabled.
  GameState.BetStep = 7;
  ReadMachineDefinition(With(Jackpot(), {{93, "0001"}}), kFile);
  EXPECT_EQ(GameState.BetStepEnabled[8], 1);
  EXPECT_EQ(GameState.BetStep, 7);
  EXPECT_EQ(GameState.PrevBetStep, 7);
  const tools::MachineCheck check = tools::CheckMachineDefinition(With(Jackpot(), {{93, "0001"}}), kFile);
  ASSERT_FALSE(check.warnings.empty());
  EXPECT_NE(check.warnings[0].find("line 93"), std::string::npos);

  // The special-games family reads line 93 as a number.
  Read(With(Special(), {{93, "250"}, {94, "300"}}));
  EXPECT_EQ(GameState.ReactionDelayMin, 250);
  EXPECT_EQ(GameState.ReactionDelayMax, 300);
}

TEST(MachineDefinition, NudgeBlockShiftsTheTail) {
  TStringList lines = TwoNudges();
  // Two classes make the file 821 - 810 = 11 lines longer. Everything behind the nudge block moves
  // by that much: the light direction from 775 to 786, the sphere flag from 780 to 791, the camera
  // distance from 782 to 793 and the last frequency from 809 to 820.
  ASSERT_EQ(lines.size(), 821u);  // last value on line 820
  lines = With(lines, {{778, "-9.5"}, {780, "True"}, {784, "-50"}, {786, "0.5"}, {791, "0.3"}, {793, "200"},
                       {820, "30000"}});
  Read(lines);
  EXPECT_EQ(NudgeState.NudgeClassCount, 2);
  EXPECT_EQ(NudgeState.NudgeLampX[0], 1.0f);  // line 770
  EXPECT_EQ(NudgeState.NudgeLampZ[2], -9.5f);  // line 778
  EXPECT_EQ(NudgeState.NudgeStopOnWin, 1);
  // The weights 5, 3, 2 are stored as running sums: 5, 5 + 3 = 8, 8 + 2 = 10.
  EXPECT_EQ(NudgeState.NudgeTable[0], 5);
  EXPECT_EQ(NudgeState.NudgeTable[1], 8);
  EXPECT_EQ(NudgeState.NudgeTable[2], 10);
  EXPECT_EQ(NudgeState.NudgeDelay, -50);
  EXPECT_EQ(LightSetup.Direction[0], 0.5f);
  EXPECT_EQ(GameState.SphereMapped, 1);  // line 791 "0.3": a number that is not 0
  EXPECT_EQ(CameraDistanceMax, 200.0f);
  EXPECT_EQ(GameState.RiskFrequencies[25], 30000);

  // With no nudge classes lines 770..774 are not read and the old nudge values stay.
  NudgeState.NudgeDelay = 42;
  // Text that is no number would raise a conversion error if either end of the block were read, so
  // a quiet read proves that it is skipped.
  TStringList none = With(Jackpot(), {{770, "not read"}, {774, "not read"}});
  ReadMachineDefinition(none, kFile);
  EXPECT_EQ(NudgeState.NudgeClassCount, 0);
  EXPECT_EQ(NudgeState.NudgeDelay, 42);
}

TEST(MachineDefinition, BadValuesNameTheFileAndLine) {
  struct Case {
    const char* what;
    TStringList lines;
    int line;
    char kind;  // C conversion, R range, L list index
  };
  TStringList short_jackpot = Jackpot();
  short_jackpot.pop_back();
  TStringList short_nudges = TwoNudges();
  short_nudges.pop_back();
  TStringList cut = Jackpot();
  cut.resize(500);
  TStringList empty_bonus_field = Special();
  for (int k = 0; k < 14; ++k) empty_bonus_field.at(540 + 4 * k) = "0";
  // Limits worth knowing: a strip has 24 entries, so 25 symbols fail, and there are eight bet
  // steps, so a ninth digit fails. The coin shower value is multiplied by 10, so 4000 becomes
  // 40000 and exceeds the SmallInt maximum of 32767.
  const Case cases[] = {
      {"one line short", short_jackpot, 809, 'L'},
      {"one line short, n = 2", short_nudges, 820, 'L'},
      {"500 lines", cut, 500, 'L'},
      {"non-number", With(Jackpot(), {{12, "abc"}}), 12, 'C'},
      {"byte out of range", With(Jackpot(), {{38, "256"}}), 38, 'R'},
      {"coin shower beyond a SmallInt", With(Jackpot(), {{23, "4000"}}), 23, 'R'},
      {"decimal comma", With(Jackpot(), {{96, "1,5"}}), 96, 'C'},
      {"not a number: inf", With(Jackpot(), {{98, "inf"}}), 98, 'C'},
      {"truth value yes", With(Jackpot(), {{67, "yes"}}), 67, 'C'},
      {"digit missing on line 3", With(Jackpot(), {{3, "1"}}), 3, 'C'},
      {"letter for a digit on line 8", With(Jackpot(), {{8, "1x"}}), 8, 'C'},
      {"hold options too short", With(Jackpot(), {{94, "1101"}}), 94, 'R'},
      {"nine bet steps", With(Jackpot(), {{93, "111111111"}}), 93, 'R'},
      {"no bet step", With(Jackpot(), {{93, "00000000"}}), 93, 'R'},
      {"zero symbols", With(Jackpot(), {{9, "0"}}), 9, 'R'},
      {"more symbols than the strip", With(Jackpot(), {{10, "25"}}), 10, 'R'},
      {"sixteen nudge classes", With(Jackpot(), {{769, "16"}}), 769, 'R'},
      {"thirteen lamps", With(Special(), {{393, "13"}}), 393, 'R'},
      {"lamp group past the row", With(Special(), {{125, "12"}}), 125, 'R'},
      {"ladder of 41 lamps", With(Special(), {{184, "41"}}), 184, 'R'},
      {"bonus field without special games", empty_bonus_field, 593, 'R'},
      {"reel 2 entry above 255", With(Special(), {{457, "256"}}), 457, 'R'},
      {"reaction delay bounds reversed", With(Special(), {{93, "200"}, {94, "100"}}), 94, 'R'},
      {"jackpot win above 255", With(Jackpot(), {{506, "777300"}}), 506, 'R'},
      {"jackpot multiplier above 255", With(Jackpot(), {{18, "250"}, {19, "10"}}), 19, 'R'},
      {"triple above 255", With(Special(), {{5, "01"}, {433, "9191"}, {457, "91"}, {481, "9102"}}), 481, 'R'},
  };
  for (const Case& c : cases) {
    const std::string where = kFile + ", line " + std::to_string(c.line) + ":";
    try {
      Read(c.lines);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const ERuntimeError& e) {
      EXPECT_NE(std::string(e.what()).find(where), std::string::npos) << c.what << ": " << e.what();
      // The catch takes the common base class, so the message and the exact class are checked
      // separately and a failure shows the message in both cases.
      const bool right_kind = (c.kind == 'C' && dynamic_cast<const EConvertError*>(&e)) ||
                              (c.kind == 'R' && dynamic_cast<const ERangeError*>(&e)) ||
                              (c.kind == 'L' && dynamic_cast<const EListError*>(&e));
      EXPECT_TRUE(right_kind) << c.what << ": " << e.what();
    }
  }
}

// A read has no rollback: values are stored line by line, and an error leaves a mix of new and
// reset values in the globals.
TEST(MachineDefinition, ValuesBeforeAnErrorStayStored) {
  TStringList lines = With(Jackpot(), {{418, "77"}});
  lines.resize(500);
  EXPECT_THROW(Read(lines), EListError);
  EXPECT_EQ(GameState.CashOutAngle, 77);
  EXPECT_EQ(GameState.ReelStrips[0][0], 102u);  // line 433 of the demo source
  EXPECT_EQ(GameState.WinTable[0], 0);          // line 506 was never reached
}

// Values the game accepts but that play badly are reported by the check.
TEST(MachineCheck, WarnsAboutValuesThatPlayBadly) {
  struct Case {
    const char* what;
    TStringList lines;
    const char* warning;
  };
  const Case cases[] = {
      {"two reels", With(Jackpot(), {{379, "0"}, {380, "0"}, {381, "0"}}), "ReelCount 2"},
      {"cash-out leaves more than its limit", With(Jackpot(), {{16, "40"}, {17, "50"}}), "line 17"},
      {"machine type 4", With(Jackpot(), {{5, "14"}}), "never wins"},
      {"stake of 0.25", With(Special(), {{392, "25"}}), "line 392"},
      {"risk step of 0.25", With(Special(), {{713, "25"}}), "line 713"},
      {"last bonus field weight 1", With(Special(), {{593, "93"}}), "line 593"},
  };
  for (const Case& c : cases) {
    const tools::MachineCheck check = tools::CheckMachineDefinition(c.lines, kFile);
    // Exactly one, so the change must not set off a second warning. It is an ASSERT because the
    // next line reads the first element.
    ASSERT_EQ(check.warnings.size(), 1u) << c.what;
    EXPECT_NE(check.warnings[0].find(c.warning), std::string::npos) << c.what << ": " << check.warnings[0];
  }
  // A bonus field without special games among the drawn ones lands on the
  // ladder's money, and the last field, beyond the count, is never drawn.
  const tools::MachineCheck gap = tools::CheckMachineDefinition(With(Special(), {{544, "0"}}), kFile);
  ASSERT_EQ(gap.warnings.size(), 2u);
  EXPECT_NE(gap.warnings[0].find("line 544: bonus field 1 is drawn but gives no special games"), std::string::npos)
      << gap.warnings[0];
  EXPECT_NE(gap.warnings[1].find("line 592: bonus field 13 is never drawn"), std::string::npos) << gap.warnings[1];
}

// The layout must stop on a missing value, a list of the wrong length and a value of the other
// family, since a silent gap would shift or lose lines. The source is loaded afresh for each case
// so that the earlier edit cannot cause the error.
TEST(MachineSource, LayoutRefusesIncompleteSources) {
  tools::MachineSource s = Source("GOLDENSEVENS");
  s.values.erase("WinDelay");
  EXPECT_THROW(tools::LayOutMachineDefinition(s), EConvertError);
  s = Source("GOLDENSEVENS");
  s.values["WinTable"] = "1 2 3";
  EXPECT_THROW(tools::LayOutMachineDefinition(s), EConvertError);
  s = Source("GOLDENSEVENS");
  s.values["ReactionDelayMin"] = "0";  // a special-games value on a jackpot machine
  EXPECT_THROW(tools::LayOutMachineDefinition(s), EConvertError);
}

// Checks the built files in the binary directory, so the build step and the default key are
// covered too, not just the text sources.
TEST(DemoMachines, PassTheCheck) {
  const std::string datas = std::string(RP_BINARY_DIR) + "/DATAS";
  struct Case { const char* file; const char* name; bool jackpot; };
  const Case cases[] = {{"GOLDENSEVENS", "GOLDEN SEVENS", true},
                        {"STARNUDGER", "STAR NUDGER", true},
                        {"BONUSPARADE", "BONUS PARADE", false}};
  for (const Case& c : cases) {
    const tools::MachineCheck check = tools::CheckMachineFile(datas, c.file, tools::kDefaultDataKey);
    EXPECT_EQ(check.name, c.name);
    // The streamed part is evaluated only when the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(check.warnings.empty()) << c.file << ": " << check.warnings.front();
    // The check reads the machine into the game's globals and leaves it there, which is what this
    // line relies on.
    EXPECT_EQ(GameState.IsJackpotFamily == 1, c.jackpot) << c.file;
  }
}

TEST(DemoMachines, CheckCommandRejectsABrokenMachine) {
  testing_support::TempDir dir;
  tools::WriteScrambledLines(dir.path(), "Machines\\BROKEN.txt", With(Special(), {{393, "13"}}), tools::kDefaultDataKey);
  tools::WriteScrambledLines(dir.path(), "Machines\\GOOD.txt", Special(), tools::kDefaultDataKey);
  // Appends to output, with stderr merged into stdout, and returns the status from pclose, or -1
  // if the process could not be started. That status is not the plain exit code, so it is compared
  // only with 0.
  auto run = [&](const std::string& machine, std::string& output) {
    const std::string command = std::string(RP_BINARY_DIR) + "/databuilder check " + dir.path().string() + " " + machine + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[512];
    while (pipe && fgets(buffer, sizeof buffer, pipe)) output += buffer;
    return pipe ? pclose(pipe) : -1;
  };
  std::string output;
  EXPECT_NE(run("BROKEN", output), 0);
  // A failed start would also give a status other than 0, so this text is what shows that the
  // command really rejected the machine.
  EXPECT_NE(output.find("Machines\\BROKEN.txt, line 393"), std::string::npos) << output;
  // The helper appends, so without this the text of the first run would still be searched below.
  output.clear();
  EXPECT_EQ(run("GOOD", output), 0) << output;
  EXPECT_NE(output.find("BONUS PARADE"), std::string::npos) << output;
  EXPECT_NE(output.find("LadderLampCount: 40"), std::string::npos) << output;
}

}  // namespace
