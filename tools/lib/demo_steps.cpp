/*
 * Holds two registries, demo steps and builder commands, which modules fill from the initialisers
 * of their own constants. Running the demo sorts a copy of the steps and passes one context to
 * each in turn.
 */
#include "tools/lib/demo_steps.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

namespace tools {
namespace {
struct Entry {
  int rank;
  std::string name;
  DemoStep step;
};
// The list is built on first use, so a step may register during static initialisation whichever
// source file is initialised first.
std::vector<Entry>& Steps() {
  static std::vector<Entry> steps;
  return steps;
}
std::vector<Entry> Sorted() {
  auto steps = Steps();
  std::sort(steps.begin(), steps.end(),
            [](const Entry& a, const Entry& b) { return std::tie(a.rank, a.name) < std::tie(b.rank, b.name); });
  return steps;
}
}  // namespace

bool RegisterDemoStep(int rank, const std::string& name, DemoStep step) {
  Steps().push_back({rank, name, std::move(step)});
  // The result lets a registration stand as the initialiser of a namespace-scope constant.
  return true;
}

void RunDemoSteps(const DemoContext& context) {
  for (const auto& entry : Sorted()) {
    std::printf("demo: %s\n", entry.name.c_str());
    entry.step(context);
  }
}

std::vector<std::string> DemoStepNames() {
  std::vector<std::string> names;
  for (const auto& entry : Sorted()) names.push_back(entry.name);
  return names;
}

}  // namespace tools

namespace tools {
namespace {
std::vector<CommandEntry>& CommandList() {
  static std::vector<CommandEntry> commands;
  return commands;
}
}  // namespace

bool RegisterCommand(const std::string& name, const std::string& usage, Command command) {
  CommandList().push_back({name, usage, std::move(command)});
  return true;
}

const std::vector<CommandEntry>& Commands() { return CommandList(); }

}  // namespace tools
