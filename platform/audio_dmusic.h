// The DirectMusic stand-in: a loader that makes segments from memory (RIFF
// WAVE sounds, standard MIDI files), a performance that plays them on audio
// paths, and the COM entry points the music engine calls. Segments played as
// secondary segments mix over each other; the same segment may play several
// times at once.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/audio_dsound.h"
#include "platform/guiddef.h"


// Class and interface identities the engine asks for (values of our own).
inline constexpr GUID CLSID_DirectMusicLoader{0x7F2A0001, 0x5EED, 0x11D2, {0x4B, 0x56, 0, 0, 0, 0, 0, 1}};
inline constexpr GUID CLSID_DirectMusicPerformance{0x7F2A0002, 0x5EED, 0x11D2, {0x4B, 0x56, 0, 0, 0, 0, 0, 2}};
inline constexpr GUID CLSID_DirectMusicSegment{0x7F2A0003, 0x5EED, 0x11D2, {0x4B, 0x56, 0, 0, 0, 0, 0, 3}};
inline constexpr GUID IID_IDirectMusicLoader8{0x7F2A0101, 0x5EED, 0x11D2, {0x4B, 0x56, 0, 0, 0, 0, 1, 1}};
inline constexpr GUID IID_IDirectMusicPerformance8{0x7F2A0102, 0x5EED, 0x11D2, {0x4B, 0x56, 0, 0, 0, 0, 1, 2}};
inline constexpr GUID IID_IDirectMusicSegment8{0x7F2A0103, 0x5EED, 0x11D2, {0x4B, 0x56, 0, 0, 0, 0, 1, 3}};
inline constexpr GUID IID_IDirectSoundBuffer8{0x7F2A0104, 0x5EED, 0x11D2, {0x4B, 0x56, 0, 0, 0, 0, 1, 4}};
inline constexpr GUID GUID_StandardMIDIFile{0x7F2A0201, 0x5EED, 0x11D2, {0x4B, 0x56, 0, 0, 0, 0, 2, 1}};
inline constexpr GUID GUID_All_Objects{0x7F2A0202, 0x5EED, 0x11D2, {0x4B, 0x56, 0, 0, 0, 0, 2, 2}};

constexpr DWORD CLSCTX_INPROC = 0x3;
constexpr DWORD DMUS_OBJ_CLASS = 0x2;
constexpr DWORD DMUS_OBJ_MEMORY = 0x400;
constexpr DWORD DMUS_APATH_DYNAMIC_STEREO = 8;
constexpr DWORD DMUS_AUDIOF_ALL = 0x3F;
constexpr DWORD DMUS_SEGF_SECONDARY = 0x80;
constexpr DWORD DMUS_SEGF_DEFAULT = 0x4000;
constexpr DWORD DMUS_PCHANNEL_ALL = 0xFFFFFFFB;
constexpr DWORD DMUS_PATH_BUFFER = 0x6000;
constexpr HRESULT DMUS_E_NOT_FOUND = static_cast<HRESULT>(0x88781193u);
constexpr HRESULT DMUS_E_UNSUPPORTED_STREAM = static_cast<HRESULT>(0x88781194u);

struct DMUS_OBJECTDESC {
  DWORD dwSize = sizeof(DMUS_OBJECTDESC);
  DWORD dwValidData = 0;
  GUID guidClass{};
  const uint8_t* pbMemData = nullptr;
  int64_t llMemLength = 0;
};

class IDirectMusicAudioPath8 : public IAudioObject {
 public:
  virtual HRESULT GetObjectInPath(DWORD PChannel, DWORD Stage, DWORD Buffer, const GUID& ObjectClass,
                                  DWORD Index, const GUID& Iid,
                                  std::shared_ptr<IDirectSoundBuffer8>* Object) = 0;
};

class IDirectMusicSegment8 : public IAudioObject {
 public:
  virtual HRESULT SetParam(const GUID& Type, DWORD Group, DWORD Index, int64_t Time, void* Param) = 0;
  // Target: the performance or an audio path of it.
  virtual HRESULT Download(IAudioObject* Target) = 0;
  virtual HRESULT Unload(IAudioObject* Target) = 0;
  // n repeats play the segment n + 1 times; applies to plays started later.
  virtual HRESULT SetRepeats(DWORD Repeats) = 0;
  virtual HRESULT GetRepeats(DWORD* Repeats) = 0;
};

class IDirectMusicPerformance8 : public IAudioObject {
 public:
  virtual HRESULT InitAudio(void* DirectMusic, std::shared_ptr<IDirectSound>* DirectSound, const void* Window,
                            DWORD DefaultPathType, DWORD PChannelCount, DWORD Flags, void* Params) = 0;
  virtual HRESULT CreateStandardAudioPath(DWORD Type, DWORD PChannelCount, BOOL Activate,
                                          std::shared_ptr<IDirectMusicAudioPath8>* Path) = 0;
  virtual HRESULT PlaySegmentEx(IDirectMusicSegment8* Segment, const wchar_t* Name, void* Transition, DWORD Flags,
                                int64_t StartTime, void** SegmentState, void* From,
                                IDirectMusicAudioPath8* AudioPath) = 0;
  // Segment null stops every segment of the performance.
  virtual HRESULT Stop(IDirectMusicSegment8* Segment, void* SegmentState, int64_t Time, DWORD Flags) = 0;
  // S_OK while any instance of the segment plays, S_FALSE otherwise.
  virtual HRESULT IsPlaying(IDirectMusicSegment8* Segment, void* SegmentState) = 0;
  virtual HRESULT CloseDown() = 0;
};

class IDirectMusicLoader8 : public IAudioObject {
 public:
  virtual HRESULT SetObject(DMUS_OBJECTDESC* Desc) = 0;
  virtual HRESULT GetObject(DMUS_OBJECTDESC* Desc, const GUID& Iid,
                            std::shared_ptr<IDirectMusicSegment8>* Segment) = 0;
  virtual HRESULT CollectGarbage() = 0;
  virtual HRESULT ReleaseObjectByUnknown(IAudioObject* Object) = 0;
};

HRESULT CoInitialize(void* Reserved);
void CoUninitialize();
HRESULT CoCreateInstanceObject(const GUID& Clsid, void* Outer, DWORD Context, const GUID& Iid,
                               std::shared_ptr<IAudioObject>* Object);

template <class T>
HRESULT CoCreateInstance(const GUID& Clsid, void* Outer, DWORD Context, const GUID& Iid,
                         std::shared_ptr<T>* Object) {
  std::shared_ptr<IAudioObject> created;
  const HRESULT hr = CoCreateInstanceObject(Clsid, Outer, Context, Iid, &created);
  if (FAILED(hr)) return hr;
  *Object = std::dynamic_pointer_cast<T>(created);
  return *Object ? S_OK : E_NOINTERFACE;
}
