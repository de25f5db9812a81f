/*
 * Gives each object its own folder below the system's temporary directory, makes it the working
 * folder, and on destruction restores the earlier one before deleting the tree; reads and writes
 * join their paths to that folder.
 */
#include "tests/support/temp_dir.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include "platform/files.h"

namespace testing_support {

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  path_ = std::filesystem::temp_directory_path() /
          ("rp_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
  // Process ids get reused, so leftovers of an earlier run are deleted first.
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
  previous_dir_ = GetCurrentDir();
  SetCurrentDir(path_);
}

TempDir::~TempDir() {
  SetCurrentDir(previous_dir_);
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void TempDir::Write(const std::string& relative, const std::string& bytes) const {
  auto file = path_ / relative;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << bytes;
}

std::string TempDir::Read(const std::string& relative) const {
  std::ifstream in(path_ / relative, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace testing_support
