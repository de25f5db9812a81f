/*
 * Lays out a readable key-value source as the numbered lines of a machine definition, and checks a
 * finished definition by loading it with the game's own reader. For the layout, the parser fills a
 * map and Layouter places its values by the groups of machine_def::kLayout that apply to the
 * variant. For the check, the globals are reset, the reader fills them, and report and warnings
 * are drawn from them. A check therefore replaces whatever machine the globals held before.
 */
#include "tools/lib/machine_source.h"

#include <set>
#include <sstream>

#include "engine/u_Encrypt.h"
#include "game/u_MenuText.h"
#include "game/u_Variables.h"
#include "platform/files.h"

namespace tools {
namespace {

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  // Without this return, substr would be called at npos on a string of blanks and throw.
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// Whitespace-separated values; "N*V" stands for N copies of V.
std::vector<std::string> Tokens(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  for (std::string t; in >> t;) {
    const size_t star = t.find('*');
    int32_t repeat = 1;
    // "3*0 5" becomes 0 0 0 5. A token whose part before the star is not a number from 1 to 255
    // stays whole, so "0*5" counts as one value and is left to the later checks.
    if (star != std::string::npos && TryStrToInt(t.substr(0, star), repeat) && repeat > 0 && repeat <= 255) {
      out.insert(out.end(), static_cast<size_t>(repeat), t.substr(star + 1));
    } else {
      out.push_back(t);
    }
  }
  return out;
}

// Meant for one Run per object: used_ gathers the keys asked for, and lines_ grows into the
// result. The source is held by reference and has to outlive the object.
class Layouter {
 public:
  explicit Layouter(const MachineSource& source) : source_(source) {}

  TStringList Run() {
    const std::string type = Value("MachineType");
    if (type.size() != 1 || type[0] < '0' || type[0] > '9') Fail("MachineType", "must be one digit");
    // The variant has to be complete before the group loop, because GroupApplies and the line
    // numbers depend on it. Types 3 to 9 form the jackpot family.
    variant_.Jackpot = type[0] >= '3';
    // The comparison is on the text, so "0" sets the flag but "00" does not.
    variant_.TripleLamps = Value("RiskLampDepth") == "0";
    int32_t n = 0;
    if (!TryStrToInt(Value("NudgeClassCount"), n) || n < 0 || n > 15) Fail("NudgeClassCount", "must be 0..15");
    variant_.NudgeClasses = n;
    // The number of lines follows from the nudge classes; filled runs parallel to it and marks the
    // lines that received a value.
    lines_.assign(static_cast<size_t>(machine_def::MinimumLines(n)), std::string());
    std::vector<bool> filled(lines_.size(), false);
    for (const TDefGroup& g : machine_def::kLayout) {
      if (!machine_def::GroupApplies(g, variant_)) continue;
      // A positive Pos in the first field means that the fields share one line as characters.
      // Otherwise the values stand on lines of their own.
      if (g.Fields[0].Pos > 0)
        PlaceCharacters(g, filled);
      else
        PlaceValues(g, filled);
    }
    // Runs after the last group, when it is settled which lines stay unread.
    FillUnreadLines(filled);
    // A key that no applicable group asked for is either misspelt or belongs to another variant,
    // so it is refused instead of being dropped silently.
    for (const auto& [key, value] : source_.values)
      if (!used_.count(key)) Fail(key, "is not a value of this machine");
    return lines_;
  }

 private:
  [[noreturn]] void Fail(const std::string& key, const std::string& why) const {
    throw EConvertError(source_.origin + ": " + key + " " + why);
  }

  // Asking for a key also marks it as used, so read source values through here; a direct lookup
  // would make Run report the key as unknown.
  const std::string& Value(const std::string& key) {
    auto it = source_.values.find(key);
    if (it == source_.values.end()) Fail(key, "is missing");
    used_.insert(key);
    return it->second;
  }

  // The line number must lie below the size that Run gave to lines_.
  void Put(int line, const std::string& text, std::vector<bool>& filled) {
    lines_[static_cast<size_t>(line)] = text;
    filled[static_cast<size_t>(line)] = true;
  }

  void PlaceCharacters(const TDefGroup& g, std::vector<bool>& filled) {
    std::string line;
    // Tokens are joined in table order and Pos is not consulted, so the table has to list the
    // fields as they follow on the line. Digits "05" of width 2 and then "1" give "051".
    for (int k = 0; k < g.FieldCount; ++k) {
      const TDefField& f = g.Fields[k];
      const std::string& token = Value(f.Key);
      const size_t width = f.Form == TDefForm::Digits ? f.Width : 1;
      if (token.size() != width) Fail(f.Key, "must be " + std::to_string(width) + " character(s)");
      line += token;
    }
    Put(machine_def::GroupLine(g, 0, variant_.NudgeClasses), line, filled);
  }

  void PlaceValues(const TDefGroup& g, std::vector<bool>& filled) {
    const int n = variant_.NudgeClasses;
    const int count = machine_def::GroupCount(g, n);
    for (int k = 0; k < g.FieldCount; ++k) {
      const TDefField& f = g.Fields[k];
      // A Text value keeps its blanks and stars and counts as one value, so it fits groups with a
      // count of 1. Other forms are split and their repeats expanded.
      const std::vector<std::string> values =
          f.Form == TDefForm::Text ? std::vector<std::string>{Value(f.Key)} : Tokens(Value(f.Key));
      if (static_cast<int>(values.size()) != count)
        Fail(f.Key, "needs " + std::to_string(count) + " value(s), has " + std::to_string(values.size()));
      // The i-th value goes to the line the table computes for repetition i, so the values of one
      // field need not be on neighbouring lines.
      for (int i = 0; i < count; ++i) Put(machine_def::FieldLine(g, f, i, n), values[static_cast<size_t>(i)], filled);
    }
  }

  // Lines the game skips carry the name of the value that follows.
  void FillUnreadLines(const std::vector<bool>& filled) {
    std::string next = "end";
    for (size_t line = lines_.size(); line-- > 0;) {
      if (filled[line]) {
        next = KeyOfLine(static_cast<int>(line));
        continue;
      }
      lines_[line] = line == 0 ? "REEL PARADE machine definition" : "; " + next;
    }
  }

  std::string KeyOfLine(int line) const {
    const int n = variant_.NudgeClasses;
    for (const TDefGroup& g : machine_def::kLayout) {
      if (!machine_def::GroupApplies(g, variant_)) continue;
      // Tests the first repetition of a field; a line holding a later one falls through to
      // "values".
      for (int k = 0; k < g.FieldCount; ++k)
        if (machine_def::FieldLine(g, g.Fields[k], 0, n) == line) return g.Fields[k].Key;
    }
    return "values";
  }

  const MachineSource& source_;
  machine_def::TDefVariant variant_{};
  TStringList lines_;
  std::set<std::string> used_;
};

// Default stream formatting keeps six significant digits: 0.5 prints as 0.5, but 1234567 as
// 1.23457e+06. Flags print as 1 or 0.
std::string Num(double v) {
  std::ostringstream out;
  out << v;
  return out.str();
}

template <class Array>
std::string List(const Array& a) {
  std::string out;
  for (const auto& v : a) out += (out.empty() ? "" : " ") + Num(static_cast<double>(v));
  return out;
}

// Reads the globals, so the definition has to be loaded first.
std::vector<std::string> DerivedValues() {
  const TGameState& s = GameState;
  std::vector<std::string> d = {
      "Family: " + std::string(s.IsJackpotFamily ? "jackpot" : "special games"),
      "MachineType: " + Num(s.MachineType),
      "SymbolsPerReel: " + List(s.SymbolsPerReel),
      "DegreesPerSymbol: " + List(s.DegreesPerSymbol),
      "JackpotDigitCount: " + Num(s.JackpotDigitCount),
      "CoinShowerArea: " + List(s.CoinShowerArea),
      "Button6Present: " + Num(s.Button6Present),
      "RiskStepCount: " + Num(s.RiskStepCount),
      "BonusFieldCount: " + Num(s.BonusFieldCount),
      "NudgeClassCount: " + Num(NudgeState.NudgeClassCount),
      "CameraDistance: " + Num(CameraDistanceMin) + " .. " + Num(CameraDistanceMax),
  };
  if (s.IsJackpotFamily) {
    d.push_back("ReelCount: " + Num(s.ReelCount));
    d.push_back("ButtonCount: " + Num(s.ButtonCount));
    d.push_back("BetStepEnabled: " + List(s.BetStepEnabled));
    d.push_back("BetDisplayLow/High: " + Num(s.BetDisplayLow) + " " + Num(s.BetDisplayHigh));
    d.push_back("BetStep: " + Num(s.BetStep));
    d.push_back("Button7Present: " + Num(s.Button7Present));
    if (NudgeState.NudgeClassCount > 0) {
      std::string table;
      // The table has one entry more than there are classes: a count of 2 prints entries 0, 1 and
      // 2.
      for (int k = 0; k <= NudgeState.NudgeClassCount; ++k) table += (k ? " " : "") + Num(NudgeState.NudgeTable[k]);
      d.push_back("NudgeTable: " + table);
    }
  } else {
    d.push_back("ButtonCount: " + Num(s.ButtonCount));
    d.push_back("SpecialReelCount: " + Num(s.SpecialReelCount));
    d.push_back("HasBonusField: " + Num(s.HasBonusField));
    d.push_back("LampCount: " + Num(s.LampCount));
    d.push_back("LadderLampCount: " + Num(s.LadderLampCount));
  }
  return d;
}

// Compares the raw lines with the globals read from them. Line numbers in these messages count
// from 0, as the index into lines does, while ParseMachineSource counts from 1.
std::vector<std::string> Warnings(const TStringList& lines) {
  const TGameState& s = GameState;
  std::vector<std::string> w;
  if (s.IsJackpotFamily) {
    // The line holds one character per bet step; with 5 characters, steps 6..8 are reported.
    if (lines.size() > 93 && lines[93].size() < 8)
      w.push_back("line 93: bet steps " + std::to_string(lines[93].size() + 1) +
                  "..8 are not given and keep the values of the machine read before");
    if (s.ReelCount < 3 || s.ReelCount > 5) w.push_back("ReelCount " + Num(s.ReelCount) + ": the win table finds nothing");
    if (s.MachineType > 3) w.push_back("MachineType " + Num(s.MachineType) + ": no win rule, the machine never wins");
    if (s.CreditAfterForcedCashOut > s.CashOutLimit)
      w.push_back("line 17: the credit after a forced cash-out is above the cash-out limit");
  } else {
    // The credit counters step in tenths; hundredths would keep them from settling.
    if (s.Stake % 10 != 0) w.push_back("line 392: the stake is not a multiple of 0.10");
    // Also used for the weight check below, where weights are running totals: last entries of 10
    // and 11 leave the last field a weight of 1 and cause a warning.
    const int fields = s.BonusFieldCount;
    // The draw takes the first BonusFieldCount fields (those with special games
    // counted anywhere): a gap of 0 games among them is drawn and lands on the
    // ladder's money, and a field after the gap is never drawn.
    for (int k = 0; k < 14 && s.HasBonusField; ++k) {
      // A field is in order when it is drawn and has games, or is neither. With games 5, 0, 8, 2
      // the count is 3, so field 1 is drawn without games and field 3 is left out; both are
      // reported.
      const bool drawn = k < fields;
      if (drawn == (s.BonusFieldValue[k] != 0)) continue;
      w.push_back("line " + std::to_string(540 + 4 * k) + ": bonus field " + std::to_string(k) +
                  (drawn ? " is drawn but gives no special games" : " is never drawn"));
    }
    // The weighted draw never reaches a last field whose own weight is below 2.
    if (fields >= 2 && s.BonusFieldWeight[fields - 1] - s.BonusFieldWeight[fields - 2] < 2)
      w.push_back("line " + std::to_string(541 + 4 * (fields - 1)) + ": the last bonus field can never be drawn");
    // The money is the value's last three digits, in hundredths: 3125 holds 125, or 1.25, and is
    // reported, while 3120 passes.
    for (int i = 0; i < s.RiskStepCount && i < 24; ++i)
      if (s.RiskStepValues[i] % 1000 % 10 != 0)
        w.push_back("line " + std::to_string(713 + i) + ": risk step money is not a multiple of 0.10");
  }
  return w;
}

}  // namespace

MachineSource ParseMachineSource(const std::string& text, const std::string& origin) {
  MachineSource source{origin, {}};
  const TStringList lines = SplitLines(text);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string line = Trim(lines[i]);
    // Tested after trimming, so an indented '#' also starts a comment line.
    if (line.empty() || line[0] == '#') continue;
    const size_t space = line.find_first_of(" \t");
    const std::string key = line.substr(0, space);
    // A key standing alone gets an empty value; whether that is acceptable is decided at layout.
    const std::string rest = space == std::string::npos ? "" : Trim(line.substr(space));
    // emplace keeps the first value and reports false for a repeated key, which would otherwise go
    // unnoticed.
    if (!source.values.emplace(key, rest).second)
      throw EConvertError(origin + ", line " + std::to_string(i + 1) + ": " + key + " is given twice");
  }
  return source;
}

TStringList LayOutMachineDefinition(const MachineSource& source) { return Layouter(source).Run(); }

// A further global filled by the definition reader has to be reset here too, or a check would show
// leftovers of the previous machine.
void ResetDefinitionGlobals() {
  GameState = TGameState{};
  NudgeState = TNudgeState{};
  LightSetup = TLightSetup{};
  ReelSpins = {};
  TextureMipLevels = {};
  CameraDistance = CameraDistanceMin = CameraDistanceMax = 0;
}

MachineCheck CheckMachineDefinition(const TStringList& lines, const std::string& game_path) {
  ResetDefinitionGlobals();
  MachineCheck check;
  // The call matters for its side effect too: it fills the globals that the next two lines
  // evaluate.
  check.name = MachineDisplayName(ReadMachineDefinition(lines, game_path));
  check.derived = DerivedValues();
  check.warnings = Warnings(lines);
  return check;
}

MachineCheck CheckMachineFile(const std::filesystem::path& datas, const std::string& machine, int32_t key_base) {
  // Any dot counts as an extension: "Demo" becomes "Demo.txt", "Demo.cfg" stays.
  const std::string file = machine.find('.') == std::string::npos ? machine + ".txt" : machine;
  const std::string game_path = "Machines\\" + file;
  const std::filesystem::path previous = GetCurrentDir();
  // The file is loaded by its path relative to the data folder, so that folder is made current for
  // the load. The setting is process-wide and has to be restored on both ways out.
  SetCurrentDir(datas);
  TStringList lines;
  try {
    TEncrypt::LoadStrings(game_path, TEncrypt::Unscramble, lines, key_base, false, true);
  } catch (...) {
    // Restored before rethrowing, so a failed load does not leave the caller in another folder.
    SetCurrentDir(previous);
    throw;
  }
  SetCurrentDir(previous);
  return CheckMachineDefinition(lines, game_path);
}

}  // namespace tools
