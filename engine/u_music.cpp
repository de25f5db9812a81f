// The engine object and its slot rules; the sound segments.
#include "engine/u_music.h"

#include <cmath>
#include <new>

#include "engine/u_Encrypt.h"
#include "platform/window.h"

// Manages numbered slots of DirectMusic sounds and Ogg streams for one window. A load reads and
// unscrambles the whole file, then LoadIntoSlot decides between append, replace and refusal and
// calls the loader for that kind. Initialize must succeed before a load can, since the loaders
// need the DirectMusic and DirectSound objects it creates. Playback calls look their slot up
// through SoundAt or OggAt and treat an empty slot like an unknown one. The window timer reaches
// the streams through ActiveMusicEngine.
TKVMusicEngine* ActiveMusicEngine = nullptr;

namespace {

constexpr DWORD kAllGroups = 0xFFFFFFFF;
constexpr DWORD kPathChannels = 128;

// The extension of a file name as the run-time library sees it: from the last
// dot after the last folder separator; compared case-sensitively.
bool HasMidiExtension(const std::string& name) {
  // A dot inside a folder name is no extension: "music.v2/song" has its last dot before the
  // separator and gives false. "SONG.MID" also gives false, as the case differs.
  const size_t sep = name.find_last_of("\\/:");
  const size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return false;
  return name.compare(dot, std::string::npos, ".mid") == 0;
}

// Reads a data file whole and unscrambles it; false for a file that is missing
// or cannot be read, which the loaders report as a failed load.
bool ReadDataFile(const std::string& name, uint8_t direction, int32_t key, bool table_mode, bool key_from_name,
                  TMemoryStream& stream) {
  // Only ERuntimeError becomes false; other exceptions pass through to the caller.
  try {
    stream = TEncrypt::LoadFile(name, direction, key, table_mode, key_from_name);
    return true;
  } catch (const ERuntimeError&) {
    return false;
  }
}

// Loading into Slot of a kind with count items: 0 or count + 1 appends (the
// count grows only when the load succeeds), 1..count replaces, anything else
// is refused. A failed load leaves nothing in the element.
template <class T, class Load, class Release>
HRESULT LoadIntoSlot(std::vector<std::unique_ptr<T>>& items, int& count, int slot, Load load, Release release) {
  // With count 3, slots 0 and 4 both fill items[3]; slot 5 is refused without calling load.
  if (slot == 0 || slot == count + 1) {
    // A failed append leaves a null element behind the counted ones, so the vector can already be
    // long enough; the next append reuses that element.
    if (items.size() < static_cast<size_t>(count) + 1) items.resize(static_cast<size_t>(count) + 1);
    std::unique_ptr<T> item;
    const HRESULT hr = load(item);
    const bool loaded = SUCCEEDED(hr) && item;
    items[static_cast<size_t>(count)] = loaded ? std::move(item) : nullptr;
    if (loaded) ++count;
    return hr;
  }
  if (slot >= 1 && slot <= count) {
    // The old item goes before the new one is loaded, so a failed replacement leaves the slot null
    // while count stays the same. The numbers of the later slots therefore do not shift.
    auto& element = items[static_cast<size_t>(slot - 1)];
    if (element) release(element);
    element.reset();
    std::unique_ptr<T> item;
    const HRESULT hr = load(item);
    if (SUCCEEDED(hr) && item) element = std::move(item);
    return hr;
  }
  return E_FAIL;
}

}  // namespace

// ---- TSoundSegment -----------------------------------------------------------

TSoundSegment::TSoundSegment(std::shared_ptr<IDirectMusicPerformance8> APerformance,
                             std::shared_ptr<IDirectMusicLoader8> ALoader,
                             std::shared_ptr<IDirectMusicSegment8> ASegment)
    : Segment(std::move(ASegment)), Loader(std::move(ALoader)), Performance(std::move(APerformance)) {}

TSoundSegment::~TSoundSegment() {
  if (Segment && Loader) Loader->ReleaseObjectByUnknown(Segment.get());
  // Downloaded is still false when WrapSegment gave up before or during the download, so there is
  // nothing to unload then.
  if (Segment && Downloaded) {
    if (AudioPath)
      Segment->Unload(AudioPath.get());
    else if (Performance)
      Segment->Unload(Performance.get());
  }
  // The segment goes before the memory it was made from (Memory is the last member).
  Buffer.reset();
  AudioPath.reset();
  Segment.reset();
}

HRESULT TSoundSegment::Play(DWORD Flags, IDirectMusicAudioPath8* APath) {
  if (!Segment || !Performance) return CO_E_NOTINITIALIZED;
  if (!Downloaded) return E_FAIL;
  // A path given by the caller wins over the sound's own. On such a path SetSoundVolume and
  // SetSoundFrequency still act on the buffer of the own path.
  IDirectMusicAudioPath8* path = APath ? APath : AudioPath.get();
  void* state = nullptr;
  return Performance->PlaySegmentEx(Segment.get(), nullptr, nullptr, Flags, 0, &state, nullptr, path);
}

HRESULT TSoundSegment::Stop(DWORD Flags) {
  if (!Segment || !Performance) return CO_E_NOTINITIALIZED;
  return Performance->Stop(Segment.get(), nullptr, 0, Flags);
}

bool TSoundSegment::IsPlaying() {
  if (!Segment || !Performance) return false;
  // Compared with S_OK because the performance answers S_FALSE for a segment that is not playing,
  // which SUCCEEDED would accept.
  return Performance->IsPlaying(Segment.get(), nullptr) == S_OK;
}

HRESULT TSoundSegment::SetRepeats(DWORD Repeats) {
  if (!Segment) return CO_E_NOTINITIALIZED;
  return Segment->SetRepeats(Repeats);
}

// Picks the target in the order given path, own path, performance. It does not set Downloaded; the
// caller must, or Play refuses the segment.
HRESULT TSoundSegment::Download(IDirectMusicAudioPath8* APath) {
  if (!Segment) return CO_E_NOTINITIALIZED;
  if (APath) return Segment->Download(APath);
  if (AudioPath) return Segment->Download(AudioPath.get());
  if (Performance) return Segment->Download(Performance.get());
  return CO_E_NOTINITIALIZED;
}

// ---- TKVMusicEngine ----------------------------------------------------------

TKVMusicEngine::TKVMusicEngine() {
  ActiveMusicEngine = this;
  // S_FALSE, for a thread where COM was already initialized, counts as success and also needs its
  // CoUninitialize. A failure must not be balanced by one.
  ComOpen = SUCCEEDED(CoInitialize(nullptr));
}

// Sounds go first because stopping and unloading them needs the performance, which is closed down
// only afterwards. CoUninitialize comes after the engine has let go of its COM objects.
TKVMusicEngine::~TKVMusicEngine() {
  for (int i = 0; i < SoundCount; ++i) {
    auto& sound = Sounds[static_cast<size_t>(i)];
    if (!sound) continue;
    sound->Stop(0);
    sound.reset();
  }
  Sounds.clear();
  SoundCount = 0;
  Loader.reset();
  if (Performance) {
    Performance->Stop(nullptr, nullptr, 0, 0);
    Performance->CloseDown();
    Performance.reset();
  }
  for (auto& ogg : Oggs) {
    if (!ogg) continue;
    ogg->Stop();
    ogg.reset();
  }
  Oggs.clear();
  OggCount = 0;
  DirectSound.reset();
  StopStreamTimer();
  if (ComOpen) CoUninitialize();
  // A newer engine may have taken the pointer over; it then stays registered.
  if (ActiveMusicEngine == this) ActiveMusicEngine = nullptr;
}

HRESULT TKVMusicEngine::Initialize(HWND AWnd, DWORD PChannels, DWORD PathType) {
  Wnd = AWnd;
  HRESULT hr = CoCreateInstance(CLSID_DirectMusicLoader, nullptr, CLSCTX_INPROC, IID_IDirectMusicLoader8, &Loader);
  if (FAILED(hr)) return hr;
  hr = CoCreateInstance(CLSID_DirectMusicPerformance, nullptr, CLSCTX_INPROC, IID_IDirectMusicPerformance8,
                        &Performance);
  if (FAILED(hr)) return hr;
  hr = Performance->InitAudio(nullptr, &DirectSound, Wnd, PathType, PChannels, DMUS_AUDIOF_ALL, nullptr);
  if (FAILED(hr)) return hr;
  // Reached only when all of the setup worked, so a failed Initialize leaves no timer running.
  StartStreamTimer();
  return hr;
}

// Examples: 100 gives 0, 50 gives about -15.05, rounded to -15 and so -1500, and 1 gives -10000,
// the same as silence. Rounding comes before the last multiplication, so the results are whole
// decibels.
LONG TKVMusicEngine::VolumeFromPercent(int Percent) {
  if (Percent < 1) return DSBVOLUME_MIN;
  const double level = std::log(static_cast<double>(Percent)) * 100.0 / 4.605 - 100.0;
  return static_cast<LONG>(std::nearbyint(level)) * 100;
}

// Checks against SoundCount rather than the vector's size, which may include the null element of a
// failed append.
TSoundSegment* TKVMusicEngine::SoundAt(int Slot) {
  if (Slot < 1 || Slot > SoundCount) return nullptr;
  return Sounds[static_cast<size_t>(Slot - 1)].get();  // null for a slot whose replacement failed
}

TOggSegment* TKVMusicEngine::OggAt(int Slot) {
  if (Slot < 1 || Slot > OggCount) return nullptr;
  return Oggs[static_cast<size_t>(Slot - 1)].get();
}

HRESULT TKVMusicEngine::LoadSound(const std::string& FileName, int Slot, uint8_t Direction, int32_t Key,
                                  bool TableMode, bool KeyFromName) {
  TMemoryStream stream;
  // Reading comes before the slot is touched: a file that cannot be read leaves the old sound in
  // place, while one that reads but fails to load empties the slot.
  if (!ReadDataFile(FileName, Direction, Key, TableMode, KeyFromName, stream)) return E_FAIL;
  const bool midi = HasMidiExtension(FileName);
  return LoadIntoSlot(
      Sounds, SoundCount, Slot,
      [&](std::unique_ptr<TSoundSegment>& sound) { return LoadSegmentFromMemory(stream, midi, sound); },
      [&](std::unique_ptr<TSoundSegment>& old) {
        old->Stop(0);
        // The destructor run here takes the segment out of the loader, so it must come before
        // CollectGarbage.
        old.reset();
        if (Loader) Loader->CollectGarbage();
      });
}

HRESULT TKVMusicEngine::LoadSegmentFromMemory(const TMemoryStream& Stream, bool Midi,
                                              std::unique_ptr<TSoundSegment>& Sound) {
  if (!Loader || !Performance) return CO_E_NOTINITIALIZED;
  // The descriptor carries only a pointer to these bytes, so they are copied out of the caller's
  // short-lived stream and then kept with the segment.
  std::vector<uint8_t> memory(Stream.Data.begin(), Stream.Data.end());
  DMUS_OBJECTDESC desc;
  desc.dwValidData = DMUS_OBJ_CLASS | DMUS_OBJ_MEMORY;
  desc.guidClass = CLSID_DirectMusicSegment;
  desc.pbMemData = memory.data();
  desc.llMemLength = static_cast<int64_t>(memory.size());
  HRESULT hr = Loader->SetObject(&desc);
  if (FAILED(hr)) return hr;
  std::shared_ptr<IDirectMusicSegment8> segment;
  hr = Loader->GetObject(&desc, IID_IDirectMusicSegment8, &segment);
  if (FAILED(hr)) return hr;
  // Moving the vector hands over its heap block without changing the address, so the pointer given
  // to the loader stays valid.
  return WrapSegment(std::move(segment), std::move(memory), Midi, Sound);
}

// Builds the sound in a local and hands it to the caller only after the last step succeeds. On an
// earlier return the local's destructor undoes what was done so far.
HRESULT TKVMusicEngine::WrapSegment(std::shared_ptr<IDirectMusicSegment8> Segment, std::vector<uint8_t> Memory,
                                    bool Midi, std::unique_ptr<TSoundSegment>& Sound) {
  std::unique_ptr<TSoundSegment> sound;
  try {
    sound = std::make_unique<TSoundSegment>(Performance, Loader, std::move(Segment));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  sound->Memory = std::move(Memory);
  HRESULT hr = S_OK;
  if (Midi) {
    // Must precede the download, as it makes DirectMusic treat the segment as a standard MIDI file
    // when choosing its instruments.
    hr = sound->Segment->SetParam(GUID_StandardMIDIFile, kAllGroups, 0, 0, nullptr);
    if (FAILED(hr)) return hr;
  }
  hr = sound->Download(nullptr);  // no path yet: to the performance
  if (FAILED(hr)) return hr;
  // Set before the path is created: if that fails, the destructor still unloads the segment, from
  // the performance.
  sound->Downloaded = true;
  hr = Performance->CreateStandardAudioPath(DMUS_APATH_DYNAMIC_STEREO, kPathChannels, TRUE, &sound->AudioPath);
  if (FAILED(hr)) return hr;
  hr = sound->AudioPath->GetObjectInPath(DMUS_PCHANNEL_ALL, DMUS_PATH_BUFFER, 0, GUID_All_Objects, 0,
                                         IID_IDirectSoundBuffer8, &sound->Buffer);
  if (SUCCEEDED(hr)) Sound = std::move(sound);
  return hr;
}

HRESULT TKVMusicEngine::PlaySound(DWORD Flags, int Slot, IDirectMusicAudioPath8* APath) {
  TSoundSegment* sound = SoundAt(Slot);
  if (!sound) return E_FAIL;
  return sound->Play(Flags, APath);
}

// Returns 0 in every case, also for an empty or unknown slot, where it does nothing.
int TKVMusicEngine::StopSound(int Slot) {
  if (Slot == 0) {
    for (int i = 1; i <= SoundCount; ++i)
      if (TSoundSegment* sound = SoundAt(i)) sound->Stop(0);
  } else if (TSoundSegment* sound = SoundAt(Slot)) {
    sound->Stop(0);
  }
  return 0;
}

bool TKVMusicEngine::IsSoundPlaying(int Slot) {
  TSoundSegment* sound = SoundAt(Slot);
  return sound && sound->IsPlaying();
}

void TKVMusicEngine::SetSoundVolume(int Percent, int Slot) {
  TSoundSegment* sound = SoundAt(Slot);
  if (sound && sound->Buffer) sound->Buffer->SetVolume(VolumeFromPercent(Percent));
}

void TKVMusicEngine::SetSoundRepeats(DWORD Repeats, int Slot) {
  if (TSoundSegment* sound = SoundAt(Slot)) sound->SetRepeats(Repeats);
}

void TKVMusicEngine::SetSoundFrequency(DWORD Frequency, int Slot) {
  TSoundSegment* sound = SoundAt(Slot);
  if (sound && sound->Buffer) sound->Buffer->SetFrequency(Frequency);
}

// The stream object may be local because OpenOggStream gives the decoder its own copy of the data.
HRESULT TKVMusicEngine::LoadOgg(const std::string& FileName, int Slot, uint8_t Direction, int32_t Key,
                                bool TableMode, bool KeyFromName) {
  TMemoryStream stream;
  if (!ReadDataFile(FileName, Direction, Key, TableMode, KeyFromName, stream)) return E_FAIL;
  return LoadIntoSlot(
      Oggs, OggCount, Slot, [&](std::unique_ptr<TOggSegment>& ogg) { return OpenOggStream(stream, ogg); },
      [](std::unique_ptr<TOggSegment>& old) {
        old->Stop();
        // Closes the decoder and drops the ring at once; the destructor calls Clear again and
        // finds both already gone.
        old->Clear();
      });
}

// A track that is already playing goes on without restarting; otherwise it starts from the
// beginning.
HRESULT TKVMusicEngine::PlayOgg(int Slot) {
  TOggSegment* ogg = OggAt(Slot);
  if (!ogg) return E_FAIL;
  return ogg->Play();
}

int TKVMusicEngine::StopOgg(int Slot) {
  if (Slot == 0) {
    for (int i = 1; i <= OggCount; ++i)
      if (TOggSegment* ogg = OggAt(i)) ogg->Stop();
  } else if (TOggSegment* ogg = OggAt(Slot)) {
    ogg->Stop();
  }
  return 0;
}

// Not a pure query: for a track past its last chunk, IsAudible also advances the count of audio
// left and may stop the ring.
bool TKVMusicEngine::IsOggPlaying(int Slot) {
  TOggSegment* ogg = OggAt(Slot);
  return ogg && ogg->IsAudible();
}

void TKVMusicEngine::SetOggVolume(int Percent, int Slot) {
  TOggSegment* ogg = OggAt(Slot);
  if (ogg && ogg->Buffer) ogg->Buffer->SetVolume(VolumeFromPercent(Percent));
}

// A stream gets a new chunk once at most 88200 bytes are queued, half a second of 44.1 kHz 16-bit
// stereo. One just above that limit loses about 35280 bytes by the next 200 ms tick and still has
// some 0.3 s to play.
void TKVMusicEngine::RefillStreams() {
  for (int i = 1; i <= OggCount; ++i)
    if (TOggSegment* ogg = OggAt(i)) ogg->Refill();
}

// The refill timer belongs to the engine's window and runs from its message
// loop, so a refill never overlaps an engine call.
void TKVMusicEngine::StartStreamTimer() {
  // Without a window there is no timer, and streams are refilled only by direct calls to
  // RefillStreams.
  if (Wnd) SetTimer(Wnd, OggTimerId, OggTimerInterval, OggStreamTimerProc);
}

void TKVMusicEngine::StopStreamTimer() {
  if (Wnd) KillTimer(Wnd, OggTimerId);
}

void OggStreamTimerProc(HWND, UINT, UINT_PTR, DWORD) {
  // The pointer is null once the registered engine is destroyed, so a late tick does nothing.
  if (ActiveMusicEngine) ActiveMusicEngine->RefillStreams();
}
