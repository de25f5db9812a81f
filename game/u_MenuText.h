// Texts of the menu pages by number, and the machine definition files.
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl.h"

class TMenuText {
 public:
  // A text by number; id 102 reads the selected machine's definition into
  // GameState and gives its upper-cased name.
  void GetText(uint8_t Id, std::string& S);
};

extern TMenuText* MenuText;

// ---- Machine definition files ------------------------------------------------
// "Machines\<name>.txt": one value per line, lines numbered from 0. The layout
// below is the one table of line positions; the reader and the data builder
// both walk it, so they cannot disagree about where a value stands.

// How a line (or a character of it) is read.
enum class TDefForm : uint8_t {
  Text,        // the whole line
  Char,        // one character; a missing one matches nothing
  CharStrict,  // one character that must exist (range error otherwise)
  Digits,      // Width decimal digits from Pos (conversion error when missing)
  B,           // 0..255
  SB,          // -128..127
  W,           // 0..65535
  SW,          // -32768..32767
  I,           // 32-bit signed
  C,           // 0..2147483647
  F,           // decimal number with '.', stored as Single
  T,           // truth value: a number (true when not 0), True or False
};

// Where a group's first line is counted from. The nudge block grows with the
// number of nudge classes n; the tail starts after it.
enum class TDefBase : uint8_t {
  Fixed,  // Line
  Nudge,  // Line + PerN * n
  Tail,   // TailStart(n) + Line
};

// When a group is part of the file.
enum class TDefWhen : uint8_t { Always, Jackpot, Special, TripleLamps, PairLamps, Nudges };

enum class TDefId : uint8_t {
  Name, RiskLadderOn, ReelLayout, ReelPresentation, AutoFirstStop, ElectronicDisplay, MachineType,
  LampRowMode, KeepLastSpecial, RiskMaxSpecialGames, ButtonCount, ReelStartInterval, StartOrder,
  RiskLampMode, SymbolsPerReel, SymbolsReel2, SpinSpeed, WinDelay, LookAtHeight, InsertLimit,
  CashOutLimit, CreditAfterForcedCashOut, JackpotMultiplierBase, JackpotMultiplierRange, JackpotMax,
  JackpotStart, CoinShower, RiskLampCells, RiskBlinkInterval, RiskBlinkLimit, BonusStepInterval,
  BonusSteps, RiskWinDelay, BonusFieldStyle, BonusFieldCells, TextureMipLevels, BouncesMin, BouncesMax,
  DirectionSetting, AmplitudeMin, AmplitudeMax, FrequencyMin, FrequencyMax, DampingMin, DampingMax,
  MinAmplitude, BounceSide, TwoSided, BetSteps, KeepOneUnheld, NoHoldAfterWin, HoldEveryGame,
  HoldAcrossBetChange, NeutralBackdrop, ReactionDelayMin, ReactionDelayMax, ReelTilt, WinLampDepth,
  WinLampX, WinLampY, LampGroupEnd, LampGroupValue, SpecialGamesMax, RiskLampDepth, RiskLampX, RiskLampY,
  RiskLampZ, LadderLampCount, LadderLampDepth, LadderLampX, LadderLampY, LadderLampKind, ButtonDepth,
  ButtonX, ButtonY, DisplayLayoutC, DisplayLayoutA, DisplayLayoutB, ReelPosX, ReelPosY, ReelPosZ,
  InfoPanelLeft, GlassOffset, InfoPanelRight, Stake, LampCount, SlotLampPosX, SlotLampPosY, SlotLampPosZ,
  SlotPartPosX, SlotPartPosY, SlotPartPosZ, CoinTrayPos, CameraTargetY, SlotPart2PosX, SlotPart2PosY,
  SlotPart2PosZ, CashOutAngle, LampRowCode, ReelStrip1, ReelStrip2, ReelStrip3, WinTable, BonusFieldDepth,
  BonusFieldX, BonusFieldY, BonusFieldValue, BonusFieldWeight, LadderStep, LadderEntry, SpecialLineValues,
  SpecialScatterValues, SpecialGameEntries, SpecialGameWinValue, BackWallDepth, RiskStepValues, NudgeUpX,
  NudgeUpY, NudgeUpZ, NudgeDownX, NudgeDownY, NudgeDownZ, NudgeClassCount, NudgeLampX, NudgeLampY,
  NudgeLampZ, NudgeStopOnWin, NudgeWeights, NudgeDelay, LightDirection, LightDiffuse, LightAmbient,
  SphereMapped, CameraDistanceMin, CameraDistanceMax, RiskFrequencies,
};

// One value of a group. Line fields lie Offset lines after the group's line of
// each index; character fields lie on that line at 1-based Pos.
struct TDefField {
  TDefId Id;
  const char* Key;  // the value's name in the builder's readable sources
  TDefForm Form;
  uint8_t Offset = 0;
  uint8_t Pos = 0;    // character fields only
  uint8_t Width = 0;  // Digits only
};

// Count values of every field, index i starting at line Line + i * Stride.
struct TDefGroup {
  TDefBase Base;
  int16_t Line;
  uint8_t PerN;
  uint8_t Count;
  bool CountIsNPlus1;  // the nudge block: n + 1 values
  uint8_t Stride;
  TDefWhen When;
  uint8_t FieldCount;
  TDefField Fields[12];
};

namespace machine_def {

constexpr int kNudgeCountLine = 769;
constexpr int TailStart(int n) { return n == 0 ? 775 : 778 + 4 * n; }
// Lines a file must have at least.
constexpr int MinimumLines(int n) { return TailStart(n) + 35; }

using F = TDefForm;
using B = TDefBase;
using W = TDefWhen;
using I = TDefId;

constexpr TDefField Line(I id, const char* key, F form, uint8_t offset = 0) { return {id, key, form, offset, 0, 0}; }
constexpr TDefField Chr(I id, const char* key, F form, uint8_t pos, uint8_t width = 1) {
  return {id, key, form, 0, pos, width};
}

constexpr TDefGroup One(int line, TDefField f, W when = W::Always) {
  return {B::Fixed, static_cast<int16_t>(line), 0, 1, false, 1, when, 1, {f}};
}
constexpr TDefGroup Run(int line, int count, TDefField f, W when = W::Always) {
  return {B::Fixed, static_cast<int16_t>(line), 0, static_cast<uint8_t>(count), false, 1, when, 1, {f}};
}

// In file order. Characters of one line are one group.
inline constexpr TDefGroup kLayout[] = {
    One(2, Line(I::Name, "Name", F::Text)),
    {B::Fixed, 3, 0, 1, false, 1, W::Always, 2,
     {Chr(I::RiskLadderOn, "RiskLadderOn", F::Char, 1), Chr(I::ReelLayout, "ReelLayout", F::Digits, 2)}},
    {B::Fixed, 4, 0, 1, false, 1, W::Always, 2,
     {Chr(I::ReelPresentation, "ReelPresentation", F::Char, 1), Chr(I::AutoFirstStop, "AutoFirstStop", F::Char, 2)}},
    {B::Fixed, 5, 0, 1, false, 1, W::Always, 2,
     {Chr(I::ElectronicDisplay, "ElectronicDisplay", F::Char, 1), Chr(I::MachineType, "MachineType", F::Digits, 2)}},
    {B::Fixed, 6, 0, 1, false, 1, W::Always, 2,
     {Chr(I::LampRowMode, "LampRowMode", F::Char, 1), Chr(I::KeepLastSpecial, "KeepLastSpecial", F::Char, 2)}},
    One(7, Line(I::RiskMaxSpecialGames, "RiskMaxSpecialGames", F::W)),
    {B::Fixed, 8, 0, 1, false, 1, W::Always, 4,
     {Chr(I::ButtonCount, "ButtonCount", F::Digits, 1), Chr(I::ReelStartInterval, "ReelStartInterval", F::Digits, 2, 2),
      Chr(I::StartOrder, "StartOrder", F::Digits, 4), Chr(I::RiskLampMode, "RiskLampMode", F::Char, 5)}},
    One(9, Line(I::SymbolsPerReel, "SymbolsPerReel", F::B)),
    One(10, Line(I::SymbolsReel2, "SymbolsReel2", F::B)),
    One(11, Line(I::SpinSpeed, "SpinSpeed", F::SB)),
    One(12, Line(I::WinDelay, "WinDelay", F::W)),
    One(13, Line(I::LookAtHeight, "LookAtHeight", F::SB)),
    One(15, Line(I::InsertLimit, "InsertLimit", F::W)),
    One(16, Line(I::CashOutLimit, "CashOutLimit", F::W)),
    One(17, Line(I::CreditAfterForcedCashOut, "CreditAfterForcedCashOut", F::W)),
    One(18, Line(I::JackpotMultiplierBase, "JackpotMultiplierBase", F::W)),
    One(19, Line(I::JackpotMultiplierRange, "JackpotMultiplierRange", F::W)),
    One(20, Line(I::JackpotMax, "JackpotMax", F::I)),
    One(21, Line(I::JackpotStart, "JackpotStart", F::I)),
    Run(23, 6, Line(I::CoinShower, "CoinShower", F::SW)),
    Run(30, 7, Line(I::RiskLampCells, "RiskLampCells", F::F)),
    One(38, Line(I::RiskBlinkInterval, "RiskBlinkInterval", F::B)),
    One(39, Line(I::RiskBlinkLimit, "RiskBlinkLimit", F::B)),
    One(40, Line(I::BonusStepInterval, "BonusStepInterval", F::B)),
    One(41, Line(I::BonusSteps, "BonusSteps", F::B)),
    One(42, Line(I::RiskWinDelay, "RiskWinDelay", F::B)),
    One(44, Line(I::BonusFieldStyle, "BonusFieldStyle", F::B)),
    Run(45, 7, Line(I::BonusFieldCells, "BonusFieldCells", F::F)),
    Run(53, 2, Line(I::TextureMipLevels, "TextureMipLevels", F::B)),
    {B::Fixed, 56, 0, 3, false, 12, W::Always, 12,
     {Line(I::BouncesMin, "BouncesMin", F::SB, 0), Line(I::BouncesMax, "BouncesMax", F::SB, 1),
      Line(I::DirectionSetting, "DirectionSetting", F::SB, 2), Line(I::AmplitudeMin, "AmplitudeMin", F::I, 3),
      Line(I::AmplitudeMax, "AmplitudeMax", F::I, 4), Line(I::FrequencyMin, "FrequencyMin", F::I, 5),
      Line(I::FrequencyMax, "FrequencyMax", F::I, 6), Line(I::DampingMin, "DampingMin", F::I, 7),
      Line(I::DampingMax, "DampingMax", F::I, 8), Line(I::MinAmplitude, "MinAmplitude", F::F, 9),
      Line(I::BounceSide, "BounceSide", F::SB, 10), Line(I::TwoSided, "TwoSided", F::T, 11)}},
    One(93, Line(I::BetSteps, "BetSteps", F::Text), W::Jackpot),
    {B::Fixed, 94, 0, 1, false, 1, W::Jackpot, 5,
     {Chr(I::KeepOneUnheld, "KeepOneUnheld", F::CharStrict, 1),
      Chr(I::NoHoldAfterWin, "NoHoldAfterWin", F::CharStrict, 2),
      Chr(I::HoldEveryGame, "HoldEveryGame", F::CharStrict, 3),
      Chr(I::HoldAcrossBetChange, "HoldAcrossBetChange", F::CharStrict, 4),
      Chr(I::NeutralBackdrop, "NeutralBackdrop", F::CharStrict, 5)}},
    One(93, Line(I::ReactionDelayMin, "ReactionDelayMin", F::W), W::Special),
    One(94, Line(I::ReactionDelayMax, "ReactionDelayMax", F::W), W::Special),
    One(96, Line(I::ReelTilt, "ReelTilt", F::F)),
    One(98, Line(I::WinLampDepth, "WinLampDepth", F::F)),
    {B::Fixed, 99, 0, 12, false, 2, W::Always, 2,
     {Line(I::WinLampX, "WinLampX", F::F, 0), Line(I::WinLampY, "WinLampY", F::F, 1)}},
    Run(124, 4, Line(I::LampGroupEnd, "LampGroupEnd", F::B)),
    Run(128, 4, Line(I::LampGroupValue, "LampGroupValue", F::C)),
    One(132, Line(I::SpecialGamesMax, "SpecialGamesMax", F::W)),
    One(134, Line(I::RiskLampDepth, "RiskLampDepth", F::Text)),
    {B::Fixed, 135, 0, 16, false, 3, W::TripleLamps, 3,
     {Line(I::RiskLampX, "RiskLampX", F::F, 0), Line(I::RiskLampY, "RiskLampY", F::F, 1),
      Line(I::RiskLampZ, "RiskLampZ", F::F, 2)}},
    {B::Fixed, 135, 0, 24, false, 2, W::PairLamps, 2,
     {Line(I::RiskLampX, "RiskLampX", F::F, 0), Line(I::RiskLampY, "RiskLampY", F::F, 1)}},
    One(184, Line(I::LadderLampCount, "LadderLampCount", F::W)),
    One(185, Line(I::LadderLampDepth, "LadderLampDepth", F::F)),
    {B::Fixed, 186, 0, 40, false, 3, W::Always, 3,
     {Line(I::LadderLampX, "LadderLampX", F::F, 0), Line(I::LadderLampY, "LadderLampY", F::F, 1),
      Line(I::LadderLampKind, "LadderLampKind", F::B, 2)}},
    One(307, Line(I::ButtonDepth, "ButtonDepth", F::F)),
    {B::Fixed, 308, 0, 9, false, 2, W::Always, 2,
     {Line(I::ButtonX, "ButtonX", F::F, 0), Line(I::ButtonY, "ButtonY", F::F, 1)}},
    Run(355, 3, Line(I::DisplayLayoutC, "DisplayLayoutC", F::F)),
    {B::Fixed, 358, 0, 7, false, 2, W::Always, 2,
     {Line(I::DisplayLayoutA, "DisplayLayoutA", F::F, 0), Line(I::DisplayLayoutB, "DisplayLayoutB", F::F, 1)}},
    {B::Fixed, 373, 0, 5, false, 3, W::Always, 3,
     {Line(I::ReelPosX, "ReelPosX", F::F, 0), Line(I::ReelPosY, "ReelPosY", F::F, 1),
      Line(I::ReelPosZ, "ReelPosZ", F::F, 2)}},
    {B::Fixed, 389, 0, 1, false, 1, W::Always, 3,
     {Line(I::InfoPanelLeft, "InfoPanelLeft", F::F, 0), Line(I::GlassOffset, "GlassOffset", F::F, 1),
      Line(I::InfoPanelRight, "InfoPanelRight", F::F, 2)}},
    One(392, Line(I::Stake, "Stake", F::B)),
    One(393, Line(I::LampCount, "LampCount", F::B)),
    {B::Fixed, 395, 0, 2, false, 3, W::Always, 3,
     {Line(I::SlotLampPosX, "SlotLampPosX", F::F, 0), Line(I::SlotLampPosY, "SlotLampPosY", F::F, 1),
      Line(I::SlotLampPosZ, "SlotLampPosZ", F::F, 2)}},
    {B::Fixed, 401, 0, 2, false, 3, W::Always, 3,
     {Line(I::SlotPartPosX, "SlotPartPosX", F::F, 0), Line(I::SlotPartPosY, "SlotPartPosY", F::F, 1),
      Line(I::SlotPartPosZ, "SlotPartPosZ", F::F, 2)}},
    Run(407, 3, Line(I::CoinTrayPos, "CoinTrayPos", F::F)),
    One(410, Line(I::CameraTargetY, "CameraTargetY", F::F)),
    {B::Fixed, 412, 0, 2, false, 3, W::Always, 3,
     {Line(I::SlotPart2PosX, "SlotPart2PosX", F::F, 0), Line(I::SlotPart2PosY, "SlotPart2PosY", F::F, 1),
      Line(I::SlotPart2PosZ, "SlotPart2PosZ", F::F, 2)}},
    One(418, Line(I::CashOutAngle, "CashOutAngle", F::B)),
    Run(420, 12, Line(I::LampRowCode, "LampRowCode", F::SB)),
    Run(433, 24, Line(I::ReelStrip1, "ReelStrip1", F::C)),
    Run(457, 24, Line(I::ReelStrip2, "ReelStrip2", F::C)),
    Run(481, 24, Line(I::ReelStrip3, "ReelStrip3", F::C)),
    Run(506, 30, Line(I::WinTable, "WinTable", F::I)),
    One(537, Line(I::BonusFieldDepth, "BonusFieldDepth", F::F)),
    {B::Fixed, 538, 0, 14, false, 4, W::Always, 4,
     {Line(I::BonusFieldX, "BonusFieldX", F::F, 0), Line(I::BonusFieldY, "BonusFieldY", F::F, 1),
      Line(I::BonusFieldValue, "BonusFieldValue", F::B, 2), Line(I::BonusFieldWeight, "BonusFieldWeight", F::B, 3)}},
    {B::Fixed, 595, 0, 40, false, 2, W::Always, 2,
     {Line(I::LadderStep, "LadderStep", F::B, 0), Line(I::LadderEntry, "LadderEntry", F::C, 1)}},
    Run(676, 9, Line(I::SpecialLineValues, "SpecialLineValues", F::B)),
    Run(686, 8, Line(I::SpecialScatterValues, "SpecialScatterValues", F::B)),
    Run(695, 15, Line(I::SpecialGameEntries, "SpecialGameEntries", F::I)),
    One(710, Line(I::SpecialGameWinValue, "SpecialGameWinValue", F::B)),
    One(712, Line(I::BackWallDepth, "BackWallDepth", F::I)),
    Run(713, 24, Line(I::RiskStepValues, "RiskStepValues", F::I)),
    {B::Fixed, 738, 0, 5, false, 3, W::Always, 3,
     {Line(I::NudgeUpX, "NudgeUpX", F::F, 0), Line(I::NudgeUpY, "NudgeUpY", F::F, 1),
      Line(I::NudgeUpZ, "NudgeUpZ", F::F, 2)}},
    {B::Fixed, 753, 0, 5, false, 3, W::Always, 3,
     {Line(I::NudgeDownX, "NudgeDownX", F::F, 0), Line(I::NudgeDownY, "NudgeDownY", F::F, 1),
      Line(I::NudgeDownZ, "NudgeDownZ", F::F, 2)}},
    One(kNudgeCountLine, Line(I::NudgeClassCount, "NudgeClassCount", F::B)),
    {B::Nudge, 770, 0, 0, true, 3, W::Nudges, 3,
     {Line(I::NudgeLampX, "NudgeLampX", F::F, 0), Line(I::NudgeLampY, "NudgeLampY", F::F, 1),
      Line(I::NudgeLampZ, "NudgeLampZ", F::F, 2)}},
    {B::Nudge, 774, 3, 1, false, 1, W::Nudges, 1, {Line(I::NudgeStopOnWin, "NudgeStopOnWin", F::T)}},
    {B::Nudge, 775, 3, 0, true, 1, W::Nudges, 1, {Line(I::NudgeWeights, "NudgeWeights", F::I)}},
    {B::Nudge, 776, 4, 1, false, 1, W::Nudges, 1, {Line(I::NudgeDelay, "NudgeDelay", F::SB)}},
    {B::Tail, 0, 0, 3, false, 1, W::Always, 1, {Line(I::LightDirection, "LightDirection", F::F)}},
    {B::Tail, 3, 0, 1, false, 1, W::Always, 1, {Line(I::LightDiffuse, "LightDiffuse", F::F)}},
    {B::Tail, 4, 0, 1, false, 1, W::Always, 1, {Line(I::LightAmbient, "LightAmbient", F::F)}},
    {B::Tail, 5, 0, 1, false, 1, W::Always, 1, {Line(I::SphereMapped, "SphereMapped", F::T)}},
    {B::Tail, 6, 0, 1, false, 1, W::Always, 1, {Line(I::CameraDistanceMin, "CameraDistanceMin", F::F)}},
    {B::Tail, 7, 0, 1, false, 1, W::Always, 1, {Line(I::CameraDistanceMax, "CameraDistanceMax", F::F)}},
    {B::Tail, 9, 0, 26, false, 1, W::Always, 1, {Line(I::RiskFrequencies, "RiskFrequencies", F::I)}},
};

constexpr int GroupCount(const TDefGroup& g, int n) { return g.CountIsNPlus1 ? n + 1 : g.Count; }
constexpr int GroupLine(const TDefGroup& g, int index, int n) {
  const int first = g.Base == B::Tail ? TailStart(n) + g.Line : g.Line + g.PerN * n;
  return first + index * g.Stride;
}
constexpr int FieldLine(const TDefGroup& g, const TDefField& f, int index, int n) {
  return GroupLine(g, index, n) + f.Offset;
}

// Which variant of the file a group belongs to.
struct TDefVariant {
  bool Jackpot;
  bool TripleLamps;
  int NudgeClasses;
};
constexpr bool GroupApplies(const TDefGroup& g, const TDefVariant& v) {
  switch (g.When) {
    case W::Always: return true;
    case W::Jackpot: return v.Jackpot;
    case W::Special: return !v.Jackpot;
    case W::TripleLamps: return v.TripleLamps;
    case W::PairLamps: return !v.TripleLamps;
    case W::Nudges: return v.NudgeClasses > 0;
  }
  return false;
}

// The layout reads every line at most once and in rising order, in every variant.
constexpr bool LayoutIsInFileOrder(const TDefVariant& v) {
  int last = -1;
  for (const TDefGroup& g : kLayout) {
    if (!GroupApplies(g, v)) continue;
    for (int i = 0; i < GroupCount(g, v.NudgeClasses); ++i) {
      int line_of_index = -1;
      for (int k = 0; k < g.FieldCount; ++k) {
        const int line = FieldLine(g, g.Fields[k], i, v.NudgeClasses);
        const bool same_line_chars = g.Fields[k].Pos > 0 && line == line_of_index;
        if (!same_line_chars && line <= last) return false;
        last = line;
        line_of_index = line;
      }
    }
  }
  return last == MinimumLines(v.NudgeClasses) - 1;
}
static_assert(LayoutIsInFileOrder({true, true, 0}) && LayoutIsInFileOrder({false, false, 0}) &&
              LayoutIsInFileOrder({true, false, 2}) && LayoutIsInFileOrder({false, true, 15}));

}  // namespace machine_def

// Reads definition lines into GameState, NudgeState, LightSetup, ReelSpins,
// TextureMipLevels and the camera's distance limits; running values stay as
// they are. Gives the machine's name as it stands on its line. Raises
// EConvertError, ERangeError or EListError with the file and the line.
std::string ReadMachineDefinition(const TStringList& Lines, const std::string& FileName);
// Loads a scrambled definition file (DATAS-relative, "Machines\X.txt") with
// DataKey and reads it; raises EFOpenError when it cannot be opened.
std::string LoadMachineDefinition(const std::string& FileName);
// The machine name as the menus show it: upper case, umlauts included.
std::string MachineDisplayName(const std::string& Name);
