// The memory a sound's segment was made from lives as long as the segment:
// a loader may keep reading it until the segment is released.
#include <cstring>

#include "tests/engine/music_fixture.h"

namespace music_test {
namespace {

// A segment that, like a loader working in place, still reads the memory it
// was made from when it is released.
class TInPlaceSegment final : public IDirectMusicSegment8 {
 public:
  TInPlaceSegment(const uint8_t* memory, HRESULT download, std::vector<std::string>& seen)
      : memory_(memory), download_(download), seen_(seen) {}
  ~TInPlaceSegment() override { seen_.emplace_back(reinterpret_cast<const char*>(memory_), 4); }
  HRESULT SetParam(const GUID&, DWORD, DWORD, int64_t, void*) override { return S_OK; }
  HRESULT Download(IAudioObject*) override { return download_; }
  HRESULT Unload(IAudioObject*) override { return S_OK; }
  HRESULT SetRepeats(DWORD) override { return S_OK; }
  HRESULT GetRepeats(DWORD* repeats) override {
    *repeats = 0;
    return S_OK;
  }

 private:
  const uint8_t* memory_;
  HRESULT download_;
  std::vector<std::string>& seen_;
};

class TInPlaceLoader final : public IDirectMusicLoader8 {
 public:
  explicit TInPlaceLoader(HRESULT download) : download_(download) {}
  HRESULT SetObject(DMUS_OBJECTDESC*) override { return S_OK; }
  HRESULT GetObject(DMUS_OBJECTDESC* desc, const GUID&, std::shared_ptr<IDirectMusicSegment8>* segment) override {
    *segment = std::make_shared<TInPlaceSegment>(desc->pbMemData, download_, seen);
    return S_OK;
  }
  HRESULT CollectGarbage() override { return S_OK; }
  HRESULT ReleaseObjectByUnknown(IAudioObject*) override { return S_OK; }
  std::vector<std::string> seen;  // the first bytes of its memory each segment saw when released

 private:
  HRESULT download_;
};

TEST_F(MusicTest, SegmentMemoryOutlivesTheSegmentHoweverTheSoundEnds) {
  WriteData("SOUNDS\\S.ZQV", tools::MakeWave(Clip(100, 22050, [](size_t i) { return static_cast<int>(i); })));
  struct Case {
    const char* how;
    HRESULT download;
    void (*end)(std::unique_ptr<TKVMusicEngine>& engine);
  };
  const Case cases[] = {
      {"replaced in its slot", S_OK, [](auto& e) { e->LoadSound("SOUNDS\\S.ZQV", 1, 1, kKey, false, true); }},
      {"freed with the engine", S_OK, [](auto& e) { e.reset(); }},
      {"failed load", E_FAIL, [](auto&) {}},
  };
  for (const Case& c : cases) {
    engine = std::make_unique<TKVMusicEngine>();
    ASSERT_EQ(engine->Initialize(nullptr, 128, DMUS_APATH_DYNAMIC_STEREO), S_OK);
    auto loader = std::make_shared<TInPlaceLoader>(c.download);
    engine->Loader = loader;
    EXPECT_EQ(LoadSound("SOUNDS\\S.ZQV", 0), c.download) << c.how;
    c.end(engine);
    ASSERT_GE(loader->seen.size(), 1u) << c.how;
    EXPECT_EQ(loader->seen.front(), "RIFF") << c.how;
    engine.reset();
  }
}

}  // namespace
}  // namespace music_test
