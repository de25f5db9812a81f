// Cost of the mixer per second of audio: 16 sound voices (looping, pitched so
// they resample) and one Ogg music stream refilled every 200 ms, as the game
// runs them. The "cpu_s_per_audio_s" counter is the CPU time per second of audio,
// that is the share of one core the audio takes.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/u_music.h"
#include "platform/audio.h"
#include "platform/files.h"
#include "tools/lib/datafiles.h"
#include "tools/lib/sound_synth.h"

namespace {

constexpr int32_t kKey = 123456789;
constexpr size_t kTick = 8820;  // 200 ms at 44.1 kHz

class TBench {
 public:
  TBench(int voices, bool music) {
    dir_ = std::filesystem::temp_directory_path() / ("rp_bench_mixer_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    SetCurrentDir(dir_);
    AudioUseClock(TAudioClock::Manual);
    engine_ = std::make_unique<TKVMusicEngine>();
    engine_->Initialize(nullptr, 128, DMUS_APATH_DYNAMIC_STEREO);
    const auto names = tools::EffectNames();
    for (int v = 0; v < voices; ++v) {
      const std::string file = "S" + std::to_string(v) + ".ZQV";
      tools::WriteScrambled(dir_, file, tools::MakeWave(tools::SynthesizeEffect(names[static_cast<size_t>(v) % names.size()])), kKey);
      engine_->LoadSound(file, 0, 1, kKey, false, true);
      engine_->SetSoundRepeats(999999999, v + 1);
      engine_->SetSoundFrequency(static_cast<DWORD>(18000 + 600 * v), v + 1);
      engine_->SetSoundVolume(60, v + 1);
      engine_->PlaySound(DMUS_SEGF_DEFAULT | DMUS_SEGF_SECONDARY, v + 1, nullptr);
    }
    if (music) {
      tools::WriteScrambled(dir_, "M.OGG", tools::EncodeOggVorbis(tools::SynthesizeMusic(0, 20), 0.3f), kKey);
      engine_->LoadOgg("M.OGG", 0, 1, kKey, false, true);
      engine_->SetOggVolume(60, 1);
      engine_->PlayOgg(1);
    }
  }
  ~TBench() {
    engine_.reset();
    AudioUseClock(TAudioClock::Device);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  // One second of audio, refilled as the window timer would.
  void MixOneSecond() {
    for (int t = 0; t < 5; ++t) {
      benchmark::DoNotOptimize(AudioAdvanceFrames(kTick));
      OggStreamTimerProc(nullptr, 0, 1, 0);
      if (engine_->OggCount > 0 && !engine_->IsOggPlaying(1)) engine_->PlayOgg(1);
    }
  }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<TKVMusicEngine> engine_;
};

void Run(benchmark::State& state, int voices, bool music) {
  TBench bench(voices, music);
  for (auto _ : state) bench.MixOneSecond();
  state.counters["cpu_s_per_audio_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Mixer16VoicesAndMusic(benchmark::State& state) { Run(state, 16, true); }
void BM_Mixer16Voices(benchmark::State& state) { Run(state, 16, false); }
void BM_MixerMusicOnly(benchmark::State& state) { Run(state, 0, true); }

BENCHMARK(BM_Mixer16VoicesAndMusic)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mixer16Voices)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixerMusicOnly)->Unit(benchmark::kMillisecond);

}  // namespace
