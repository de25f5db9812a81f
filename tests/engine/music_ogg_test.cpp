// Ogg Vorbis streams through the ring, heard through the mixer's manual clock
// and refilled by calling the timer procedure as the window timer would.
#include <cmath>

#include "tests/engine/music_fixture.h"

namespace music_test {
namespace {

constexpr size_t kTick = 8820;           // 200 ms of output
constexpr size_t kChunkFrames = 22050;   // one 88,200-byte chunk of 16-bit stereo

// A chord that changes every 50 ms, so any lost or repeated piece shows.
tools::TPcm Music(size_t frames, int rate, int channels) {
  tools::TPcm pcm;
  pcm.rate = rate;
  pcm.channels = channels;
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double f = 220.0 * (1 + static_cast<int>(t * 20) % 7);
    const double v = 6000 * std::sin(2 * M_PI * f * t) + 3000 * std::sin(2 * M_PI * 1.5 * f * t);
    for (int c = 0; c < channels; ++c) pcm.samples.push_back(static_cast<int16_t>(std::lround(c == 0 ? v : -v)));
  }
  return pcm;
}

class OggTest : public MusicTest {
 protected:
  // Writes an encoded track and returns its direct decode.
  tools::TPcm MakeTrack(const std::string& name, size_t frames, int rate = 44100, int channels = 2) {
    const std::vector<uint8_t> ogg = tools::EncodeOggVorbis(Music(frames, rate, channels), 0.4f);
    WriteData(name, ogg);
    return tools::DecodeOggVorbis(ogg);
  }

  // Plays on with a refill every 200 ms until the stream reports that it has
  // ended, checking on every tick that it reports playing exactly while
  // decoded audio is still to be heard. Returns everything mixed.
  TMixed PlayToTheEnd(size_t heard_frames_total, double ring_frames_per_output_frame = 1.0) {
    TMixed out;
    for (int guard = 0; guard < 1000 && engine->IsOggPlaying(1); ++guard) {
      out.Append(AudioAdvanceFrames(kTick));
      OggStreamTimerProc(nullptr, 0, TKVMusicEngine::OggTimerId, 0);
      const auto heard = static_cast<size_t>(static_cast<double>(out.Frames()) * ring_frames_per_output_frame);
      EXPECT_EQ(engine->IsOggPlaying(1), heard < heard_frames_total) << "after " << out.Frames() << " frames";
    }
    out.Append(AudioAdvanceFrames(kTick * 3));
    return out;
  }
};

void ExpectSameAudio(const TMixed& out, const tools::TPcm& ref, size_t from = 0) {
  const size_t frames = ref.Frames();
  ASSERT_GE(out.Frames(), frames);
  for (size_t f = from; f < frames; ++f) {
    ASSERT_EQ(out.Left(f), ref.samples[2 * f]) << "frame " << f;
    ASSERT_EQ(out.Right(f), ref.samples[2 * f + 1]) << "frame " << f;
  }
  for (size_t f = frames; f < out.Frames(); ++f) ASSERT_EQ(out.Left(f) | out.Right(f), 0) << "after the end, " << f;
}

// The last chunk lands at each of the four ring offsets, and two streams are
// shorter than the two chunks that the start queues.
TEST_F(OggTest, EveryEndingPlaysWholeAndOnce) {
  struct Case { double chunks; };
  const Case cases[] = {{0.3}, {1.3}, {4.3}, {5.5}, {6.2}, {7.7}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.chunks << " chunks");
    const auto frames = static_cast<size_t>(c.chunks * kChunkFrames);
    const tools::TPcm ref = MakeTrack("MUSIC\\T.OGG", frames);
    ASSERT_EQ(ref.Frames(), frames);
    ASSERT_EQ(LoadOgg("MUSIC\\T.OGG", 1), S_OK);
    ASSERT_EQ(engine->PlayOgg(1), S_OK);
    EXPECT_TRUE(engine->IsOggPlaying(1));
    ExpectSameAudio(PlayToTheEnd(frames), ref);
  }
}

TEST_F(OggTest, MonoStreamAtItsOwnRatePlaysWhole) {
  const size_t frames = static_cast<size_t>(2.6 * 44100);  // over a chunk of 22,050 Hz mono
  const tools::TPcm ref = MakeTrack("MUSIC\\M.OGG", frames, 22050, 1);
  ASSERT_EQ(LoadOgg("MUSIC\\M.OGG", 0), S_OK);
  ASSERT_EQ(engine->PlayOgg(1), S_OK);
  const TMixed out = PlayToTheEnd(frames, 0.5);
  // Output frame 2i is ring frame i exactly; both channels carry the one channel.
  for (size_t i = 0; i < frames; ++i) {
    ASSERT_EQ(out.Left(2 * i), ref.samples[i]) << i;
    ASSERT_EQ(out.Right(2 * i), ref.samples[i]) << i;
  }
  EXPECT_LE(out.AudibleEnd(), 2 * frames + 1);
}

TEST_F(OggTest, StopSilencesAndPlayStartsAgainFromTheBeginning) {
  const size_t frames = 3 * kChunkFrames;
  const tools::TPcm ref = MakeTrack("MUSIC\\T.OGG", frames);
  ASSERT_EQ(LoadOgg("MUSIC\\T.OGG", 0), S_OK);
  ASSERT_EQ(engine->PlayOgg(1), S_OK);
  for (int i = 0; i < 4; ++i) {
    AudioAdvanceFrames(kTick);
    OggStreamTimerProc(nullptr, 0, 1, 0);
  }
  EXPECT_EQ(engine->StopOgg(1), 0);
  EXPECT_FALSE(engine->IsOggPlaying(1));
  EXPECT_EQ(Mix(kTick).AudibleEnd(), 0u);
  ASSERT_EQ(engine->PlayOgg(1), S_OK);
  ExpectSameAudio(PlayToTheEnd(frames), ref);
  // After the end it starts again from the beginning too.
  ASSERT_EQ(engine->PlayOgg(1), S_OK);
  ExpectSameAudio(PlayToTheEnd(frames), ref);
}

TEST_F(OggTest, PlayOnAPlayingStreamChangesNothing) {
  const size_t frames = 2 * kChunkFrames + 5000;
  const tools::TPcm ref = MakeTrack("MUSIC\\T.OGG", frames);
  ASSERT_EQ(LoadOgg("MUSIC\\T.OGG", 0), S_OK);
  ASSERT_EQ(engine->PlayOgg(1), S_OK);
  TMixed out;
  out.Append(AudioAdvanceFrames(kTick));
  EXPECT_EQ(engine->PlayOgg(1), S_OK);
  OggStreamTimerProc(nullptr, 0, 1, 0);
  const TMixed rest = PlayToTheEnd(frames - kTick);
  out.Append(rest.samples);
  ExpectSameAudio(out, ref);
}

TEST_F(OggTest, StopOggZeroStopsEveryStream) {
  MakeTrack("MUSIC\\A.OGG", 2 * kChunkFrames);
  ASSERT_EQ(LoadOgg("MUSIC\\A.OGG", 0), S_OK);
  ASSERT_EQ(LoadOgg("MUSIC\\A.OGG", 0), S_OK);
  EXPECT_EQ(engine->OggCount, 2);
  engine->PlayOgg(1);
  engine->PlayOgg(2);
  EXPECT_EQ(engine->StopOgg(0), 0);
  EXPECT_FALSE(engine->IsOggPlaying(1));
  EXPECT_FALSE(engine->IsOggPlaying(2));
  EXPECT_EQ(Mix(kTick).AudibleEnd(), 0u);
}

TEST_F(OggTest, VolumeActsOnTheRing) {
  const tools::TPcm ref = MakeTrack("MUSIC\\T.OGG", kChunkFrames);
  ASSERT_EQ(LoadOgg("MUSIC\\T.OGG", 0), S_OK);
  engine->SetOggVolume(50, 1);  // -15 dB
  engine->PlayOgg(1);
  const TMixed out = Mix(kTick);
  const double gain = std::pow(10.0, -0.75);
  for (size_t f = 0; f < kTick; f += 97) EXPECT_NEAR(out.Left(f), ref.samples[2 * f] * gain, 1.0) << f;
}

TEST_F(OggTest, ReplacingTheStreamInSlotOnePlaysTheNewTrack) {
  const tools::TPcm first = MakeTrack("MUSIC\\0.OGG", 2 * kChunkFrames);
  const tools::TPcm second = MakeTrack("MUSIC\\1.OGG", static_cast<size_t>(1.5 * kChunkFrames), 44100, 2);
  ASSERT_EQ(LoadOgg("MUSIC\\0.OGG", 1), S_OK);
  engine->PlayOgg(1);
  Mix(kTick);
  engine->StopOgg(1);
  ASSERT_EQ(LoadOgg("MUSIC\\1.OGG", 1), S_OK);
  EXPECT_EQ(engine->OggCount, 1);
  ASSERT_EQ(engine->PlayOgg(1), S_OK);
  ExpectSameAudio(PlayToTheEnd(second.Frames()), second);
}

TEST_F(OggTest, BadOrMissingTrackIsAFailedLoad) {
  WriteData("MUSIC\\JUNK.OGG", std::vector<uint8_t>(5000, 0x42));
  std::vector<uint8_t> cut = tools::EncodeOggVorbis(Music(1000, 44100, 2));
  cut.resize(40);  // inside the first header page
  WriteData("MUSIC\\CUT.OGG", cut);
  for (const char* name : {"MUSIC\\JUNK.OGG", "MUSIC\\CUT.OGG", "MUSIC\\NONE.OGG"}) {
    EXPECT_TRUE(FAILED(LoadOgg(name, 1))) << name;
    EXPECT_EQ(engine->OggCount, 0) << name;
    EXPECT_EQ(engine->PlayOgg(1), E_FAIL) << name;
    EXPECT_FALSE(engine->IsOggPlaying(1));
  }
}

TEST_F(OggTest, DamagedAudioEndsTheTrackWithoutHarm) {
  std::vector<uint8_t> ogg = tools::EncodeOggVorbis(Music(4 * kChunkFrames, 44100, 2));
  // Garble the second half: the headers stay readable, the later pages are damaged.
  for (size_t i = ogg.size() / 2; i < ogg.size(); i += 7) ogg[i] ^= 0x5A;
  WriteData("MUSIC\\BAD.OGG", ogg);
  ASSERT_EQ(LoadOgg("MUSIC\\BAD.OGG", 0), S_OK);
  ASSERT_EQ(engine->PlayOgg(1), S_OK);
  TMixed out;
  for (int i = 0; i < 200 && engine->IsOggPlaying(1); ++i) {
    out.Append(AudioAdvanceFrames(kTick));
    OggStreamTimerProc(nullptr, 0, 1, 0);
  }
  EXPECT_FALSE(engine->IsOggPlaying(1));
  EXPECT_GT(out.AudibleEnd(), kChunkFrames);  // the undamaged first part was heard
}

TEST_F(OggTest, LostRingIsRestoredAndTheStreamGoesOn) {
  const size_t frames = 6 * kChunkFrames + 3000;
  const tools::TPcm ref = MakeTrack("MUSIC\\T.OGG", frames);
  ASSERT_EQ(LoadOgg("MUSIC\\T.OGG", 0), S_OK);
  ASSERT_EQ(engine->PlayOgg(1), S_OK);
  TMixed out;
  out.Append(AudioAdvanceFrames(kTick * 3));  // 0.6 s: the next tick writes chunk 3
  DirectSoundLoseBuffer(engine->Oggs[0]->Buffer.get(), 1);
  OggStreamTimerProc(nullptr, 0, 1, 0);
  const TMixed rest = PlayToTheEnd(frames - out.Frames());
  out.Append(rest.samples);
  // The restored ring lost what it held; everything written after the restore plays as decoded.
  const size_t restored_from = 2 * kChunkFrames;
  ExpectSameAudio(out, ref, restored_from);
  EXPECT_EQ(out.Left(kTick * 3 + 100), 0);  // the part of chunk 1 that was lost is silent
}

TEST_F(OggTest, RingLostTwiceLosesThatWriteOnly) {
  const size_t frames = 5 * kChunkFrames;
  MakeTrack("MUSIC\\T.OGG", frames);
  ASSERT_EQ(LoadOgg("MUSIC\\T.OGG", 0), S_OK);
  ASSERT_EQ(engine->PlayOgg(1), S_OK);
  AudioAdvanceFrames(kTick * 3);
  DirectSoundLoseBuffer(engine->Oggs[0]->Buffer.get(), 2);
  const DWORD before = engine->Oggs[0]->WriteOffset;
  OggStreamTimerProc(nullptr, 0, 1, 0);
  EXPECT_EQ(engine->Oggs[0]->WriteOffset, before);  // nothing written
  EXPECT_TRUE(engine->IsOggPlaying(1));
  TMixed out;
  for (int i = 0; i < 100 && engine->IsOggPlaying(1); ++i) {
    out.Append(AudioAdvanceFrames(kTick));
    OggStreamTimerProc(nullptr, 0, 1, 0);
  }
  EXPECT_FALSE(engine->IsOggPlaying(1));
}

TEST_F(OggTest, FreeingTheEngineWhilePlayingReleasesEverything) {
  MakeTrack("MUSIC\\T.OGG", 3 * kChunkFrames);
  WriteData("SOUNDS\\S.ZQV", tools::MakeWave(tools::Tone(500, 0.2, 22050, 1, 8000)));
  ASSERT_EQ(LoadOgg("MUSIC\\T.OGG", 0), S_OK);
  ASSERT_EQ(LoadSound("SOUNDS\\S.ZQV", 0), S_OK);
  engine->PlayOgg(1);
  engine->PlaySound(kPlayFlags, 1, nullptr);
  Mix(kTick);
  engine.reset();
  EXPECT_EQ(ActiveMusicEngine, nullptr);
  OggStreamTimerProc(nullptr, 0, 1, 0);  // a late tick finds no engine
}

}  // namespace
}  // namespace music_test
