// Machine definitions from readable sources. A source names every value of the
// definition ("Key value value ..."; '#' starts a comment line; Text values are
// the rest of the line), and the builder lays them out on the game's line
// layout. The check runs the game's own reader over a definition.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/rtl.h"

namespace tools {

struct MachineSource {
  std::string origin;                        // for messages
  std::map<std::string, std::string> values;  // key -> the rest of its line
};

// Raises EConvertError (with the origin and line) on a malformed source line or a repeated key.
MachineSource ParseMachineSource(const std::string& text, const std::string& origin);
// The definition's lines. Raises EConvertError naming the key when a value is
// missing, has the wrong number of values or the wrong width, or when the
// source names a key the machine does not use.
TStringList LayOutMachineDefinition(const MachineSource& source);

// Returns the definition globals to their start-up state, so a read shows the
// file alone.
void ResetDefinitionGlobals();

struct MachineCheck {
  std::string name;                   // as the menus show it
  std::vector<std::string> derived;   // "Key: value" lines
  std::vector<std::string> warnings;  // values the game accepts but plays oddly
};
// Reads the lines with the game's reader (from start-up state) and reports;
// the reader's errors, which name the file and the line, pass through.
MachineCheck CheckMachineDefinition(const TStringList& lines, const std::string& game_path);
// Loads "Machines\<machine>" (".txt" added when it has no extension) from a DATAS folder.
MachineCheck CheckMachineFile(const std::filesystem::path& datas, const std::string& machine, int32_t key_base);

}  // namespace tools
