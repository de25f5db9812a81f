// The engine's objects behind the rules' service interfaces.
#include <gtest/gtest.h>

#include "engine/u_music.h"
#include "game/u_MainGame.h"

namespace {

// With no services set, the accessors must still return objects that can be called: time stays at
// 0 and keys read as up.
TEST(GameServices, AbsentDevicesAreSilentAndStill) {
  // GameServices is global, so the earlier set is put back for later tests.
  const TGameServices previous = GameServices;
  GameServices = TGameServices{};
  EXPECT_EQ(GameClock().ElapsedTime(), 0.0f);
  GameInput().Update();
  EXPECT_FALSE(GameInput().IsKeyDown(ScanSpace));
  EXPECT_FALSE(GameInput().IsMouseButtonDown(0));
  GameSound().PlaySound(SoundPlayFlags, 9);
  EXPECT_FALSE(GameSound().IsSoundPlaying(9));
  EXPECT_FALSE(GameTexts().HelpTextsShown());
  GameServices = previous;
}

TEST(GameServices, EngineAdaptersWithoutTheirEngines) {
  TInputEngineService input(nullptr);
  input.Update();
  EXPECT_FALSE(input.IsKeyDown(ScanF12));
  EXPECT_FALSE(input.IsMouseButtonDown(1));
  // This pointer is global too. It is restored at the end because the local engine it points to is
  // destroyed with the test.
  TKVMusicEngine* previous = MusicEngine;
  TMusicEngineSoundService sound;
  MusicEngine = nullptr;
  sound.PlaySound(SoundPlayFlags, 9);
  EXPECT_FALSE(sound.IsSoundPlaying(9));
  // An engine without loaded sounds refuses every slot quietly.
  TKVMusicEngine engine;
  MusicEngine = &engine;
  sound.SetSoundRepeats(SoundLoopRepeats, 9);
  sound.SetSoundFrequency(22050, 9);
  sound.PlaySound(SoundPlayFlags, 9);
  EXPECT_FALSE(sound.IsSoundPlaying(9));
  sound.StopSound(9);
  MusicEngine = previous;
}

}  // namespace
