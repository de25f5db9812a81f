// Win evaluation of both families: the reel window, the line rules, the win
// table, the special-games lamps and ladder, the risk-ladder preparation and
// the odds record.
#include <algorithm>
#include <cstdlib>

#include "game/u_MainGame.h"

namespace {

constexpr int Joker = 91;
constexpr int JackpotResult = 89;
constexpr int UnusedGroup = 99;

// Wins and codes are bytes: a value outside raises the range error.
int AsByte(int64_t value, const char* what) {
  if (value < 0 || value > 255) RaiseRangeError(what, value, 0, 255);
  return static_cast<int>(value);
}

int StripEntry(int strip, int stop) {
  return static_cast<int>(static_cast<uint32_t>(GameState.ReelStrips[strip][stop]));
}

// The lines of one evaluation: upper, lower and joker line, and whether the
// upper or lower line was made with the joker on reel 2.
struct TLines {
  int Upper = 0, Lower = 0, Joker = 0;
  bool UpperWithJoker = false, LowerWithJoker = false;
};

void TwoLineRule(const TReelWindow& w, TLines& lines) {
  const bool joker = w.Reel2 == Joker;
  auto line = [&](int first, int& win, bool& withJoker) {
    if ((first == w.Reel3Upper || first == w.Reel3Lower) && (w.Reel2 == first || joker)) {
      win = AsByte(first, "line win");
      withJoker = joker;
    }
  };
  line(w.Reel1Upper, lines.Upper, lines.UpperWithJoker);
  line(w.Reel1Lower, lines.Lower, lines.LowerWithJoker);
}

void PairsAndTriplesRule(const TReelWindow& w, TLines& lines) {
  const int a = w.Reel1Upper, b = w.Reel2, c = w.Reel3Upper;
  if (a == c && c != b) lines.Upper = AsByte(a, "pair win");
  else if (a == b && b != c) lines.Upper = AsByte(a, "pair win");
  else if (b == c && c != a) lines.Upper = AsByte(b, "pair win");
  else if (a == b && b == c) lines.Upper = AsByte(3 * int64_t(a), "triple win");
  lines.Lower = 0;
  lines.Joker = 0;
}

bool DigitMatches(int64_t digit, int code) { return digit == 0 || digit == code; }

// Kind 2: E = d1 d2 d3 vv, reel 1's digit takes everything above the others.
void WinTableThreeReels(const TReelWindow& w, TLines& lines) {
  for (int i = 0; i < 30; ++i) {
    const int64_t e = GameState.WinTable[i];
    const int64_t v = e % 100;
    if (DigitMatches(e / 10000, w.Reel1Upper) && DigitMatches((e / 1000) % 10, w.Reel2) &&
        DigitMatches((e / 100) % 10, w.Reel3Upper) && v > lines.Upper)
      lines.Upper = static_cast<int>(v);
  }
}

// Kind 3: E = d1 d2 .. dn vvv for n = ReelCount reels; 89 is the jackpot and
// holds against every other value.
void WinTableJackpot(const TReelWindow& w, TLines& lines) {
  const int reels = GameState.ReelCount;
  if (reels < 3 || reels > 5) return;
  // Codes of reels 1..5; reels 4 and 5 stand in the places of reel 1 lower and reel 3 lower.
  const int codes[5] = {w.Reel1Upper, w.Reel2, w.Reel3Upper, w.Reel1Lower, w.Reel3Lower};
  for (int i = 0; i < 30; ++i) {
    const int32_t e = GameState.WinTable[i];
    if (e == 0) continue;  // an empty entry matches every window with nothing
    bool match = true;
    int32_t scale = 1000;
    for (int r = reels - 1; r >= 0 && match; --r) {
      const int32_t digit = r == 0 ? e / scale : (e / scale) % 10;
      match = DigitMatches(digit, codes[r]);
      if (r > 0) scale *= 10;
    }
    if (!match) continue;
    const int32_t v = e % 1000;
    if (v == JackpotResult) lines.Upper = JackpotResult;
    else if (lines.Upper != JackpotResult && v > lines.Upper) lines.Upper = AsByte(v, "win table value");
  }
  GameState.JackpotHit = lines.Upper == JackpotResult ? 1 : 0;
}

void ApplyLineRules(const TReelWindow& w, TLines& lines) {
  switch (static_cast<int>(GameState.MachineType)) {
    case 0: TwoLineRule(w, lines); break;
    case 1: PairsAndTriplesRule(w, lines); break;
    case 2: WinTableThreeReels(w, lines); break;
    case 3: WinTableJackpot(w, lines); break;
    default: break;  // no line rule: such a machine never wins
  }
}

// The code of the window's best line, for the odds calculator.
int OddsCode(const TLines& lines) {
  int code = std::max(lines.Upper, lines.Lower);
  if (lines.Lower == 0) code = std::max(code, lines.Joker);
  return code;
}

// ---- Lamp row, ladder and special-games entries --------------------------------

// Lamps first..last of lamp group g; false for an unused or empty group.
bool LampGroupRange(int g, int& first, int& last) {
  last = GameState.LampRow.GroupEnd[g];
  if (last == UnusedGroup) return false;
  first = g == 0 ? 0 : GameState.LampRow.GroupEnd[g - 1] + 1;
  return last >= first;
}

bool LampGroupComplete(int g) {
  int first = 0, last = -1;
  if (!LampGroupRange(g, first, last)) return false;
  for (int i = first; i <= last; ++i)
    if (!GameState.LampRow.Lit[i]) return false;
  return true;
}

void SetPending(int64_t games) { GameState.SpecialGamesPending = std::clamp<int64_t>(games, 0, 65535); }
void AddPending(int64_t games) { SetPending(int64_t(GameState.SpecialGamesPending) + games); }

void StartBonusFieldIfEmpty(int64_t games) {
  if (games == 0 && GameState.HasBonusField && GameState.PlayState == 100) GameState.PlayState = 101;
}

// The lamp win W: the best lamp candidate, the joker only when nothing else lights.
int LampWin(const TLines& lines) {
  int upper = 0, lower = 0, joker = 0;
  for (int i = 0; i < GameState.LampCount; ++i) {
    const int c = GameState.LampRow.Code[i];
    const int a = std::abs(c);
    if (a == lines.Upper && lines.Upper > 0 && (c > 0 || !lines.UpperWithJoker)) upper = lines.Upper;
    if (a == lines.Lower && lines.Lower > 0 && (c > 0 || !lines.LowerWithJoker)) lower = lines.Lower;
    if (a == lines.Joker && lines.Joker > 0) joker = Joker;
  }
  int win = 0;
  for (int candidate : {upper, lower, joker})
    if (candidate != Joker) win = std::max(win, candidate);
  if (win == 0 && (upper == Joker || lower == Joker || joker == Joker)) win = Joker;
  return win;
}

void LightLampRow(int win) {
  for (int i = 0; i < GameState.LampCount; ++i)
    if (std::abs(int(GameState.LampRow.Code[i])) == win) GameState.LampRow.Lit[i] = 1;
  for (int g = 0; g < 4; ++g) {
    if (!LampGroupComplete(g)) continue;
    const int64_t v = static_cast<uint32_t>(GameState.LampRow.GroupValue[g]);
    SetPending(v % 100 == win ? (v % 100000) / 100 : v / 100000);
  }
}

void LightLadder(int win, bool jokerOnReel2) {
  const int left = GameState.SpecialGamesLeft;
  if (left <= 0) return;
  for (int i = 0; i < 40; ++i) {
    const int64_t e = static_cast<uint32_t>(GameState.LadderLamps.Entry[i]);
    const int64_t code = e % 100;
    if (e / 100000 != left || !((code == Joker && jokerOnReel2) || code == win)) continue;
    const int64_t games = (e % 100000) / 100;
    SetPending(games);
    GameState.LadderLamps.Lit[i] = 1;
    StartBonusFieldIfEmpty(games);
  }
}

void AddSpecialGameEntries(const TReelWindow& w, const TLines& lines) {
  const bool joker = w.Reel2 == Joker;
  for (int i = 0; i < 15; ++i) {
    const int64_t e = GameState.SpecialGameEntries[i];
    if (GameState.MachineType == 2) {
      if (DigitMatches(e / 100000, w.Reel1Upper) && DigitMatches((e / 10000) % 10, w.Reel2) &&
          DigitMatches((e / 1000) % 10, w.Reel3Upper))
        AddPending(e % 1000);
      continue;
    }
    const int64_t a = std::llabs(e);
    if (a < 1) continue;
    const int64_t code = a / 100;
    if (code != lines.Upper && code != lines.Lower && code != lines.Joker) continue;
    if (e < 0 && joker) continue;
    AddPending(a % 100);
    StartBonusFieldIfEmpty(a % 100);
  }
}

void UpdateLampsAndLadder(const TReelWindow& w, const TLines& lines) {
  const int win = LampWin(lines);
  LightLampRow(win);
  LightLadder(win, w.Reel2 == Joker);
  AddSpecialGameEntries(w, lines);
}

// ---- Result ----------------------------------------------------------------------

int SpecialLineValue(int code) {
  return code >= 91 && code <= 99 ? int(GameState.SpecialLineValues[code]) : code;
}

int BestScatterValue(const TReelWindow& w) {
  int best = 0;
  for (int code : {w.Reel1Upper, w.Reel1Lower, w.Reel3Upper, w.Reel3Lower, w.Reel2})
    if (code >= 92 && code <= 99) best = std::max(best, int(GameState.SpecialScatterValues[code]));
  return best;
}

int ResultOf(const TReelWindow& w, TLines& lines) {
  int result;
  if (GameState.IsJackpotFamily) {
    if (GameState.JackpotHit)
      lines.Upper = AsByte(int64_t(Random(GameState.JackpotMultiplierRange)) +
                               GameState.JackpotMultiplierBase,
                           "jackpot multiplier");
    result = lines.Upper;
  } else {
    result = std::max({SpecialLineValue(lines.Upper), SpecialLineValue(lines.Lower),
                       SpecialLineValue(lines.Joker)});
    result = std::max(result, BestScatterValue(w));
  }
  if (GameState.SpecialGamesLeft > 0 && (result > 0 || w.Reel2Flagged))
    result = GameState.SpecialGameWinValue;
  return result;
}

// ---- Payment and risk offer ----------------------------------------------------------

void PayBonusFieldGame(int result, bool realGame) {
  if (!realGame) return;  // pricing a window never moves money
  const int64_t amount = int64_t(result) * 10;
  if (TMainGame::InSimulation()) {
    SimulationMoney += amount;
  } else {
    GameState.Credit += amount;
    GameState.TargetCredit += amount;
  }
}

// The part of the win that lies above the highest ladder step not above it is
// paid at once; the rest stands on the ladder when it matches a step. Returns
// the remaining result.
int PrepareRiskLadder(int result, bool realGame) {
  const int count = GameState.RiskStepCount;
  const int64_t win = int64_t(result) * 10;
  int64_t paidAtOnce = -1;
  for (int i = 0; i < count && i < 24; ++i) {
    const int64_t rest = win - GameState.RiskStepValues[i];
    if (rest >= 0 && (paidAtOnce < 0 || rest < paidAtOnce)) paidAtOnce = rest;
  }
  if (paidAtOnce < 0) paidAtOnce = 0;  // no step at or below the win: nothing is paid aside
  // A step value below 0 would pay aside more than the win: the rest leaves
  // the byte range, and that must stop the game before any money moves.
  result = AsByte(int64_t(result) - paidAtOnce / 10, "win value after the pay-aside");
  if (realGame) {
    // Only whole win units leave the result, so only those are paid.
    const int64_t paid = paidAtOnce / 10 * 10;
    GameState.Credit += paid;
    GameState.TargetCredit += paid;
  }
  if (result <= 0) return result;
  const int half = count / 2;
  int step = 0;
  if (GameState.RiskStepValues[0] / 20 == result) {
    step = -1;
  } else if (GameState.RiskStepValues[half] / 20 == result) {
    step = -half - 1;
  } else {
    for (int i = 0; i < count && i < 24; ++i)
      if (GameState.RiskStepValues[i] / 10 == result) step = -(i + 2);
  }
  if (step != 0) {
    GameState.RiskStep = step;
    GameState.RiskWin = int64_t(result) * 10;
  }
  return result;
}

std::string OddsResultText(int result) {
  std::string text;
  if (GameState.IsJackpotFamily)
    text = GameState.JackpotHit ? "      JACKPOT     " : " X     " + IntToStr(result) + "         ";
  else
    text = "     " + IntToStr(int64_t(result) * 10) + "         ";
  return text.substr(0, 13);
}

void RecordOddsCode(int code) {
  if (OddsCalculation.Running) OddsCalculation.TrialCode = code;
  else OddsCalculation.TargetCode = code;
}

void RecordOddsResult(int result) {
  if (OddsCalculation.Running) {
    OddsCalculation.TrialResult = result;
  } else {
    OddsCalculation.TargetResult = result;
    Items[6].Caption = OddsResultText(result);
  }
}

}  // namespace

// ---- The reel window ------------------------------------------------------------------

TReelWindow ReadReelWindow() {
  TReelWindow w;
  const int e1 = StripEntry(0, GameState.ReelStops[1]);
  const int e2 = AsByte(StripEntry(1, GameState.ReelStops[2]), "reel 2 strip entry");
  const int e3 = StripEntry(2, GameState.ReelStops[3]);
  w.Reel1Upper = e1 / 100;
  w.Reel3Upper = e3 / 100;
  w.Reel2Flagged = e2 >= 100;
  w.Reel2 = e2 % 100;
  if (GameState.IsJackpotFamily) {
    w.Reel1Lower = StripEntry(0, GameState.ReelStops[4]) % 100;
    w.Reel3Lower = StripEntry(2, GameState.ReelStops[5]) % 100;
  } else {
    w.Reel1Lower = e1 % 100;
    w.Reel3Lower = e3 % 100;
  }
  return w;
}

// ---- TMainGame ----------------------------------------------------------------------------

uint8_t TMainGame::EvaluateWin(bool RealGame) {
  GameState.JackpotHit = 0;
  const TReelWindow w = ReadReelWindow();
  TLines lines;
  lines.Joker = w.Reel2 == Joker ? Joker : 0;
  ApplyLineRules(w, lines);
  if (ScreenMode == ScreenModeOdds) RecordOddsCode(OddsCode(lines));
  if (GameState.LampRowOn && RealGame) UpdateLampsAndLadder(w, lines);

  int result = ResultOf(w, lines);
  GameState.LastGameWon = result > 0 ? 1 : 0;
  GameState.RiskStep = 0;
  GameState.RiskWin = 0;
  GameState.RiskCounter = 0;

  if (GameState.PlayState == 101 && result > 0) {
    PayBonusFieldGame(result, RealGame);
  } else if (!GameState.IsJackpotFamily && GameState.RiskLadderOn && result > 0 &&
             GameState.SpecialGamesLeft <= GameState.RiskMaxSpecialGames && !InSimulation() &&
             GameState.RiskStepCount > 0) {
    result = PrepareRiskLadder(result, RealGame);
  }

  if (ScreenMode == ScreenModeOdds) RecordOddsResult(result);
  if (CompetitionMode && RealGame) CompetitionPoints += result;
  return static_cast<uint8_t>(result);
}

bool TMainGame::RiskStepExceedsLimit() {
  const int next = std::abs(int(GameState.RiskStep)) - 1;
  if (next < 0) RaiseRangeError("risk step", GameState.RiskStep, 1, 24);
  // At the top of the ladder there is no next step to exceed anything.
  if (next >= GameState.RiskStepCount || next > 23) return false;
  return GameState.RiskStepValues[next] / 1000 + int64_t(GameState.SpecialGamesTarget) >
         GameState.SpecialGamesMax;
}

void TMainGame::ClearCompletedLampGroups() {
  for (int g = 0; g < 4; ++g) {
    int first = 0, last = -1;
    if (!LampGroupComplete(g) || !LampGroupRange(g, first, last)) continue;
    for (int i = first; i <= last; ++i) GameState.LampRow.Lit[i] = 0;
  }
}

void TMainGame::UpdateSpecialGameLamps(bool UseTarget) {
  const int count = UseTarget ? GameState.SpecialGamesTarget : GameState.SpecialGamesLeft;
  for (int i = 0; i < 40; ++i) {
    const int step = GameState.LadderLamps.Step[i];
    if (GameState.LadderLamps.Entry[i] == 0u || step != 0)
      GameState.LadderLamps.Lit[i] = step == count && count > 0 ? 1 : 0;
    else if (count == 0)
      GameState.LadderLamps.Lit[i] = 0;
  }
}
