// The demo machines: data/machines/<NAME>.txt, readable sources, become the
// scrambled definitions Machines\<NAME>.txt. Each is read back with the game's
// reader before it is written, so the data set never holds a broken machine.
// Also the "check" command for a definition in a DATAS folder.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/lib/datafiles.h"
#include "tools/lib/demo_steps.h"
#include "tools/lib/machine_source.h"

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& file) {
  const std::vector<uint8_t> bytes = tools::ReadHostFile(file);
  return std::string(bytes.begin(), bytes.end());
}

void WriteMachines(const tools::DemoContext& context) {
  const fs::path folder = context.source / "machines";
  std::vector<fs::path> sources;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().extension() == ".txt") sources.push_back(entry.path());
  std::sort(sources.begin(), sources.end());
  for (const fs::path& file : sources) {
    const std::string game_path = "Machines\\" + file.filename().string();
    const TStringList lines = tools::LayOutMachineDefinition(tools::ParseMachineSource(ReadText(file), file.string()));
    tools::CheckMachineDefinition(lines, game_path);
    tools::WriteScrambledLines(context.target, game_path, lines, context.data_key);
  }
}

int Check(const std::vector<std::string>& args) {
  if (args.size() < 2) {
    std::fprintf(stderr, "usage: databuilder check <DATAS folder> <machine> [key base]\n");
    return 2;
  }
  const int32_t key = args.size() > 2 ? StrToInt(args[2]) : tools::kDefaultDataKey;
  try {
    const tools::MachineCheck check = tools::CheckMachineFile(args[0], args[1], key);
    std::printf("%s\n", check.name.c_str());
    for (const auto& line : check.derived) std::printf("  %s\n", line.c_str());
    for (const auto& line : check.warnings) std::printf("warning: %s\n", line.c_str());
    return 0;
  } catch (const ERuntimeError& e) {
    std::fprintf(stderr, "check: %s\n", e.what());
    return 1;
  }
}

const bool registered = tools::RegisterDemoStep(100, "machines", WriteMachines) &&
                        tools::RegisterCommand("check", "check      <DATAS folder> <machine> [key base]  read a machine definition", Check);

}  // namespace
