// Frame cost and start-up time of the game program.
//  - EngineEmptyFrame: one pass of the render loop through the engine (device
//    test, frame timing, clear, empty scene, present) at 640 x 480.
//  - DeviceEmptyFrame: the same device calls without the engine around them.
//  - BareClearSwap/0 and /1: the same window size with nothing but an SDL
//    window and an OpenGL context that clears and swaps (/1 also waits for
//    the GL to finish): the floor of any frame.
//  - ProcessStartToFirstFrame: the real program started on the demo data,
//    from the spawn to its first buffer swap (noted by a preloaded probe).
// Run headless: SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/kv_engine.h"
#include "engine/u_camera.h"
#include "platform/gl_baseline.h"

extern char** environ;

namespace {

void EngineEmptyFrame(benchmark::State& state) {
  auto engine = std::make_unique<TKVEngine>();
  engine->Width = 640;
  engine->Height = 480;
  if (FAILED(engine->Init())) {
    state.SkipWithError("no device");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(engine->Render3DEnvironment());
  engine.reset();
  delete Camera;
  Camera = nullptr;
}
BENCHMARK(EngineEmptyFrame)->Unit(benchmark::kMicrosecond);

// The device calls of that frame alone, on the engine's device: what the
// Direct3D stand-in costs, without the engine's own work around it.
void DeviceEmptyFrame(benchmark::State& state) {
  auto engine = std::make_unique<TKVEngine>();
  engine->Width = 640;
  engine->Height = 480;
  if (FAILED(engine->Init())) {
    state.SkipWithError("no device");
    return;
  }
  IDirect3DDevice8* d = engine->Device;
  for (auto _ : state) {
    d->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
    d->BeginScene();
    d->EndScene();
    d->Present(nullptr, nullptr, nullptr, nullptr);
  }
  engine.reset();
  delete Camera;
  Camera = nullptr;
}
BENCHMARK(DeviceEmptyFrame)->Unit(benchmark::kMicrosecond);

// Argument 1: wait for the GL after every swap (a driver may defer a clear
// nobody reads, which would make the bare loop measure nothing).
void BareClearSwap(benchmark::State& state) {
  TBareGLWindow window;
  if (!window.Open(640, 480)) {
    state.SkipWithError("no GL window");
    return;
  }
  const bool finish = state.range(0) != 0;
  for (auto _ : state) window.ClearAndSwap(finish);
}
BENCHMARK(BareClearSwap)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void ProcessStartToFirstFrame(benchmark::State& state) {
  namespace fs = std::filesystem;
  const fs::path program = fs::path(RP_BINARY_DIR) / "reelparade";
  const fs::path note = fs::temp_directory_path() / ("rp_first_frame_" + std::to_string(getpid()));
  std::vector<std::string> env_strings{std::string("LD_PRELOAD=") + RP_FIRST_FRAME_PROBE,
                                       "RP_FIRST_FRAME_FILE=" + note.string()};
  for (char** e = environ; *e; ++e) env_strings.emplace_back(*e);
  std::vector<char*> env;
  for (std::string& s : env_strings) env.push_back(s.data());
  env.push_back(nullptr);
  std::string program_string = program.string();
  char* argv[] = {program_string.data(), nullptr};
  for (auto _ : state) {
    fs::remove(note);
    pid_t pid = 0;
    const int64_t start = MonotonicNs();
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, env.data()) != 0) {
      state.SkipWithError("cannot start the program");
      return;
    }
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(note) && std::chrono::steady_clock::now() < give_up)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    int64_t first_frame = 0;
    std::ifstream(note) >> first_frame;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    if (first_frame == 0) {
      state.SkipWithError("no frame within 20 s");
      return;
    }
    state.SetIterationTime(static_cast<double>(first_frame - start) / 1e9);
  }
  fs::remove(note);
}
BENCHMARK(ProcessStartToFirstFrame)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
