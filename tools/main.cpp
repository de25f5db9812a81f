// databuilder: makes the demo DATAS and scrambles, unscrambles and checks data files.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/u_Encrypt.h"
#include "tools/lib/datafiles.h"
#include "tools/lib/demo_steps.h"

namespace {

// Runs one command per call: Main takes the command name from the first argument and hands the
// remaining ones to Crypt, Demo or an entry of tools::Commands(). Each built-in command checks its
// argument count before doing any work; a missing or unknown command or too few arguments prints
// the usage and returns 2.
void Usage() {
  std::fprintf(stderr,
               "usage: databuilder <command> ...\n"
               "  scramble   <in> <out> <DATAS path> [key base]   scramble a plain file\n"
               "  unscramble <in> <out> <DATAS path> [key base]   unscramble a data file\n"
               "  demo       <data sources> <DATAS folder>        build the demo data set\n");
  for (const auto& c : tools::Commands()) std::fprintf(stderr, "  %s\n", c.usage.c_str());
}

int32_t KeyBase(const std::vector<std::string>& args, size_t index) {
  return args.size() > index ? StrToInt(args[index]) : tools::kDefaultDataKey;
}

// Serves both directions. The key depends on the DATAS path and the key base, not on the host file
// names, so unscrambling needs the same two values that were used to scramble.
int Crypt(const std::vector<std::string>& args, uint8_t direction) {
  if (args.size() < 3) {
    Usage();
    return 2;
  }
  std::vector<uint8_t> bytes = tools::ReadHostFile(args[0]);
  // The key comes from the DATAS path exactly as the game passes it.
  const int32_t key = TEncrypt::KeyFromName(args[2], KeyBase(args, 3), false);
  // Works in place, so the output file has the same length as the input.
  TEncrypt::CryptBuffer(bytes.data(), bytes.size(), direction, key, false);
  tools::WriteHostFile(args[1], bytes);
  return 0;
}

int Demo(const std::vector<std::string>& args) {
  if (args.size() < 2) {
    Usage();
    return 2;
  }
  tools::DemoContext context{args[0], args[1], tools::kDefaultDataKey};
  // Creates missing parent folders too and accepts a folder that already exists, so the demo can
  // be built again into the same place.
  std::filesystem::create_directories(context.target);
  tools::RunDemoSteps(context);
  return 0;
}

int Main(int argc, char** argv) {
  if (argc < 2) {
    Usage();
    return 2;
  }
  const std::string command = argv[1];
  const std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "scramble") return Crypt(args, TEncrypt::Scramble);
  if (command == "unscramble") return Crypt(args, TEncrypt::Unscramble);
  if (command == "demo") return Demo(args);
  // The table is searched last, so an entry named like a built-in command would never be reached.
  for (const auto& c : tools::Commands())
    if (c.name == command) return c.command(args);
  Usage();
  return 2;
}

}  // namespace

int main(int argc, char** argv) { return RunGuarded(Main, argc, argv); }
