// Streaming buffers of the DirectSound stand-in, read by the mixer.
#include "platform/audio_dsound.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/audio_dsound_impl.h"
#include "platform/audio_mixer.h"

namespace audio {

namespace {

using Guard = std::unique_lock<std::mutex>;

// A ring of PCM bytes whose state is shared with the mixer. The owner fills it through Lock and
// Unlock by way of a staging copy, and Play and Stop switch flags in the shared state. Whatever
// the mixer shares is touched under its lock; the staging and lock fields belong to the caller's
// side alone.
class TStreamBuffer final : public IDirectSoundBuffer8 {
 public:
  explicit TStreamBuffer(const WAVEFORMATEX& fmt, DWORD bytes) : state_(std::make_shared<TStreamState>()) {
    // Starts silent: 8-bit PCM is unsigned with its middle at 0x80, 16-bit PCM is signed around 0.
    state_->Bytes.assign(bytes, fmt.wBitsPerSample == 8 ? 0x80 : 0);
    state_->Channels = fmt.nChannels;
    state_->Bits = fmt.wBitsPerSample;
    state_->Rate = static_cast<int>(fmt.nSamplesPerSec);
    auto lock = TMixer::Instance().Guard();
    TMixer::Instance().AddStream(state_);
  }
  ~TStreamBuffer() override {
    auto lock = TMixer::Instance().Guard();
    // Takes the state off the mixer's list, which the constructor put it on; otherwise the mixer
    // would still know a stream without an owner.
    TMixer::Instance().RemoveStream(state_.get());
  }

  HRESULT GetCurrentPosition(DWORD* play, DWORD* write) override {
    auto lock = TMixer::Instance().Guard();
    const DWORD size = Size();
    // Position counts frames and may have a fraction; the fraction is cut before scaling, so the
    // cursor falls on a frame boundary.
    const DWORD p = static_cast<DWORD>(static_cast<size_t>(state_->Position)) * state_->BlockAlign();
    // The write cursor runs a little ahead of the play cursor, as on hardware.
    const DWORD ahead = static_cast<DWORD>(state_->Rate / 100) * state_->BlockAlign();
    // Both cursors wrap at the end of the ring. At 44,100 Hz with 4-byte frames the lead is 441
    // frames or 1764 bytes, so in a ring of 8000 bytes a play cursor at 7000 gives a write cursor
    // at 764.
    if (play) *play = p % size;
    if (write) *write = (p + ahead) % size;
    return S_OK;
  }
  HRESULT GetStatus(DWORD* status) override {
    if (!status) return DSERR_INVALIDPARAM;
    auto lock = TMixer::Instance().Guard();
    *status = (state_->Playing ? DSBSTATUS_PLAYING : 0) | (state_->Playing && state_->Looping ? DSBSTATUS_LOOPING : 0) |
              (lost_locks_ > 0 ? DSBSTATUS_BUFFERLOST : 0);
    return S_OK;
  }
  HRESULT GetVolume(LONG* volume) override {
    if (!volume) return DSERR_INVALIDPARAM;
    *volume = volume_;
    return S_OK;
  }
  HRESULT GetFrequency(DWORD* frequency) override {
    if (!frequency) return DSERR_INVALIDPARAM;
    auto lock = TMixer::Instance().Guard();
    *frequency = state_->Frequency == 0 ? static_cast<DWORD>(state_->Rate) : state_->Frequency;
    return S_OK;
  }

  HRESULT Lock(DWORD offset, DWORD bytes, void** p1, DWORD* n1, void** p2, DWORD* n2, DWORD) override {
    const DWORD size = Size();
    // A range may wrap once but not exceed the ring, so no byte is handed out twice.
    if (!p1 || !n1 || offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
    if (locked_) return DSERR_INVALIDCALL;
    // Each lock that gets this far uses up one pending failure; calls refused above for bad
    // arguments or an open lock do not.
    if (lost_locks_ > 0) {
      --lost_locks_;
      return DSERR_BUFFERLOST;
    }
    // In a ring of 1000 bytes, 300 bytes at offset 800 give a first part of 200 and a second of
    // 100 from the start.
    const DWORD first = std::min(bytes, size - offset);
    const DWORD second = bytes - first;
    if (second > 0 && (!p2 || !n2)) return DSERR_INVALIDPARAM;
    // The caller writes here and not in the ring, so the mixer can go on reading meanwhile. The
    // current bytes are copied in first, so places the caller leaves alone return unchanged at
    // Unlock.
    staging_.resize(bytes);
    {
      auto lock = TMixer::Instance().Guard();
      std::memcpy(staging_.data(), state_->Bytes.data() + offset, first);
      if (second > 0) std::memcpy(staging_.data() + first, state_->Bytes.data(), second);
    }
    locked_ = true;
    lock_offset_ = offset;
    *p1 = staging_.data();
    *n1 = first;
    if (p2) *p2 = second > 0 ? staging_.data() + first : nullptr;
    if (n2) *n2 = second;
    return S_OK;
  }
  HRESULT Unlock(void* p1, DWORD n1, void* p2, DWORD n2) override {
    // Only the pointers Lock gave out are accepted. A refused call leaves the buffer locked, so
    // the caller can try again with the right ones.
    if (!locked_ || p1 != staging_.data() || n1 + n2 > staging_.size()) return DSERR_INVALIDPARAM;
    // The parts lie end to end in the staging copy, so a second part has to begin right where the
    // first ends.
    if (n2 > 0 && p2 != staging_.data() + n1) return DSERR_INVALIDPARAM;
    locked_ = false;
    auto lock = TMixer::Instance().Guard();
    std::memcpy(state_->Bytes.data() + lock_offset_, staging_.data(), n1);
    if (n2 > 0) std::memcpy(state_->Bytes.data(), staging_.data() + n1, n2);
    return S_OK;
  }
  HRESULT Play(DWORD, DWORD, DWORD flags) override {
    // The failures must be used up by Lock before play can start; Restore does not clear them.
    if (lost_locks_ > 0) return DSERR_BUFFERLOST;
    auto lock = TMixer::Instance().Guard();
    // The position is left alone, here and in Stop, so play goes on from where it stood unless
    // SetCurrentPosition moves it.
    state_->Playing = true;
    state_->Looping = (flags & DSBPLAY_LOOPING) != 0;
    return S_OK;
  }
  HRESULT SetCurrentPosition(DWORD position) override {
    if (position >= Size()) return DSERR_INVALIDPARAM;
    auto lock = TMixer::Instance().Guard();
    // Whole-number division rounds down to a frame: byte 10 with 4-byte frames becomes frame 2.
    state_->Position = static_cast<double>(position / static_cast<DWORD>(state_->BlockAlign()));
    return S_OK;
  }
  HRESULT SetVolume(LONG volume) override {
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    // Kept in hundredths of a decibel for GetVolume, since the mixer gets only the linear gain.
    volume_ = volume;
    auto lock = TMixer::Instance().Guard();
    state_->Gain = GainFromMillibels(volume);
    return S_OK;
  }
  HRESULT SetFrequency(DWORD frequency) override {
    if (frequency != 0 && (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX)) return DSERR_INVALIDPARAM;
    auto lock = TMixer::Instance().Guard();
    // 0 is stored as it is and means the buffer's own rate, which GetFrequency then reports.
    state_->Frequency = frequency;
    return S_OK;
  }
  HRESULT Stop() override {
    auto lock = TMixer::Instance().Guard();
    state_->Playing = false;
    return S_OK;
  }
  HRESULT Restore() override {
    // A lost buffer's memory is gone; it comes back silent.
    auto lock = TMixer::Instance().Guard();
    std::fill(state_->Bytes.begin(), state_->Bytes.end(), state_->Bits == 8 ? 0x80 : 0);
    return S_OK;
  }

  // The play state stays: after Restore the owner refills the buffer and it plays on.
  void Lose(int lock_failures) { lost_locks_ = std::max(0, lock_failures); }

 private:
  DWORD Size() const { return static_cast<DWORD>(state_->Bytes.size()); }

  std::shared_ptr<TStreamState> state_;
  std::vector<uint8_t> staging_;
  bool locked_ = false;
  DWORD lock_offset_ = 0;
  LONG volume_ = 0;
  int lost_locks_ = 0;
};

// Accepts mono or stereo PCM of 8 or 16 bits whose frame size agrees, such as 2 channels x 16 bits
// / 8 = 4 bytes. A format that passes has a frame size above 0, which CreateSoundBuffer needs for
// its remainder.
bool ValidFormat(const WAVEFORMATEX& f) {
  return f.wFormatTag == WAVE_FORMAT_PCM && (f.nChannels == 1 || f.nChannels == 2) &&
         (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) && f.nSamplesPerSec >= DSBFREQUENCY_MIN &&
         f.nSamplesPerSec <= DSBFREQUENCY_MAX && f.nBlockAlign == f.nChannels * f.wBitsPerSample / 8;
}

class TDirectSound final : public IDirectSound {
 public:
  HRESULT CreateSoundBuffer(const DSBUFFERDESC* desc, std::shared_ptr<IDirectSoundBuffer>* buffer, void*) override {
    if (!desc || !buffer || !desc->lpwfxFormat) return DSERR_INVALIDPARAM;
    const WAVEFORMATEX& fmt = *desc->lpwfxFormat;
    // The format is tested before anything divides by its frame size. The minimum of 4 bytes
    // equals the largest frame allowed, so rounding down never leaves an empty ring: 7 bytes
    // become 4.
    if (!ValidFormat(fmt) || desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX)
      return DSERR_INVALIDPARAM;
    // Whole frames only, as the hardware would round.
    const DWORD bytes = desc->dwBufferBytes - desc->dwBufferBytes % fmt.nBlockAlign;
    *buffer = std::make_shared<TStreamBuffer>(fmt, bytes);
    return S_OK;
  }
};

// The buffer of an audio path: its volume and frequency act on every voice of the path.
class TPathBuffer final : public IDirectSoundBuffer8 {
 public:
  explicit TPathBuffer(std::shared_ptr<TPathState> path) : path_(std::move(path)) {}
  // A path buffer has no sample bytes and no cursor, so the calls that would need them are
  // refused; voices are started through the performance.
  HRESULT GetCurrentPosition(DWORD*, DWORD*) override { return DSERR_INVALIDCALL; }
  HRESULT GetStatus(DWORD* status) override {
    if (!status) return DSERR_INVALIDPARAM;
    *status = 0;
    return S_OK;
  }
  HRESULT GetVolume(LONG* volume) override {
    if (!volume) return DSERR_INVALIDPARAM;
    *volume = volume_;
    return S_OK;
  }
  HRESULT GetFrequency(DWORD* frequency) override {
    if (!frequency) return DSERR_INVALIDPARAM;
    // The frequency is read by the mixer too, hence the lock. 0 means unchanged and is reported as
    // kPathNativeRate.
    auto lock = TMixer::Instance().Guard();
    *frequency = path_->Frequency == 0 ? static_cast<DWORD>(kPathNativeRate) : path_->Frequency;
    return S_OK;
  }
  HRESULT Lock(DWORD, DWORD, void**, DWORD*, void**, DWORD*, DWORD) override { return DSERR_INVALIDCALL; }
  HRESULT Unlock(void*, DWORD, void*, DWORD) override { return DSERR_INVALIDCALL; }
  HRESULT Play(DWORD, DWORD, DWORD) override { return DSERR_INVALIDCALL; }
  HRESULT SetCurrentPosition(DWORD) override { return DSERR_INVALIDCALL; }
  HRESULT SetVolume(LONG volume) override {
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    volume_ = volume;
    auto lock = TMixer::Instance().Guard();
    // Written to the state shared with the path, so voices already playing on it follow without
    // being restarted.
    path_->Gain = GainFromMillibels(volume);
    return S_OK;
  }
  HRESULT SetFrequency(DWORD frequency) override {
    if (frequency != 0 && (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX)) return DSERR_INVALIDPARAM;
    auto lock = TMixer::Instance().Guard();
    path_->Frequency = frequency;
    return S_OK;
  }
  HRESULT Stop() override { return DSERR_INVALIDCALL; }
  HRESULT Restore() override { return S_OK; }

 private:
  std::shared_ptr<TPathState> path_;
  LONG volume_ = 0;
};

}  // namespace

std::shared_ptr<IDirectSound> CreateDirectSound() { return std::make_shared<TDirectSound>(); }

// The buffer shares ownership of the state, so it stays usable after the audio path itself has
// been released.
std::shared_ptr<IDirectSoundBuffer8> CreatePathBuffer(std::shared_ptr<TPathState> path) {
  return std::make_shared<TPathBuffer>(std::move(path));
}

}  // namespace audio

void DirectSoundLoseBuffer(IDirectSoundBuffer* Buffer, int LockFailures) {
  // The cast gives null for a path buffer or a null pointer, and the call then does nothing.
  if (auto* stream = dynamic_cast<audio::TStreamBuffer*>(Buffer)) stream->Lose(LockFailures);
}
