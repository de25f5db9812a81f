// The demo data set is made by steps that each builder module registers for
// itself, so modules can be added without touching a shared list.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tools {

struct DemoContext {
  std::filesystem::path source;  // data/ : readable sources
  std::filesystem::path target;  // DATAS : the folder being built
  int32_t data_key = 0;          // key base the files are scrambled with
};

using DemoStep = std::function<void(const DemoContext&)>;

// Registers a step; steps run in the order of their rank, then their name.
bool RegisterDemoStep(int rank, const std::string& name, DemoStep step);
void RunDemoSteps(const DemoContext& context);
std::vector<std::string> DemoStepNames();

}  // namespace tools

namespace tools {

// Further subcommands of the builder, registered by their modules.
using Command = std::function<int(const std::vector<std::string>& args)>;
bool RegisterCommand(const std::string& name, const std::string& usage, Command command);
struct CommandEntry {
  std::string name, usage;
  Command command;
};
const std::vector<CommandEntry>& Commands();

}  // namespace tools
