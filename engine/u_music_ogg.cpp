// Ogg Vorbis streams: libvorbisfile reads the stream's own memory copy of the
// file through four callbacks; the PCM goes chunk by chunk into a ring that
// loops while the track plays and stops once its last written audio was heard.
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/u_music.h"

namespace {

constexpr DWORD kRing = TKVMusicEngine::OggRingSize;
constexpr DWORD kStreamBufferFlags = DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME |
                                     DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_GLOBALFOCUS |
                                     DSBCAPS_GETCURRENTPOSITION2;  // $181E0

TMemoryStream* StreamOf(void* source) { return *static_cast<TMemoryStream**>(source); }

size_t ReadCallback(void* buffer, size_t size, size_t count, void* source) {
  TMemoryStream* s = StreamOf(source);
  if (size == 0 || count == 0 || !s) return 0;
  if (count > std::numeric_limits<size_t>::max() / size) return 0;
  const size_t wanted = size * count;
  const size_t left = s->Position < s->Size() ? s->Size() - s->Position : 0;
  const size_t bytes = std::min(wanted, left);
  if (bytes > 0) std::memcpy(buffer, s->Memory() + s->Position, bytes);
  s->Position += bytes;
  return bytes / size;
}

int SeekCallback(void* source, ogg_int64_t offset, int whence) {
  TMemoryStream* s = StreamOf(source);
  if (!s) return -1;
  ogg_int64_t base = 0;
  switch (whence) {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = static_cast<ogg_int64_t>(s->Position); break;
    case SEEK_END: base = static_cast<ogg_int64_t>(s->Size()); break;
    default: return 0;
  }
  if (offset > std::numeric_limits<ogg_int64_t>::max() - base) return -1;
  const ogg_int64_t target = base + offset;
  if (target < 0 || target > static_cast<ogg_int64_t>(s->Size())) return -1;
  s->Position = static_cast<size_t>(target);
  return 0;
}

int CloseCallback(void* source) {
  auto** field = static_cast<TMemoryStream**>(source);
  delete *field;
  *field = nullptr;
  return 0;
}

long TellCallback(void* source) {
  TMemoryStream* s = StreamOf(source);
  return s ? static_cast<long>(s->Position) : -1;
}

const ov_callbacks kCallbacks = {ReadCallback, SeekCallback, CloseCallback, TellCallback};

DWORD Distance(DWORD from, DWORD to) { return (to + kRing - from) % kRing; }

}  // namespace

// ---- Opening ------------------------------------------------------------------

HRESULT TKVMusicEngine::OpenOggStream(const TMemoryStream& Stream, std::unique_ptr<TOggSegment>& Ogg) {
  if (!DirectSound) return CO_E_NOTINITIALIZED;
  auto ogg = std::make_unique<TOggSegment>();
  ogg->Source = new TMemoryStream{Stream.Data, 0};
  if (ov_open_callbacks(&ogg->Source, ogg->VorbisFile.get(), nullptr, 0, kCallbacks) < 0) {
    // A failed open never calls close: the copy is ours to free.
    delete ogg->Source;
    ogg->Source = nullptr;
    return E_FAIL;
  }
  ogg->DecoderOpen = true;
  const HRESULT hr = CreateOggBuffer(*ogg);
  if (SUCCEEDED(hr)) Ogg = std::move(ogg);
  return hr;
}

HRESULT TKVMusicEngine::CreateOggBuffer(TOggSegment& Ogg) {
  const vorbis_info* info = ov_info(Ogg.VorbisFile.get(), -1);
  if (!info || info->channels < 1 || info->channels > 0xFFFF || info->rate < 1) return E_FAIL;
  WAVEFORMATEX format;
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = static_cast<WORD>(info->channels);
  format.nSamplesPerSec = static_cast<DWORD>(info->rate);
  format.wBitsPerSample = 16;
  format.nBlockAlign = static_cast<WORD>(2 * format.nChannels);
  format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
  format.cbSize = 0;
  Ogg.ChunkSize = OggChunkSize;
  DSBUFFERDESC desc;
  desc.dwFlags = kStreamBufferFlags;
  desc.dwBufferBytes = OggRingSize;
  desc.lpwfxFormat = &format;
  return DirectSound->CreateSoundBuffer(&desc, &Ogg.Buffer, nullptr);
}

// ---- TOggSegment --------------------------------------------------------------

TOggSegment::TOggSegment() : VorbisFile(std::make_unique<OggVorbis_File>()), Chunk(TKVMusicEngine::OggChunkSize) {}

TOggSegment::~TOggSegment() { Clear(); }

void TOggSegment::Clear() {
  if (DecoderOpen) {
    ov_clear(VorbisFile.get());  // closes, and so frees, Source
    DecoderOpen = false;
  }
  delete Source;
  Source = nullptr;
  if (Buffer) Buffer->Stop();
  Buffer.reset();
  ChunkSize = 0;
  WriteOffset = 0;
  Playing = false;
  EndOfStream = false;
  TailBytes = 0;
}

HRESULT TOggSegment::Play() {
  if (Playing) return S_OK;
  if (!Buffer || !DecoderOpen) return E_FAIL;
  if (ov_time_seek(VorbisFile.get(), 0) != 0) return E_FAIL;
  Buffer->Stop();  // an ending that still sounds gives way to the new start
  Buffer->SetCurrentPosition(0);
  WriteOffset = 0;
  EndOfStream = false;
  TailBytes = 0;
  // One second at 44.1 kHz stereo queued; a stream that ends sooner stops filling.
  for (int i = 0; i < 2 && !EndOfStream; ++i) DecodeChunk();
  const HRESULT hr = Buffer->Play(0, 0, DSBPLAY_LOOPING);
  Playing = SUCCEEDED(hr) && !EndOfStream;
  if (FAILED(hr))
    TailBytes = 0;
  else if (EndOfStream)
    TrackTail();
  return hr;
}

void TOggSegment::Stop() {
  if (Buffer) Buffer->Stop();
  Playing = false;
  EndOfStream = false;
  TailBytes = 0;
}

HRESULT TOggSegment::DecodeChunk() {
  if (!DecoderOpen || ChunkSize == 0) return E_FAIL;
  DWORD filled = 0;
  while (filled < ChunkSize) {
    int section = 0;
    const long n = ov_read(VorbisFile.get(), reinterpret_cast<char*>(Chunk.data()) + filled,
                           static_cast<int>(ChunkSize - filled), 0, 2, 1, &section);
    if (n == OV_HOLE) continue;  // a gap in the data: decoding goes on after it
    if (n <= 0) break;           // the end, or damage the decoder cannot pass: the track ends here
    filled += static_cast<DWORD>(n);
  }
  if (filled == ChunkSize) return WriteChunk();
  std::fill(Chunk.begin() + filled, Chunk.end(), 0);
  FinishStream(filled);
  return S_OK;
}

// The last chunk: written padded with silence; the ring is silenced from the
// end of the audio around to the play cursor so nothing stale can sound, and
// the ring keeps playing until the audio still queued has been heard.
void TOggSegment::FinishStream(DWORD Filled) {
  const DWORD start = WriteOffset;
  const bool written = SUCCEEDED(WriteChunk());
  const DWORD end = written ? (start + Filled) % kRing : start;
  EndOfStream = true;
  Playing = false;
  const DWORD cursor = PlayCursor();
  const DWORD stale = Distance(WriteOffset, cursor);
  if (written && stale > 0) WriteSilence(WriteOffset, stale);
  EndOffset = end;
  TailBytes = Distance(cursor, end);
  LastCursor = cursor;
}

void TOggSegment::TrackTail() {
  if (!EndOfStream || !Buffer) return;
  if (TailBytes == 0) {
    Buffer->Stop();
    return;
  }
  DWORD status = 0;
  Buffer->GetStatus(&status);
  if ((status & DSBSTATUS_PLAYING) == 0) {
    TailBytes = 0;  // stopped at the ring's end, or stopped from outside
    return;
  }
  const DWORD cursor = PlayCursor();
  const DWORD advanced = Distance(LastCursor, cursor);
  if (advanced >= TailBytes) {
    Buffer->Stop();
    TailBytes = 0;
    return;
  }
  TailBytes -= advanced;
  LastCursor = cursor;
  // Once the rest no longer wraps, play it one-shot: the ring then stops at
  // its end at the latest, over silence, even when no one looks in time.
  if ((status & DSBSTATUS_LOOPING) != 0 && cursor + TailBytes <= kRing) {
    if (EndOffset != 0 && EndOffset > cursor) WriteSilence(EndOffset, kRing - EndOffset);
    Buffer->Play(0, 0, 0);
  }
}

bool TOggSegment::IsAudible() {
  if (Playing) return true;
  TrackTail();
  return TailBytes > 0;
}

void TOggSegment::Refill() {
  if (!Playing) {
    TrackTail();
    return;
  }
  const DWORD cursor = PlayCursor();
  const DWORD queued = Distance(cursor, WriteOffset);
  if (queued <= ChunkSize) {
    DecodeChunk();
    if (EndOfStream) TrackTail();
  }
}

DWORD TOggSegment::PlayCursor() {
  DWORD play = 0;
  if (!Buffer || FAILED(Buffer->GetCurrentPosition(&play, nullptr))) return 0;
  return play % kRing;
}

HRESULT TOggSegment::WriteChunk() { return LockAndWrite(WriteOffset, ChunkSize, Chunk.data()); }

HRESULT TOggSegment::WriteSilence(DWORD Offset, DWORD Length) { return LockAndWrite(Offset, Length, nullptr); }

HRESULT TOggSegment::LockAndWrite(DWORD Offset, DWORD Length, const uint8_t* Data) {
  if (!Buffer) return E_FAIL;
  void* p1 = nullptr;
  void* p2 = nullptr;
  DWORD n1 = 0, n2 = 0;
  HRESULT hr = Buffer->Lock(Offset, Length, &p1, &n1, &p2, &n2, 0);
  if (hr == DSERR_BUFFERLOST) {
    Buffer->Restore();
    hr = Buffer->Lock(Offset, Length, &p1, &n1, &p2, &n2, 0);
  }
  if (FAILED(hr)) return hr;
  if (Data) {
    std::memcpy(p1, Data, n1);
    if (p2 && n2 > 0) std::memcpy(p2, Data + n1, n2);
  } else {
    std::memset(p1, 0, n1);
    if (p2 && n2 > 0) std::memset(p2, 0, n2);
  }
  Buffer->Unlock(p1, n1, p2, n2);
  WriteOffset = (Offset + Length) % kRing;
  return S_OK;
}
