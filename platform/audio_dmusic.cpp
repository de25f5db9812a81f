// Loader, segments, audio paths and the performance of the DirectMusic stand-in.
#include "platform/audio_dmusic.h"

#include <cstring>
#include <vector>

#include "platform/audio_dsound_impl.h"
#include "platform/audio_mixer.h"

namespace audio {

namespace {

// Calls of CoInitialize not yet balanced by CoUninitialize. While it is 0, CoCreateInstanceObject
// makes nothing.
int com_users = 0;

// Joins a path state to the buffer that controls it. PlaySegmentEx hands the same state to each
// voice it starts here, so volume or frequency set through the buffer reaches voices already
// playing.
class TAudioPath final : public IDirectMusicAudioPath8 {
 public:
  TAudioPath() : state_(std::make_shared<TPathState>()), buffer_(CreatePathBuffer(state_)) {}
  HRESULT GetObjectInPath(DWORD, DWORD stage, DWORD buffer, const GUID&, DWORD index, const GUID& iid,
                          std::shared_ptr<IDirectSoundBuffer8>* object) override {
    if (!object) return E_POINTER;
    // The path has a single buffer, so only buffer 0 at index 0 is found. The channel and the
    // object class are not looked at.
    if (stage != DMUS_PATH_BUFFER || buffer != 0 || index != 0 || !(iid == IID_IDirectSoundBuffer8))
      return DMUS_E_NOT_FOUND;
    *object = buffer_;
    return S_OK;
  }
  const std::shared_ptr<TPathState>& State() const { return state_; }

 private:
  // Must stay declared before buffer_: members are built in this order, and buffer_ is made from
  // state_.
  std::shared_ptr<TPathState> state_;
  std::shared_ptr<IDirectSoundBuffer8> buffer_;
};

enum class TSegmentKind { Wave, Midi };

// A sound that can be played once downloaded. A wave segment has its clip from the start; a MIDI
// segment holds the file bytes, and Download turns them into a clip. PlaySegmentEx takes the clip,
// the repeats and the segment's address into a voice.
class TSegment final : public IDirectMusicSegment8 {
 public:
  TSegment(std::shared_ptr<TPcmClip> clip) : kind_(TSegmentKind::Wave), clip_(std::move(clip)) {}
  // Copies the file, because rendering waits until Download and the loader only borrows the
  // caller's memory.
  TSegment(const uint8_t* midi, size_t size) : kind_(TSegmentKind::Midi), midi_(midi, midi + size) {}
  ~TSegment() override {
    // Voices carry a plain pointer to their segment, so they have to be stopped before this object
    // goes.
    auto lock = TMixer::Instance().Guard();
    TMixer::Instance().StopSegment(this, nullptr);
  }

  HRESULT SetParam(const GUID& type, DWORD, DWORD, int64_t, void*) override {
    if (!(type == GUID_StandardMIDIFile)) return DMUS_E_NOT_FOUND;
    // Only a mark for Download, so a MIDI segment needs this call first. Wave segments accept it
    // without effect.
    standard_midi_ = true;
    return S_OK;
  }
  HRESULT Download(IAudioObject* target) override {
    if (!target) return E_POINTER;
    // A MIDI file becomes sound once it is declared a standard MIDI file; it is rendered on the first download.
    if (kind_ == TSegmentKind::Midi && !clip_) {
      if (!standard_midi_) return DMUS_E_UNSUPPORTED_STREAM;
      // The clip is kept, so later downloads only raise the count, even after an Unload. A failed
      // rendering counts nothing, and the next Download tries again.
      clip_ = RenderStandardMidi(midi_.data(), midi_.size());
      if (!clip_) return DMUS_E_UNSUPPORTED_STREAM;
    }
    ++downloads_;
    return S_OK;
  }
  HRESULT Unload(IAudioObject* target) override {
    if (!target) return E_POINTER;
    // An Unload too many reports S_FALSE and leaves the count at 0. After two downloads and one
    // unload the count is 1 and the segment can still be played.
    if (downloads_ == 0) return S_FALSE;
    --downloads_;
    return S_OK;
  }
  HRESULT SetRepeats(DWORD repeats) override {
    repeats_ = repeats;
    return S_OK;
  }
  HRESULT GetRepeats(DWORD* repeats) override {
    if (!repeats) return E_POINTER;
    *repeats = repeats_;
    return S_OK;
  }

  // Null while nothing is downloaded, though clip_ may be set; PlaySegmentEx relies on this to
  // refuse the segment.
  std::shared_ptr<const TPcmClip> Clip() const { return downloads_ > 0 ? clip_ : nullptr; }
  DWORD Repeats() const { return repeats_; }

 private:
  TSegmentKind kind_;
  std::shared_ptr<TPcmClip> clip_;
  std::vector<uint8_t> midi_;
  bool standard_midi_ = false;
  int downloads_ = 0;
  DWORD repeats_ = 0;
};

// Plays segments by giving the mixer voices marked with its own address, which later lets it stop
// or query just its own. InitAudio opens the mixer and CloseDown closes it; between them open_ is
// true, and playing, stopping and querying fail outside that span.
class TPerformance final : public IDirectMusicPerformance8 {
 public:
  // Harmless after an explicit CloseDown, which does nothing when the performance is not open.
  ~TPerformance() override { CloseDown(); }

  HRESULT InitAudio(void*, std::shared_ptr<IDirectSound>* direct_sound, const void*, DWORD path_type, DWORD,
                    DWORD, void*) override {
    // A second call is refused so that each Open of the mixer is matched by one Close.
    if (open_) return DSERR_INVALIDCALL;
    TMixer::Instance().Open();
    open_ = true;
    // Any type but 0 gives the same kind of default path. With 0, each PlaySegmentEx has to bring
    // its own path.
    if (path_type != 0) default_path_ = std::make_shared<TAudioPath>();
    sound_ = CreateDirectSound();
    if (direct_sound) *direct_sound = sound_;
    return S_OK;
  }
  HRESULT CreateStandardAudioPath(DWORD type, DWORD, BOOL, std::shared_ptr<IDirectMusicAudioPath8>* path) override {
    if (!path) return E_POINTER;
    if (!open_) return CO_E_NOTINITIALIZED;
    if (type != DMUS_APATH_DYNAMIC_STEREO) return E_INVALIDARG;
    *path = std::make_shared<TAudioPath>();
    return S_OK;
  }
  HRESULT PlaySegmentEx(IDirectMusicSegment8* segment, const wchar_t*, void*, DWORD flags, int64_t,
                        void** state, void*, IDirectMusicAudioPath8* audio_path) override {
    if (state) *state = nullptr;
    if (!open_) return CO_E_NOTINITIALIZED;
    // The cast gives null for a null segment as well as for one of another class, so both end in
    // E_POINTER.
    auto* seg = dynamic_cast<TSegment*>(segment);
    if (!seg) return E_POINTER;
    auto clip = seg->Clip();
    if (!clip) return DMUS_E_NOT_FOUND;  // not downloaded
    auto* path = dynamic_cast<TAudioPath*>(audio_path);
    if (!path) path = default_path_.get();
    if (!path) return DMUS_E_NOT_FOUND;
    TSoundVoice voice;
    voice.Clip = std::move(clip);
    voice.Path = path->State();
    voice.Segment = seg;
    voice.Performance = this;
    // Primary is the absence of the secondary flag: DMUS_SEGF_DEFAULT alone (0x4000) has no bit
    // 0x80 and plays as primary.
    voice.Primary = (flags & DMUS_SEGF_SECONDARY) == 0;
    // Repeats 0 gives 1 pass and 2 gives 3. Widening before the addition keeps 0xFFFFFFFF from
    // wrapping to 0 passes.
    voice.PassesLeft = static_cast<int64_t>(seg->Repeats()) + 1;
    // One lock covers both the stop and the add, so no other holder of the lock finds the old
    // primary gone and the new one not yet there.
    auto lock = TMixer::Instance().Guard();
    // A primary segment takes the place of the primary segment before it.
    if (voice.Primary) TMixer::Instance().StopPrimary(this);
    TMixer::Instance().AddVoice(std::move(voice));
    return S_OK;
  }
  HRESULT Stop(IDirectMusicSegment8* segment, void*, int64_t, DWORD) override {
    if (!open_) return CO_E_NOTINITIALIZED;
    auto lock = TMixer::Instance().Guard();
    if (segment == nullptr)
      TMixer::Instance().StopPerformance(this);
    else
      TMixer::Instance().StopSegment(dynamic_cast<TSegment*>(segment), this);
    return S_OK;
  }
  HRESULT IsPlaying(IDirectMusicSegment8* segment, void*) override {
    if (!open_) return CO_E_NOTINITIALIZED;
    if (!segment) return E_POINTER;
    auto lock = TMixer::Instance().Guard();
    return TMixer::Instance().SegmentPlaying(dynamic_cast<TSegment*>(segment), this) ? S_OK : S_FALSE;
  }
  HRESULT CloseDown() override {
    if (!open_) return S_OK;
    {
      // The voices hold a plain pointer to this performance and must go first. The block ends the
      // lock before Close is called.
      auto lock = TMixer::Instance().Guard();
      TMixer::Instance().StopPerformance(this);
    }
    open_ = false;
    default_path_.reset();
    sound_.reset();
    TMixer::Instance().Close();
    return S_OK;
  }

 private:
  bool open_ = false;
  std::shared_ptr<TAudioPath> default_path_;
  std::shared_ptr<IDirectSound> sound_;
};

// Remembers only the address and length from the last SetObject, without a copy, so that memory
// must stay valid until GetObject has made the segment.
class TLoader final : public IDirectMusicLoader8 {
 public:
  HRESULT SetObject(DMUS_OBJECTDESC* desc) override {
    if (!desc) return E_POINTER;
    if ((desc->dwValidData & DMUS_OBJ_MEMORY) == 0 || desc->pbMemData == nullptr || desc->llMemLength <= 0)
      return E_INVALIDARG;
    if ((desc->dwValidData & DMUS_OBJ_CLASS) != 0 && !(desc->guidClass == CLSID_DirectMusicSegment))
      return DMUS_E_UNSUPPORTED_STREAM;
    memory_ = desc->pbMemData;
    length_ = static_cast<size_t>(desc->llMemLength);
    return S_OK;
  }
  HRESULT GetObject(DMUS_OBJECTDESC* desc, const GUID& iid,
                    std::shared_ptr<IDirectMusicSegment8>* segment) override {
    if (!desc || !segment) return E_POINTER;
    if (!(iid == IID_IDirectMusicSegment8)) return E_NOINTERFACE;
    // Objects are matched by address alone, and the length used is the one given to SetObject.
    if (desc->pbMemData != memory_ || memory_ == nullptr) return DMUS_E_NOT_FOUND;
    // A MIDI file is recognised by its first four bytes only; a damaged one shows up at Download.
    // A wave is parsed right here and fails at once.
    if (length_ >= 4 && std::memcmp(memory_, "MThd", 4) == 0) {
      *segment = std::make_shared<TSegment>(memory_, length_);
      return S_OK;
    }
    auto clip = ParseWave(memory_, length_);
    if (!clip) return DMUS_E_UNSUPPORTED_STREAM;
    *segment = std::make_shared<TSegment>(std::move(clip));
    return S_OK;
  }
  HRESULT CollectGarbage() override { return S_OK; }
  HRESULT ReleaseObjectByUnknown(IAudioObject* object) override { return object ? S_OK : E_POINTER; }

 private:
  const uint8_t* memory_ = nullptr;
  size_t length_ = 0;
};

}  // namespace

}  // namespace audio

HRESULT CoInitialize(void*) {
  ++audio::com_users;
  // Both results are successes: S_FALSE says COM was already initialised, and that call needs its
  // own CoUninitialize too.
  return audio::com_users == 1 ? S_OK : S_FALSE;
}

void CoUninitialize() {
  if (audio::com_users > 0) --audio::com_users;
}

HRESULT CoCreateInstanceObject(const GUID& Clsid, void*, DWORD, const GUID& Iid,
                               std::shared_ptr<IAudioObject>* Object) {
  if (!Object) return E_POINTER;
  if (audio::com_users == 0) return CO_E_NOTINITIALIZED;
  // Class and interface must match as a pair; a known class asked for with another interface ends
  // in REGDB_E_CLASSNOTREG.
  if (Clsid == CLSID_DirectMusicLoader && Iid == IID_IDirectMusicLoader8) {
    *Object = std::make_shared<audio::TLoader>();
    return S_OK;
  }
  if (Clsid == CLSID_DirectMusicPerformance && Iid == IID_IDirectMusicPerformance8) {
    *Object = std::make_shared<audio::TPerformance>();
    return S_OK;
  }
  return REGDB_E_CLASSNOTREG;
}
