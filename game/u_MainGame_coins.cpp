// The jackpot machine's money inputs while it waits for a game: coins, the bet
// step, the cash-out key, and the play coin's atlas cell.
#include "game/u_MainGame.h"

namespace {

constexpr int SndCoin = 5;
constexpr int SndButton = 7;

// Colours of the BET status line, lit while the mouse is over it.
constexpr int32_t BetTextLit = 0x00BBBBFF;
constexpr int32_t BetTextUnlit = 0x00AAAAFF;

// InsertLimit is in whole units and Credit in cents, so a limit of 50 means 5000. The limit is
// compared with the credit before the coin. Credit must also have caught up with TargetCredit,
// which spaces out the coins while a key is held.
bool CoinAccepted() {
  return GameState.Credit < int64_t(GameState.InsertLimit) * 100 &&
         GameState.Credit == GameState.TargetCredit &&
         GameState.CreditCounterDeadline <= FrameTime && !GameState.CashOutRequest;
}

// The coin number: F1..F5 tested in order (the highest one down wins), a click
// on the coin slot gives 4.
int CoinNumber() {
  int n = 0;
  for (uint8_t key = ScanF1; key <= ScanF5; ++key)
    if (GameInput().IsKeyDown(key)) n = key - ScanF1 + 1;
  // Tested last, so a click on the slot overrides any key that is down.
  if (GameState.CoinSlotHover && TMainGame::LeftOrRightClicked()) n = 4;
  return n;
}

bool MouseOverBetText() {
  const float x = float(Mouse.X), y = float(Mouse.Y);
  // The bounds are design coordinates scaled to the screen. At scale 1 the area is x 0 to 130 and
  // y 480 to 505.
  return x >= 0.0f && x < 131.0f * ScaleX && y > 479.0f * ScaleY && y < 506.0f * ScaleY;
}

void HighlightBetText(bool lit) {
  const int32_t colour = Items[1].ColorOverride;
  // Any other colour means the line is not in its normal state, and it is left alone.
  if (colour == BetTextLit || colour == BetTextUnlit) Items[1].ColorOverride = lit ? BetTextLit : BetTextUnlit;
}

// Wraps past 8 to the lowest enabled step. With steps 2 and 6 enabled, 6 leads to 2. A single
// enabled step leads back to itself, and with none enabled the current step stays.
int NextEnabledStepUp(int current) {
  for (int s = current + 1; s <= 8; ++s)
    if (GameState.BetStepEnabled[s]) return s;
  for (int s = 1; s <= 8; ++s)
    if (GameState.BetStepEnabled[s]) return s;
  return current;
}

int NextEnabledStepDown(int current) {
  for (int s = current - 1; s >= 1; --s)
    if (GameState.BetStepEnabled[s]) return s;
  for (int s = 8; s >= 1; --s)
    if (GameState.BetStepEnabled[s]) return s;
  return current;
}

}  // namespace

int32_t TMainGame::InsertCoinJackpot() {
  if (!CoinAccepted()) return 0;
  // Polls again so that the coin keys are read as they are now.
  GameInput().Update();
  const int n = CoinNumber();
  if (n == 0) return 0;
  // A coin is worth its number times the bet: bet 50 with F3 adds 150 cents.
  const TWord coin = int64_t(GameState.Bet) * n;
  PlayMachineSound(SndCoin);
  const bool crossesBet = GameState.Bet > GameState.Credit;
  // Raises the target and leaves Credit to the counter stepper. The status texts are refreshed
  // just when the coin lifts the credit from below the bet to at least the bet: credit 50, bet 100
  // and F1 give 150.
  GameState.TargetCredit = int64_t(GameState.Credit) + coin;
  GameState.PlayCoinFrame = 1.0f;
  if (crossesBet && GameState.Bet <= GameState.TargetCredit) GameTexts().UpdateStatusTexts();
  return coin;
}

void TMainGame::SelectBet() {
  GameState.BetTextHover = MouseOverBetText() ? 1 : 0;
  HighlightBetText(GameState.BetTextHover);
  IGameInput& in = GameInput();
  const bool returnDown = in.IsKeyDown(ScanReturn);
  const bool left = in.IsMouseButtonDown(0), right = in.IsMouseButtonDown(1);
  const bool keyTrigger = returnDown && !ReturnKeyHeld;
  const bool mouseTrigger =
      (left || right) && !MouseButtonHeld && (GameState.PlayCoinHover || GameState.BetTextHover);
  if (!keyTrigger && !mouseTrigger) return;
  // The right button decides the direction even when Return was the trigger.
  GameState.BetStep = right ? NextEnabledStepDown(GameState.BetStep) : NextEnabledStepUp(GameState.BetStep);
  if (GameState.CoinMode && mouseTrigger) PlayMachineSound(SndButton);
  GameState.Bet = BetForStep(GameState.CoinMode, GameState.BetStep);
  GameTexts().UpdateStatusTexts();
  // Holding the key or button steps only once.
  if (returnDown) ReturnKeyHeld = 1;
  // Set even if Return caused the step, so a button still held cannot step again in a later call.
  if (left || right) MouseButtonHeld = 1;
}

// The request stays set after the key is released, and CoinAccepted refuses coins while it stands.
void TMainGame::CheckCashOutKey() {
  if (GameInput().IsKeyDown(ScanF12) || (GameState.CashOutHover && LeftOrRightClicked()))
    GameState.CashOutRequest = 1;
}

void TMainGame::SetBetCoinTexture() {
  int column = 2, row = 0;
  if (!GameState.CoinMode) {
    const int step = GameState.BetStep;
    if (step < 1 || step > 8) RaiseRangeError("bet step", step, 1, 8);
    // Free play spreads the steps over two rows of four: step 7 is column 2, row 1. Coin mode
    // keeps column 2, row 0 for any step.
    column = step <= 4 ? step - 1 : step - 5;
    row = step <= 4 ? 0 : 1;
  }
  D3DMATRIX m;
  // The cell is scaled 0.005 smaller than the atlas pitch of 0.22265625. The offset of 0.0025
  // below centres it, so sampling keeps clear of the neighbouring cells.
  m._11 = m._22 = 0.21765625f;
  m._33 = m._44 = 1.0f;
  // Two-dimensional texture coordinates take their shift from the third matrix row. Column 2 gives
  // 0.4478125.
  m._31 = float(column) * 0.22265625f + 0.0025f;
  m._32 = float(row) * 0.22265625f + 0.0025f;
  GameScene().SetTextureTransform(m);
}
