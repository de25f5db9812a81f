// The machine's own files beside its definition: the machine state (.CFG), the
// high score (.SHI for jackpot machines, .HI for special-games machines), both
// scrambled, and the optional plain-text test script (.cht) that fixes the
// reel stops of a special-games machine.
//
// Saved files are replaced through a temporary file, so an interrupted save
// leaves the old file. A state or high-score file that is short or whose
// strictly read lines do not convert is taken as missing: the defaults apply
// and the start goes on. A test script with a bad line is refused as a whole
// with a message naming the line, and the machine plays with random stops.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <optional>

#include "engine/u_Encrypt.h"
#include "game/u_MainGame.h"
#include "game/u_Variables.h"
#include "platform/files.h"

float CameraThirdValue;
TInteger SavedCameraDistance;
TInteger SavedCameraYaw;
TInteger SavedCameraPitch;
TInteger SavedCameraThirdValue;

namespace {

constexpr int kStateLineCount = 60;
constexpr int kFirstRowLampLine = 2;
constexpr int kFirstLadderLampLine = 14;
constexpr int kDistanceLine = 54;
constexpr int kRowLamps = 12;
constexpr int kLadderLamps = 40;
constexpr int32_t kLowestSavedDistance = 150000;
constexpr int32_t kHiscoreMoneyLimit = 9000;
const char* const kNoDate = "--.--.--";

// The selected MachineList entry without the ".txt" of the definition.
std::string MachineBaseName() {
  if (SelectedMachine >= MachineList.size())
    throw EListError("List index out of bounds (" + IntToStr(SelectedMachine) + ") in MachineList");
  const std::string& entry = MachineList[SelectedMachine];
  return entry.size() > 4 ? entry.substr(0, entry.size() - 4) : std::string();
}

std::optional<int32_t> ReadInt(const std::string& text) {
  int32_t value = 0;
  if (!TryStrToInt(text, value)) return std::nullopt;
  return value;
}

int32_t ReadIntOr(const std::string& text, int32_t fallback) { return ReadInt(text).value_or(fallback); }

// A scrambled list of lines, or nullopt when the file is missing or unreadable.
std::optional<TStringList> LoadScrambled(const std::string& path) {
  if (!FileExists(path)) return std::nullopt;
  TStringList lines;
  try {
    TEncrypt::LoadStrings(path, TEncrypt::Unscramble, lines, DataKey, false, true);
  } catch (const EFOpenError&) {
    return std::nullopt;
  }
  return lines;
}

// A failed save keeps the old file; the game goes on with the values in memory.
void SaveScrambled(const std::string& path, const TStringList& lines) {
  try {
    TEncrypt::SaveStrings(path, TEncrypt::Scramble, lines, DataKey, false, true);
  } catch (const EFCreateError& error) {
    std::cerr << "Could not save " << path << ": " << error.what() << "\n";
  }
}

// A camera value x 1000, rounded; a value beyond the saved line's range is held
// at its end (and one that is not a number saved as 0), so the conversion is
// always defined.
int32_t Thousandths(float value) {
  const double scaled = std::nearbyint(double(value) * 1000.0);
  if (std::isnan(scaled)) return 0;
  return static_cast<int32_t>(std::clamp(scaled, double(INT32_MIN), double(INT32_MAX)));
}

// ---- Machine state ----

struct TStoredState {
  int32_t Credit = 0;
  uint16_t SpecialGames = 0;
  bool RowLit[kRowLamps] = {};
  bool LadderLit[kLadderLamps] = {};
  int32_t Distance = 0;
  int32_t Yaw = 0;
  int32_t Pitch = 0;
  int32_t Third = 0;
  uint8_t BetStep = 1;
  int32_t Jackpot = 0;
};

int32_t ClampedDistance(int32_t distance) {
  const int32_t max = Thousandths(CameraDistanceMax);
  const int32_t min = Thousandths(CameraDistanceMin);
  if (distance > max) distance = max;
  if (distance < min) distance = min;
  return distance;
}

// The stored state, or nullopt for a short file or a bad credit or special-games line.
std::optional<TStoredState> ParseState(const TStringList& lines) {
  if (lines.size() < kStateLineCount) return std::nullopt;
  TStoredState s;
  auto credit = ReadInt(lines[0]);
  auto special = ReadInt(lines[1]);
  if (!credit || !special || *special < 0 || *special > 65535) return std::nullopt;
  s.Credit = *credit;
  s.SpecialGames = static_cast<uint16_t>(*special);
  for (int i = 0; i < kRowLamps; ++i) s.RowLit[i] = lines[kFirstRowLampLine + i] == "T";
  for (int i = 0; i < kLadderLamps; ++i) s.LadderLit[i] = lines[kFirstLadderLampLine + i] == "T";
  s.Distance = ClampedDistance(ReadIntOr(lines[kDistanceLine], Thousandths(CameraDistanceMax)));
  s.Yaw = ReadIntOr(lines[55], 0);
  s.Pitch = ReadIntOr(lines[56], 0);
  s.Third = ReadIntOr(lines[57], 0);
  const int32_t bet_step = ReadIntOr(lines[58], 1);
  s.BetStep = bet_step >= 0 && bet_step <= 255 ? static_cast<uint8_t>(bet_step) : 1;
  s.Jackpot = ReadIntOr(lines[59], 0);
  return s;
}

TStoredState DefaultState() {
  TStoredState s;
  for (int i = 0; i < kLadderLamps; ++i) s.LadderLit[i] = GameState.LadderLamps.Lit[i] != 0;  // kept
  s.Distance = Thousandths(CameraDistanceMax);
  s.Pitch = GameState.IsJackpotFamily ? 17000 : 0;
  s.Jackpot = GameState.JackpotStart;
  return s;
}

void ApplyState(const TStoredState& s) {
  TGameState& g = GameState;
  g.Credit = s.Credit;
  g.TargetCredit = s.Credit;
  g.SpecialGamesLeft = s.SpecialGames;
  g.SpecialGamesTarget = s.SpecialGames;
  for (int i = 0; i < kRowLamps; ++i) g.LampRow.Lit[i] = s.RowLit[i] ? 1 : 0;
  for (int i = 0; i < kLadderLamps; ++i) g.LadderLamps.Lit[i] = s.LadderLit[i] ? 1 : 0;
  SavedCameraDistance = s.Distance;
  SavedCameraYaw = s.Yaw;
  SavedCameraPitch = s.Pitch;
  SavedCameraThirdValue = s.Third;
  g.BetStep = s.BetStep;
  g.Jackpot = s.Jackpot;
}

// A jackpot machine starts at its highest enabled bet step when it has a
// progressive jackpot, else at its lowest; with no step enabled it stays.
void ChooseStartBetStep() {
  TGameState& g = GameState;
  for (int i = 1; i <= 8; ++i) {
    const int step = g.JackpotStart >= 1 ? 9 - i : i;
    if (g.BetStepEnabled[step]) {
      g.BetStep = step;
      return;
    }
  }
}

// ---- The real machine kept aside during a simulation ----

struct TMachineSnapshot {
  int32_t Credit = 0;
  int32_t TargetCredit = 0;
  uint16_t SpecialGamesLeft = 0;
  uint16_t SpecialGamesTarget = 0;
  uint16_t SpecialGamesPending = 0;
  RArray<TByte, 0, 11> RowLit;
  RArray<TByte, 0, 39> LadderLit;
  int32_t Jackpot = 0;
  RArray<TByte, 1, 5> ReelStops;
  RArray<float, 1, 5> ReelAngles;
};

TMachineSnapshot CurrentMachine() {
  const TGameState& g = GameState;
  TMachineSnapshot m;
  m.Credit = g.Credit;
  m.TargetCredit = g.TargetCredit;
  m.SpecialGamesLeft = g.SpecialGamesLeft;
  m.SpecialGamesTarget = g.SpecialGamesTarget;
  m.SpecialGamesPending = g.SpecialGamesPending;
  m.RowLit = g.LampRow.Lit;
  m.LadderLit = g.LadderLamps.Lit;
  m.Jackpot = g.Jackpot;
  m.ReelStops = g.ReelStops;
  m.ReelAngles = g.ReelAngles;
  return m;
}

std::optional<TMachineSnapshot> KeptMachine;

// The values a save writes: the counters' targets, so a count still running is
// stored as it will end; during a simulation the real machine kept aside.
TStringList StateLines() {
  const TMachineSnapshot m = KeptMachine ? *KeptMachine : CurrentMachine();
  TStringList lines;
  lines.reserve(kStateLineCount);
  lines.push_back(IntToStr(m.TargetCredit));
  lines.push_back(IntToStr(m.SpecialGamesTarget));
  for (int i = 0; i < kRowLamps; ++i) lines.push_back(m.RowLit[i] ? "T" : "F");
  for (int i = 0; i < kLadderLamps; ++i) lines.push_back(m.LadderLit[i] ? "T" : "F");
  int32_t distance = Thousandths(CameraDistance);
  if (distance < kLowestSavedDistance) distance = kLowestSavedDistance;
  lines.push_back(IntToStr(distance));
  lines.push_back(IntToStr(Thousandths(CameraYaw)));
  lines.push_back(IntToStr(Thousandths(CameraPitch)));
  lines.push_back(IntToStr(Thousandths(CameraThirdValue)));
  lines.push_back(IntToStr(GameState.BetStep));
  lines.push_back(IntToStr(m.Jackpot));
  return lines;
}

// ---- High scores ----

std::string MoneyText(int32_t cents) {
  const int64_t magnitude = std::llabs(static_cast<long long>(cents));
  std::string cents_text = IntToStr(magnitude % 100);
  if (cents_text.size() < 2) cents_text = "0" + cents_text;
  return std::string(cents < 0 ? "-" : "") + "$" + IntToStr(magnitude / 100) + "." + cents_text;
}

// A high-score number: not a number reads as 0, out of its range spoils the file.
std::optional<int32_t> HiscoreValue(const std::string& text, int32_t max) {
  const int32_t value = ReadIntOr(text, 0);
  if (value < 0 || value > max) return std::nullopt;
  return value;
}

void LoadJackpotHiscore(const std::string& path, std::string& text) {
  Hiscore = 0;
  auto lines = LoadScrambled(path);
  if (!lines || lines->size() < 2) return;
  Hiscore = ReadIntOr((*lines)[0], 0);
  text = (*lines)[1];
}

void LoadCompetitionHiscore(const std::string& path, std::string& text) {
  CompetitionHiscoreGames = 0;
  CompetitionHiscoreMoney = 0;
  CompetitionHiscorePoints = 0;
  auto lines = LoadScrambled(path);
  if (!lines || lines->size() < 4) return;
  auto games = HiscoreValue((*lines)[0], 65535);
  auto money = HiscoreValue((*lines)[1], 2147483647);
  auto points = HiscoreValue((*lines)[2], 65535);
  if (!games || !money || !points) return;
  CompetitionHiscoreGames = *games;
  CompetitionHiscoreMoney = *money;
  CompetitionHiscorePoints = *points;
  text = (*lines)[3];
}

// ---- Test script ----

struct TScriptProblem {
  size_t Line;
  std::string Reason;
};

bool IsDigits(const std::string& text, size_t from, size_t count) {
  if (text.size() < from + count) return false;
  for (size_t i = from; i < from + count; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

// The first bad line of a test script, if any.
std::optional<TScriptProblem> CheckScript(const TStringList& lines) {
  if (lines.size() < 4) return TScriptProblem{lines.size(), "the four header lines are incomplete"};
  auto credit = ReadInt(lines[0]);
  if (!credit || *credit < 0) return TScriptProblem{0, "the credit is not a number of 0 or more"};
  auto special = ReadInt(lines[1]);
  if (!special || *special < 0 || *special > 65535)
    return TScriptProblem{1, "the special games are not a number from 0 to 65535"};
  for (size_t n = 4; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    if (!IsDigits(line, 0, 6)) return TScriptProblem{n, "a game line needs six digits (reel 1, 2, 3)"};
    for (int reel = 1; reel <= 3; ++reel) {
      const int stop = (line[2 * reel - 2] - '0') * 10 + (line[2 * reel - 1] - '0');
      if (stop >= GameState.SymbolsPerReel[reel])
        return TScriptProblem{n, "the stop of reel " + IntToStr(reel) + " lies beyond its " +
                                     IntToStr(GameState.SymbolsPerReel[reel]) + " symbols"};
    }
  }
  return std::nullopt;
}

bool LampCharLit(const std::string& line, size_t i) {
  return i < line.size() && (line[i] == 'T' || line[i] == 't');
}

// A loaded script sets the machine anew, as a loaded state does.
void ApplyScript(const TStringList& lines) {
  TGameState& g = GameState;
  KeptMachine.reset();
  g.ScriptLines = lines;
  g.ScriptActive = 1;
  g.ScriptLine = 4;
  g.Credit = StrToInt(lines[0]);
  g.TargetCredit = g.Credit;
  g.SpecialGamesLeft = StrToInt(lines[1]);
  g.SpecialGamesTarget = g.SpecialGamesLeft;
  for (int i = 0; i < kRowLamps; ++i) g.LampRow.Lit[i] = LampCharLit(lines[2], i) ? 1 : 0;
  for (int j = 0; j < kLadderLamps; ++j) g.LadderLamps.Lit[j] = LampCharLit(lines[3], j) ? 1 : 0;
}

}  // namespace

std::string TMainGame::MachineFileName(const std::string& Extension) {
  return "MACHINES\\" + MachineBaseName() + Extension;
}

void TMainGame::LoadSaveMachineState(bool Load) {
  const std::string path = MachineFileName(".CFG");
  if (!Load) {
    // A test script's or a Competition's values never reach the real state.
    if (GameState.ScriptActive || CompetitionMode) return;
    SaveScrambled(path, StateLines());
    return;
  }
  KeptMachine.reset();  // what is loaded is the real machine
  std::optional<TStoredState> stored;
  if (auto lines = LoadScrambled(path)) stored = ParseState(*lines);
  ApplyState(stored ? *stored : DefaultState());
  if (GameState.IsJackpotFamily) ChooseStartBetStep();
  GameState.PrevBetStep = GameState.BetStep;
}

// The simulation starts from the settled machine and plays without a cash-out.
void TMainGame::BeginSimulation() {
  TGameState& g = GameState;
  KeptMachine = CurrentMachine();
  g.Credit = g.TargetCredit;
  g.SpecialGamesLeft = g.SpecialGamesTarget;
  g.CashOutRequest = 0;
}

void TMainGame::EndSimulation() {
  if (!KeptMachine) return;
  const TMachineSnapshot& m = *KeptMachine;
  TGameState& g = GameState;
  g.Credit = m.Credit;
  g.TargetCredit = m.TargetCredit;
  g.SpecialGamesLeft = m.SpecialGamesLeft;
  g.SpecialGamesTarget = m.SpecialGamesTarget;
  g.SpecialGamesPending = m.SpecialGamesPending;
  g.LampRow.Lit = m.RowLit;
  g.LadderLamps.Lit = m.LadderLit;
  g.Jackpot = m.Jackpot;
  g.ReelStops = m.ReelStops;
  g.ReelAngles = m.ReelAngles;
  for (int k = 1; k <= 5; ++k) g.ReelSpinning[k] = 0;
  for (int k = 1; k <= 4; ++k) g.ReelStopArmed[k] = 0;
  g.RiskStep = 0;
  g.RiskWin = 0;
  g.RiskCounter = 0;
  g.CashOutRequest = 0;
  KeptMachine.reset();
}

bool TMainGame::SimulationHeld() { return KeptMachine.has_value(); }

void TMainGame::LoadSaveHiscore(bool Load, std::string& Text) {
  Text = kNoDate;
  if (GameState.IsJackpotFamily) {
    const std::string path = MachineFileName(".SHI");
    if (Load) {
      LoadJackpotHiscore(path, Text);
    } else if (JackpotNewHiscore && !GameState.ScriptActive) {
      SaveScrambled(path, {IntToStr(Hiscore), ShortDateString()});
    }
    Text = MoneyText(Hiscore) + " / " + Text;
    return;
  }
  const std::string path = MachineFileName(".HI");
  if (Load) {
    LoadCompetitionHiscore(path, Text);
  } else if (CompetitionNewHiscore && !GameState.ScriptActive) {
    const int32_t money = CompetitionEndMoney > kHiscoreMoneyLimit ? kHiscoreMoneyLimit : int32_t(CompetitionEndMoney);
    SaveScrambled(path, {IntToStr(CompetitionGameNo), IntToStr(money), IntToStr(CompetitionPoints),
                         ShortDateString()});
  }
  Text = IntToStr(CompetitionHiscorePoints) + " / " + Text;
}

void TMainGame::LoadScriptFile() {
  const std::string path = MachineFileName(".cht");
  GameState.ScriptActive = 0;
  if (!FileExists(path)) return;
  TStringList lines;
  try {
    const std::vector<uint8_t> bytes = ReadWholeFile(path);
    lines = SplitLines(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  } catch (const EFOpenError& error) {
    std::cerr << "Test script " << path << " not read: " << error.what() << "\n";
    return;
  }
  if (auto problem = CheckScript(lines)) {
    std::cerr << "Test script " << path << " refused, line " << problem->Line + 1 << ": " << problem->Reason
              << "; the machine plays with random stops\n";
    return;
  }
  ApplyScript(lines);
}

// The stop of reel k when it stops: the test script's while it has a game line
// left (reel 2 moves it on to the next line), else a random one. Reel 3 draws
// at random during a Competition. A ScriptLine of 255 counts as used up, so the
// counter never passes its byte.
uint8_t TMainGame::NextReelStop(int k) {
  TGameState& g = GameState;
  const bool scripted = g.ScriptActive && g.ScriptLine < 255 && g.ScriptLine < g.ScriptLines.size() &&
                        !(k == 3 && CompetitionMode);
  if (!scripted) return static_cast<uint8_t>(Random(g.SymbolsPerReel[k]));
  const std::string& line = g.ScriptLines[g.ScriptLine];
  if (k == 2) g.ScriptLine += 1;
  // The lines were checked when the script was loaded; a stop that does not
  // fit the machine loaded since then is drawn at random.
  const size_t at = static_cast<size_t>(2 * (k - 1));
  if (!IsDigits(line, at, 2)) return static_cast<uint8_t>(Random(g.SymbolsPerReel[k]));
  const int stop = (line[at] - '0') * 10 + (line[at + 1] - '0');
  if (stop >= g.SymbolsPerReel[k]) return static_cast<uint8_t>(Random(g.SymbolsPerReel[k]));
  return static_cast<uint8_t>(stop);
}
