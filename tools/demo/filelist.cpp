// The required-file list of the demo data set: every file the demo steps wrote
// before it, so the start-up check finds exactly what was built.
#include <algorithm>
#include <filesystem>

#include "tools/lib/datafiles.h"
#include "tools/lib/demo_steps.h"

namespace {

std::string GamePathOf(const std::filesystem::path& root, const std::filesystem::path& file) {
  std::string path;
  for (const auto& part : std::filesystem::relative(file, root)) {
    if (!path.empty()) path += '\\';
    path += part.string();
  }
  return path;
}

void WriteFileList(const tools::DemoContext& context) {
  TStringList files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(context.target)) {
    if (!entry.is_regular_file()) continue;
    std::string name = entry.path().filename().string();
    if (name.empty() || name[0] == '.' || name == "FILELIST.TXT") continue;
    std::string ext = UpperCaseAscii(entry.path().extension().string());
    // Files the game writes itself are not required.
    if (ext == ".CFG" || ext == ".HI" || ext == ".SHI") continue;
    files.push_back(GamePathOf(context.target, entry.path()));
  }
  std::sort(files.begin(), files.end());
  tools::WriteScrambledLines(context.target, "FILELIST.TXT", files, context.data_key);
}

const bool registered = tools::RegisterDemoStep(1000, "FILELIST.TXT", WriteFileList);

}  // namespace
