// The real game program, headless, on the demo DATAS beside it: it starts,
// renders, and a SIGTERM (SDL's quit event, the path of the window's close
// button) ends it cleanly; without DATAS it says why and fails.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

const fs::path kProgram = fs::path(RP_BINARY_DIR) / "reelparade";

// A started program with its standard error in a file.
class TProcess {
 public:
  TProcess(const fs::path& program, const std::vector<std::string>& args, const fs::path& stderr_file)
      : stderr_file_(stderr_file) {
    std::vector<std::string> argv_strings{program.string()};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : argv_strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, stderr_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    started_ = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~TProcess() {
    if (started_ && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }

  bool Started() const { return started_; }
  bool Running() {
    if (exited_) return false;
    if (waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
    return !exited_;
  }
  // Waits for the end; false when it did not come within the time.
  bool WaitForExit(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (Running()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  void Signal(int sig) { kill(pid_, sig); }
  bool ExitedNormally() const { return exited_ && WIFEXITED(status_); }
  int ExitCode() const { return WEXITSTATUS(status_); }
  std::string Stderr() const {
    std::ifstream in(stderr_file_);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

 private:
  fs::path stderr_file_;
  pid_t pid_ = 0;
  bool started_ = false;
  bool exited_ = false;
  int status_ = 0;
};

class ReelParadeTest : public ::testing::TestWithParam<std::vector<std::string>> {};

// The close handling of the loading screen asks for a quit, and only a
// rendered frame carries a quit out: a program whose frames never ran would
// still be running here, and one that failed would end with another code.
TEST_P(ReelParadeTest, StartsOnTheDemoDataRendersAndEndsCleanlyOnSigterm) {
  ASSERT_TRUE(fs::exists(kProgram));
  ASSERT_TRUE(fs::is_directory(fs::path(RP_BINARY_DIR) / "DATAS"));
  testing_support::TempDir temp;
  TProcess p(kProgram, GetParam(), temp.path() / "stderr.txt");
  ASSERT_TRUE(p.Started());
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  ASSERT_TRUE(p.Running()) << "the program ended by itself: " << p.Stderr();
  p.Signal(SIGTERM);
  ASSERT_TRUE(p.WaitForExit(std::chrono::seconds(10))) << "no end after SIGTERM";
  ASSERT_TRUE(p.ExitedNormally()) << "killed by a signal";
  EXPECT_EQ(p.ExitCode(), 0);
  const std::string err = "\n" + p.Stderr();
  EXPECT_EQ(err.find("\nerror: "), std::string::npos) << "the program reported an error: " << err;
}

INSTANTIATE_TEST_SUITE_P(CommandLines, ReelParadeTest,
                         ::testing::Values(std::vector<std::string>{}, std::vector<std::string>{"-E"},
                                           std::vector<std::string>{"-G"}, std::vector<std::string>{"-g", "extra"}));

TEST(ReelParadeMissingDataTest, WithoutTheDataFolderItSaysSoAndFails) {
  testing_support::TempDir temp;
  const fs::path copy = temp.path() / "reelparade";
  fs::copy_file(kProgram, copy);
  TProcess p(copy, {}, temp.path() / "stderr.txt");
  ASSERT_TRUE(p.Started());
  ASSERT_TRUE(p.WaitForExit(std::chrono::seconds(10)));
  ASSERT_TRUE(p.ExitedNormally());
  EXPECT_NE(p.ExitCode(), 0);
  const std::string err = p.Stderr();
  EXPECT_NE(err.find((temp.path() / "DATAS").string()), std::string::npos) << err;
  EXPECT_NE(err.find("does not exist"), std::string::npos) << err;
}

}  // namespace
