// The render-window demo program, run headless: it opens the window through
// the scene, renders frames, saves the last one and ends on its close request.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/d3d8gl.h"
#include "tests/support/temp_dir.h"

namespace {

std::string RunProgram(const std::string& command, int& exit_code) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
  const int status = pclose(pipe);
  exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return output;
}

TEST(SceneDemoTest, RendersFramesAndClosesCleanly) {
  testing_support::TempDir dir;
  const std::string png = (dir.path() / "last.png").string();
  int code = -1;
  const std::string out =
      RunProgram(std::string(RP_BINARY_DIR) + "/databuilder scene-demo 20 " + png + " change 2>&1", code);
  EXPECT_EQ(code, 0) << out;
  EXPECT_NE(out.find("display mode change to 800 x 600 full screen: done"), std::string::npos) << out;
  EXPECT_NE(out.find("frame 20 (800 x 600) saved"), std::string::npos) << out;
  EXPECT_NE(out.find("close request after 20 frames"), std::string::npos) << out;
  EXPECT_TRUE(std::filesystem::exists(png));
}

}  // namespace
