// The machine definition reader. It walks the shared line layout in file
// order, converting and storing each value before the next line is read, so a
// bad line leaves everything before it stored. Values the rules would trip
// over in the middle of a game are refused here, at their line.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "engine/u_Encrypt.h"
#include "game/u_MenuText.h"
#include "game/u_Variables.h"

namespace {

using machine_def::kLayout;

// ---- Value forms -------------------------------------------------------------

long long ParseInteger(const std::string& text, long long lo, long long hi) {
  // The bounds are checked on the 64-bit value before a store can narrow it: 256 in a B line
  // raises a range error instead of reaching its field.
  const long long v = StrToInt(text);
  if (v < lo || v > hi) RaiseRangeError("value", v, lo, hi);
  return v;
}

float ParseSingle(const std::string& text) {
  const double v = StrToFloat(text);
  // Finiteness comes first because NaN compares false with everything and would slip past the size
  // test below. That size test in turn keeps a finite double such as 1e300 from being cast to a
  // float that cannot hold it.
  if (!std::isfinite(v)) throw EConvertError("'" + text + "' is not a valid floating point value");
  if (std::fabs(v) > std::numeric_limits<float>::max())
    throw ERangeError("'" + text + "' is outside the Single range");
  return static_cast<float>(v);
}

// The words are tried first, in any letter case, and then a number: "0" gives false, "1" and "-1"
// give true, and other text is a conversion error.
bool ParseTruth(const std::string& text) {
  const std::string upper = UpperCaseAscii(text);
  if (upper == "TRUE") return true;
  if (upper == "FALSE") return false;
  double v;
  if (!TryStrToFloat(text, v)) throw EConvertError("'" + text + "' is not a valid boolean value");
  return v != 0;
}

// pos counts from 1 and must not be lower. Past the end of the line the result is NUL, which the
// callers take as "no character here".
char CharAt(const std::string& line, int pos) {
  return pos <= static_cast<int>(line.size()) ? line[pos - 1] : '\0';
}

// Builds the number from left to right: width 2 at position 2 of "62510" reads 2 and then 5,
// giving 25. Signs and blanks are refused, and so is a line that ends too early, since its NUL is
// not a digit.
int DigitsAt(const std::string& line, int pos, int width) {
  int v = 0;
  for (int k = 0; k < width; ++k) {
    const char c = CharAt(line, pos + k);
    if (c < '0' || c > '9')
      throw EConvertError("character " + std::to_string(pos + k) + " of '" + line + "' is not a digit");
    v = v * 10 + (c - '0');
  }
  return v;
}

// One converted value, whatever its form.
struct TDefValue {
  // Convert fills just the member that belongs to the field's form and leaves the others at these
  // defaults. Store must therefore read the member that matches the form given in kLayout; after a
  // form change there, the old member would quietly read as zero.
  long long Int = 0;
  float Single = 0;
  bool Truth = false;
  char Char = '\0';
  std::string Text;
};

// Character forms pick their part of the line by f.Pos; the other forms take the whole line, so
// several character fields can share one line but a number needs its own.
TDefValue Convert(const TDefField& f, const std::string& line) {
  TDefValue v;
  switch (f.Form) {
    case TDefForm::Text: v.Text = line; break;
    case TDefForm::Char: v.Char = CharAt(line, f.Pos); break;
    case TDefForm::CharStrict:
      v.Char = CharAt(line, f.Pos);
      // With "1010" on a line of five strict characters, the fifth is missing and the error
      // reports position 5 against the range 1..4.
      if (v.Char == '\0') RaiseRangeError("character", f.Pos, 1, static_cast<long long>(line.size()));
      break;
    case TDefForm::Digits: v.Int = DigitsAt(line, f.Pos, f.Width); break;
    case TDefForm::B: v.Int = ParseInteger(line, 0, 255); break;
    case TDefForm::SB: v.Int = ParseInteger(line, -128, 127); break;
    case TDefForm::W: v.Int = ParseInteger(line, 0, 65535); break;
    case TDefForm::SW: v.Int = ParseInteger(line, -32768, 32767); break;
    case TDefForm::I: v.Int = ParseInteger(line, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()); break;
    case TDefForm::C: v.Int = ParseInteger(line, 0, std::numeric_limits<int32_t>::max()); break;
    case TDefForm::F: v.Single = ParseSingle(line); break;
    case TDefForm::T: v.Truth = ParseTruth(line); break;
  }
  return v;
}

// Throws the type that AtLine catches, so a refusal gets the file and line put in front of it like
// a conversion error does.
void Refuse(const std::string& why) { throw ERangeError(why); }

// A coordinate within limit of zero counts as "not placed"; the callers use this to find out which
// buttons and reels a machine has.
bool OffZero(float v, float limit) { return std::fabs(v) > limit; }

// ---- The reader ----------------------------------------------------------------

class TDefinitionReader {
 public:
  // Both arguments are kept as references, so they must outlive the reader.
  TDefinitionReader(const TStringList& lines, const std::string& file) : lines_(lines), file_(file) {}

  std::string Read() {
    for (const TDefGroup& g : kLayout) {
      if (!Applies(g)) continue;
      // The index runs outside and the fields inside because the file interleaves them: X and Y of
      // lamp 0, then X and Y of lamp 1.
      for (int i = 0; i < machine_def::GroupCount(g, n_); ++i)
        for (int k = 0; k < g.FieldCount; ++k) ReadField(g, g.Fields[k], i);
      // Follow-up work waits until the whole group is stored. Its errors are reported at the last
      // line read, as the step has no line of its own.
      AtLine(last_line_, [&] { AfterGroup(g.Fields[0].Id); });
    }
    AtLine(last_line_, [&] { AtTheEnd(); });
    return name_;
  }

 private:
  bool Applies(const TDefGroup& g) const {
    return machine_def::GroupApplies(g, {GameState.IsJackpotFamily == 1, triple_lamps_, n_});
  }

  // For WinLampY with index 2 the line is 99 + 2 * 2 + 1 = 104. The size test stands inside the
  // AtLine step so that a file that is too short also gets an error with its name and the line.
  void ReadField(const TDefGroup& g, const TDefField& f, int index) {
    const int line = machine_def::FieldLine(g, f, index, n_);
    last_line_ = line;
    AtLine(line, [&] {
      if (line >= static_cast<int>(lines_.size()))
        throw EListError("the line is missing (the file has " + std::to_string(lines_.size()) + " lines)");
      Store(f.Id, index, Convert(f, lines_[static_cast<size_t>(line)]));
    });
  }

  // Runs one step of the read; an error names the file and the line.
  template <class Step>
  void AtLine(int line, Step step) {
    // Each handler throws the same type again with a longer message, so callers can still tell a
    // range error from a conversion error. Exceptions of other types pass through unchanged.
    const std::string where = file_ + ", line " + std::to_string(line) + ": ";
    try {
      step();
    } catch (const ERangeError& e) {
      throw ERangeError(where + e.what());
    } catch (const EConvertError& e) {
      throw EConvertError(where + e.what());
    } catch (const EListError& e) {
      throw EListError(where + e.what());
    } catch (const EIntOverflow& e) {
      throw EIntOverflow(where + e.what());
    }
  }

  void Store(TDefId id, int i, const TDefValue& v);
  void StoreCharacterOptions(TDefId id, const TDefValue& v);
  void StoreReelSpin(TDefId id, int r, const TDefValue& v);
  void StoreBetSteps(const std::string& steps);
  void StoreStripEntry(int reel, int k, long long entry);
  void AfterGroup(TDefId first);
  void AtTheEnd();

  const TStringList& lines_;
  const std::string& file_;
  std::string name_;
  bool triple_lamps_ = false;
  // The shared Z of the lamps in the two-value layout; the three-value layout does not use it.
  float lamp_depth_ = 0;
  int n_ = 0;
  int nudge_sum_ = 0;
  int last_line_ = 0;
};

// Takes the ids that Store has no case for. A missing optional character arrives as NUL, so the
// options tested with == '1' are then off.
void TDefinitionReader::StoreCharacterOptions(TDefId id, const TDefValue& v) {
  TGameState& s = GameState;
  switch (id) {
    case TDefId::RiskLadderOn: s.RiskLadderOn = v.Char == '1'; break;
    case TDefId::ReelLayout: s.ReelLayout = v.Int; break;
    case TDefId::ReelPresentation: {
      // (alternative drawing, special reels, angle offset) per presentation code
      constexpr float kThreeQuarters = 3 * std::numbers::pi_v<float> / 2;
      struct P { char code; uint8_t alt, reels; float offset; };
      // The offset is in radians: 3 * pi / 2 is 270 degrees.
      constexpr P kPresentations[] = {{'0', 0, 3, 0}, {'1', 1, 3, 0}, {'2', 1, 5, kThreeQuarters},
                                      {'3', 1, 1, kThreeQuarters}, {'4', 0, 1, 0}, {'5', 1, 5, kThreeQuarters}};
      // A code without a row here, including a missing character, leaves the three fields as they
      // were.
      for (const P& p : kPresentations)
        if (p.code == v.Char) {
          s.ReelsAlt = p.alt;
          s.SpecialReelCount = p.reels;
          s.ReelAngleOffset = p.offset;
        }
      break;
    }
    // Here a character other than '0' means on, so the missing one has to be excluded by its own
    // test.
    case TDefId::AutoFirstStop: s.AutoFirstStop = v.Char != '0' && v.Char != '\0'; break;
    case TDefId::ElectronicDisplay: s.ElectronicDisplay = v.Char == '1'; break;
    case TDefId::MachineType:
      s.MachineType = v.Int;
      s.IsJackpotFamily = v.Int >= 3;
      break;
    case TDefId::LampRowMode:
      // '2' sets both flags, '1' just the first and '0' neither.
      s.LampRowOn = v.Char != '0';
      s.SpecialGamesDisc = v.Char == '2';
      break;
    case TDefId::KeepLastSpecial:
      // One character drives two exclusive flags: '1' sets the first, '2' the second, and other
      // characters clear both.
      s.KeepLastSpecialUntilWin = v.Char == '1';
      s.KeepLastSpecialUntilHigh = v.Char == '2';
      break;
    case TDefId::ButtonCount: s.ButtonCount = v.Int; break;
    // The two digits count steps of 20, so "25" is stored as 500 and the largest value is 1980.
    case TDefId::ReelStartInterval: s.ReelStartInterval = v.Int * 20; break;
    case TDefId::StartOrder: s.StartOrder = v.Int; break;
    case TDefId::RiskLampMode: s.RiskLampMode = v.Char == '1'; break;
    case TDefId::KeepOneUnheld: s.KeepOneUnheld = v.Char == '1'; break;
    case TDefId::NoHoldAfterWin: s.NoHoldAfterWin = v.Char == '1'; break;
    case TDefId::HoldEveryGame: s.HoldEveryGame = v.Char == '1'; break;
    case TDefId::HoldAcrossBetChange: s.HoldAcrossBetChange = v.Char == '1'; break;
    case TDefId::NeutralBackdrop: s.NeutralBackdrop = v.Char == '1'; break;
    default: break;
  }
}

// r counts from 0 and covers the first three reels; the entries for reels 4 and 5 are filled by
// AfterGroup.
void TDefinitionReader::StoreReelSpin(TDefId id, int r, const TDefValue& v) {
  TReelSpin& spin = ReelSpins[r];
  switch (id) {
    case TDefId::BouncesMin:
      spin.BouncesLeft = 0;
      spin.BouncesMin = v.Int;
      break;
    case TDefId::BouncesMax: spin.BouncesMax = v.Int; break;
    case TDefId::DirectionSetting:
      // The setting is kept and also becomes the current direction, so the two agree after a load.
      spin.DirectionSetting = v.Int;
      spin.BounceDirection = v.Int;
      break;
    case TDefId::AmplitudeMin: spin.AmplitudeMin = v.Int; break;
    case TDefId::AmplitudeMax: spin.AmplitudeMax = v.Int; break;
    case TDefId::FrequencyMin: spin.FrequencyMin = v.Int; break;
    case TDefId::FrequencyMax: spin.FrequencyMax = v.Int; break;
    case TDefId::DampingMin: spin.DampingMin = v.Int; break;
    case TDefId::DampingMax: spin.DampingMax = v.Int; break;
    case TDefId::MinAmplitude: spin.MinAmplitude = v.Single; break;
    case TDefId::BounceSide: spin.BounceSide = v.Int; break;
    case TDefId::TwoSided: spin.TwoSided = v.Truth; break;
    default: break;
  }
}

// Character c switches bet step c. "01100000" enables steps 2 and 3, which sets BetDisplayLow,
// clears BetDisplayHigh and makes 2 the lowest step.
void TDefinitionReader::StoreBetSteps(const std::string& steps) {
  TGameState& s = GameState;
  // Checked before the loop, so a text that is too long changes no flag and never indexes past
  // step 8.
  if (steps.size() > 8) RaiseRangeError("bet step", static_cast<long long>(steps.size()), 1, 8);
  for (size_t c = 1; c <= steps.size(); ++c) s.BetStepEnabled[static_cast<long long>(c)] = steps[c - 1] == '1';
  s.BetDisplayLow = s.BetStepEnabled[1] || s.BetStepEnabled[2] || s.BetStepEnabled[3];
  s.BetDisplayHigh = false;
  for (int c = 4; c <= 8; ++c) s.BetDisplayHigh = s.BetDisplayHigh || s.BetStepEnabled[c];
  int lowest = 0;
  // Counting down makes the last hit the smallest enabled step; lowest stays 0 when there is none.
  for (int c = 8; c >= 1; --c)
    if (s.BetStepEnabled[c]) lowest = c;
  // Without an enabled step the bet has no value at all: refuse the machine here.
  if (lowest == 0) Refuse("no bet step is enabled");
  // The player's current step survives if this machine has it too; step 5 under "01100000" falls
  // back to 2. The tests for 0 and above 8 come first to keep the array index in range.
  if (s.BetStep == 0 || s.BetStep > 8 || !s.BetStepEnabled[s.BetStep]) s.BetStep = lowest;
  s.PrevBetStep = s.BetStep.get();
}

void TDefinitionReader::StoreStripEntry(int reel, int k, long long entry) {
  TGameState& s = GameState;
  // Only the first SymbolsPerReel entries can come to a stop.
  const bool reachable = k < s.SymbolsPerReel[reel + 1];
  if (reachable && reel == 1 && entry > 255) Refuse("a reel 2 entry must be at most 255");
  if (reachable && reel != 1 && entry > 9999) Refuse("a strip entry holds two 2-digit symbol codes");
  // Stored before the triple test, so a refusal there leaves this entry in place.
  s.ReelStrips[reel][k] = entry;
  // Pairs and triples: three equal codes pay three times the code, which must fit a byte.
  if (reachable && reel == 2 && s.MachineType == 1 && entry / 100 >= 86) {
    // 85 is the largest code that fits, as 3 * 85 = 255 while 3 * 86 = 258. The test waits for the
    // third strip because the other two are complete by then. The code is the upper part of an
    // entry on reels 1 and 3 but the lower two digits on reel 2: 9012 on reel 3, 9034 on reel 1
    // and 190 on reel 2 share code 90 and are refused.
    const long long code = entry / 100;
    bool on_reel1 = false, on_reel2 = false;
    for (int j = 0; j < s.SymbolsPerReel[1]; ++j) on_reel1 = on_reel1 || s.ReelStrips[0][j] / 100 == code;
    for (int j = 0; j < s.SymbolsPerReel[2]; ++j) on_reel2 = on_reel2 || s.ReelStrips[1][j] % 100 == code;
    if (on_reel1 && on_reel2) Refuse("three symbols " + std::to_string(code) + " would pay more than 255");
  }
}

// i is the index within the group and starts at 0; arrays that count from 1 add the difference at
// their own case. Values are written straight to the globals, and several cases use what an
// earlier line stored, so the order of the layout matters here.
void TDefinitionReader::Store(TDefId id, int i, const TDefValue& v) {
  TGameState& s = GameState;
  TNudgeState& nudge = NudgeState;
  switch (id) {
    case TDefId::Name: name_ = v.Text; break;
    case TDefId::SymbolsPerReel:
    case TDefId::SymbolsReel2: {
      // A reel stops at one of its strip's 24 entries; 0 symbols would divide by zero.
      if (v.Int < 1 || v.Int > 24) RaiseRangeError("symbols per reel", v.Int, 1, 24);
      // The symbols share the full turn evenly: 20 symbols stand 18 degrees apart, 24 stand 15
      // degrees apart.
      const float degrees = 360.0f / static_cast<float>(v.Int);
      for (int reel = 1; reel <= 5; ++reel) {
        // One id serves reel 2 alone and the other serves reels 1, 3, 4 and 5; the comparison
        // skips the reels that belong to the other id.
        if ((reel == 2) != (id == TDefId::SymbolsReel2)) continue;
        s.SymbolsPerReel[reel] = v.Int;
        s.DegreesPerSymbol[reel] = degrees;
      }
      break;
    }
    case TDefId::RiskMaxSpecialGames: s.RiskMaxSpecialGames = v.Int; break;
    case TDefId::SpinSpeed: s.SpinSpeed = v.Int; break;
    case TDefId::WinDelay: s.WinDelay = v.Int; break;
    case TDefId::LookAtHeight: s.LookAtHeight = v.Int; break;
    case TDefId::InsertLimit: s.InsertLimit = v.Int; break;
    case TDefId::CashOutLimit: s.CashOutLimit = v.Int; break;
    case TDefId::CreditAfterForcedCashOut: s.CreditAfterForcedCashOut = v.Int; break;
    case TDefId::JackpotMultiplierBase: s.JackpotMultiplierBase = v.Int; break;
    case TDefId::JackpotMultiplierRange:
      // The base was read one line earlier. Base 5 with range 251 reaches 255 and passes, range
      // 252 reaches 256 and is refused; a range of 0 is checked as if it were 1.
      s.JackpotMultiplierRange = v.Int;
      // A jackpot pays Random(range) + base, which must fit a byte.
      if (s.IsJackpotFamily && s.JackpotMultiplierBase + std::max(v.Int, 1LL) - 1 > 255)
        Refuse("the jackpot multiplier can exceed 255");
      break;
    case TDefId::JackpotMax:
      s.JackpotMax = v.Int;
      // A maximum of 5000 needs four digits. Zero gets no digits at all, although its text would
      // have one.
      s.JackpotDigitCount = v.Int == 0 ? 0 : std::to_string(v.Int).size();
      break;
    case TDefId::JackpotStart: s.JackpotStart = v.Int; break;
    case TDefId::CoinShower:
      // The first four values are two start and end pairs in units of ten. The end is turned into
      // an extent by subtracting the start stored just before: 2 and 12 become 20 and 100. The
      // last two values are stored unscaled.
      if (i == 0 || i == 2) s.CoinShowerArea[i + 1] = v.Int * 10;
      if (i == 1 || i == 3) s.CoinShowerArea[i + 1] = v.Int * 10 - s.CoinShowerArea[i];
      if (i >= 4) s.CoinShowerArea[i + 1] = v.Int;
      break;
    case TDefId::RiskLampCells: s.RiskLampCells[i] = v.Single; break;
    case TDefId::RiskBlinkInterval: s.RiskBlinkInterval = v.Int; break;
    case TDefId::RiskBlinkLimit: s.RiskBlinkLimit = v.Int; break;
    case TDefId::BonusStepInterval: s.BonusStepInterval = v.Int; break;
    case TDefId::BonusSteps: s.BonusSteps = v.Int; break;
    case TDefId::RiskWinDelay: s.RiskWinDelay = v.Int; break;
    case TDefId::BonusFieldStyle: s.BonusFieldStyle = v.Int; break;
    case TDefId::BonusFieldCells: s.BonusFieldCells[i] = v.Single; break;
    case TDefId::TextureMipLevels: TextureMipLevels[i] = v.Int; break;
    case TDefId::BouncesMin: case TDefId::BouncesMax: case TDefId::DirectionSetting:
    case TDefId::AmplitudeMin: case TDefId::AmplitudeMax: case TDefId::FrequencyMin:
    case TDefId::FrequencyMax: case TDefId::DampingMin: case TDefId::DampingMax:
    case TDefId::MinAmplitude: case TDefId::BounceSide: case TDefId::TwoSided:
      StoreReelSpin(id, i, v);
      break;
    case TDefId::BetSteps:
      s.ReactionDelayMin = 0;
      s.ReactionDelayMax = 0;
      StoreBetSteps(v.Text);
      break;
    case TDefId::ReactionDelayMin:
      // The reverse case: this variant has no character for the neutral backdrop, so the flag is
      // reset instead of being carried over from a jackpot machine.
      s.NeutralBackdrop = 0;
      s.ReactionDelayMin = v.Int;
      break;
    case TDefId::ReactionDelayMax:
      // The key's delay is drawn between the two bounds.
      if (v.Int < s.ReactionDelayMin) Refuse("the reaction delay maximum is below its minimum");
      s.ReactionDelayMax = v.Int;
      break;
    // The file gives degrees and the state keeps radians, so 90 becomes about 1.571.
    case TDefId::ReelTilt: s.ReelTilt = static_cast<float>(v.Single * std::numbers::pi / 180.0); break;
    case TDefId::WinLampDepth: s.WinLampDepth = v.Single; break;
    case TDefId::WinLampX: s.WinLampX[i] = v.Single; break;
    case TDefId::WinLampY: s.WinLampY[i] = v.Single; break;
    case TDefId::LampGroupEnd:
      // A group ends at one of the twelve lamps, or is unused (99).
      if (v.Int > 11 && v.Int != 99) Refuse("a lamp group ends at lamp 0..11 or is 99 (unused)");
      s.LampRow.GroupEnd[i] = v.Int;
      break;
    case TDefId::LampGroupValue: s.LampRow.GroupValue[i] = v.Int; break;
    case TDefId::SpecialGamesMax: s.SpecialGamesMax = v.Int; break;
    case TDefId::RiskLampDepth:
      // The line is read as text because its exact content chooses the layout: "0" means that each
      // lamp brings its own Z, while "0.0" is a shared depth of zero for the two-value layout.
      triple_lamps_ = v.Text == "0";
      if (!triple_lamps_) {
        lamp_depth_ = ParseSingle(v.Text);
        s.RiskLampZ[0] = lamp_depth_;
      }
      break;
    case TDefId::RiskLampX: s.RiskLampX[i] = v.Single; break;
    case TDefId::RiskLampY:
      s.RiskLampY[i] = v.Single;
      // Two-value lamps have no Z line, so each gets the shared depth along with its Y.
      if (!triple_lamps_) s.RiskLampZ[i] = lamp_depth_;
      break;
    case TDefId::RiskLampZ: s.RiskLampZ[i] = v.Single; break;
    case TDefId::LadderLampCount:
      // The layout always holds 40 ladder lamps; the count says how many are in use and cannot
      // exceed that.
      if (v.Int > 40) RaiseRangeError("ladder lamps", v.Int, 0, 40);
      s.LadderLampCount = v.Int;
      break;
    case TDefId::LadderLampDepth: s.LadderLampDepth = v.Single; break;
    case TDefId::LadderLampX: s.LadderLampX[i] = v.Single; break;
    case TDefId::LadderLampY: s.LadderLampY[i] = v.Single; break;
    case TDefId::LadderLampKind: s.LadderLampKind[i] = v.Int; break;
    case TDefId::ButtonDepth: s.ButtonDepth = v.Single; break;
    case TDefId::ButtonX: s.ButtonX[i] = v.Single; break;
    case TDefId::ButtonY: s.ButtonY[i] = v.Single; break;
    case TDefId::DisplayLayoutC: s.DisplayLayoutC[i] = v.Single; break;
    case TDefId::DisplayLayoutA: s.DisplayLayoutA[i] = v.Single; break;
    case TDefId::DisplayLayoutB: s.DisplayLayoutB[i] = v.Single; break;
    case TDefId::ReelPosX: s.ReelPosX[i] = v.Single; break;
    case TDefId::ReelPosY: s.ReelPosY[i] = v.Single; break;
    case TDefId::ReelPosZ: s.ReelPosZ[i] = v.Single; break;
    case TDefId::InfoPanelLeft: s.InfoPanelPos[0] = v.Single; break;
    case TDefId::GlassOffset: s.GlassOffset = v.Single; break;
    case TDefId::InfoPanelRight: s.InfoPanelPos[1] = v.Single; break;
    case TDefId::Stake: s.Stake = v.Int; break;
    case TDefId::LampCount:
      if (v.Int > 12) RaiseRangeError("lamps in the row", v.Int, 0, 12);
      s.LampCount = v.Int;
      break;
    case TDefId::SlotLampPosX: s.SlotLampPosX[i] = v.Single; break;
    case TDefId::SlotLampPosY: s.SlotLampPosY[i] = v.Single; break;
    case TDefId::SlotLampPosZ: s.SlotLampPosZ[i] = v.Single; break;
    case TDefId::SlotPartPosX: s.SlotPartPosX[i] = v.Single; break;
    case TDefId::SlotPartPosY: s.SlotPartPosY[i] = v.Single; break;
    case TDefId::SlotPartPosZ: s.SlotPartPosZ[i] = v.Single; break;
    case TDefId::CoinTrayPos: s.CoinTrayPos[i] = v.Single; break;
    case TDefId::CameraTargetY: s.CameraTargetY = v.Single; break;
    case TDefId::SlotPart2PosX: s.SlotPart2PosX[i] = v.Single; break;
    case TDefId::SlotPart2PosY: s.SlotPart2PosY[i] = v.Single; break;
    case TDefId::SlotPart2PosZ: s.SlotPart2PosZ[i] = v.Single; break;
    case TDefId::CashOutAngle: s.CashOutAngle = v.Int; break;
    case TDefId::LampRowCode: s.LampRow.Code[i] = v.Int; break;
    case TDefId::ReelStrip1: StoreStripEntry(0, i, v.Int); break;
    case TDefId::ReelStrip2: StoreStripEntry(1, i, v.Int); break;
    case TDefId::ReelStrip3: StoreStripEntry(2, i, v.Int); break;
    case TDefId::WinTable:
      // The jackpot family's win value (entry mod 1000) must fit a byte.
      if (s.MachineType == 3 && v.Int % 1000 > 255) Refuse("a win value must be at most 255");
      s.WinTable[i] = v.Int;
      break;
    case TDefId::BonusFieldDepth: s.BonusFieldDepth = v.Single; break;
    case TDefId::BonusFieldX: s.BonusFieldX[i] = v.Single; break;
    case TDefId::BonusFieldY: s.BonusFieldY[i] = v.Single; break;
    case TDefId::BonusFieldValue: s.BonusFieldValue[i] = v.Int; break;
    case TDefId::BonusFieldWeight: s.BonusFieldWeight[i] = v.Int; break;
    case TDefId::LadderStep: s.LadderLamps.Step[i] = v.Int; break;
    case TDefId::LadderEntry: s.LadderLamps.Entry[i] = v.Int; break;
    // These two tables are indexed by symbol-like numbers instead of from 0: nine line values at
    // 91..99 and eight scatter values at 92..99.
    case TDefId::SpecialLineValues: s.SpecialLineValues[91 + i] = v.Int; break;
    case TDefId::SpecialScatterValues: s.SpecialScatterValues[92 + i] = v.Int; break;
    case TDefId::SpecialGameEntries: s.SpecialGameEntries[i] = v.Int; break;
    case TDefId::SpecialGameWinValue: s.SpecialGameWinValue = v.Int; break;
    case TDefId::BackWallDepth: s.BackWallDepth = static_cast<float>(v.Int); break;
    case TDefId::RiskStepValues: s.RiskStepValues[i] = v.Int; break;
    case TDefId::NudgeUpX: nudge.NudgeUpX[i + 1] = v.Single; break;
    case TDefId::NudgeUpY: nudge.NudgeUpY[i + 1] = v.Single; break;
    case TDefId::NudgeUpZ: nudge.NudgeUpZ[i + 1] = v.Single; break;
    case TDefId::NudgeDownX: nudge.NudgeDownX[i + 1] = v.Single; break;
    case TDefId::NudgeDownY: nudge.NudgeDownY[i + 1] = v.Single; break;
    case TDefId::NudgeDownZ: nudge.NudgeDownZ[i + 1] = v.Single; break;
    case TDefId::NudgeClassCount:
      nudge.NudgeClassCount = v.Int;
      n_ = static_cast<int>(v.Int);
      break;
    case TDefId::NudgeLampX: nudge.NudgeLampX[i] = v.Single; break;
    case TDefId::NudgeLampY: nudge.NudgeLampY[i] = v.Single; break;
    case TDefId::NudgeLampZ: nudge.NudgeLampZ[i] = v.Single; break;
    case TDefId::NudgeStopOnWin: nudge.NudgeStopOnWin = v.Truth; break;
    case TDefId::NudgeWeights:
      // The table keeps running totals, not the single weights: 10, 20 and 5 are stored as 10, 30
      // and 35. Index 0 restarts the sum.
      nudge_sum_ = CheckedAdd(i == 0 ? 0 : nudge_sum_, static_cast<int32_t>(v.Int));
      nudge.NudgeTable[i] = nudge_sum_;
      break;
    case TDefId::NudgeDelay: nudge.NudgeDelay = v.Int; break;
    case TDefId::LightDirection: LightSetup.Direction[i] = v.Single; break;
    case TDefId::LightDiffuse:
      // One brightness fills the three colour channels, so the light is always neutral grey.
      for (int c = 0; c < 3; ++c) LightSetup.Diffuse[c] = v.Single;
      break;
    case TDefId::LightAmbient:
      for (int c = 0; c < 3; ++c) LightSetup.Ambient[c] = v.Single;
      break;
    case TDefId::SphereMapped: s.SphereMapped = v.Truth; break;
    case TDefId::CameraDistanceMin: CameraDistanceMin = v.Single; break;
    case TDefId::CameraDistanceMax: CameraDistanceMax = v.Single; break;
    case TDefId::RiskFrequencies: s.RiskFrequencies[i] = v.Int; break;
    default: StoreCharacterOptions(id, v); break;
  }
}

// The key is the first field of the group just read, so reordering the fields of one of these
// groups in kLayout would silently drop its follow-up step.
void TDefinitionReader::AfterGroup(TDefId first) {
  TGameState& s = GameState;
  switch (first) {
    case TDefId::BouncesMin:
      // Reels 4 and 5 bounce like reels 1 and 2.
      for (int r = 0; r < 2; ++r) {
        TReelSpin& copy = ReelSpins[r + 3];
        const TReelSpin& from = ReelSpins[r];
        copy.AmplitudeMin = from.AmplitudeMin.get();
        copy.AmplitudeMax = from.AmplitudeMax.get();
        copy.FrequencyMin = from.FrequencyMin.get();
        copy.FrequencyMax = from.FrequencyMax.get();
        copy.DampingMin = from.DampingMin.get();
        copy.DampingMax = from.DampingMax.get();
        copy.BounceSide = from.BounceSide.get();
        copy.BouncesMin = from.BouncesMin.get();
        copy.BouncesMax = from.BouncesMax.get();
        copy.DirectionSetting = from.DirectionSetting.get();
        copy.BounceDirection = from.BounceDirection.get();
        copy.MinAmplitude = from.MinAmplitude;
        copy.TwoSided = from.TwoSided.get();
      }
      break;
    case TDefId::RiskLampX: {
      int steps = 0;
      // These counts must match the two lamp groups of the layout.
      const int lamps = triple_lamps_ ? 16 : 24;
      for (int i = 0; i < lamps; ++i) {
        // A lamp whose coordinates are all exactly zero is unused. Z is tested just in the
        // three-value layout; elsewhere it is the shared depth and would make unused lamps count.
        const bool lit = s.RiskLampX[i] != 0 || s.RiskLampY[i] != 0 || (triple_lamps_ && s.RiskLampZ[i] != 0);
        if (lit) ++steps;
      }
      s.RiskStepCount = steps;
      break;
    }
    case TDefId::ButtonX: {
      s.Button6Present = OffZero(s.ButtonX[6], 0.1f) || OffZero(s.ButtonY[6], 0.1f);
      // The seventh position has two meanings: a further button in the jackpot family, the bonus
      // field otherwise. The flag of the other family is not touched.
      const bool seventh = OffZero(s.ButtonX[7], 0.1f) || OffZero(s.ButtonY[7], 0.1f);
      if (s.IsJackpotFamily)
        s.Button7Present = seventh;
      else
        s.HasBonusField = seventh;
      break;
    }
    case TDefId::ReelPosX: {
      // Outside the jackpot family the reels are not counted and ReelCount becomes 0.
      int reels = 0;
      if (s.IsJackpotFamily)
        for (int i = 0; i <= 4; ++i)
          if (OffZero(s.ReelPosX[i], 0.1f) || OffZero(s.ReelPosY[i], 0.1f) || OffZero(s.ReelPosZ[i], 0.1f)) ++reels;
      s.ReelCount = reels;
      break;
    }
    case TDefId::BonusFieldX: {
      int used = 0;
      for (int k = 0; k <= 13; ++k)
        if (s.BonusFieldValue[k] != 0) ++used;
      // Counts the fields with a non-zero value. The check that follows relies on HasBonusField,
      // which the button group set earlier in the file.
      s.BonusFieldCount = used;
      // The bonus field draws among its fields with special games: it needs one.
      if (!s.IsJackpotFamily && s.HasBonusField && used == 0) Refuse("the bonus field has no field with special games");
      break;
    }
    case TDefId::CameraDistanceMax:
      // Pulls the current camera distance into the new machine's limits, which are both stored by
      // now: with limits 3 and 8 a distance of 10 becomes 8. The lower limit is applied last and
      // so has the final word.
      if (CameraDistance > CameraDistanceMax) CameraDistance = CameraDistanceMax;
      if (CameraDistance < CameraDistanceMin) CameraDistance = CameraDistanceMin;
      break;
    default: break;
  }
}

void TDefinitionReader::AtTheEnd() {
  TGameState& s = GameState;
  if (!s.IsJackpotFamily) return;
  int buttons = 0;
  // The count follows the highest placed button, not the number of placed ones: buttons at 0, 1
  // and 3 give 4, so the gap at 2 is included.
  for (int i = 0; i <= 4; ++i)
    if (OffZero(s.ButtonX[i], 0.01f) || OffZero(s.ButtonY[i], 0.01f)) buttons = i + 1;
  s.ButtonCount = buttons;
}

}  // namespace

std::string ReadMachineDefinition(const TStringList& Lines, const std::string& FileName) {
  // A new reader for each call starts with no nudge classes and no lamp layout chosen, so these
  // selectors cannot leak from one file into the next.
  return TDefinitionReader(Lines, FileName).Read();
}

std::string LoadMachineDefinition(const std::string& FileName) {
  TStringList lines;
  // The lines have to be decoded in memory first, since the reader works on plain text and reports
  // errors by line index.
  TEncrypt::LoadStrings(FileName, TEncrypt::Unscramble, lines, DataKey, false, true);
  return ReadMachineDefinition(lines, FileName);
}

std::string MachineDisplayName(const std::string& Name) {
  std::string upper = UpperCaseAscii(Name);
  for (char& c : upper) {
    // The unsigned copy is needed because a plain char may be signed, and 0xE4 would then compare
    // as a negative number. In the single-byte Western code page an umlaut's capital lies 0x20
    // lower: 0xE4 becomes 0xC4.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u == 0xE4 || u == 0xF6 || u == 0xFC) c = static_cast<char>(u - 0x20);  // a, o, u umlauts
  }
  return upper;
}
