// Sound slots of the music engine, heard through the mixer's manual clock.
#include <cmath>

#include "tests/engine/music_fixture.h"

namespace music_test {
namespace {

// A 44,100 Hz clip plays frame for frame; values vary so any shift shows.
int Ramp(size_t i) { return static_cast<int>(i % 100) * 100 - 5000 + 1; }
// No ramp value is zero: they run from -4999 to 4901 in steps of 100, and the last frame, 4409,
// holds -4099. The end of the clip can therefore be told from the silence after it, to the exact
// frame.
constexpr size_t kClipFrames = 4410;

// Both clips last a tenth of a second, which is 4410 output frames each. They are only written
// here, not loaded, so every test starts with no slot filled and the first clip it loads gets slot
// 1.
class SoundTest : public MusicTest {
 protected:
  void SetUp() override {
    MusicTest::SetUp();
    WriteData("SOUNDS\\RAMP.ZQV", tools::MakeWave(Clip(kClipFrames, 44100, Ramp)));
    WriteData("SOUNDS\\FLAT.ZQV", tools::MakeWave(Clip(2205, 22050, [](size_t) { return 10000; })));
  }
};

TEST_F(SoundTest, PlaysItsSamplesUnchangedAtFullVolume) {
  ASSERT_EQ(LoadSound("SOUNDS\\RAMP.ZQV", 0), S_OK);
  engine->SetSoundVolume(100, 1);
  ASSERT_EQ(engine->PlaySound(kPlayFlags, 1, nullptr), S_OK);
  EXPECT_TRUE(engine->IsSoundPlaying(1));
  // The 1000 extra frames carry the mixer past the end of the clip, which is what turns
  // IsSoundPlaying to false below.
  const TMixed out = Mix(kClipFrames + 1000);
  for (size_t f = 0; f < kClipFrames; ++f) {
    ASSERT_EQ(out.Left(f), Ramp(f)) << "frame " << f;
    ASSERT_EQ(out.Right(f), Ramp(f)) << "frame " << f;
  }
  EXPECT_EQ(out.AudibleEnd(), kClipFrames);
  EXPECT_FALSE(engine->IsSoundPlaying(1));
}

TEST(SoundVolume, PercentBecomesHundredthsOfADecibel) {
  // The values in the middle fit 5000 * log10(percent / 100), rounded to a whole hundred: 50 gives
  // -1505 and so -1500, while 102 gives 43 and so 0, but 103 gives 64 and so 100. Zero and below
  // have no logarithm and take the floor of -10000.
  const std::pair<int, LONG> cases[] = {{-5, -10000}, {0, -10000}, {1, -10000}, {2, -8500}, {10, -5000},
                                        {50, -1500},  {60, -1100},  {100, 0},    {101, 0},   {102, 0},
                                        {103, 100}};
  for (auto [percent, mb] : cases) EXPECT_EQ(TKVMusicEngine::VolumeFromPercent(percent), mb) << percent << " %";
}

TEST_F(SoundTest, VolumeChangesTheLevelHeardAndAboveFullIsRefused) {
  ASSERT_EQ(LoadSound("SOUNDS\\FLAT.ZQV", 0), S_OK);
  struct Case { int percent; double level; };
  // 50 % is -15 dB; 103 % would be +1 dB, which the buffer refuses, so 50 % stays.
  const Case cases[] = {{100, 10000}, {50, 10000 * std::pow(10.0, -0.75)}, {103, 10000 * std::pow(10.0, -0.75)},
                        {0, 0}};
  // The order of the cases matters, because the slot keeps its volume between passes. 103 comes
  // right after 50, so a refused change leaves about 1778, which can't be mistaken for the full
  // level of 10000.
  for (const Case& c : cases) {
    engine->SetSoundVolume(c.percent, 1);
    engine->PlaySound(kPlayFlags, 1, nullptr);
    const TMixed out = Mix(1000);
    EXPECT_NEAR(out.Left(500), c.level, 1.0) << c.percent << " %";
    // Only 1000 of the clip's 4410 output frames have been mixed, so without this stop the old
    // instance would still sound under the next one.
    engine->StopSound(1);
  }
}

TEST_F(SoundTest, VolumeActsAtOnceOnAnInstanceAlreadyPlaying) {
  ASSERT_EQ(LoadSound("SOUNDS\\FLAT.ZQV", 0), S_OK);
  engine->PlaySound(kPlayFlags, 1, nullptr);
  EXPECT_NEAR(Mix(100).Left(50), 10000, 1);
  engine->SetSoundVolume(10, 1);  // -50 dB
  // The level drops from 10000 to about 32. Both blocks together use 200 frames of one instance,
  // so the change reached a sound that was already running and not a new one.
  EXPECT_NEAR(Mix(100).Left(50), 10000 * std::pow(10.0, -2.5), 1);
}

// The flat clip has 2205 frames at 22,050 Hz: 4410 output frames at its natural speed.
TEST_F(SoundTest, FrequencyIsMeasuredAgainstTheNativeRate) {
  ASSERT_EQ(LoadSound("SOUNDS\\FLAT.ZQV", 0), S_OK);
  struct Case { DWORD frequency; size_t frames; };
  // The expected length is 2205 * 44100 / frequency, so 11025 Hz gives 8820 frames. A frequency of
  // 0 selects the clip's own rate.
  const Case cases[] = {{0, 4410}, {22050, 4410}, {44100, 2205}, {11025, 8820}};
  for (const Case& c : cases) {
    engine->SetSoundFrequency(c.frequency, 1);
    engine->PlaySound(kPlayFlags, 1, nullptr);
    // 10000 frames outlast the slowest case, so each instance has ended before the next pass
    // starts another.
    const TMixed out = Mix(10000);
    EXPECT_NEAR(static_cast<double>(out.AudibleEnd()), static_cast<double>(c.frames), 2.0) << c.frequency << " Hz";
    EXPECT_FALSE(engine->IsSoundPlaying(1));
  }
}

TEST_F(SoundTest, FrequencyChangesThePitchHeard) {
  WriteData("SOUNDS\\SINE.ZQV", tools::MakeWave(tools::Tone(441, 1.0, 22050, 1, 12000)));
  ASSERT_EQ(LoadSound("SOUNDS\\SINE.ZQV", 0), S_OK);
  auto zero_crossings = [](const TMixed& out) {
    int n = 0;
    // A sample of exactly zero counts as positive, so a wave going from negative through zero to
    // positive adds one crossing and not two.
    for (size_t f = 1; f < 22050; ++f) n += (out.Left(f - 1) < 0) != (out.Left(f) < 0);
    return n;
  };
  engine->PlaySound(kPlayFlags, 1, nullptr);
  const int natural = zero_crossings(Mix(22050));  // half a second of 441 Hz
  // The first tone has to be gone before the second starts, or the count would be taken from a mix
  // of the two.
  engine->StopSound(1);
  engine->SetSoundFrequency(33075, 1);  // 1.5 times the native rate
  engine->PlaySound(kPlayFlags, 1, nullptr);
  const int raised = zero_crossings(Mix(22050));
  // A sine crosses zero twice in each period: 441 Hz over half a second gives 441 crossings, and
  // 1.5 times that pitch gives about 661.
  EXPECT_NEAR(natural, 441, 3);
  EXPECT_NEAR(raised, 661, 3);
}

TEST_F(SoundTest, RepeatsPlayOneMorePassThanTheirCount) {
  ASSERT_EQ(LoadSound("SOUNDS\\RAMP.ZQV", 0), S_OK);
  for (DWORD repeats : {0u, 1u, 3u}) {
    engine->SetSoundRepeats(repeats, 1);
    engine->PlaySound(kPlayFlags, 1, nullptr);
    // Six passes of room exceed the longest case, 3 repeats with 4 passes or 17640 frames, so an
    // extra pass would show and no instance reaches the next round.
    const TMixed out = Mix(kClipFrames * 6);
    EXPECT_EQ(out.AudibleEnd(), kClipFrames * (repeats + 1)) << repeats << " repeats";
    // Every pass starts again at the clip's first sample.
    for (DWORD pass = 0; pass <= repeats; ++pass) EXPECT_EQ(out.Left(pass * kClipFrames + 7), Ramp(7));
  }
}

TEST_F(SoundTest, ForeverRepeatsLastUntilStopped) {
  ASSERT_EQ(LoadSound("SOUNDS\\RAMP.ZQV", 0), S_OK);
  // Even taken as a plain count, this many passes of a tenth of a second would last about three
  // years, so only StopSound can end the sound within the test.
  engine->SetSoundRepeats(999999999, 1);
  engine->PlaySound(kPlayFlags, 1, nullptr);
  Mix(kClipFrames * 20);
  EXPECT_TRUE(engine->IsSoundPlaying(1));
  EXPECT_EQ(engine->StopSound(1), 0);
  EXPECT_FALSE(engine->IsSoundPlaying(1));
  EXPECT_EQ(Mix(1000).AudibleEnd(), 0u);
}

// Playing a slot that is already sounding adds a second instance and does not restart the first.
// The ramp peaks at 4901, so the sum of two instances stays within 16 bits and can be compared
// exactly.
TEST_F(SoundTest, TwoInstancesOfOneSoundOverlap) {
  ASSERT_EQ(LoadSound("SOUNDS\\RAMP.ZQV", 0), S_OK);
  engine->PlaySound(kPlayFlags, 1, nullptr);
  const TMixed first = Mix(1000);
  engine->PlaySound(kPlayFlags, 1, nullptr);
  const TMixed both = Mix(kClipFrames * 2);
  // Frame f of the second block: the first instance is at f + 1000, the second at f.
  for (size_t f = 0; f < kClipFrames - 1000; ++f) ASSERT_EQ(both.Left(f), Ramp(f + 1000) + Ramp(f)) << f;
  EXPECT_EQ(first.Left(3), Ramp(3));
  // The first instance runs out at frame 3410 of this block, so the audible end belongs to the
  // second.
  EXPECT_EQ(both.AudibleEnd(), kClipFrames);
}

TEST_F(SoundTest, DifferentSlotsMixOverEachOther) {
  ASSERT_EQ(LoadSound("SOUNDS\\RAMP.ZQV", 0), S_OK);
  ASSERT_EQ(LoadSound("SOUNDS\\FLAT.ZQV", 0), S_OK);
  engine->PlaySound(kPlayFlags, 1, nullptr);
  engine->PlaySound(kPlayFlags, 2, nullptr);
  const TMixed out = Mix(100);
  EXPECT_EQ(out.Left(10), Ramp(10) + 10000);
  engine->StopSound(1);
  EXPECT_TRUE(engine->IsSoundPlaying(2));
  // Slot 2 goes on from its frame 100 at its own level, which shows that stopping slot 1 removed
  // the ramp and nothing else.
  EXPECT_EQ(Mix(100).Left(10), 10000);
}

TEST_F(SoundTest, EightBitWaveLoadsAndPlays) {
  // 0x4000 has a zero low byte, so it survives the reduction to eight bits without rounding and
  // the test can ask for exactly the same value back.
  WriteData("SOUNDS\\EIGHT.ZQV", tools::MakeWave(Clip(441, 44100, [](size_t) { return 0x4000; }), 8));
  ASSERT_EQ(LoadSound("SOUNDS\\EIGHT.ZQV", 0), S_OK);
  engine->PlaySound(kPlayFlags, 1, nullptr);
  const TMixed out = Mix(1000);
  EXPECT_EQ(out.Left(100), 0x4000);
  EXPECT_EQ(out.AudibleEnd(), 441u);
}

TEST_F(SoundTest, BadSoundDataIsAFailedLoad) {
  std::vector<uint8_t> truncated = tools::MakeWave(Clip(1000, 22050, Ramp));
  truncated.resize(truncated.size() - 10);  // the data chunk now runs past the end
  std::vector<uint8_t> unsupported = tools::MakeWave(Clip(100, 22050, Ramp));
  // In a plain WAVE header, where the format chunk comes first, byte 34 is the low byte of the
  // bits-per-sample field.
  unsupported[34] = 24;  // 24 bits per sample
  const std::pair<const char*, std::vector<uint8_t>> cases[] = {
      {"SOUNDS\\TRUNC.ZQV", truncated},
      {"SOUNDS\\BITS.ZQV", unsupported},
      {"SOUNDS\\JUNK.ZQV", std::vector<uint8_t>(200, 0x55)},
      {"SOUNDS\\EMPTY.ZQV", {}},
  };
  for (const auto& [name, bytes] : cases) {
    WriteData(name, bytes);
    EXPECT_TRUE(FAILED(LoadSound(name, 0))) << name;
    // The count stays at 0 through all four failures, so a failed append uses up no slot.
    EXPECT_EQ(engine->SoundCount, 0) << name;
  }
}

// ---- Slot rules ----------------------------------------------------------------

TEST_F(SoundTest, SlotRulesAppendReplaceAndRefuse) {
  EXPECT_EQ(LoadSound("SOUNDS\\RAMP.ZQV", 0), S_OK);
  // Slot 0 means append, even for a file that is already loaded: the same clip now fills slots 1
  // and 2.
  EXPECT_EQ(LoadSound("SOUNDS\\RAMP.ZQV", 0), S_OK);
  EXPECT_EQ(engine->SoundCount, 2);
  EXPECT_EQ(LoadSound("SOUNDS\\FLAT.ZQV", 3), S_OK);  // count + 1 appends
  EXPECT_EQ(engine->SoundCount, 3);
  // With three sounds loaded, 4 would be the next append, so 5 is the first number that leaves a
  // gap.
  for (int slot : {5, -1, 100}) EXPECT_EQ(LoadSound("SOUNDS\\RAMP.ZQV", slot), E_FAIL) << slot;
  EXPECT_EQ(engine->SoundCount, 3);
  // Replacing slot 1 while it plays stops the old sound; the new one plays in its place.
  engine->PlaySound(kPlayFlags, 1, nullptr);
  EXPECT_EQ(LoadSound("SOUNDS\\FLAT.ZQV", 1), S_OK);
  EXPECT_EQ(engine->SoundCount, 3);
  EXPECT_FALSE(engine->IsSoundPlaying(1));
  engine->PlaySound(kPlayFlags, 1, nullptr);
  // The exact comparison matters here: the ramp's frame 50 is 1, so an old instance still playing
  // would give 10001.
  EXPECT_EQ(Mix(100).Left(50), 10000);
}

TEST_F(SoundTest, BadSlotsAreRefusedOrIgnored) {
  ASSERT_EQ(LoadSound("SOUNDS\\RAMP.ZQV", 0), S_OK);
  // Slot 2 is where the next sound would be appended, but until then it is as bad a slot to play
  // as 0 or -1.
  for (int slot : {0, 2, -1}) {
    EXPECT_EQ(engine->PlaySound(kPlayFlags, slot, nullptr), E_FAIL) << slot;
    EXPECT_FALSE(engine->IsSoundPlaying(slot)) << slot;
    engine->SetSoundVolume(50, slot);
    engine->SetSoundRepeats(3, slot);
    engine->SetSoundFrequency(11025, slot);
    // StopSound(0) stops every slot, so 7 stands in for it as a number with no sound. Stopping a
    // slot that does not exist still returns 0.
    EXPECT_EQ(engine->StopSound(slot == 0 ? 7 : slot), 0);
  }
  // The setters on bad slots left slot 1 alone.
  engine->PlaySound(kPlayFlags, 1, nullptr);
  // Three clip lengths leave room for a misdirected setter to show: a repeat or the lower rate
  // would push the audible end past 4410, and a changed volume would alter frame 5.
  const TMixed out = Mix(kClipFrames * 3);
  EXPECT_EQ(out.Left(5), Ramp(5));
  EXPECT_EQ(out.AudibleEnd(), kClipFrames);
}

TEST_F(SoundTest, StopSoundZeroStopsEverySlot) {
  ASSERT_EQ(LoadSound("SOUNDS\\RAMP.ZQV", 0), S_OK);
  ASSERT_EQ(LoadSound("SOUNDS\\FLAT.ZQV", 0), S_OK);
  engine->SetSoundRepeats(999999999, 1);
  engine->PlaySound(kPlayFlags, 1, nullptr);
  // A second instance on the same slot checks that stopping ends all instances and not just the
  // latest.
  engine->PlaySound(kPlayFlags, 1, nullptr);
  engine->PlaySound(kPlayFlags, 2, nullptr);
  EXPECT_EQ(engine->StopSound(0), 0);
  EXPECT_FALSE(engine->IsSoundPlaying(1));
  EXPECT_FALSE(engine->IsSoundPlaying(2));
  EXPECT_EQ(Mix(500).AudibleEnd(), 0u);
}

TEST_F(SoundTest, MissingFileIsAFailedLoadAndTouchesNoSlot) {
  ASSERT_EQ(LoadSound("SOUNDS\\RAMP.ZQV", 0), S_OK);
  EXPECT_TRUE(FAILED(LoadSound("SOUNDS\\NONE.ZQV", 0)));
  // A missing file leaves slot 1 playable even when it was to be replaced. A file that exists but
  // can't be read as a sound empties the slot instead, as
  // SlotWhoseReplacementFailedIsABadSlotUntilLoadedAgain shows.
  EXPECT_TRUE(FAILED(LoadSound("SOUNDS\\NONE.ZQV", 1)));
  EXPECT_EQ(engine->SoundCount, 1);
  EXPECT_EQ(engine->PlaySound(kPlayFlags, 1, nullptr), S_OK);
}

TEST_F(SoundTest, FailedAppendLeavesTheCountAndTheNextAppendTakesTheSlot) {
  WriteData("SOUNDS\\JUNK.ZQV", std::vector<uint8_t>(64, 0x11));
  ASSERT_EQ(LoadSound("SOUNDS\\RAMP.ZQV", 0), S_OK);
  EXPECT_TRUE(FAILED(LoadSound("SOUNDS\\JUNK.ZQV", 0)));
  EXPECT_EQ(engine->SoundCount, 1);
  EXPECT_EQ(engine->PlaySound(kPlayFlags, 2, nullptr), E_FAIL);
  // The count is still 1, so 2 is again count + 1 and counts as an append.
  EXPECT_EQ(LoadSound("SOUNDS\\FLAT.ZQV", 2), S_OK);
  EXPECT_EQ(engine->SoundCount, 2);
  EXPECT_EQ(engine->PlaySound(kPlayFlags, 2, nullptr), S_OK);
}

TEST_F(SoundTest, SlotWhoseReplacementFailedIsABadSlotUntilLoadedAgain) {
  WriteData("SOUNDS\\JUNK.ZQV", std::vector<uint8_t>(64, 0x11));
  ASSERT_EQ(LoadSound("SOUNDS\\RAMP.ZQV", 0), S_OK);
  ASSERT_EQ(LoadSound("SOUNDS\\FLAT.ZQV", 0), S_OK);
  EXPECT_TRUE(FAILED(LoadSound("SOUNDS\\JUNK.ZQV", 1)));
  // The emptied slot still counts, so the sound in slot 2 keeps its number.
  EXPECT_EQ(engine->SoundCount, 2);
  EXPECT_EQ(engine->PlaySound(kPlayFlags, 1, nullptr), E_FAIL);
  EXPECT_FALSE(engine->IsSoundPlaying(1));
  engine->SetSoundVolume(50, 1);
  engine->SetSoundRepeats(2, 1);
  engine->SetSoundFrequency(30000, 1);
  EXPECT_EQ(engine->StopSound(1), 0);
  // Stopping everything has to pass over the empty slot 1 on its way to slot 2.
  EXPECT_EQ(engine->StopSound(0), 0);
  EXPECT_EQ(LoadSound("SOUNDS\\RAMP.ZQV", 1), S_OK);
  EXPECT_EQ(engine->PlaySound(kPlayFlags, 1, nullptr), S_OK);
}

TEST(SoundEngine, WithoutInitializeEveryLoadFailsAndNothingBreaks) {
  testing_support::TempDir dir;
  tools::WriteScrambled(dir.path(), "S.ZQV", tools::MakeWave(Clip(10, 22050, Ramp)), kKey);
  TKVMusicEngine engine;
  EXPECT_TRUE(FAILED(engine.LoadSound("S.ZQV", 0, 1, kKey, false, true)));
  EXPECT_TRUE(FAILED(engine.LoadOgg("S.ZQV", 0, 1, kKey, false, true)));
  EXPECT_EQ(engine.PlaySound(kPlayFlags, 1, nullptr), E_FAIL);
  EXPECT_FALSE(engine.IsOggPlaying(1));
  EXPECT_EQ(engine.StopSound(0), 0);
  // The engine is the active one although Initialize was never called.
  EXPECT_EQ(ActiveMusicEngine, &engine);
}

// ---- Standard MIDI -------------------------------------------------------------

std::vector<uint8_t> Tune() {
  // The last number of each note is its length: 240 + 240 + 240 + 480 makes 1200 ticks, which play
  // for 1.25 s.
  return tools::MakeMidi({{60, 110, 240}, {64, 110, 240}, {67, 110, 240}, {72, 110, 480}});
}

TEST_F(SoundTest, StandardMidiFileProducesSound) {
  WriteData("SOUNDS\\TUNE.mid", Tune());
  ASSERT_EQ(LoadSound("SOUNDS\\TUNE.mid", 0), S_OK);
  ASSERT_EQ(engine->PlaySound(kPlayFlags, 1, nullptr), S_OK);
  const TMixed out = Mix(44100);
  // The test measures the root mean square over one second, since a synthesised tune has no exact
  // samples to compare with. Summing in double avoids overflowing an int with 44100 squares.
  double energy = 0;
  for (size_t f = 0; f < out.Frames(); ++f) energy += static_cast<double>(out.Left(f)) * out.Left(f);
  EXPECT_GT(std::sqrt(energy / static_cast<double>(out.Frames())), 300.0);
  EXPECT_TRUE(engine->IsSoundPlaying(1));  // 1.25 s of notes plus their release
  // Three seconds have now been mixed, well past the last note and its release.
  Mix(44100 * 2);
  EXPECT_FALSE(engine->IsSoundPlaying(1));
}

TEST_F(SoundTest, OnlyTheLowerCaseExtensionMakesAMidiSound) {
  WriteData("SOUNDS\\TUNE.mid", Tune());
  // Both files hold the same tune, so it is the name and not the content that decides whether a
  // load succeeds.
  WriteData("SOUNDS\\A.mid\\TUNE", Tune());
  // The same file under other spellings of the extension, or ".mid" on a folder, is not taken for MIDI.
  for (const char* name : {"SOUNDS\\TUNE.MID", "SOUNDS\\TUNE.Mid", "SOUNDS\\A.mid\\TUNE"})
    EXPECT_TRUE(FAILED(LoadSound(name, 0))) << name;
  EXPECT_EQ(LoadSound("SOUNDS\\TUNE.mid", 0), S_OK);
  EXPECT_EQ(engine->SoundCount, 1);
}

}  // namespace
}  // namespace music_test
