// The jackpot machine: lever, reels with holds, evaluation, nudges, risk
// ladder, progressive jackpot, payout and cash-out; one step per frame.
// Also the start/stop key and the coin shower shared with the other family.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "game/u_MainGame.h"

namespace {

// Machine sounds of this family.
enum : int {
  SndReelStop = 0, SndReelRun = 1, SndCount = 2, SndNudgeStop = 3, SndStart = 4, SndWin = 6,
  SndButton = 7, SndJackpot = 8, SndReelStart = 9, SndRiskBlink = 10, SndCollect = 11,
  SndRiskLost = 12, SndNudgeLoop = 13, SndNudgeCount = 14, SndRiskWon = 15,
};

constexpr float Pi = std::numbers::pi_v<float>;

// Reels 1..3 always turn; reels 4 and 5 when the machine has them.
int JackpotReels() { return std::clamp<int>(GameState.ReelCount, 3, 5); }

// Lever frames per unit of elapsed time. The simulation swings the lever five times as fast, so
// the states that wait for it end sooner.
float LeverSpeed() { return TMainGame::InSimulation() ? 1000.0f : 200.0f; }

// The free-play totals only follow play; they stop at the ends of their range.
void AddToTotal(TInteger& total, int64_t amount) {
  // The sum is formed in 64 bits, so the clamp sees the true result instead of one that has
  // already overflowed.
  total = std::clamp<int64_t>(int64_t(total) + amount, std::numeric_limits<int32_t>::min(),
                              std::numeric_limits<int32_t>::max());
}

// A win raises both totals, while Stake() raises TotalWagered and lowers Balance. Until a total
// reaches the end of its range, both paths together keep Balance moving by wins minus stakes.
void BookWin(int64_t amount) {
  AddToTotal(GameState.TotalWon, amount);
  AddToTotal(GameState.Balance, amount);
}

// Free play has no credit to check, so there every bet is affordable.
bool CanAffordBet() { return !GameState.CoinMode || GameState.Credit >= GameState.Bet; }

bool AnyReelSpinning() {
  for (int k = 1; k <= JackpotReels(); ++k)
    if (GameState.ReelSpinning[k]) return true;
  return false;
}

bool AnyHold() {
  for (int k = 1; k <= 6; ++k)
    if (GameState.Holds[k]) return true;
  return false;
}

// False for step 8, where the loop has nothing to visit. PayCoinMode() uses this to find out
// whether the current bet is the highest one enabled.
bool EnabledBetStepAbove(int step) {
  for (int s = step + 1; s <= 8; ++s)
    if (GameState.BetStepEnabled[s]) return true;
  return false;
}

// Runs before the nudge draw and again before the evaluation that follows the nudges. NudgeActive
// has to be 0 when counting starts, because NudgeCount() ticks only while it is 0. NudgesWon and
// NudgeClassCount stay as they are.
void ClearNudgeValues() {
  NudgeState.NudgeActive = 0;
  NudgeState.NudgesShown = 0;
  for (int k = 1; k <= 5; ++k) {
    NudgeState.NudgeDir[k] = 0;
    NudgeState.NudgeOffset[k] = 0.0f;
    NudgeState.NudgeTarget[k] = 0;
  }
}

// The records are numbered from 0 and the reels from 1, so record r belongs to reel r + 1.
bool SpinRecordsStopped() {
  for (int r = 0; r < JackpotReels(); ++r)
    if (ReelSpins[r].BouncesLeft != 0) return false;
  return true;
}

// The JackpotHit test makes repeated calls harmless, so each state that can end a game may call
// this without knowing whether another already did.
void EndJackpot() {
  if (!GameState.JackpotHit) return;
  GameState.JackpotHit = 0;
  if (GameState.JackpotSignPresent) TMainGame::StopMachineSound(SndJackpot);
}

void HideHelpOverlay() {
  for (int i = 1; i <= 4; ++i) Items[i].Caption.clear();
  GameTexts().LayoutItems("1-20,2-20,3-20,4-20,", "", "011-A0000,021-A0000,031-A0000,041-A0000,");
}

float Elapsed() { return GameClock().ElapsedTime(); }

// Space, or a mouse button down on the coin slot, starts the next game from the
// payout states at once. In coin mode only while the credit covers the bet,
// as from the ready state.
bool QuickStart() {
  const bool pressed = GameInput().IsKeyDown(ScanSpace) ||
                       (GameState.CoinSlotHover && TMainGame::LeftOrRightButtonDown());
  // The bet check comes before any change, so a refused start leaves the running payout state
  // untouched.
  if (!pressed || !CanAffordBet()) return false;
  EndJackpot();
  GameState.PayoutFade = -0.5f;
  GameState.PlayState = 6;
  GameState.WinAmount = 0;
  GameState.ReadyForStart = 1;
  // States 6 and 10 set no deadline of their own, so without this an old payout pause could still
  // hold back the first reel in state 20.
  TMainGame::SetDeadlinePassed();
  GameState.RiskStep = 0;
  GameState.RiskWin = 0;
  return true;
}

// ---- States -----------------------------------------------------------------------

void Idle() {  // 0
  if (!TMainGame::DeadlinePassed()) return;
  GameState.PlayState = 5;
  TMainGame::SetDeadline(500);
  // Clears a leftover request, which would otherwise send Ready() straight into the cash-out.
  GameState.CashOutRequest = 0;
}

// Polled each frame by Ready(). The left button works on the lever and button 7, the right one on
// the coin slot. The simulation always asks for a start.
bool StartRequested() {
  IGameInput& in = GameInput();
  return ((GameState.LeverHover || GameState.ButtonHover[7]) && in.IsMouseButtonDown(0)) ||
         (GameState.CoinSlotHover && in.IsMouseButtonDown(1)) || in.IsKeyDown(ScanSpace) ||
         TMainGame::InSimulation();
}

void Ready(TMainGame& game) {  // 5
  game.CheckCashOutKey();
  if (GameState.CashOutRequest) GameState.PlayState = 100;
  GameState.ReadyForStart = 1;
  game.SelectBet();
  if (!CompetitionMode && GameState.CoinMode && !CoinKeyHeld) game.InsertCoinJackpot();
  if (!StartRequested() || !CanAffordBet()) return;
  // A fifth of the bet feeds the jackpot, rounded down: a bet of 12 adds 2. A JackpotMax of 0
  // switches this off.
  if (GameState.JackpotMax > 0)
    GameState.Jackpot = std::min<int64_t>(int64_t(GameState.Jackpot) + GameState.Bet / 5,
                                          GameState.JackpotMax);
  GameState.PlayState = 6;
}

void Stake(TMainGame& game) {  // 6
  GameState.ReadyForStart = 0;
  // The stake leaves the credit the display counts toward, so a coin still
  // counting in stays whole.
  if (GameState.CoinMode) GameState.TargetCredit -= GameState.Bet;
  TMainGame::PlayMachineSound(SndStart);
  if (!CompetitionMode && GameTexts().HelpTextsShown()) HideHelpOverlay();
  game.ScatterParticles(false);
  GameState.PlayState = 10;
  GameState.LeverFrame = 0.0f;
  AddToTotal(GameState.TotalWagered, GameState.Bet);
  AddToTotal(GameState.Balance, -int64_t(GameState.Bet));
  GameTexts().UpdateStatusTexts();
  // Holds chosen at one bet lapse when the next game is played at another, unless the machine
  // allows carrying them over. PrevBetStep may be updated only after this comparison.
  if (GameState.PrevBetStep != GameState.BetStep && !GameState.HoldAcrossBetChange) {
    GameState.HoldsOffered = 0;
    GameState.Holds.Fill(0);
  }
  GameState.PrevBetStep = GameState.BetStep;
}

// Covers only the downward part of the animation, up to frame 60. The rest, up to frame 100, is
// played by ReturnLever() while the reels are already starting.
void LeverDown() {  // 10
  GameState.LeverFrame += Elapsed() * LeverSpeed();
  if (GameState.LeverFrame > 60.0f) GameState.PlayState = 20;
  GameScene().SetModelFrame(LeverModel, GameState.LeverFrame);
  GameTexts().UpdateStatusTexts();
}

// Past frame 100 the lever snaps to frame 0, its rest position. ReelsStart() does not go on until
// the frame is below 1.
void ReturnLever() {
  if (GameState.LeverFrame <= 1.0f) return;
  GameState.LeverFrame += Elapsed() * LeverSpeed();
  if (GameState.LeverFrame > 100.0f) GameState.LeverFrame = 0.0f;
  GameScene().SetModelFrame(LeverModel, GameState.LeverFrame);
}

// Starts at most one reel per call, the leftmost that is neither turning nor held, and sets the
// wait before the next. Repeated calls therefore start the reels from left to right.
void StartNextReel() {
  for (int k = 1; k <= JackpotReels(); ++k) {
    if (GameState.ReelSpinning[k] || GameState.Holds[k]) continue;
    TMainGame::PlayMachineSound(SndReelStart);
    // Keeps the running loop from being restarted for each reel. If reel 1 is held, reel 2 finds
    // its neighbour at rest and starts the loop itself.
    const bool runSoundGoing =
        k == 1 ? TMainGame::MachineSoundPlaying(SndReelRun) : GameState.ReelSpinning[k - 1] != 0;
    if (!runSoundGoing) TMainGame::LoopMachineSound(SndReelRun);
    GameState.ReelSpinning[k] = 1;
    TMainGame::SetDeadline(TMainGame::InSimulation() ? 0 : uint32_t(GameState.ReelStartInterval));
    return;
  }
}

// Also true when every reel is held and nothing turns at all.
bool AllReelsSpinningOrHeld() {
  for (int k = 1; k <= JackpotReels(); ++k)
    if (!GameState.ReelSpinning[k] && !GameState.Holds[k]) return false;
  return true;
}

// A held reel gets no bounces, so SpinRecordsStopped() does not wait for a reel that never moved.
// This reads ReelSpinning and so must run after all reels of this game have been started.
void PrepareSpinRecords() {
  for (int r = 0; r <= 4; ++r) {
    const bool resting = !GameState.ReelSpinning[r + 1] && GameState.HoldsOffered;
    if (TMainGame::InSimulation() || resting) ReelSpins[r].BouncesLeft = 0;
    else TMainGame::DrawReelSpin(r);
  }
}

void ReelsStart() {  // 20
  ReturnLever();
  // Drops the wait between reel starts, so the simulation can start one reel on each call.
  if (TMainGame::InSimulation()) GameState.StateDeadline = 0;
  if (TMainGame::DeadlinePassed()) StartNextReel();
  if (GameState.LeverFrame >= 1.0f || !AllReelsSpinningOrHeld()) return;
  GameState.PlayState = 30;
  // The wait before the first stop: 2000 when a reel turns, but only 200 when all are held and
  // there is nothing to watch.
  TMainGame::SetDeadline(TMainGame::InSimulation() ? 100 : AnyReelSpinning() ? 2000 : 200);
  PrepareSpinRecords();
}

// Stops one reel per expired deadline, from left to right. It relies on SetReelStop() clearing
// ReelSpinning for that reel; otherwise the same reel would be drawn again and the state would
// never end. With all reels held it goes on to the evaluation at once.
void ReelsStop() {  // 30
  if (!TMainGame::DeadlinePassed()) return;
  for (int k = 1; k <= JackpotReels(); ++k) {
    if (!GameState.ReelSpinning[k]) continue;
    TMainGame::PlayMachineSound(SndReelStop);
    TMainGame::SetReelStop(k, static_cast<int>(Random(GameState.SymbolsPerReel[k])));
    break;
  }
  if (AnyReelSpinning()) {
    TMainGame::SetDeadline(TMainGame::InSimulation() ? 100 : 400);
    return;
  }
  GameState.PlayState = 40;
  TMainGame::SetDeadline(TMainGame::InSimulation() ? 100 : 200);
  TMainGame::StopMachineSound(SndReelRun);
}

// After an evaluation (40 and 46): the win sound, the pause, and where the
// game goes on.
void AfterEvaluation(bool nudgesMayFollow) {
  const bool win = GameState.WinAmount >= 1;
  // A jackpot stays out of this because it has its own looping sound, started below.
  if (win && !GameState.JackpotHit) TMainGame::PlayMachineSound(SndWin);
  TMainGame::SetDeadline(uint32_t(GameState.WinDelay) + (GameState.JackpotHit ? 1000 : 0));
  // The order of the branches is the priority: a jackpot is paid without risk or nudges, a win on
  // a machine with the ladder goes to the risk offer, and nudges come only after those two.
  if (GameState.JackpotHit) {
    GameState.PlayState = 48;
    if (!TMainGame::InSimulation() && GameState.JackpotSignPresent)
      TMainGame::LoopMachineSound(SndJackpot);
  } else if (GameState.RiskLadderOn && win) {
    GameState.PlayState = 42;
  } else if (nudgesMayFollow && NudgeState.NudgeClassCount > 0) {
    ClearNudgeValues();
    GameState.PlayState = 43;
  } else {
    GameState.PlayState = 48;
  }
}

void Evaluate(TMainGame& game) {  // 40
  if (!TMainGame::DeadlinePassed()) return;
  GameState.RiskStep = 0;
  // With HoldEveryGame, holds are offered after each game in which none was used. Otherwise the
  // offer alternates from game to game. AnyHold() needs the holds of the finished game, so they
  // may be cleared only afterwards.
  if (GameState.HoldEveryGame) GameState.HoldsOffered = AnyHold() ? 0 : 1;
  else GameState.HoldsOffered = GameState.HoldsOffered ? 0 : 1;
  GameState.Holds.Fill(0);
  GameState.PlayCoinFade = 0.0f;
  GameState.WinAmount = game.EvaluateWin(true);
  AfterEvaluation(true);
}

// Passed to FindRiskStep(): on this machine a ladder step fits only when its value is exactly the
// win.
bool StepValueEquals(int32_t value, int32_t wanted) { return value == wanted; }

// Looks for the win on the ladder. A win that has no step there is paid without an offer.
void RiskOffer() {  // 42
  if (!TMainGame::DeadlinePassed()) return;
  const int index = TMainGame::FindRiskStep(StepValueEquals, GameState.WinAmount);
  TMainGame::StopMachineSound(SndNudgeLoop);
  if (index >= 0) {
    TMainGame::StandOnRiskStep(index);
    // StandOnRiskStep() leaves a nonzero counter at a top step and in the simulation. The offer is
    // then already closed and the win goes to the payout; otherwise state 103 pauses before the
    // ladder.
    GameState.PlayState = GameState.RiskCounter != 0 ? 48 : 103;
    TMainGame::SetDeadline(300);
  } else {
    GameState.RiskStep = 0;
    GameState.PlayState = 48;
    TMainGame::PlayMachineSound(SndCollect);
  }
  GameState.BonusField = 255;
}

// Waits for the reels to finish bouncing as well as for the deadline. The table holds thresholds,
// and the last class whose threshold does not exceed the drawn number wins. With thresholds 0, 50,
// 80, 90 and a draw of 60, classes 0 and 1 fit, so one nudge is won.
void NudgeDraw() {  // 43
  if (!TMainGame::DeadlinePassed() || !SpinRecordsStopped()) return;
  const int n = NudgeState.NudgeClassCount;
  const int64_t range = int64_t(NudgeState.NudgeTable[n]) + 1;
  // The lower clamp keeps a negative table entry from turning into a huge unsigned range.
  const int64_t w = Random(static_cast<uint32_t>(std::clamp<int64_t>(range, 0, UINT32_MAX)));
  int won = 0;
  for (int k = 0; k <= n; ++k)
    if (w >= NudgeState.NudgeTable[k]) won = k;
  NudgeState.NudgesWon = won;
  GameState.PlayState = 44;
  NudgeState.NudgesShown = 0;
  // The sign of NudgeDelay is not part of the time: a negative delay waits just as long but
  // silences the ticks in NudgeCount().
  TMainGame::SetDeadline(static_cast<uint32_t>(std::abs(int(NudgeState.NudgeDelay))));
  TMainGame::PlayMachineSound(SndNudgeCount);
}

// Shows one more nudge per delay until the count reaches the number won. With three classes and
// two won it shows 1, 2 and goes to state 45. With none won it runs past the end, 1, 2, 3, 4, and
// goes to the payout.
void NudgeCount() {  // 44
  if (!TMainGame::DeadlinePassed()) return;
  const int n = NudgeState.NudgeClassCount;
  NudgeState.NudgesShown += 1;
  TMainGame::SetDeadline(static_cast<uint32_t>(std::abs(int(NudgeState.NudgeDelay))));
  const int shown = NudgeState.NudgesShown, won = NudgeState.NudgesWon;
  if ((shown == n + 1 && won == 0) || shown == won) {
    if (won > 0) {
      NudgeState.NudgeActive = 1;
      GameState.PlayState = 45;
      TMainGame::LoopMachineSound(SndNudgeLoop);
    } else {
      GameState.PlayState = 48;
    }
  }
  // No tick on the step that ends the count: NudgeActive is set by then, or the count has passed
  // the last class.
  if (!NudgeState.NudgeActive && NudgeState.NudgeDelay > 0 && shown <= n)
    TMainGame::PlayMachineSound(SndNudgeCount);
}

// Turns the reels that are being nudged; true when a nudge ended.
bool TurnNudgedReels() {
  bool ended = false;
  for (int k = 1; k <= JackpotReels(); ++k) {
    if (NudgeState.NudgeDir[k] == 0) continue;
    // The offset is in degrees and its sign follows the direction of the nudge.
    NudgeState.NudgeOffset[k] += float(NudgeState.NudgeDir[k]) * Elapsed() * 120.0f;
    // One symbol is 360 degrees divided by the symbols on the reel, so with 20 symbols a nudge
    // ends after 18 degrees.
    if (std::fabs(NudgeState.NudgeOffset[k]) <= 360.0f / float(GameState.SymbolsPerReel[k])) continue;
    TMainGame::PlayMachineSound(SndNudgeStop);
    // From here the new stop gives the reel's position. A leftover offset would be added to the
    // next nudge.
    NudgeState.NudgeOffset[k] = 0.0f;
    NudgeState.NudgeDir[k] = 0;
    TMainGame::SetReelStop(k, NudgeState.NudgeTarget[k]);
    ended = true;
  }
  return ended;
}

// The nudge is paid for when it starts, not when it arrives. The target wraps around the reel:
// with 20 symbols, stop 19 plus one is 0 and stop 0 minus one is 19.
void StartNudge(int k, int dir) {
  const int symbols = GameState.SymbolsPerReel[k];
  int target = int(GameState.ReelStops[k]) + dir;
  if (target >= symbols) target = 0;
  if (target < 0) target = symbols - 1;
  NudgeState.NudgeTarget[k] = target;
  NudgeState.NudgeDir[k] = dir;
  NudgeState.NudgesWon -= 1;
  TMainGame::PlayMachineSound(SndButton);
}

void HandleNudgeButtons() {
  // Needs a fresh press: while the button stays held from before, nothing happens, so one click
  // cannot spend several nudges in successive frames.
  if (!TMainGame::LeftOrRightButtonDown() || MouseButtonHeld || NudgeState.NudgesWon == 0) return;
  // Button 8 gives up the remaining nudges. Reels already turning still finish, because Nudging()
  // waits for them.
  if (GameState.ButtonHover[8]) {
    NudgeState.NudgesWon = 0;
    TMainGame::PlayMachineSound(SndButton);
    return;
  }
  for (int k = 1; k <= JackpotReels() && NudgeState.NudgesWon > 0; ++k) {
    // A reel that is still turning takes no second nudge, as that would overwrite its target.
    if (NudgeState.NudgeDir[k] != 0) continue;
    // Buttons 9 to 13 move reels 1 to 5 forward, buttons 14 to 18 move them back.
    if (GameState.ButtonHover[9 + (k - 1)]) StartNudge(k, 1);
    else if (GameState.ButtonHover[14 + (k - 1)]) StartNudge(k, -1);
  }
}

void Nudging(TMainGame& game) {  // 45
  // Comes first so that an evaluation further down already sees the stop of a nudge that ended in
  // this frame.
  const bool ended = TurnNudgedReels();
  HandleNudgeButtons();
  // Nobody presses the nudge buttons in the simulation.
  if (TMainGame::InSimulation()) NudgeState.NudgesWon = 0;
  if (NudgeState.NudgeStopOnWin && ended && NudgeState.NudgeDir[1] == 0 && game.EvaluateWin(true) > 0)
    NudgeState.NudgesWon = 0;
  bool moving = false;
  for (int k = 1; k <= JackpotReels(); ++k) moving = moving || NudgeState.NudgeDir[k] != 0;
  // Having no nudges left is not enough: the last one must also have arrived, or the evaluation
  // would read the old stop.
  if (NudgeState.NudgesWon != 0 || moving) return;
  GameState.PlayState = 46;
  TMainGame::SetDeadline(300);
  TMainGame::StopMachineSound(SndNudgeLoop);
}

// Evaluates the nudged reels and replaces the earlier result. Passing false keeps a game from
// getting a second round of nudges.
void NudgeEvaluate(TMainGame& game) {  // 46
  if (!TMainGame::DeadlinePassed()) return;
  ClearNudgeValues();
  GameState.PlayCoinFade = 0.0f;
  GameState.WinAmount = game.EvaluateWin(true);
  AfterEvaluation(false);
}

// Both exits of the risk ladder lead here, so a lost and a collected risk take the same way into
// the payout.
void PauseBeforePayout() {  // 47
  if (TMainGame::DeadlinePassed()) GameState.PlayState = 48;
}

void ForcedCashOutIfOverLimit(int64_t target) {
  // CashOutLimit is a hundredth of the credit's unit: a limit of 50 lets the target reach 5000.
  if (target <= int64_t(GameState.CashOutLimit) * 100) {
    GameState.TargetCredit = target;
    return;
  }
  // Over the limit the credit jumps to its new value instead of counting up, capped at 99999. With
  // Credit and TargetCredit equal, nothing is left to count before the cash-out begins.
  GameState.Credit = target >= 100000 ? 99999 : target;
  GameState.TargetCredit = GameState.Credit;
  GameState.CashOutRequest = 1;
  GameState.ForcedCashOut = 1;
  GameTexts().UpdateStatusTexts();
}

// The progressive jackpot is paid only at the highest enabled bet step. At a lower one, a jackpot
// hit pays the win value times the bet like any other win. PlayCoinFadeIn() refills the emptied
// jackpot.
void PayCoinMode() {
  int64_t pay;
  if (GameState.JackpotHit && GameState.JackpotMax >= 1 && !EnabledBetStepAbove(GameState.BetStep)) {
    pay = GameState.Jackpot;
    GameState.Jackpot = 0;
  } else {
    pay = int64_t(GameState.WinAmount) * GameState.Bet;
  }
  BookWin(pay);
  ForcedCashOutIfOverLimit(int64_t(GameState.TargetCredit) + pay);
}

void PayoutDecision() {  // 48
  if (!TMainGame::DeadlinePassed()) return;
  GameState.CountUpSteps = 0;
  GameState.PayoutFade = 255.0f;
  if (GameState.CoinMode) {
    PayCoinMode();
  } else if (GameState.WinAmount >= 51) {
    BookWin((int64_t(GameState.WinAmount) - 50) * GameState.Bet);
    GameState.WinAmount = 50;
  }
  if (GameState.WinAmount > 0 && GameState.NoHoldAfterWin) GameState.HoldsOffered = 0;
  TMainGame::SetDeadline(200);
  if (TMainGame::InSimulation()) {
    GameState.PlayState = 51;
  } else if (!GameState.CoinMode) {
    GameState.PlayState = 50;
  } else if (GameState.CashOutRequest) {
    GameState.PlayState = 100;
    // The cash-out path does not clear the win itself, so it has to happen here, after the
    // payment.
    GameState.WinAmount = 0;
  } else {
    GameState.PlayState = 52;
  }
}

// Books one bet per step, so the totals climb visibly until the steps equal the win. A win
// continues to the coin shower; without one the game goes directly to state 70.
void FreePlayCountUp() {  // 50
  if (!TMainGame::DeadlinePassed()) return;
  if (GameState.CountUpSteps != GameState.WinAmount) {
    BookWin(GameState.Bet);
    GameState.CountUpSteps += 1;
    TMainGame::PlayMachineSound(SndCount);
    GameTexts().UpdateStatusTexts();
    TMainGame::SetDeadline(150);
  } else if (GameState.WinAmount > 0) {
    TMainGame::SetDeadline(800);
    GameState.PlayState = 60;
  } else {
    TMainGame::SetDeadline(200);
    GameState.PlayState = 70;
    GameState.WinAmount = 0;
    EndJackpot();
  }
}

// Bypasses count-up, shower and fade and returns straight to state 0. It therefore has to do the
// clearing those states would have done.
void SimulationPayout() {  // 51
  BookWin(int64_t(GameState.WinAmount) * GameState.Bet);
  if (GameState.WinAmount > 0) TMainGame::PlayMachineSound(SndCount);
  GameTexts().UpdateStatusTexts();
  TMainGame::SetDeadline(100);
  GameState.PlayState = 0;
  GameState.WinAmount = 0;
  EndJackpot();
  GameState.RiskStep = 0;
  GameState.RiskWin = 0;
}

// Has no timer: the game goes on once the displayed credit has caught up with its target.
void CoinModeWait() {  // 52
  if (GameState.Credit != GameState.TargetCredit) return;
  TMainGame::SetDeadline(200);
  GameState.PlayState = 70;
  GameState.WinAmount = 0;
  EndJackpot();
  GameTexts().UpdateStatusTexts();
}

void CoinShower() {  // 60
  if (TMainGame::DeadlinePassed()) EndJackpot();
  if (QuickStart()) return;
  GameState.PayoutFade -= Elapsed() * 500.0f;
  if (GameState.PayoutFade > 0.0f) return;
  // Leaving the shower ends the jackpot even before its pause is over, so its
  // sound never runs on into the next game.
  EndJackpot();
  GameState.PayoutFade = 0.0f;
  // The pause set by the count-up may still be running, and Idle() would wait for it.
  GameState.StateDeadline = 0;
  GameState.PlayState = 70;
  GameState.WinAmount = 0;
}

void PlayCoinFadeIn(TMainGame&) {  // 70
  GameState.RiskStep = 0;
  GameState.RiskWin = 0;
  if (!QuickStart()) {
    GameState.PlayCoinFade += Elapsed() * 1300.0f;
    if (GameState.PlayCoinFade > 255.0f) {
      GameState.PlayCoinFade = 255.0f;
      GameState.PlayState = 0;
    }
  }
  // Everything below runs once, on leaving the state, whether by a quick start or by the finished
  // fade.
  if (GameState.PlayState == 70) return;
  if (GameState.CoinMode && GameState.Credit < GameState.Bet) GameTexts().SetHelpTexts();
  // Brings the jackpot back to its starting amount after it was paid out.
  if (GameState.JackpotMax > 0 && GameState.Jackpot < GameState.JackpotStart)
    GameState.Jackpot = GameState.JackpotStart;
}

// Works in two phases. The first pass sets the target and waits; later passes check whether the
// credit has arrived there, and only then fade out and go to state 70. That last phase sets no new
// deadline, so the fade advances on every call.
void CashOut() {  // 100
  if (!TMainGame::DeadlinePassed()) return;
  // Only a forced cash-out may leave credit behind: a setting of 20 keeps 2000, or the whole
  // target if that is smaller.
  int64_t end = GameState.ForcedCashOut ? int64_t(GameState.CreditAfterForcedCashOut) * 100 : 0;
  // A cash-out only ever pays out: it never counts the credit up.
  end = std::min<int64_t>(end, std::max<int64_t>(GameState.TargetCredit, 0));
  if (GameState.Credit == end && GameState.TargetCredit == end) {
    GameState.RiskStep = 0;
    EndJackpot();
    GameState.PayoutFade -= Elapsed() * 500.0f;
    if (GameState.PayoutFade > 0.0f) return;
    GameState.ForcedCashOut = 0;
    GameState.PlayState = 70;
    GameState.PayoutFade = 0.0f;
    GameState.CashOutRequest = 0;
    return;
  }
  GameState.CashOutRequest = 1;
  GameState.TargetCredit = end;
  GameState.PayoutFade = 255.0f;
  TMainGame::SetDeadline(500);
}

// The value reached on the ladder replaces the original win, so PayoutDecision() pays it by the
// usual path.
void CollectJackpotRisk() { GameState.WinAmount = GameState.RiskWin; }

const TRiskLadderExits& JackpotRiskExits() {
  static const TRiskLadderExits exits = [] {
    TRiskLadderExits e;
    e.StateAfterLoss = 47;
    e.DelayAfterLoss = 500;
    e.StateAfterCollect = 47;
    e.SetDelayAfterCollect = false;
    e.FirstCollectButton = 0;
    e.LastCollectButton = 4;
    e.Collect = CollectJackpotRisk;
    return e;
  }();
  return exits;
}

}  // namespace

// Runs one state per call. A game passes 0, 5, 6, 10, 20, 30 and 40, then perhaps the ladder (42,
// 103, 105, 47) or the nudges (43 to 46). It is settled in 48 and returns to 0 through the payout
// states. An unknown state does nothing.
void TMainGame::UpdateJackpotMachine() {
  switch (static_cast<int>(GameState.PlayState)) {
    case 0: Idle(); break;
    case 5: Ready(*this); break;
    case 6: Stake(*this); break;
    case 10: LeverDown(); break;
    case 20: ReelsStart(); break;
    case 30: ReelsStop(); break;
    case 40: Evaluate(*this); break;
    case 42: RiskOffer(); break;
    case 43: NudgeDraw(); break;
    case 44: NudgeCount(); break;
    case 45: Nudging(*this); break;
    case 46: NudgeEvaluate(*this); break;
    case 47: PauseBeforePayout(); break;
    case 48: PayoutDecision(); break;
    case 50: FreePlayCountUp(); break;
    case 51: SimulationPayout(); break;
    case 52: CoinModeWait(); break;
    case 60: CoinShower(); break;
    case 70: PlayCoinFadeIn(*this); break;
    case 100: CashOut(); break;
    case 103:
      if (DeadlinePassed()) GameState.PlayState = 105;
      break;
    case 105: RunRiskLadder(JackpotRiskExits()); break;
    default: break;
  }
}

// ---- Start/stop key and coin shower ---------------------------------------------------

namespace {

// State 102 listens to button 7 and the ladder to buttons 5 and 6. In other states button k - 1
// counts only while reel k is armed.
bool ClickOnArmedPart(int state) {
  if (state == 102) return GameState.ButtonHover[7] != 0;
  if (state == 105) return GameState.ButtonHover[5] || GameState.ButtonHover[6];
  for (int k = 1; k <= 3; ++k)
    if (GameState.ReelStopArmed[k] && GameState.ButtonHover[k - 1]) return true;
  return false;
}

float DrawReactionDelay() {
  // A maximum below the minimum gives a range of 0, not a huge unsigned one.
  const int range = std::max(0, int(GameState.ReactionDelayMax) - int(GameState.ReactionDelayMin));
  return float(int64_t(Random(uint32_t(range))) + GameState.ReactionDelayMin) / 1000.0f;
}

}  // namespace

// Has to be polled every frame. In states 105 and 50 a press counts at once. Elsewhere it starts a
// random delay, and the call that uses it up returns true, even if the key has been released.
// Further presses during the delay are ignored.
bool TMainGame::StartKeyPressed() {
  const int state = GameState.PlayState;
  const bool pressed = GameInput().IsKeyDown(ScanSpace) || (LeftOrRightClicked() && ClickOnArmedPart(state));
  bool result = false;
  if (state == 105 || state == 50) {
    result = pressed;
  } else if (GameState.ReactionDelay > 0.0f) {
    GameState.ReactionDelay -= Elapsed();
    result = GameState.ReactionDelay <= 0.0f;
  } else if (pressed) {
    GameState.ReactionDelay = DrawReactionDelay();
    result = GameState.ReactionDelay <= 0.0f;
  }
  if (result && state != 105) PlayMachineSound(SndButton);
  return result;
}

void TMainGame::ScatterParticles(bool Many) {
  const int count = Many ? 255 : 50;
  auto draw = [](int range) { return int64_t(Random(uint32_t(std::max(0, range)))); };
  for (int i = 1; i <= count; ++i) {
    // The area holds start and extent in tenths: start 100, extent 50 and a draw of 30 give 13.0.
    GameState.CoinShowerX[i] =
        float(draw(GameState.CoinShowerArea[2]) + GameState.CoinShowerArea[1]) / 10.0f;
    GameState.CoinShowerZ[i] =
        float(draw(GameState.CoinShowerArea[4]) + GameState.CoinShowerArea[3]) / 10.0f;
    GameState.CoinShowerAngle[i] = float(Random(360)) * Pi / 180.0f;
  }
}

// ---- Risk ladder -------------------------------------------------------------------------

bool TMainGame::RiskStepAtTop(int step) {
  // Steps are numbered from 2, so count + 1 is the last entry and count / 2 + 1 the last of the
  // lower half. With 10 entries the tops are steps 6 and 11.
  const int count = GameState.RiskStepCount;
  return step == count / 2 + 1 || step == count + 1;
}

// Returns a zero-based index, or -1 without a match. If several steps match, the highest one is
// taken.
int TMainGame::FindRiskStep(bool (*matches)(int32_t, int32_t), int32_t wanted) {
  int found = -1;
  // Only the ladder's own steps: an unused entry must never put a win beyond its top.
  for (int i = 0; i < GameState.RiskStepCount && i < 24; ++i)
    if (matches(GameState.RiskStepValues[i], wanted)) found = i;
  return found;
}

// The index must be a valid one from FindRiskStep(). A counter of 0 opens the offer and 255 closes
// it at once.
void TMainGame::StandOnRiskStep(int index) {
  GameState.RiskStep = index + 2;
  GameState.RiskCounter = 0;
  GameState.RiskWin = GameState.RiskStepValues[index];
  if (InSimulation() || RiskStepAtTop(GameState.RiskStep)) GameState.RiskCounter = 255;
}

namespace {

void RiskTaken(const TRiskLadderExits& exits) {
  // RiskBlink() flips the sign of RiskStep on each blink, so the position is its absolute value.
  const int step = std::abs(int(GameState.RiskStep));
  GameState.ReelStopArmed[2] = 0;
  if (Random(100) < 50) {
    GameState.RiskStep = step + 1;
    GameState.RiskCounter = 0;
    // Step s has its value at index s - 2: climbing from step 4 to 5 reads entry 3.
    GameState.RiskWin = GameState.RiskStepValues[step + 1 - 2];
    TMainGame::SetDeadline(uint32_t(GameState.RiskWinDelay) * 100);
    if (TMainGame::RiskStepAtTop(step + 1)) {
      TMainGame::SetDeadline(500);
      GameState.RiskCounter = 255;
    } else {
      TMainGame::PlayMachineSound(SndRiskWon);
    }
    return;
  }
  // A loss clears the win as well, so the payout that follows pays nothing.
  GameState.HoldsOffered = 0;
  GameState.RiskStep = -step;
  GameState.RiskWin = 0;
  GameState.WinAmount = 0;
  TMainGame::SetDeadline(exits.DelayAfterLoss);
  GameState.PlayState = exits.StateAfterLoss;
  TMainGame::StopMachineSound(SndRiskBlink);
  TMainGame::PlayMachineSound(SndRiskLost);
}

void RiskBlink() {
  const int step = GameState.RiskStep;
  // A negative step uses entry 0, so the tone alternates between that and the step's own pitch.
  TMainGame::SetMachineSoundFrequency(SndRiskBlink, GameState.RiskFrequencies[step <= 0 ? 0 : step]);
  TMainGame::PlayMachineSound(SndRiskBlink);
  TMainGame::SetDeadline(GameState.RiskBlinkInterval);
  GameState.RiskStep = -step;
  // Counts the blinks of the open offer and stops at 255, the value that means closed.
  GameState.RiskCounter = std::min(255, int(GameState.RiskCounter) + 1);
}

bool CollectClicked(const TRiskLadderExits& exits) {
  if (!TMainGame::LeftOrRightClicked()) return false;
  for (int b = exits.FirstCollectButton; b <= exits.LastCollectButton; ++b)
    if (GameState.ButtonHover[b]) return true;
  return false;
}

void RiskCollect(const TRiskLadderExits& exits, bool silent) {
  GameState.ReelStopArmed[2] = 0;
  const int step = std::abs(int(GameState.RiskStep));
  if (step >= 1) GameState.RiskStep = step - 1 == 9 ? 0 : step - 1;
  GameState.PlayState = exits.StateAfterCollect;
  if (exits.SetDelayAfterCollect) TMainGame::SetDeadline(exits.DelayAfterCollect);
  if (exits.Collect) exits.Collect();
  TMainGame::StopMachineSound(SndRiskBlink);
  if (!silent) TMainGame::PlayMachineSound(SndCollect);
}

}  // namespace

// The key is read first, but a risk needs a counter above 0. After each climb at least one blink
// must pass before the next risk, so a key held down cannot race up the ladder. A click on a
// collect button, the blink limit or a closed offer all end in RiskCollect().
void TMainGame::RunRiskLadder(const TRiskLadderExits& exits) {
  // A closed offer (255) takes no more risk: it is collected below.
  if (StartKeyPressed() && GameState.RiskCounter > 0 && GameState.RiskCounter != 255) RiskTaken(exits);
  // After a lost risk the ladder is over for this game.
  if (GameState.PlayState != 105) return;
  if (DeadlinePassed()) RiskBlink();
  const bool silent = RiskStepExceedsLimit();
  if (silent) GameState.RiskCounter = 255;
  if (GameState.RiskCounter != 0) {
    GameState.ReelStopArmed[2] = GameState.RiskStep != 0 ? 1 : 0;
    if (CollectClicked(exits)) GameState.RiskCounter = 255;
  }
  if (GameState.RiskCounter < GameState.RiskBlinkLimit) return;
  RiskCollect(exits, silent);
}
