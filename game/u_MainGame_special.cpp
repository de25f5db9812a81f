// The special-games machine: three reels started together and stopped left,
// right, middle; special games with a maximum; the lamp row, the 40-lamp
// ladder and the bonus field; the risk ladder with special games in its steps;
// coins, cash-out and the Competition. One state step per call.
//
// Money is in hundredths; a win value w is worth w x 10. In the simulation
// (ScreenMode 40) no state waits for its timer, no sound plays, stakes and wins
// go to SimulationMoney and special games change both counters at once, so the
// machine never waits for a count it does not show.
#include "game/u_MainGame.h"
#include "game/u_Variables.h"

namespace {

constexpr int32_t kAutoPayoutCredit = 9000;
constexpr uint8_t kNoBonusField = 255;

// Machine sounds of this family.
enum : int {
  SndReelStop = 0,
  SndReelRun = 1,
  SndHum = 4,
  SndCoin = 5,
  SndWin = 6,
  SndMachineOff = 8,
  SndReelStart = 9,
  SndCollect = 11,
  SndBonusLight = 13,
  SndBonus = 14,
};

bool Sim() { return TMainGame::InSimulation(); }

bool TimePassed(uint32_t deadline) { return static_cast<int32_t>(uint32_t(FrameTime) - deadline) > 0; }

// Special games change through the target the counters step toward; in the
// simulation the shown count follows at once.
void SetSpecialTarget(int32_t value) {
  GameState.SpecialGamesTarget = value;
  if (Sim()) GameState.SpecialGamesLeft = value;
}

bool CountersAgree() { return GameState.SpecialGamesLeft == GameState.SpecialGamesTarget; }
bool CreditSettled() { return GameState.Credit == GameState.TargetCredit; }

// Money won by the machine: into the credit's target, or the simulation's purse.
void PayMoney(int32_t hundredths) {
  if (Sim())
    SimulationMoney += hundredths;
  else
    GameState.TargetCredit += hundredths;
}

// A ladder step whose special games (its thousands) equal the bonus field's.
bool CarriesSpecialGames(int32_t step_value, int32_t special_games) { return step_value / 1000 == special_games; }

// Collecting a risk win: its value carries money (below 1000) and special
// games (the thousands).
void CollectSpecialRisk() {
  const int32_t money = GameState.RiskWin % 1000;
  PayMoney(money);
  SetSpecialTarget(GameState.RiskWin / 1000 + GameState.SpecialGamesLeft);
  if (CompetitionMode) CompetitionPoints += money / 10;
}

const TRiskLadderExits& SpecialRiskExits() {
  static const TRiskLadderExits exits = [] {
    TRiskLadderExits e;
    e.StateAfterLoss = 125;
    e.DelayAfterLoss = 1000;
    e.StateAfterCollect = 125;
    e.SetDelayAfterCollect = true;
    e.DelayAfterCollect = 1000;
    e.FirstCollectButton = 1;
    e.LastCollectButton = 1;
    e.Collect = CollectSpecialRisk;
    return e;
  }();
  return exits;
}

class TSpecialMachine {
 public:
  explicit TSpecialMachine(TMainGame& game) : game_(game), g_(GameState) {}

  void Step() {
    switch (g_.PlayState) {
      case 0: PauseBeforeFirstGame(); break;
      case 10: Ready(); break;
      case 20: SecondReelStarts(); break;
      case 21: AllReelsStart(); break;
      case 30: AllReelsSpin(); break;
      case 40: Reel1StopsByItself(); break;
      case 50: Reel1MayRestart(); break;
      case 55: Reel1WaitsForKey(); break;
      case 60: PauseBeforeReel3(); break;
      case 70: Reel3WaitsForKey(); break;
      case 74: RestartedReel1Pause(); break;
      case 76: RestartedReel1Stops(); break;
      case 80: PauseBeforeReel2(); break;
      case 90: Reel2WaitsForKey(); break;
      case 100: Evaluation(); break;
      case 101: BonusFieldStarts(); break;
      case 102: BonusRunningLight(); break;
      case 103: BonusFieldResult(); break;
      case 105: RiskLadder(); break;
      case 110: PayWin(); break;
      case 120: Settle(false); break;
      case 125: Settle(true); break;
      case 130: AddPendingSpecialGames(); break;
      case 140: WaitForSpecialCounter(); break;
      case 255: EndOfGame(); break;
      default: break;
    }
  }

 private:
  void Go(uint8_t state) { g_.PlayState = state; }
  bool Deadline() const { return TMainGame::DeadlinePassed(); }
  void CashOut(bool zero_target) {
    if (!Sim()) game_.HandleCashOut(zero_target);
  }
  void InsertCoinWhenIdle() {
    if (!Sim() && !CompetitionMode && !CoinKeyHeld) game_.InsertCoinSpecialGames();
  }

  void StopReel(int k) { TMainGame::SetReelStop(k, game_.NextReelStop(k)); }

  void PauseBeforeFirstGame() {
    if (!Deadline()) return;
    Go(10);
    TMainGame::SetDeadline(500);
    g_.ReadyForStart = 1;
  }

  void Ready() {
    if (!Sim() && g_.Credit > 0 && g_.Credit < g_.Stake) game_.HandleCashOut(true);
    InsertCoinWhenIdle();
    const bool start =
        Sim() || (Deadline() && g_.Credit >= g_.Stake && g_.Credit >= g_.TargetCredit);
    if (!start) {
      g_.CashOutRequest = 0;
      return;
    }
    if (!TMainGame::MachineSoundPlaying(SndHum)) {
      TMainGame::LoopMachineSound(SndHum);
      TMainGame::PlayMachineSound(SndReelStart);
    }
    g_.ReadyForStart = 0;
    for (int record = 0; record <= 2; ++record) TMainGame::DrawReelSpin(record);
    if (g_.ReelStartInterval > 0 && !Sim()) {
      g_.ReelSpinning[g_.StartOrder == 2 ? 3 : 1] = 1;
      Go(20);
      TMainGame::SetDeadline(g_.ReelStartInterval);
    } else {
      for (int k = 1; k <= 3; ++k) g_.ReelSpinning[k] = 1;
      Go(30);
      TMainGame::SetDeadline(Sim() ? 200 : 900);
    }
    g_.ReactionDelay = 0;
    TMainGame::PlayMachineSound(SndReelStart);
    TMainGame::LoopMachineSound(SndReelRun);
  }

  void SecondReelStarts() {
    if (!Deadline()) return;
    TMainGame::PlayMachineSound(SndReelStart);
    g_.ReelSpinning[g_.StartOrder != 0 ? 2 : 3] = 1;
    TMainGame::SetDeadline(g_.ReelStartInterval);
    Go(21);
  }

  void AllReelsStart() {
    if (!Deadline()) return;
    TMainGame::PlayMachineSound(SndReelStart);
    for (int k = 1; k <= 3; ++k) g_.ReelSpinning[k] = 1;
    TMainGame::SetDeadline(200);
    Go(30);
  }

  // The stake comes off the credit's target, so a coin still counting in stays.
  void AllReelsSpin() {
    g_.ThisGameSpecial = g_.SpecialGamesLeft > 0 ? 1 : 0;
    if (!Deadline()) return;
    if (CompetitionRunning) CompetitionGameNo += 1;
    if (g_.AutoFirstStop) {
      Go(40);
    } else {
      Go(55);
      g_.ReelStopArmed[1] = 1;
    }
    if (Sim())
      SimulationMoney -= g_.Stake;
    else
      g_.TargetCredit -= g_.Stake;
    TMainGame::SetDeadline(1600);
  }

  void Reel1StopsByItself() {
    CashOut(true);
    if (!Deadline() || !CreditSettled()) return;
    Go(50);
    TMainGame::PlayMachineSound(SndReelStop);
    StopReel(1);
    g_.ReelStopArmed[1] = 1;
    TMainGame::SetDeadline(2000);
  }

  // A key press spins reel 1 once more; it stops again after reel 3.
  void Reel1MayRestart() {
    CashOut(true);
    const bool restart = game_.StartKeyPressed();
    if (!restart && !Deadline()) return;
    if (restart) {
      g_.ReelSpinning[1] = 1;
      TMainGame::DrawReelSpin(0);
    }
    Go(60);
    TMainGame::SetDeadline(500);
    g_.ReelStopArmed[1] = 0;
  }

  void Reel1WaitsForKey() {
    CashOut(true);
    if (!game_.StartKeyPressed() && !Deadline()) return;
    Go(60);
    TMainGame::PlayMachineSound(SndReelStop);
    StopReel(1);
    g_.ReelStopArmed[1] = 0;
    TMainGame::SetDeadline(500);
  }

  void PauseBeforeReel3() {
    CashOut(true);
    if (!Deadline()) return;
    Go(70);
    TMainGame::SetDeadline(2000);
    g_.ReelStopArmed[3] = 1;
  }

  void Reel3WaitsForKey() {
    CashOut(true);
    if (!game_.StartKeyPressed() && !Deadline()) return;
    Go(g_.ReelSpinning[1] ? 74 : 80);
    TMainGame::PlayMachineSound(SndReelStop);
    StopReel(3);
    g_.ReelStopArmed[3] = 0;
    TMainGame::SetDeadline(500);
  }

  void RestartedReel1Pause() {
    CashOut(true);
    if (!Deadline()) return;
    Go(76);
    TMainGame::SetDeadline(1500);
  }

  // A restarted reel never takes its stop from the test script.
  void RestartedReel1Stops() {
    CashOut(true);
    if (!Deadline()) return;
    Go(80);
    TMainGame::PlayMachineSound(SndReelStop);
    TMainGame::SetReelStop(1, static_cast<int>(Random(g_.SymbolsPerReel[1])));
    TMainGame::SetDeadline(500);
  }

  void PauseBeforeReel2() {
    CashOut(true);
    if (!Deadline()) return;
    Go(90);
    TMainGame::SetDeadline(2000);
    g_.ReelStopArmed[2] = 1;
    g_.ReadyForStart = 0;
  }

  void Reel2WaitsForKey() {
    CashOut(true);
    if (!game_.StartKeyPressed() && !Deadline()) return;
    Go(100);
    TMainGame::PlayMachineSound(SndReelStop);
    TMainGame::StopMachineSound(SndReelRun);
    StopReel(2);
    g_.ReelStopArmed[2] = 0;
    TMainGame::SetDeadline(2000);
  }

  // The evaluation's result is kept in WinAmount: state 110 pays exactly it.
  void Evaluation() {
    CashOut(false);
    if (!Deadline()) return;
    const uint8_t result = game_.EvaluateWin(true);
    g_.WinAmount = result;
    if (result > 0 && g_.PlayState != 101) TMainGame::PlayMachineSound(SndWin);
    if (g_.PlayState == 101) {
      if (Sim()) {
        TMainGame::SetDeadlinePassed();
      } else {
        TMainGame::SetDeadline(1500);
        TMainGame::PlayMachineSound(SndBonus);
      }
      return;
    }
    if (Sim()) {
      Go(110);
      return;
    }
    TMainGame::SetDeadline(1000);
    if (g_.RiskLadderOn && g_.RiskStep != 0) {
      Go(105);
      TMainGame::SetDeadline(g_.WinDelay);
    } else {
      Go(110);
    }
  }

  void BonusFieldStarts() {
    if (!Deadline()) return;
    if (g_.SpecialGamesLeft > 0) {
      g_.SpecialGamesLeft -= 1;
      if (g_.SpecialGamesTarget > 0) g_.SpecialGamesTarget -= 1;
    }
    if (Sim()) {
      game_.PickBonusField(true);
      TMainGame::SetDeadlinePassed();
      Go(103);
      return;
    }
    TMainGame::StopMachineSound(SndBonus);
    TMainGame::LoopMachineSound(SndBonusLight);
    g_.StateDeadline = uint32_t(FrameTime) + uint32_t(g_.BonusStepInterval) * uint32_t(g_.BonusSteps);
    g_.BonusStepDeadline = uint32_t(FrameTime) - 1;
    Go(102);
  }

  void BonusRunningLight() {
    if (game_.StartKeyPressed() || Deadline()) {
      g_.BonusLight = 0;
      game_.PickBonusField(true);
      Go(103);
      TMainGame::SetDeadline(1000);
      TMainGame::StopMachineSound(SndBonusLight);
      return;
    }
    if (!TimePassed(g_.BonusStepDeadline)) return;
    g_.BonusLight = -1;
    game_.PickBonusField(false);
    g_.BonusStepDeadline = uint32_t(FrameTime) + uint32_t(g_.BonusStepInterval);
  }

  void BonusFieldResult() {
    if (!Deadline()) return;
    const int value = g_.BonusFieldValue[g_.BonusField];
    const int i = TMainGame::FindRiskStep(CarriesSpecialGames, value);
    g_.ReelStopArmed[2] = 0;
    TMainGame::StopMachineSound(SndBonusLight);
    if (i < 0) {
      g_.RiskStep = 0;
      Go(125);
      TMainGame::SetDeadline(1000);
      SetSpecialTarget(value + g_.SpecialGamesLeft);
      TMainGame::PlayMachineSound(SndCollect);
    } else {
      TMainGame::StandOnRiskStep(i);
      TMainGame::SetDeadline(1000);
      Go(105);
    }
    g_.BonusField = kNoBonusField;
  }

  void RiskLadder() { game_.RunRiskLadder(SpecialRiskExits()); }

  // ---- Payout and settling ----

  void PayWin() {
    CashOut(false);
    if (!Deadline()) return;
    Go(120);
    PayMoney(g_.WinAmount * 10);
    TMainGame::SetDeadline(1000);
  }

  // The last special game ends by the keep-last options: only with a win, or
  // only with a win whose reel-2 symbol is a high one.
  bool UsesLastSpecialGame() const {
    if (!g_.KeepLastSpecialUntilWin && !g_.KeepLastSpecialUntilHigh) return true;
    if (!g_.LastGameWon) return false;
    if (g_.KeepLastSpecialUntilWin) return true;
    return g_.ReelStrips[1][g_.ReelStops[2]] > 96;
  }

  void UseSpecialGame() {
    const int left = g_.SpecialGamesLeft;
    if (left > 1 || (left == 1 && UsesLastSpecialGame())) SetSpecialTarget(left - 1);
  }

  void Settle(bool after_risk) {
    CashOut(false);
    if (after_risk && g_.SpecialGamesLeft > g_.SpecialGamesMax) {
      g_.SpecialGamesPending = 0;
      SetSpecialTarget(g_.SpecialGamesMax);
    }
    if (!Deadline() || !CreditSettled() || !CountersAgree()) return;
    if (!Sim() && g_.CashOutRequest && g_.Credit > 0) {
      g_.TargetCredit = 0;
      return;
    }
    Go(130);
    g_.ReadyForStart = 1;
    if (after_risk) g_.RiskStep = 0;
    if (!after_risk || g_.ThisGameSpecial) UseSpecialGame();
  }

  void AddPendingSpecialGames() {
    CashOut(false);
    if (!CountersAgree()) return;
    const int32_t sum = int32_t(g_.SpecialGamesLeft) + int32_t(g_.SpecialGamesPending);
    SetSpecialTarget(sum < g_.SpecialGamesMax ? sum : int32_t(g_.SpecialGamesMax));
    Go(140);
  }

  void WaitForSpecialCounter() {
    if (!CountersAgree()) return;
    Go(255);
    TMainGame::SetDeadline(3000);
  }

  // At 90.00 or more the machine pays out by itself (never in the simulation,
  // whose credit is not the machine's).
  void EndOfGame() {
    CashOut(false);
    if (!Sim() && g_.CashOutRequest && g_.Credit > 0) g_.TargetCredit = 0;
    if (!CountersAgree() || !CreditSettled()) return;
    InsertCoinWhenIdle();
    game_.ClearCompletedLampGroups();
    game_.UpdateSpecialGameLamps(true);
    if (Sim()) SimulationGames += 1;
    if (Sim() || g_.Credit < kAutoPayoutCredit) {
      if (Deadline()) BackToReady();
      return;
    }
    g_.TargetCredit = 0;
    if (CompetitionMode && !g_.CashOutRequest)
      CompetitionPoints += kAutoPayoutCredit - CompetitionGameNo;
    g_.CashOutRequest = 1;
  }

  void BackToReady() {
    Go(10);
    g_.SpecialGamesPending = 0;
    for (int k = 1; k <= 5; ++k) g_.ReelSpinning[k] = 0;
    for (int k = 1; k <= 4; ++k) g_.ReelStopArmed[k] = 0;
    g_.CashOutRequest = 0;
    if (g_.Credit < g_.Stake) {
      TMainGame::StopMachineSound(SndHum);
      TMainGame::PlayMachineSound(SndMachineOff);
    }
  }

  TMainGame& game_;
  TGameState& g_;
};

}  // namespace

void TMainGame::UpdateSpecialGamesMachine() {
  // The simulation plays on the machine's own fields; the real machine is kept
  // aside while it runs and comes back once the simulation is left.
  if (InSimulation() && !SimulationHeld())
    BeginSimulation();
  else if (!InSimulation() && SimulationHeld())
    EndSimulation();
  TSpecialMachine(*this).Step();
}

int32_t TMainGame::InsertCoinSpecialGames() {
  TGameState& g = GameState;
  if (!(g.Credit < kAutoPayoutCredit && g.Credit == g.TargetCredit &&
        uint32_t(g.CreditCounterDeadline) <= uint32_t(FrameTime) && !g.CashOutRequest))
    return 0;
  GameInput().Update();
  static constexpr struct {
    uint8_t Key;
    int32_t Coin;
  } kCoinKeys[] = {{ScanF5, 50}, {ScanF5 - 1, 20}, {ScanF5 - 2, 10}, {ScanF5 - 3, 5}, {ScanF1, 1}};
  int32_t coin = 0;
  for (const auto& key : kCoinKeys) {
    if (GameInput().IsKeyDown(key.Key)) {
      coin = key.Coin;
      break;
    }
  }
  if (coin == 0 && g.CoinSlotHover && LeftOrRightClicked()) coin = 20;
  if (coin == 0) return 0;
  PlayMachineSound(SndCoin);
  g.TargetCredit = g.Credit + coin * 10;
  return coin;
}

void TMainGame::HandleCashOut(bool ZeroTarget) {
  TGameState& g = GameState;
  const bool key = GameInput().IsKeyDown(ScanF12) || g.CashOutRequest;
  const bool click = !key && g.CashOutHover && LeftOrRightClicked();
  if (!key && !click) return;
  g.CashOutRequest = 1;
  if (CompetitionRunning && (key || ZeroTarget)) {
    CompetitionRunning = 0;
    CompetitionEndMoney = g.TargetCredit;
  }
  if (ZeroTarget) g.TargetCredit = 0;
}

void TMainGame::PickBonusField(bool Weighted) {
  TGameState& g = GameState;
  const int n = g.BonusFieldCount;
  if (Weighted) {
    // The fields are walked from the last down; the lowest one that fits wins.
    const uint32_t w = Random(g.BonusFieldWeight[n - 1]);
    for (int i = n - 1; i >= 0; --i)
      if (w <= g.BonusFieldWeight[i]) g.BonusField = i;
    return;
  }
  // The running light never stays on one field two steps in a row.
  const int old = g.BonusField;
  int field = static_cast<int>(Random(n));
  if (field == old) field = static_cast<int>(Random(n));
  if (field == old) field = old == 0 ? 1 : 0;
  g.BonusField = field;
}
