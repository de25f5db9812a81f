// The mixer in real time: on SDL's device (the dummy driver in the tests) and
// on its own wall clock when there is no device. Sounds and streams must end
// by themselves as they would on a sound card; the waits are bounded and
// nothing here measures speed.
#include <cstdlib>
#include <cstring>

#include "platform/files.h"
#include "tests/engine/music_fixture.h"

namespace music_test {
namespace {

// The tests run headless on SDL's dummy driver; it is chosen here as well
// because ctest passes only the first of the environment settings.
bool DummyDriver() {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  return driver != nullptr && std::strcmp(driver, "dummy") == 0;
}

template <class F>
bool WaitUntil(F done) {
  for (int i = 0; i < 500; ++i) {  // at most 10 s
    if (done()) return true;
    OggStreamTimerProc(nullptr, 0, 1, 0);
    SleepMs(20);
  }
  return done();
}

class RealTimeTest : public ::testing::TestWithParam<TAudioClock> {
 protected:
  void SetUp() override {
    if (GetParam() == TAudioClock::Device && !DummyDriver()) GTEST_SKIP() << "needs SDL_AUDIODRIVER=dummy";
    AudioUseClock(GetParam());
    engine = std::make_unique<TKVMusicEngine>();
    ASSERT_EQ(engine->Initialize(nullptr, 128, DMUS_APATH_DYNAMIC_STEREO), S_OK);
    if (AudioCurrentClock() != GetParam()) GTEST_SKIP() << "the audio system was set up earlier without a device";
  }
  void TearDown() override {
    engine.reset();
    AudioUseClock(TAudioClock::Device);
  }
  testing_support::TempDir dir;
  std::unique_ptr<TKVMusicEngine> engine;
};

TEST_P(RealTimeTest, SoundsAndStreamsEndByThemselves) {
  tools::WriteScrambled(dir.path(), "S.ZQV", tools::MakeWave(tools::Tone(500, 2.0, 22050, 1, 8000)), kKey);
  tools::WriteScrambled(dir.path(), "M.OGG", tools::EncodeOggVorbis(tools::Tone(300, 1.2, 44100, 2, 8000)), kKey);
  ASSERT_EQ(engine->LoadSound("S.ZQV", 0, 1, kKey, false, true), S_OK);
  ASSERT_EQ(engine->LoadOgg("M.OGG", 0, 1, kKey, false, true), S_OK);
  ASSERT_EQ(engine->PlaySound(kPlayFlags, 1, nullptr), S_OK);
  ASSERT_EQ(engine->PlayOgg(1), S_OK);
  EXPECT_TRUE(engine->IsSoundPlaying(1));
  EXPECT_TRUE(engine->IsOggPlaying(1));
  EXPECT_TRUE(WaitUntil([&] { return !engine->IsOggPlaying(1); }));
  EXPECT_TRUE(WaitUntil([&] { return !engine->IsSoundPlaying(1); }));
  EXPECT_GE(AudioFramesMixed(), static_cast<uint64_t>(2 * kMixerRate));
}

INSTANTIATE_TEST_SUITE_P(Clocks, RealTimeTest, ::testing::Values(TAudioClock::Device, TAudioClock::Wall),
                         [](const auto& info) { return info.param == TAudioClock::Device ? "Device" : "OwnClock"; });

TEST(SoundHardware, TheDummyDriverCountsAsOneDevice) {
  if (!DummyDriver()) GTEST_SKIP() << "needs SDL_AUDIODRIVER=dummy";
  EXPECT_EQ(waveOutGetNumDevs(), 1u);
}

}  // namespace
}  // namespace music_test
