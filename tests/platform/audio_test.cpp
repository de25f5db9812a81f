// The DirectSound and DirectMusic stand-ins on the mixer's manual clock.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/audio.h"
#include "platform/audio_dmusic.h"
#include "platform/audio_mixer.h"
#include "tools/lib/sound_synth.h"

namespace {

// Gives each test COM, a performance and the DirectSound object that InitAudio hands out. On the
// manual clock sound moves on only through AudioAdvanceFrames, so a test can compare exact samples
// without waiting.
class AudioStandIn : public ::testing::Test {
 protected:
  void SetUp() override {
    AudioUseClock(TAudioClock::Manual);
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_DirectMusicPerformance, nullptr, CLSCTX_INPROC, IID_IDirectMusicPerformance8,
                               &performance),
              S_OK);
    ASSERT_EQ(performance->InitAudio(nullptr, &sound, nullptr, DMUS_APATH_DYNAMIC_STEREO, 128, DMUS_AUDIOF_ALL,
                                     nullptr),
              S_OK);
  }
  // The objects go before CoUninitialize, because COM must outlive what was created under it. The
  // device clock comes back last, so that tests outside this fixture don't inherit the manual one.
  void TearDown() override {
    performance.reset();
    sound.reset();
    CoUninitialize();
    AudioUseClock(TAudioClock::Device);
  }

  // A ring of frames of 16-bit stereo at the mixer's rate.
  std::shared_ptr<IDirectSoundBuffer> Ring(DWORD frames) {
    WAVEFORMATEX f;
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 2;
    f.nSamplesPerSec = 44100;
    f.wBitsPerSample = 16;
    // Two channels of two bytes make a frame of 4 bytes, which is why frame numbers are multiplied
    // by 4 wherever the buffer wants a byte offset.
    f.nBlockAlign = 4;
    f.nAvgBytesPerSec = 4 * 44100;
    DSBUFFERDESC d;
    d.dwBufferBytes = frames * 4;
    d.lpwfxFormat = &f;
    std::shared_ptr<IDirectSoundBuffer> ring;
    EXPECT_EQ(sound->CreateSoundBuffer(&d, &ring, nullptr), S_OK);
    return ring;
  }
  // Writes frame values v, v+1, ... (both channels) from frame `at` through one lock.
  static void WriteFrames(IDirectSoundBuffer& ring, DWORD at, DWORD frames, int16_t v) {
    void *p1 = nullptr, *p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    ASSERT_EQ(ring.Lock(at * 4, frames * 4, &p1, &n1, &p2, &n2, 0), S_OK);
    std::vector<int16_t> data;
    // Both channels get the same value, so a frame is identified by either of its samples.
    for (DWORD i = 0; i < frames; ++i) data.insert(data.end(), {static_cast<int16_t>(v + i), static_cast<int16_t>(v + i)});
    // The first part takes the n1 bytes up to the ring's end, and the second goes on in the data
    // where the first stopped. For 8 frames written at frame 6 of an 8-frame ring, n1 is 8 bytes
    // and n2 is 24.
    std::memcpy(p1, data.data(), n1);
    if (n2 > 0) std::memcpy(p2, reinterpret_cast<uint8_t*>(data.data()) + n1, n2);
    ASSERT_EQ(ring.Unlock(p1, n1, p2, n2), S_OK);
  }

  std::shared_ptr<IDirectMusicPerformance8> performance;
  std::shared_ptr<IDirectSound> sound;
};

TEST_F(AudioStandIn, LockPastTheEndContinuesAtTheStartInTheSecondPart) {
  auto ring = Ring(8);
  void *p1 = nullptr, *p2 = nullptr;
  DWORD n1 = 0, n2 = 0;
  // The ring has 32 bytes, so 16 bytes from offset 24 split into 8 before the end and 8 from the
  // start.
  ASSERT_EQ(ring->Lock(24, 16, &p1, &n1, &p2, &n2, 0), S_OK);
  EXPECT_EQ(n1, 8u);
  EXPECT_EQ(n2, 8u);
  ASSERT_EQ(ring->Unlock(p1, n1, p2, n2), S_OK);
  // An offset equal to the size, a length greater than the ring and an empty lock are each
  // refused.
  const std::pair<DWORD, DWORD> refused[] = {{32, 4}, {0, 36}, {0, 0}};
  for (auto [offset, bytes] : refused) EXPECT_EQ(ring->Lock(offset, bytes, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
}

TEST_F(AudioStandIn, LoopingRingWrapsAndOneShotStopsAtItsEnd) {
  auto ring = Ring(8);
  WriteFrames(*ring, 6, 8, 100);  // frames 6, 7, 0, ..., 5 hold 100 .. 107
  // The position is in bytes and is set before Play, so the first frame heard is frame 6, which
  // holds 100.
  ring->SetCurrentPosition(6 * 4);
  ASSERT_EQ(ring->Play(0, 0, DSBPLAY_LOOPING), S_OK);
  const auto looped = AudioAdvanceFrames(12);
  const int16_t expected[] = {100, 101, 102, 103, 104, 105, 106, 107, 100, 101, 102, 103};
  // The output interleaves left and right, so index 2 * f is the left sample of frame f.
  for (int f = 0; f < 12; ++f) EXPECT_EQ(looped[2 * f], expected[f]) << f;
  DWORD play = 0, status = 0;
  ring->GetCurrentPosition(&play, nullptr);
  // Starting at frame 6 and playing 12 frames gives 18, which is frame 2 after wrapping at 8.
  EXPECT_EQ(play, 2u * 4);
  ring->Play(0, 0, 0);  // the rest plays once: frames 2..7 (104 .. 107, 100, 101), then it stops
  const auto once = AudioAdvanceFrames(10);
  EXPECT_EQ(once[2 * 0], 104);
  EXPECT_EQ(once[2 * 5], 101);
  // Six frames were left from frame 2 to the end, so output frame 6 is the first silent one.
  EXPECT_EQ(once[2 * 6], 0);
  ring->GetStatus(&status);
  EXPECT_EQ(status & DSBSTATUS_PLAYING, 0u);
  ring->GetCurrentPosition(&play, nullptr);
  // A one-shot that ran out rewinds to the start, it does not stay at the end.
  EXPECT_EQ(play, 0u);
}

TEST_F(AudioStandIn, VolumeAboveFullOrBelowSilenceIsRefused) {
  auto ring = Ring(8);
  // Volume is an attenuation: 0 is full and -10000 is silence, so 1 and -10001 lie one step
  // outside the range.
  for (LONG v : {1, 100, -10001}) EXPECT_EQ(ring->SetVolume(v), DSERR_INVALIDPARAM) << v;
  EXPECT_EQ(ring->SetVolume(-600), S_OK);
  LONG v = 0;
  ring->GetVolume(&v);
  EXPECT_EQ(v, -600);
  for (DWORD f : {50u, 200001u}) EXPECT_EQ(ring->SetFrequency(f), DSERR_INVALIDPARAM) << f;
}

TEST_F(AudioStandIn, BufferFormatsOutsideEightOrSixteenBitMonoOrStereoAreRefused) {
  struct Case { WORD tag, channels, bits; DWORD rate; DWORD bytes; };
  // Each row breaks one thing: three channels, 24 bits, a rate of zero, a tag other than PCM, and
  // an empty buffer.
  const Case cases[] = {{1, 3, 16, 44100, 1200}, {1, 2, 24, 44100, 1200}, {1, 2, 16, 0, 1200},
                        {2, 2, 16, 44100, 1200}, {1, 2, 16, 44100, 0}};
  for (const Case& c : cases) {
    WAVEFORMATEX f;
    f.wFormatTag = c.tag;
    f.nChannels = c.channels;
    f.wBitsPerSample = c.bits;
    f.nSamplesPerSec = c.rate;
    f.nBlockAlign = static_cast<WORD>(c.channels * c.bits / 8);
    DSBUFFERDESC d;
    d.dwBufferBytes = c.bytes;
    d.lpwfxFormat = &f;
    std::shared_ptr<IDirectSoundBuffer> ring;
    EXPECT_EQ(sound->CreateSoundBuffer(&d, &ring, nullptr), DSERR_INVALIDPARAM) << c.channels << " " << c.bits;
    // A refused call must leave the caller's pointer empty.
    EXPECT_EQ(ring, nullptr);
  }
}

// A segment from a wave of constant value, downloaded to the performance.
std::shared_ptr<IDirectMusicSegment8> Segment(IDirectMusicLoader8& loader, IDirectMusicPerformance8& perf,
                                               std::vector<uint8_t>& memory, int16_t value, size_t frames) {
  tools::TPcm pcm;
  pcm.rate = 44100;
  pcm.samples.assign(frames, value);
  // The descriptor below only points at these bytes, so the caller owns the vector. The tests
  // declare it before the segment, which makes it outlive the segment.
  memory = tools::MakeWave(pcm);
  DMUS_OBJECTDESC d;
  d.dwValidData = DMUS_OBJ_CLASS | DMUS_OBJ_MEMORY;
  d.guidClass = CLSID_DirectMusicSegment;
  d.pbMemData = memory.data();
  d.llMemLength = static_cast<int64_t>(memory.size());
  std::shared_ptr<IDirectMusicSegment8> seg;
  EXPECT_EQ(loader.SetObject(&d), S_OK);
  EXPECT_EQ(loader.GetObject(&d, IID_IDirectMusicSegment8, &seg), S_OK);
  EXPECT_EQ(seg->Download(&perf), S_OK);
  return seg;
}

TEST_F(AudioStandIn, PrimarySegmentReplacesThePrimaryBeforeItAndSecondariesMixOver) {
  std::shared_ptr<IDirectMusicLoader8> loader;
  ASSERT_EQ(CoCreateInstance(CLSID_DirectMusicLoader, nullptr, CLSCTX_INPROC, IID_IDirectMusicLoader8, &loader), S_OK);
  std::vector<uint8_t> m1, m2, m3;
  auto a = Segment(*loader, *performance, m1, 1000, 1000);
  auto b = Segment(*loader, *performance, m2, 200, 1000);
  auto c = Segment(*loader, *performance, m3, 30, 1000);
  performance->PlaySegmentEx(a.get(), nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr);
  performance->PlaySegmentEx(c.get(), nullptr, nullptr, DMUS_SEGF_SECONDARY, 0, nullptr, nullptr, nullptr);
  // The secondary adds to the primary: 1000 + 30.
  EXPECT_EQ(AudioAdvanceFrames(10)[0], 1030);
  performance->PlaySegmentEx(b.get(), nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr);
  // The new primary silences the old one but not the secondary, which gives 200 + 30 rather than
  // 1230.
  EXPECT_EQ(AudioAdvanceFrames(10)[0], 230);
  EXPECT_EQ(performance->IsPlaying(a.get(), nullptr), S_FALSE);
  EXPECT_EQ(performance->IsPlaying(b.get(), nullptr), S_OK);
}

TEST_F(AudioStandIn, OverlappingVoicesSaturateInsteadOfWrapping) {
  std::shared_ptr<IDirectMusicLoader8> loader;
  ASSERT_EQ(CoCreateInstance(CLSID_DirectMusicLoader, nullptr, CLSCTX_INPROC, IID_IDirectMusicLoader8, &loader), S_OK);
  struct Case { int16_t a, b, heard; };
  // 20000 + 20000 is 40000, which is held at 32767, where 16-bit wrapping would give -25536. The
  // rows with 1 and -1 step just past each limit.
  const Case cases[] = {{20000, 20000, 32767}, {-20000, -20000, -32768}, {16000, 16000, 32000},
                        {30000, -30000, 0},    {32767, 1, 32767},        {-32768, -1, -32768}};
  for (const Case& c : cases) {
    std::vector<uint8_t> ma, mb;
    auto a = Segment(*loader, *performance, ma, c.a, 100);
    auto b = Segment(*loader, *performance, mb, c.b, 100);
    // Both segments play as secondaries, since a second primary would replace the first and
    // nothing would be summed.
    performance->PlaySegmentEx(a.get(), nullptr, nullptr, DMUS_SEGF_SECONDARY, 0, nullptr, nullptr, nullptr);
    performance->PlaySegmentEx(b.get(), nullptr, nullptr, DMUS_SEGF_SECONDARY, 0, nullptr, nullptr, nullptr);
    const auto out = AudioAdvanceFrames(10);
    EXPECT_EQ(out[0], c.heard) << c.a << " + " << c.b;
    EXPECT_EQ(out[1], c.heard) << c.a << " + " << c.b;
    // Only 10 of the 100 frames have played, so without this stop the rest would mix into the next
    // case.
    performance->Stop(nullptr, nullptr, 0, 0);
  }
}

// Uses no fixture, because AudioStandIn's SetUp would already have called CoInitialize.
TEST(AudioCom, ObjectsNeedCoInitialize) {
  std::shared_ptr<IDirectMusicLoader8> loader;
  EXPECT_EQ(CoCreateInstance(CLSID_DirectMusicLoader, nullptr, CLSCTX_INPROC, IID_IDirectMusicLoader8, &loader),
            CO_E_NOTINITIALIZED);
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  EXPECT_EQ(CoCreateInstance(CLSID_DirectMusicLoader, nullptr, CLSCTX_INPROC, IID_IDirectMusicLoader8, &loader), S_OK);
  // A known class asked for an interface it doesn't have is refused as well.
  std::shared_ptr<IDirectMusicPerformance8> wrong;
  EXPECT_EQ(CoCreateInstance(CLSID_DirectMusicLoader, nullptr, CLSCTX_INPROC, IID_IDirectMusicPerformance8, &wrong),
            REGDB_E_CLASSNOTREG);
  CoUninitialize();
}

TEST(WaveReader, StereoSixteenBitAndOddChunksBeforeTheData) {
  tools::TPcm pcm;
  pcm.channels = 2;
  pcm.rate = 32000;
  pcm.samples = {1, -2, 300, -400};
  std::vector<uint8_t> wav = tools::MakeWave(pcm);
  // An odd-sized chunk before "data" is padded to an even size.
  const uint8_t list[] = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
  // Offset 36 is 12 bytes of RIFF header plus 24 of format chunk, so the list lands just before
  // "data". Its size field says 3 but it takes 4 bytes; a reader that skipped only 3 would lose
  // the next chunk.
  wav.insert(wav.begin() + 36, std::begin(list), std::end(list));
  const auto clip = audio::ParseWave(wav.data(), wav.size());
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->Rate, 32000);
  // Samples stay interleaved and keep their 16-bit scale instead of being brought to -1 .. 1.
  EXPECT_EQ(clip->Frames, (std::vector<float>{1, -2, 300, -400}));
}

}  // namespace
