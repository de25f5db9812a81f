// The sound and music engine: numbered sound slots holding DirectMusic
// segments (sound effects, standard MIDI files) and numbered Ogg Vorbis stream
// slots decoded piece by piece into a looping DirectSound ring that a 200 ms
// window timer refills. Slots are 1-based; 0 means "append" when loading and
// "all" when stopping. Every file is read whole and unscrambled in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio_dmusic.h"
#include "platform/rtl.h"
#include "platform/windef.h"

struct OggVorbis_File;

// One sound: its segment, played on its own audio path whose buffer carries
// the sound's volume and frequency.
class TSoundSegment {
 public:
  TSoundSegment(std::shared_ptr<IDirectMusicPerformance8> APerformance, std::shared_ptr<IDirectMusicLoader8> ALoader,
                std::shared_ptr<IDirectMusicSegment8> ASegment);
  ~TSoundSegment();
  TSoundSegment(const TSoundSegment&) = delete;
  TSoundSegment& operator=(const TSoundSegment&) = delete;

  HRESULT Play(DWORD Flags, IDirectMusicAudioPath8* APath);
  HRESULT Stop(DWORD Flags);
  bool IsPlaying();
  HRESULT SetRepeats(DWORD Repeats);
  HRESULT Download(IDirectMusicAudioPath8* APath);

  std::shared_ptr<IDirectMusicSegment8> Segment;
  std::shared_ptr<IDirectMusicLoader8> Loader;
  std::shared_ptr<IDirectMusicPerformance8> Performance;
  std::shared_ptr<IDirectMusicAudioPath8> AudioPath;
  std::shared_ptr<IDirectSoundBuffer8> Buffer;
  bool Downloaded = false;
  std::vector<uint8_t> Memory;  // the bytes given to the loader; they live as long as the segment
};

// One Ogg Vorbis stream: its own copy of the file, the decoder, and the ring.
class TOggSegment {
 public:
  TOggSegment();
  ~TOggSegment();
  TOggSegment(const TOggSegment&) = delete;
  TOggSegment& operator=(const TOggSegment&) = delete;

  HRESULT Play();
  void Stop();
  void Clear();
  // Decodes the next chunk and writes it at WriteOffset; at the end of the
  // stream the chunk is padded with silence and the ending is prepared.
  HRESULT DecodeChunk();
  HRESULT WriteChunk();
  HRESULT WriteSilence(DWORD Offset, DWORD Length);
  // True while decoding goes on or the ring still has written audio to play.
  bool IsAudible();
  // One refill tick: at most one chunk when the queued audio has run low.
  void Refill();

  TMemoryStream* Source = nullptr;  // owned; the decoder's close callback frees it
  std::unique_ptr<OggVorbis_File> VorbisFile;
  bool DecoderOpen = false;
  std::vector<uint8_t> Chunk;
  std::shared_ptr<IDirectSoundBuffer> Buffer;
  DWORD ChunkSize = 0;
  DWORD WriteOffset = 0;
  bool Playing = false;

  // The ending: bytes of written audio still to be heard after the cursor
  // position LastCursor; the ring stops once they have played.
  bool EndOfStream = false;
  DWORD EndOffset = 0;
  DWORD TailBytes = 0;
  DWORD LastCursor = 0;

 private:
  HRESULT LockAndWrite(DWORD Offset, DWORD Length, const uint8_t* Data);
  DWORD PlayCursor();
  void FinishStream(DWORD Filled);
  void TrackTail();
};

class TKVMusicEngine {
 public:
  static constexpr DWORD OggChunkSize = 88200;
  static constexpr DWORD OggRingSize = 4 * OggChunkSize;
  static constexpr UINT_PTR OggTimerId = 1;
  static constexpr UINT OggTimerInterval = 200;

  TKVMusicEngine();
  ~TKVMusicEngine();
  TKVMusicEngine(const TKVMusicEngine&) = delete;
  TKVMusicEngine& operator=(const TKVMusicEngine&) = delete;

  HRESULT Initialize(HWND AWnd, DWORD PChannels, DWORD PathType);
  HRESULT LoadSound(const std::string& FileName, int Slot, uint8_t Direction, int32_t Key, bool TableMode,
                    bool KeyFromName);
  HRESULT PlaySound(DWORD Flags, int Slot, IDirectMusicAudioPath8* APath);
  int StopSound(int Slot);
  bool IsSoundPlaying(int Slot);
  void SetSoundVolume(int Percent, int Slot);
  void SetSoundRepeats(DWORD Repeats, int Slot);
  void SetSoundFrequency(DWORD Frequency, int Slot);
  HRESULT LoadOgg(const std::string& FileName, int Slot, uint8_t Direction, int32_t Key, bool TableMode,
                  bool KeyFromName);
  HRESULT PlayOgg(int Slot);
  int StopOgg(int Slot);
  bool IsOggPlaying(int Slot);
  void SetOggVolume(int Percent, int Slot);

  // Percent to hundredths of a decibel: below 1 silence (-10000), else
  // round(ln(Percent) x 100 / 4.605 - 100) x 100, halves to even.
  static LONG VolumeFromPercent(int Percent);

  std::shared_ptr<IDirectMusicLoader8> Loader;
  std::shared_ptr<IDirectMusicPerformance8> Performance;
  std::shared_ptr<IDirectSound> DirectSound;
  HWND Wnd = nullptr;
  int SoundCount = 0;
  std::vector<std::unique_ptr<TSoundSegment>> Sounds;
  int OggCount = 0;
  std::vector<std::unique_ptr<TOggSegment>> Oggs;

  // The stream refill of one timer tick, for every playing stream in slot order.
  void RefillStreams();

 private:
  HRESULT LoadSegmentFromMemory(const TMemoryStream& Stream, bool Midi, std::unique_ptr<TSoundSegment>& Sound);
  HRESULT WrapSegment(std::shared_ptr<IDirectMusicSegment8> Segment, std::vector<uint8_t> Memory, bool Midi,
                      std::unique_ptr<TSoundSegment>& Sound);
  HRESULT OpenOggStream(const TMemoryStream& Stream, std::unique_ptr<TOggSegment>& Ogg);
  HRESULT CreateOggBuffer(TOggSegment& Ogg);
  TSoundSegment* SoundAt(int Slot);
  TOggSegment* OggAt(int Slot);
  void StartStreamTimer();
  void StopStreamTimer();

  bool ComOpen = false;
};

// The engine the stream timer finds (one at a time).
extern TKVMusicEngine* ActiveMusicEngine;

// The 200 ms timer procedure that refills the music streams of ActiveMusicEngine.
void OggStreamTimerProc(HWND Wnd, UINT Msg, UINT_PTR IdEvent, DWORD Time);
