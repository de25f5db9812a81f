// The machine's own files: state (.CFG), high scores (.HI / .SHI) and the
// plain-text test script (.cht), written through the real scrambler under a
// temporary DATAS folder.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "game/u_MainGame.h"
#include "platform/files.h"
#include "tests/support/temp_dir.h"
#include "tools/lib/datafiles.h"

namespace {

// The stem must match the Demo.txt entry that SetUp puts in MachineList, because the game names
// its files after the selected machine. StateFileBytes reads the same file through its host path.
const std::string kStatePath = "MACHINES\\Demo.CFG";

class MachineFiles : public ::testing::Test {
 protected:
  // gtest builds a new fixture for each test, but the machine lives in globals that outlast it, so
  // the values that steer loading and saving are put back here.
  void SetUp() override {
    GameState = TGameState{};
    MachineList = {"Demo.txt"};
    SelectedMachine = 0;
    DataKey = tools::kDefaultDataKey;
    // Camera values are saved in thousandths, so these limits show up in the tests as 150000 and
    // 300000.
    CameraDistanceMin = 150;
    CameraDistanceMax = 300;
    CameraDistance = 300;
    CameraYaw = CameraPitch = CameraThirdValue = 0;
    CompetitionMode = 0;
    CompetitionNewHiscore = 0;
    JackpotNewHiscore = 0;
    // With 24 symbols the valid stops are 0 to 23. The script tests rely on this: 23 is accepted,
    // 24 is refused, and a random stop equals Random(24).
    for (int k = 1; k <= 5; ++k) GameState.SymbolsPerReel[k] = 24;
    std::filesystem::create_directories(dir.path() / "MACHINES");
  }

  // A state file of 60 good lines: credit 1200, 2 special games, lamp-row lamp 1 lit.
  static TStringList GoodStateLines() {
    // Line layout, counted from 0: credit, special games, 12 lamp-row flags (2 to 13), 40 ladder
    // flags (14 to 53), then distance, yaw, pitch, third camera value, bet step and jackpot (54 to
    // 59). That makes 2 + 12 + 40 + 6 = 60.
    TStringList lines = {"1200", "2"};
    for (int i = 0; i < 12; ++i) lines.push_back(i == 1 ? "T" : "F");
    for (int i = 0; i < 40; ++i) lines.push_back("F");
    for (const char* v : {"200000", "5000", "-3000", "7", "4", "950"}) lines.push_back(v);
    return lines;
  }
  // Uses the same DataKey the game reads with; under another key the loader would not get these
  // lines back.
  void WriteState(const TStringList& lines) const {
    tools::WriteScrambledLines(dir.path(), kStatePath, lines, DataKey);
  }
  TStringList ReadState() const {
    auto bytes = tools::ReadUnscrambled(dir.path(), kStatePath, DataKey);
    return SplitLines(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }
  // Returns the bytes as stored, still scrambled, so that a test can tell whether a save touched
  // the file at all.
  std::string StateFileBytes() const { return dir.Read("MACHINES/Demo.CFG"); }

  testing_support::TempDir dir;
  TMainGame game;
};

TEST_F(MachineFiles, StateRoundTripWritesSettledCountersLampsAndCamera) {
  // A reference to the global, so it still shows the current state after GameState is assigned
  // anew below.
  TGameState& g = GameState;
  g.Credit = 1230;
  g.TargetCredit = 1250;  // a win still counting in is saved as it will end
  g.SpecialGamesLeft = 3;
  g.SpecialGamesTarget = 4;
  for (int i : {0, 2, 11}) g.LampRow.Lit[i] = 1;
  for (int i : {5, 39}) g.LadderLamps.Lit[i] = 1;
  // Saving rounds to the nearest thousandth: 212.3456 becomes 212346, while the pitch of 3.0004
  // becomes 3000.
  CameraDistance = 212.3456f;
  CameraYaw = -12.5f;
  CameraPitch = 3.0004f;
  CameraThirdValue = 1.5f;
  g.BetStep = 3;
  g.Jackpot = 777;
  // The flag picks the direction: false saves, true loads. LoadSaveHiscore takes its flag the same
  // way.
  game.LoadSaveMachineState(false);

  const TStringList lines = ReadState();
  ASSERT_EQ(lines.size(), 60u);
  EXPECT_EQ(lines[0], "1250");
  EXPECT_EQ(lines[1], "4");
  EXPECT_EQ(lines[2], "T");
  EXPECT_EQ(lines[3], "F");
  EXPECT_EQ(lines[13], "T");
  EXPECT_EQ(lines[19], "T");
  EXPECT_EQ(lines[53], "T");
  EXPECT_EQ((TStringList{lines.begin() + 54, lines.end()}),
            (TStringList{"212346", "-12500", "3000", "1500", "3", "777"}));
  EXPECT_EQ(StateFileBytes().find("1250\r\n"), std::string::npos) << "stored scrambled";

  // Cleared first, so that the values checked below can only have come from the file.
  GameState = TGameState{};
  game.LoadSaveMachineState(true);
  EXPECT_EQ(g.Credit, 1250);
  EXPECT_EQ(g.TargetCredit, 1250);
  EXPECT_EQ(g.SpecialGamesLeft, 4);
  EXPECT_EQ(g.SpecialGamesTarget, 4);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(g.LampRow.Lit[i], (i == 0 || i == 2 || i == 11) ? 1 : 0) << i;
  for (int i = 0; i < 40; ++i) EXPECT_EQ(g.LadderLamps.Lit[i], (i == 5 || i == 39) ? 1 : 0) << i;
  // Loading hands the camera over in the Saved variables, still in thousandths.
  EXPECT_EQ(SavedCameraDistance, 212346);
  EXPECT_EQ(SavedCameraYaw, -12500);
  EXPECT_EQ(SavedCameraPitch, 3000);
  EXPECT_EQ(SavedCameraThirdValue, 1500);
  EXPECT_EQ(g.BetStep, 3);
  EXPECT_EQ(g.PrevBetStep, 3);
  EXPECT_EQ(g.Jackpot, 777);
}

// A camera value beyond the range of its saved line is held at the line's
// end, and one that is not a number is saved as 0.
TEST_F(MachineFiles, CameraValuesOutsideTheSavedRangeAreHeld) {
  struct Case {
    float value;
    const char* saved;
  };
  const Case cases[] = {{1.0e30f, "2147483647"},
                        {-1.0e30f, "-2147483648"},
                        {std::numeric_limits<float>::infinity(), "2147483647"},
                        {std::numeric_limits<float>::quiet_NaN(), "0"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved);
    CameraYaw = c.value;
    CameraPitch = c.value;
    // On saving, the distance has a lower limit of its own but is not held at CameraDistanceMax:
    // 1.0e30 is written as 2147483647, not 300000. The upper limit is applied on loading.
    CameraDistance = c.value;
    game.LoadSaveMachineState(false);
    const TStringList lines = ReadState();
    ASSERT_EQ(lines.size(), 60u);
    EXPECT_EQ(lines[55], c.saved);
    EXPECT_EQ(lines[56], c.saved);
    // NaN compares false with every number, so it needs its own test. It is saved as 0 for yaw and
    // pitch, but as 150000 for the distance.
    const bool below_lowest = c.value < 150.0f || std::isnan(c.value);
    EXPECT_EQ(lines[54], below_lowest ? "150000" : c.saved) << "a distance below 150000 is saved as 150000";
  }
}

// The line count, the credit and the special games are strict: one fault there rejects the whole
// file, and the machine starts from its defaults instead of a mix of both.
TEST_F(MachineFiles, ShortOrDamagedStateReadsAsMissing) {
  struct Case {
    const char* name;
    // Changes a fresh copy of the good lines, so each case shows the effect of its own damage
    // alone.
    void (*spoil)(TStringList&);
  };
  const Case cases[] = {
      {"one line short", [](TStringList& l) { l.pop_back(); }},
      {"credit not a number", [](TStringList& l) { l[0] = "12a"; }},
      {"credit empty", [](TStringList& l) { l[0] = ""; }},
      {"special games above a word", [](TStringList& l) { l[1] = "70000"; }},
      {"special games negative", [](TStringList& l) { l[1] = "-1"; }},
      {"empty file", [](TStringList& l) { l.clear(); }},
  };
  for (bool jackpot : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (jackpot ? " (jackpot)" : ""));
      TStringList lines = GoodStateLines();
      c.spoil(lines);
      WriteState(lines);
      GameState = TGameState{};
      GameState.IsJackpotFamily = jackpot;
      GameState.JackpotStart = 250;
      // Lit before the load to show what a rejected file leaves behind: the ladder lamp stays on,
      // while the lamp-row lamp goes out although the good lines also have it lit.
      GameState.LadderLamps.Lit[7] = 1;
      GameState.LampRow.Lit[1] = 1;
      ASSERT_NO_THROW(game.LoadSaveMachineState(true));
      EXPECT_EQ(GameState.Credit, 0);
      EXPECT_EQ(GameState.TargetCredit, 0);
      EXPECT_EQ(GameState.SpecialGamesLeft, 0);
      EXPECT_EQ(GameState.SpecialGamesTarget, 0);
      EXPECT_EQ(GameState.LampRow.Lit[1], 0);
      EXPECT_EQ(GameState.LadderLamps.Lit[7], 1) << "ladder lamps keep their state";
      EXPECT_EQ(SavedCameraDistance, 300000);
      EXPECT_EQ(SavedCameraYaw, 0);
      // The default pitch depends on the machine family, which is why every case runs twice.
      EXPECT_EQ(SavedCameraPitch, jackpot ? 17000 : 0);
      EXPECT_EQ(GameState.Jackpot, 250);
      // A jackpot machine picks its bet step by another rule, checked in
      // JackpotMachineStartsAtAFixedBetStep.
      if (!jackpot) {
        EXPECT_EQ(GameState.BetStep, 1);
      }
    }
  }
}

TEST_F(MachineFiles, GarbledBytesReadAsMissing) {
  // Written directly, without the scrambler, so unscrambling does not yield a valid state. The
  // length is given explicitly: 3 + 7 + 2 + 1 = 13 bytes.
  dir.Write("MACHINES/Demo.CFG", std::string("\x01\xFF\x80garbage\r\n\x7F", 13));
  GameState.Credit = 55;
  ASSERT_NO_THROW(game.LoadSaveMachineState(true));
  EXPECT_EQ(GameState.Credit, 0);
  EXPECT_EQ(SavedCameraDistance, 300000);
}

TEST_F(MachineFiles, LenientLinesTakeTheirDefaultsAndTheDistanceIsHeldInItsRange) {
  struct Case {
    int line;
    const char* text;
    int32_t distance, yaw, bet_step, jackpot;
  };
  const Case cases[] = {
      {54, "50000", 150000, 5000, 4, 950},  {54, "999999", 300000, 5000, 4, 950},
      {54, "abc", 300000, 5000, 4, 950},    {55, "1.5", 200000, 0, 4, 950},
      {58, "x", 200000, 5000, 1, 950},      {58, "300", 200000, 5000, 1, 950},
      {59, "", 200000, 5000, 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.line) + " = '" + c.text + "'");
    TStringList lines = GoodStateLines();
    lines[c.line] = c.text;
    WriteState(lines);
    GameState = TGameState{};
    game.LoadSaveMachineState(true);
    EXPECT_EQ(GameState.Credit, 1200) << "the strict lines stand";
    EXPECT_EQ(GameState.SpecialGamesLeft, 2);
    EXPECT_EQ(GameState.LampRow.Lit[1], 1);
    EXPECT_EQ(SavedCameraDistance, c.distance);
    EXPECT_EQ(SavedCameraYaw, c.yaw);
    EXPECT_EQ(SavedCameraPitch, -3000);
    EXPECT_EQ(GameState.BetStep, c.bet_step);
    EXPECT_EQ(GameState.Jackpot, c.jackpot);
  }
}

// With steps 2 and 5 enabled, a jackpot start of 100 selects step 5 and a start of 0 selects step
// 2. The step 4 in the file is ignored both times.
TEST_F(MachineFiles, JackpotMachineStartsAtAFixedBetStep) {
  WriteState(GoodStateLines());  // says bet step 4
  for (auto [jackpot_start, expected] : {std::pair{100, 5}, std::pair{0, 2}}) {
    GameState = TGameState{};
    GameState.IsJackpotFamily = 1;
    GameState.BetStepEnabled[2] = 1;
    GameState.BetStepEnabled[5] = 1;
    GameState.JackpotStart = jackpot_start;
    game.LoadSaveMachineState(true);
    EXPECT_EQ(GameState.BetStep, expected) << jackpot_start;
    EXPECT_EQ(GameState.PrevBetStep, expected);
  }
}

TEST_F(MachineFiles, ScriptCompetitionAndSimulationNeverReachTheSavedState) {
  WriteState(GoodStateLines());
  const std::string before = StateFileBytes();
  // Differs from the 1200 in the file, so a save that went through would change the bytes.
  GameState.Credit = GameState.TargetCredit = 9999;

  GameState.ScriptActive = 1;
  game.LoadSaveMachineState(false);
  EXPECT_EQ(StateFileBytes(), before);
  GameState.ScriptActive = 0;

  CompetitionMode = 1;
  game.LoadSaveMachineState(false);
  EXPECT_EQ(StateFileBytes(), before);
  CompetitionMode = 0;

  // During a simulation a save writes the machine as it was when it began.
  GameState.Credit = GameState.TargetCredit = 400;
  GameState.LadderLamps.Lit[3] = 1;
  // Takes the snapshot that saves use until EndSimulation. Credit 400 and ladder lamp 3 belong to
  // it; the changes that follow must reach neither the file nor the restored machine.
  TMainGame::BeginSimulation();
  GameState.Credit = GameState.TargetCredit = 5;
  GameState.SpecialGamesLeft = GameState.SpecialGamesTarget = 9;
  GameState.LadderLamps.Lit[3] = 0;
  GameState.LampRow.Lit[4] = 1;
  game.LoadSaveMachineState(false);
  TStringList lines = ReadState();
  EXPECT_EQ(lines[0], "400");
  EXPECT_EQ(lines[1], "0");
  EXPECT_EQ(lines[6], "F");
  EXPECT_EQ(lines[14 + 3], "T");
  TMainGame::EndSimulation();
  EXPECT_EQ(GameState.Credit, 400);
  EXPECT_EQ(GameState.SpecialGamesTarget, 0);
  EXPECT_EQ(GameState.LampRow.Lit[4], 0);
  EXPECT_EQ(GameState.LadderLamps.Lit[3], 1);
  EXPECT_FALSE(TMainGame::SimulationHeld());
}

TEST_F(MachineFiles, OldStateSurvivesAnInterruptedSave) {
  WriteState(GoodStateLines());
  const std::string before = StateFileBytes();
  // A crash mid-write leaves a half temporary file; a later save cannot even
  // create its temporary file. Neither touches the state file.
  dir.Write("MACHINES/Demo.CFG.tmp1", "12");
  // The save writes to a temporary file named after the state file and the process id. A directory
  // of that name blocks it, and the child folder keeps that directory from being removed like a
  // plain file.
  const auto blocked = dir.path() / "MACHINES" / ("Demo.CFG.tmp" + std::to_string(::getpid()));
  std::filesystem::create_directories(blocked / "x");
  GameState.Credit = GameState.TargetCredit = 1;
  ASSERT_NO_THROW(game.LoadSaveMachineState(false));
  EXPECT_EQ(StateFileBytes(), before);
  game.LoadSaveMachineState(true);
  EXPECT_EQ(GameState.Credit, 1200);
}

// ---- High scores ----

TEST_F(MachineFiles, CompetitionHiscoreRoundTripWithMoneyCapped) {
  std::string text;
  game.LoadSaveHiscore(false, text);  // no new high score: nothing written
  EXPECT_FALSE(FileExists("MACHINES\\Demo.HI"));
  game.LoadSaveHiscore(true, text);
  EXPECT_EQ(text, "0 / --.--.--");

  CompetitionNewHiscore = 1;
  CompetitionGameNo = 40;
  // Above the cap: the file must hold 9000.
  CompetitionEndMoney = 9500;
  CompetitionPoints = 321;
  game.LoadSaveHiscore(false, text);
  // The file has four lines: games, money, points and date. The text shown is built from the last
  // two.
  auto bytes = tools::ReadUnscrambled(dir.path(), "MACHINES\\Demo.HI", DataKey);
  TStringList lines = SplitLines(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ((TStringList{lines[0], lines[1], lines[2]}), (TStringList{"40", "9000", "321"}));
  EXPECT_EQ(lines[3], ShortDateString());

  CompetitionHiscoreGames = CompetitionHiscorePoints = 0;
  CompetitionHiscoreMoney = 0;
  game.LoadSaveHiscore(true, text);
  EXPECT_EQ(CompetitionHiscoreGames, 40);
  EXPECT_EQ(CompetitionHiscoreMoney, 9000);
  EXPECT_EQ(CompetitionHiscorePoints, 321);
  EXPECT_EQ(text, "321 / " + ShortDateString());
}

TEST_F(MachineFiles, DamagedCompetitionHiscoreReadsAsMissingOrLenient) {
  struct Case {
    TStringList lines;
    int games, points;
    std::string text;
  };
  const Case cases[] = {
      {{"12", "300", "99"}, 0, 0, "0 / --.--.--"},               // short
      {{"12", "300", "70000", "d"}, 0, 0, "0 / --.--.--"},       // points beyond a word
      {{"-5", "300", "99", "d"}, 0, 0, "0 / --.--.--"},          // negative games
      {{"x", "300", "99", "01.02.03"}, 0, 99, "99 / 01.02.03"},  // not a number reads 0
  };
  for (const Case& c : cases) {
    tools::WriteScrambledLines(dir.path(), "MACHINES\\Demo.HI", c.lines, DataKey);
    // No case expects 7, so a value left over from before the load would be noticed.
    CompetitionHiscoreGames = CompetitionHiscorePoints = 7;
    std::string text;
    ASSERT_NO_THROW(game.LoadSaveHiscore(true, text));
    EXPECT_EQ(CompetitionHiscoreGames, c.games);
    EXPECT_EQ(CompetitionHiscorePoints, c.points);
    EXPECT_EQ(text, c.text);
  }
}

TEST_F(MachineFiles, NoHiscoreIsWrittenWhileATestScriptRuns) {
  GameState.ScriptActive = 1;
  // A new high score is waiting, so only the running script can hold the save back.
  CompetitionNewHiscore = 1;
  std::string text;
  game.LoadSaveHiscore(false, text);
  EXPECT_FALSE(FileExists("MACHINES\\Demo.HI"));
}

TEST_F(MachineFiles, JackpotHiscoreTextShowsTheSign) {
  GameState.IsJackpotFamily = 1;
  std::string text;
  game.LoadSaveHiscore(true, text);
  EXPECT_EQ(text, "$0.00 / --.--.--");
  // Amounts are in cents. The sign goes before the dollar sign, and the cents keep two digits:
  // -1234 gives -$12.34 and 5 gives $0.05.
  for (auto [cents, money] : {std::pair{-1234, "-$12.34"}, std::pair{5, "$0.05"}, std::pair{123456, "$1234.56"}}) {
    Hiscore = cents;
    JackpotNewHiscore = 1;
    game.LoadSaveHiscore(false, text);
    Hiscore = 0;
    game.LoadSaveHiscore(true, text);
    EXPECT_EQ(Hiscore, cents);
    EXPECT_EQ(text, std::string(money) + " / " + ShortDateString());
  }
}

// ---- Test script ----

TEST_F(MachineFiles, ScriptSetsStartValuesAndTheStopsOfItsLines) {
  // Four lines of start values, then one line per game with two digits for each reel: 230007 means
  // stops 23, 0 and 7. Flags may be in either case, lamps beyond a short line stay dark, and text
  // after the six digits is ignored.
  dir.Write("MACHINES/Demo.cht", "1230\r\n5\r\nTtF\r\nfffT\r\n010203\r\n230007 first games\n");
  game.LoadScriptFile();
  TGameState& g = GameState;
  ASSERT_EQ(g.ScriptActive, 1);
  // Counts from 0, so 4 is the first game line after the four start values.
  EXPECT_EQ(g.ScriptLine, 4);
  EXPECT_EQ(g.Credit, 1230);
  EXPECT_EQ(g.TargetCredit, 1230);
  EXPECT_EQ(g.SpecialGamesLeft, 5);
  EXPECT_EQ(g.SpecialGamesTarget, 5);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(g.LampRow.Lit[i], i < 2 ? 1 : 0) << i;
  for (int i = 0; i < 40; ++i) EXPECT_EQ(g.LadderLamps.Lit[i], i == 3 ? 1 : 0) << i;

  // Reels stop left, right, middle; reel 2 moves on to the next line.
  EXPECT_EQ(game.NextReelStop(1), 1);
  EXPECT_EQ(game.NextReelStop(3), 3);
  EXPECT_EQ(game.NextReelStop(2), 2);
  EXPECT_EQ(g.ScriptLine, 5);
  CompetitionMode = 1;  // reel 3 draws at random in a Competition
  RandSeed = 77;
  // Random draws from RandSeed, so putting the seed back and drawing again shows which number
  // NextReelStop must have used.
  uint32_t seed = RandSeed;
  const uint8_t drawn = game.NextReelStop(3);
  RandSeed = seed;
  EXPECT_EQ(drawn, Random(24));
  CompetitionMode = 0;
  EXPECT_EQ(game.NextReelStop(1), 23);
  // The random draw did not use up the line: reel 3 still finds its 07 here.
  EXPECT_EQ(game.NextReelStop(3), 7);
  EXPECT_EQ(game.NextReelStop(2), 0);
  // The lines are used up: random stops from here on.
  EXPECT_EQ(g.ScriptLine, 6);
  RandSeed = seed = 99;
  const uint8_t random_stop = game.NextReelStop(2);
  RandSeed = seed;
  EXPECT_EQ(random_stop, Random(24));
  EXPECT_EQ(g.ScriptLine, 6);
}

TEST_F(MachineFiles, ScriptWithABadLineIsRefusedWhole) {
  struct Case {
    const char* file;
    const char* line;
  };
  const Case cases[] = {
      {"100\r\n0\r\nF\r\n", "line 4"},
      {"1x0\r\n0\r\nF\r\nF\r\n010203\r\n", "line 1"},
      {"100\r\n70000\r\nF\r\nF\r\n", "line 2"},
      {"100\r\n0\r\nF\r\nF\r\n010203\r\n01020\r\n", "line 6"},
      {"100\r\n0\r\nF\r\nF\r\n01 203\r\n", "line 5"},
      {"100\r\n0\r\nF\r\nF\r\n012403\r\n", "line 5"},  // reel 2 has 24 symbols: 0..23
      {"100\r\n0\r\nF\r\nF\r\n010203\r\n\r\n010203\r\n", "line 6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    dir.Write("MACHINES/Demo.cht", c.file);
    // Set so that a refusal has something to change and something to keep: ScriptActive must drop
    // to 0, while the credit stays at 40.
    GameState.Credit = GameState.TargetCredit = 40;
    GameState.ScriptActive = 1;
    ::testing::internal::CaptureStderr();
    ASSERT_NO_THROW(game.LoadScriptFile());
    const std::string message = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(GameState.ScriptActive, 0);
    EXPECT_EQ(GameState.Credit, 40) << "nothing of a refused script is used";
    EXPECT_NE(message.find("MACHINES\\Demo.cht"), std::string::npos) << message;
    EXPECT_NE(message.find(c.line), std::string::npos) << message;
  }
  std::filesystem::remove(dir.path() / "MACHINES" / "Demo.cht");
  GameState.ScriptActive = 1;
  game.LoadScriptFile();
  EXPECT_EQ(GameState.ScriptActive, 0) << "no script, no test mode";
}

TEST_F(MachineFiles, ScriptLineNeverPassesItsByte) {
  std::string file = "0\r\n0\r\nF\r\nF\r\n";
  // Gives 304 lines, more than a byte can count, so the script still has lines left when
  // ScriptLine reaches 255.
  for (int i = 0; i < 300; ++i) file += "010203\r\n";
  dir.Write("MACHINES/Demo.cht", file);
  game.LoadScriptFile();
  GameState.ScriptLine = 254;
  EXPECT_EQ(game.NextReelStop(2), 2);
  EXPECT_EQ(GameState.ScriptLine, 255);
  // Each call for reel 2 would move on one line. Past 255 a byte wraps to 0, which would point
  // back at the start values, so the counter has to stay where it is.
  for (int i = 0; i < 3; ++i) ASSERT_NO_THROW(game.NextReelStop(2));
  EXPECT_EQ(GameState.ScriptLine, 255);
}

}  // namespace
