// The music engine on the demo data set and on a real window timer.
#include <filesystem>

#include "engine/u_Encrypt.h"
#include "platform/files.h"
#include "platform/window.h"
#include "tests/engine/music_fixture.h"

namespace music_test {
namespace {

// 200 ms of output at 44,100 frames a second, the interval of the engine's refill timer.
constexpr size_t kTick = 8820;

LRESULT PlainProc(HWND wnd, UINT msg, WPARAM w, LPARAM l) { return DefWindowProc(wnd, msg, w, l); }

// The audio clock is manual while the window timer runs in real time, so the test fixes how much
// is queued however long the wait for the message lasts.
TEST_F(MusicTest, TheWindowTimerRefillsTheRing) {
  static bool registered = false;
  // Registering the same class name twice fails, so a repeated run in one process keeps the first
  // registration.
  if (!registered) {
    WNDCLASS wc;
    wc.lpfnWndProc = &PlainProc;
    wc.lpszClassName = "MusicTimerTest";
    registered = RegisterClass(&wc) != 0;
  }
  HWND wnd = CreateWindow("MusicTimerTest", "music", 0, 0, 0, 64, 64, nullptr, 0, GetModuleHandle(nullptr), nullptr);
  ASSERT_NE(wnd, nullptr);
  // The fixture's engine was initialised without a window. It is freed first so that two engines
  // never exist at once.
  engine.reset();
  engine = std::make_unique<TKVMusicEngine>();
  ASSERT_EQ(engine->Initialize(wnd, 128, DMUS_APATH_DYNAMIC_STEREO), S_OK);
  WriteData("MUSIC\\0.OGG", tools::EncodeOggVorbis(tools::Tone(440, 3.0, 44100, 2, 8000)));
  ASSERT_EQ(LoadOgg("MUSIC\\0.OGG", 1), S_OK);
  ASSERT_EQ(engine->PlayOgg(1), S_OK);
  EXPECT_EQ(engine->Oggs[0]->WriteOffset, 2 * TKVMusicEngine::OggChunkSize);
  // Two chunks queue 44,100 frames and 26,460 are played, which leaves 17,640, less than the
  // 22,050 of one chunk.
  AudioAdvanceFrames(3 * kTick);  // the queue is now below one chunk
  MSG msg;
  ASSERT_TRUE(GetMessage(&msg, nullptr, 0, 0));  // waits for the 200 ms timer
  EXPECT_EQ(msg.message, WM_TIMER);
  // PlainProc only forwards to DefWindowProc, so the refill has to come from the timer procedure
  // that the dispatch calls.
  DispatchMessage(&msg);
  EXPECT_EQ(engine->Oggs[0]->WriteOffset, 3 * TKVMusicEngine::OggChunkSize);
  engine.reset();
  // Asked before DestroyWindow, because destroying the window would remove its timers too and the
  // check would prove nothing.
  EXPECT_FALSE(KillTimer(wnd, TKVMusicEngine::OggTimerId));  // the engine killed it
  DestroyWindow(wnd);
}

// The demo DATAS as the game loads it: menu sounds in slots 1..7, machine
// sounds from slot 8, music in stream slot 1; what is mixed goes to a file.
class DemoDataTest : public MusicTest {
 protected:
  void SetUp() override {
    MusicTest::SetUp();
    datas = std::filesystem::path(RP_BINARY_DIR) / "DATAS";
    ASSERT_TRUE(std::filesystem::is_directory(datas));
    // The tests name data files relative to DATAS, so this must come before the first load.
    SetCurrentDir(datas);
  }
  HRESULT Load(const std::string& name, int slot) {
    return engine->LoadSound(name, slot, 1, tools::kDefaultDataKey, false, true);
  }
  std::filesystem::path datas;
};

TEST_F(DemoDataTest, MenuAndMachineSoundsLoadIntoTheirSlotsAndSound) {
  ASSERT_EQ(Load("SOUNDS\\X.ZQV", 1), S_OK);
  for (int k = 0; k < 6; ++k) ASSERT_EQ(Load("SOUNDS\\S" + std::to_string(k) + ".ZQV", k + 2), S_OK) << k;
  TStringList menu;
  // The folder is spelt Sounds here and SOUNDS below, so finding all six files also relies on
  // names matching without regard to case.
  TEncrypt::ListFiles("Sounds\\S*.ZQV", menu);
  EXPECT_EQ(menu.size(), 6u);
  // Every machine's sixteen sounds (or the fallback) land in slots 8..23.
  std::vector<std::string> machines{"X"};
  for (const auto& entry : std::filesystem::directory_iterator(datas / "SOUNDS"))
    if (entry.is_directory() && entry.path().filename() != "X") machines.push_back(entry.path().filename().string());
  for (const std::string& machine : machines) {
    for (int n = 0; n <= 15; ++n) {
      const std::string own = "SOUNDS\\" + machine + "\\" + std::to_string(n) + ".ZQV";
      ASSERT_EQ(Load(FileExists(own) ? own : "SOUNDS\\X\\0.ZQV", n + 8), S_OK) << own;
    }
    // Seven menu sounds and sixteen machine sounds make 23. The first machine adds its slots and
    // later ones must replace them, so the count stays put.
    EXPECT_EQ(engine->SoundCount, 23) << machine;
  }
  // By now slots 8 to 23 hold the last machine's sounds, so only that set is heard; the others are
  // checked for loading alone.
  for (int slot = 1; slot <= engine->SoundCount; ++slot) {
    ASSERT_EQ(engine->PlaySound(kPlayFlags, slot, nullptr), S_OK) << slot;
    const TMixed out = Mix(kTick * 8);
    int peak = 0;
    for (int16_t s : out.samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    EXPECT_GT(peak, 3000) << "slot " << slot;
    // Silences this slot, so that its tail cannot raise the peak measured for the next one.
    engine->StopSound(0);
  }
}

// Machine sounds that the rules start together, over the music at its default
// volume (60 %): the sum stays inside the 16-bit range, so nothing crackles.
TEST_F(DemoDataTest, SoundsPlayedTogetherOverTheMusicDoNotClip) {
  struct Case { int first, second; bool first_loops; };
  const Case cases[] = {{1, 0, true}, {1, 9, true}, {2, 6, false}, {8, 5, true}, {10, 11, false}, {13, 3, true}};
  std::vector<std::string> machines;
  for (const auto& entry : std::filesystem::directory_iterator(datas / "SOUNDS"))
    if (entry.is_directory() && entry.path().filename() != "X") machines.push_back(entry.path().filename().string());
  ASSERT_FALSE(machines.empty());
  const std::string folder = "SOUNDS\\" + machines.front() + "\\";
  ASSERT_EQ(engine->LoadOgg("MUSIC\\0.OGG", 1, 1, tools::kDefaultDataKey, false, true), S_OK);
  engine->SetOggVolume(60, 1);
  // Started once for all cases: each mixes ten ticks, 2 s, so the six pairs meet different
  // stretches of the music.
  ASSERT_EQ(engine->PlayOgg(1), S_OK);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "sounds " << c.first << " and " << c.second);
    ASSERT_EQ(Load(folder + std::to_string(c.first) + ".ZQV", 1), S_OK);
    ASSERT_EQ(Load(folder + std::to_string(c.second) + ".ZQV", 2), S_OK);
    engine->SetSoundRepeats(c.first_loops ? 999999999 : 0, 1);
    engine->PlaySound(kPlayFlags, 1, nullptr);
    engine->PlaySound(kPlayFlags, 2, nullptr);
    TMixed out;
    for (int tick = 0; tick < 10; ++tick) {
      out.Append(AudioAdvanceFrames(kTick));
      OggStreamTimerProc(nullptr, 0, 1, 0);
      // True at ticks 2, 5 and 8, so the second sound starts again 0.6, 1.2 and 1.8 s into the
      // mix.
      if (tick % 3 == 2) engine->PlaySound(kPlayFlags, 2, nullptr);  // again, over a later part of the first
    }
    size_t at_limit = 0;
    // A sum held at the 16-bit range shows up as samples at exactly its ends, so even one such
    // value fails the case.
    for (int16_t v : out.samples) at_limit += v == 32767 || v == -32768;
    EXPECT_EQ(at_limit, 0u);
    engine->StopSound(0);
  }
}

TEST_F(DemoDataTest, MusicTracksPlayThroughTheRingToAFile) {
  TStringList titles;
  TEncrypt::LoadStrings("MUSIC.TXT", 1, titles, tools::kDefaultDataKey, false, true);
  ASSERT_GE(titles.size(), 4u);  // two languages, two tracks or more each
  // The list holds the titles once per language, so half its size is the number of tracks.
  const size_t tracks = titles.size() / 2;
  for (size_t n = 0; n < tracks; ++n) {
    SCOPED_TRACE("track " + std::to_string(n));
    const std::string name = "MUSIC\\" + std::to_string(n) + ".OGG";
    const TMemoryStream file = TEncrypt::LoadFile(name, 1, tools::kDefaultDataKey, false, true);
    // Decoded directly, without the engine, as the reference that the ring's output must equal
    // sample for sample.
    const tools::TPcm ref = tools::DecodeOggVorbis(file.Data);
    const double seconds = static_cast<double>(ref.Frames()) / ref.rate;
    EXPECT_GE(seconds, 20.0);
    EXPECT_LE(seconds, 60.0);
    ASSERT_EQ(engine->LoadOgg(name, 1, 1, tools::kDefaultDataKey, false, true), S_OK);
    ASSERT_EQ(engine->PlayOgg(1), S_OK);
    TMixed out;
    // Mixing comes before the refill, as in play: the timer finds 200 ms less in the queue each
    // time.
    while (engine->IsOggPlaying(1)) {
      out.Append(AudioAdvanceFrames(kTick));
      OggStreamTimerProc(nullptr, 0, 1, 0);
    }
    // Through a file, as a listener would get it.
    tools::TPcm heard;
    heard.channels = 2;
    heard.rate = kMixerRate;
    heard.samples = out.samples;
    const auto path = dir.path() / ("track" + std::to_string(n) + ".wav");
    tools::WriteHostFile(path, tools::MakeWave(heard));
    const std::vector<uint8_t> wav = tools::ReadHostFile(path);
    ASSERT_GT(wav.size(), 44u);
    // After the 44-byte header come 4 bytes for each mixed frame. The sum matches only if the
    // reference is stereo too, since it counts 2 bytes per decoded sample and 4 per extra frame.
    ASSERT_EQ(wav.size() - 44, ref.samples.size() * 2 + (out.Frames() - ref.Frames()) * 4);
    const auto* pcm = reinterpret_cast<const int16_t*>(wav.data() + 44);
    size_t differing = 0;
    for (size_t i = 0; i < ref.samples.size(); ++i) differing += pcm[i] != ref.samples[i];
    EXPECT_EQ(differing, 0u);
    // Mixing stops on a whole tick, so a track of 1,000,000 frames gives 114 ticks or 1,005,480
    // frames, and the last 5,480 must be silent.
    for (size_t i = ref.samples.size(); i < out.samples.size(); ++i) ASSERT_EQ(pcm[i], 0) << i;
  }
}

}  // namespace
}  // namespace music_test
