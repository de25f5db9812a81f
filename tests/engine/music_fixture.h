// Shared set-up of the music engine tests: a temporary data folder, the mixer
// on its manual clock and an initialised engine.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/u_music.h"
#include "platform/audio.h"
#include "tests/support/temp_dir.h"
#include "tools/lib/datafiles.h"
#include "tools/lib/sound_synth.h"

namespace music_test {

constexpr int32_t kKey = 123456789;
constexpr DWORD kPlayFlags = DMUS_SEGF_DEFAULT | DMUS_SEGF_SECONDARY;  // $4080, as the game plays

// Stereo frames as mixed: left, right.
struct TMixed {
  std::vector<int16_t> samples;
  size_t Frames() const { return samples.size() / 2; }
  int16_t Left(size_t f) const { return samples[2 * f]; }
  int16_t Right(size_t f) const { return samples[2 * f + 1]; }
  void Append(const std::vector<int16_t>& more) { samples.insert(samples.end(), more.begin(), more.end()); }
  // Index after the last frame that is not silent (0 when all are).
  size_t AudibleEnd() const {
    for (size_t f = Frames(); f > 0; --f)
      if (Left(f - 1) != 0 || Right(f - 1) != 0) return f;
    return 0;
  }
};

class MusicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AudioUseClock(TAudioClock::Manual);
    engine = std::make_unique<TKVMusicEngine>();
    ASSERT_EQ(engine->Initialize(nullptr, 128, DMUS_APATH_DYNAMIC_STEREO), S_OK);
    ASSERT_EQ(AudioCurrentClock(), TAudioClock::Manual);
  }
  void TearDown() override {
    engine.reset();
    AudioUseClock(TAudioClock::Device);
  }

  void WriteData(const std::string& name, const std::vector<uint8_t>& plain) const {
    tools::WriteScrambled(dir.path(), name, plain, kKey);
  }
  HRESULT LoadSound(const std::string& name, int slot) { return engine->LoadSound(name, slot, 1, kKey, false, true); }
  HRESULT LoadOgg(const std::string& name, int slot) { return engine->LoadOgg(name, slot, 1, kKey, false, true); }
  static TMixed Mix(size_t frames) { return TMixed{AudioAdvanceFrames(frames)}; }

  testing_support::TempDir dir;
  std::unique_ptr<TKVMusicEngine> engine;
};

// A mono clip of n frames holding value(i).
template <class F>
tools::TPcm Clip(size_t n, int rate, F value) {
  tools::TPcm pcm;
  pcm.channels = 1;
  pcm.rate = rate;
  for (size_t i = 0; i < n; ++i) pcm.samples.push_back(static_cast<int16_t>(value(i)));
  return pcm;
}

}  // namespace music_test
