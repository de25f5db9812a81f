// The DirectSound stand-in: streaming sound buffers (a ring of PCM bytes with a
// play cursor, looping or one-shot play, two-part Lock/Unlock, volume) and the
// buffers of audio paths, which carry a path's volume and frequency.
#pragma once

#include <memory>

#include "platform/audio.h"

// Base of every audio interface: objects are reference counted through shared_ptr.
class IAudioObject {
 public:
  virtual ~IAudioObject() = default;
};

constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
constexpr HRESULT CO_E_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT DSERR_BUFFERLOST = static_cast<HRESULT>(0x88780096u);
constexpr HRESULT DSERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DSERR_INVALIDCALL = static_cast<HRESULT>(0x88780032u);

constexpr WORD WAVE_FORMAT_PCM = 1;

struct WAVEFORMATEX {
  WORD wFormatTag = 0;
  WORD nChannels = 0;
  DWORD nSamplesPerSec = 0;
  DWORD nAvgBytesPerSec = 0;
  WORD nBlockAlign = 0;
  WORD wBitsPerSample = 0;
  WORD cbSize = 0;
};

constexpr DWORD DSBCAPS_CTRLFREQUENCY = 0x20;
constexpr DWORD DSBCAPS_CTRLPAN = 0x40;
constexpr DWORD DSBCAPS_CTRLVOLUME = 0x80;
constexpr DWORD DSBCAPS_CTRLPOSITIONNOTIFY = 0x100;
constexpr DWORD DSBCAPS_GLOBALFOCUS = 0x8000;
constexpr DWORD DSBCAPS_GETCURRENTPOSITION2 = 0x10000;

constexpr DWORD DSBSIZE_MIN = 4;
constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFF;
constexpr DWORD DSBFREQUENCY_MIN = 100;
constexpr DWORD DSBFREQUENCY_MAX = 200000;
constexpr LONG DSBVOLUME_MIN = -10000;
constexpr LONG DSBVOLUME_MAX = 0;

constexpr DWORD DSBPLAY_LOOPING = 0x1;
constexpr DWORD DSBSTATUS_PLAYING = 0x1;
constexpr DWORD DSBSTATUS_BUFFERLOST = 0x2;
constexpr DWORD DSBSTATUS_LOOPING = 0x4;

struct DSBUFFERDESC {
  DWORD dwSize = sizeof(DSBUFFERDESC);
  DWORD dwFlags = 0;
  DWORD dwBufferBytes = 0;
  DWORD dwReserved = 0;
  const WAVEFORMATEX* lpwfxFormat = nullptr;
};

class IDirectSoundBuffer : public IAudioObject {
 public:
  virtual HRESULT GetCurrentPosition(DWORD* PlayCursor, DWORD* WriteCursor) = 0;
  virtual HRESULT GetStatus(DWORD* Status) = 0;
  virtual HRESULT GetVolume(LONG* Volume) = 0;
  virtual HRESULT GetFrequency(DWORD* Frequency) = 0;
  // Locks Bytes at Offset; a range that passes the end continues at the start
  // in the second part. The data reaches the buffer at Unlock.
  virtual HRESULT Lock(DWORD Offset, DWORD Bytes, void** Part1, DWORD* Bytes1, void** Part2, DWORD* Bytes2,
                       DWORD Flags) = 0;
  virtual HRESULT Unlock(void* Part1, DWORD Bytes1, void* Part2, DWORD Bytes2) = 0;
  virtual HRESULT Play(DWORD Reserved, DWORD Priority, DWORD Flags) = 0;
  virtual HRESULT SetCurrentPosition(DWORD Position) = 0;
  virtual HRESULT SetVolume(LONG Volume) = 0;
  virtual HRESULT SetFrequency(DWORD Frequency) = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT Restore() = 0;
};

class IDirectSoundBuffer8 : public IDirectSoundBuffer {};

class IDirectSound : public IAudioObject {
 public:
  virtual HRESULT CreateSoundBuffer(const DSBUFFERDESC* Desc, std::shared_ptr<IDirectSoundBuffer>* Buffer,
                                    void* Outer) = 0;
};

// Makes the next LockFailures locks of a streaming buffer of ours report
// DSERR_BUFFERLOST, as when another program takes the sound memory. Does
// nothing for other buffers.
void DirectSoundLoseBuffer(IDirectSoundBuffer* Buffer, int LockFailures);
