// The software mixer: sound voices and stream rings summed in float, written as
// 16-bit stereo at 44,100 Hz, from the SDL audio callback or a clock of its own.
#include "platform/audio_mixer.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace audio {

namespace {

// The wall clock never mixes more than this in one catch-up; a longer pause
// (a stopped debugger) skips time instead of stalling the caller.
constexpr uint64_t kMaxCatchUpFrames = kMixerRate * 4;

// A steady clock keeps the wall-clock mixer from running backwards or jumping when the system time
// is changed.
int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Sums of several voices can exceed the 16-bit range, so they saturate: 40,000 becomes 32,767,
// where a bare cast would not keep it at the peak.
int16_t ToSample(float v) {
  const float r = std::nearbyint(v);
  return static_cast<int16_t>(std::clamp(r, -32768.0f, 32767.0f));
}

// The subsystem is started only if nobody has done so yet. On failure OpenClockLocked stays on the
// wall clock and waveOutGetNumDevs reports no devices.
bool SdlAudioReady() {
  if (SDL_WasInit(SDL_INIT_AUDIO)) return true;
  return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

}  // namespace

TMixer& TMixer::Instance() {
  static TMixer* mixer = new TMixer();  // lives to the end of the process, past the audio thread
  return *mixer;
}

void TMixer::Open() {
  uint32_t device = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the first opener starts a clock; later ones share it and just raise the count.
    if (open_count_++ == 0) OpenClockLocked();
    device = device_;
  }
  // The callback takes SDL's device lock, then ours: unpause outside ours.
  if (device != 0) SDL_PauseAudioDevice(device, 0);
}

void TMixer::Close() {
  uint32_t device = 0;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A surplus Close is ignored, so the count cannot go negative and make a later Open skip
    // starting the clock.
    if (open_count_ == 0) return;
    if (--open_count_ != 0) return;
    device = device_;
    // The id is cleared while the mutex is held, so a concurrent Open cannot pick up a device that
    // is about to be closed.
    device_ = 0;
    CloseClockLocked();
  }
  // Closing the device waits for the callback, which takes the mutex: close outside it.
  if (device != 0) SDL_CloseAudioDevice(device);
}

bool TMixer::IsOpen() {
  std::lock_guard<std::mutex> lock(mutex_);
  return open_count_ > 0;
}

void TMixer::OpenClockLocked() {
  frames_mixed_ = 0;
  wall_frames_ = 0;
  wall_start_ns_ = NowNs();
  // The fallback is set before the device is tried: every early return below leaves a working wall
  // clock, and Device is claimed only once SDL has opened one.
  clock_ = clock_wanted_ == TAudioClock::Manual ? TAudioClock::Manual : TAudioClock::Wall;
  if (clock_wanted_ != TAudioClock::Device || !SdlAudioReady()) return;
  SDL_AudioSpec want{};
  want.freq = kMixerRate;
  want.format = AUDIO_S16SYS;
  want.channels = kMixerChannels;
  want.samples = 1024;
  want.callback = &TMixer::AudioCallback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // With no allowed changes SDL converts from the requested format itself, so the callback can
  // count on 16-bit stereo at the mixer rate. The device starts paused until Open releases it.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (device_ == 0) return;
  clock_ = TAudioClock::Device;
}

void TMixer::CloseClockLocked() {
  // Voices end with the last opener, but streams stay registered until RemoveStream.
  voices_.clear();
  clock_ = TAudioClock::Wall;
}

// The mutex is not recursive: while the returned lock lives, calling Open, Close, IsOpen,
// AdvanceManual or Guard again on the same thread deadlocks.
std::unique_lock<std::mutex> TMixer::Guard() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (clock_ == TAudioClock::Wall && open_count_ > 0) CatchUpWallClockLocked();
  return lock;
}

void TMixer::CatchUpWallClockLocked() {
  const int64_t elapsed = NowNs() - wall_start_ns_;
  // Counting from the start, not from the last call, keeps rounding losses from adding up. For
  // example, 10 ms is 10,000 us * 44,100 / 1,000,000 = 441 frames.
  const uint64_t due = static_cast<uint64_t>(elapsed / 1000) * kMixerRate / 1000000;
  if (due <= wall_frames_) return;
  uint64_t frames = due - wall_frames_;
  // The whole debt is marked as paid before the cap is applied. After a 10 s pause 441,000 frames
  // are due, 176,400 are mixed and the rest are never made up.
  wall_frames_ = due;
  frames = std::min(frames, kMaxCatchUpFrames);
  if (voices_.empty() && streams_.empty()) {
    frames_mixed_ += frames;
    return;
  }
  // The samples are thrown away; mixing is still needed to move positions, end voices and stop
  // one-shot streams.
  discard_.resize(static_cast<size_t>(frames) * 2);
  MixLocked(discard_.data(), static_cast<size_t>(frames));
}

void TMixer::AudioCallback(void* user, uint8_t* stream, int len) {
  auto* mixer = static_cast<TMixer*>(user);
  std::lock_guard<std::mutex> lock(mixer->mutex_);
  // SDL gives the length in bytes and a stereo frame takes four, so 4,096 bytes are 1,024 frames.
  const size_t frames = static_cast<size_t>(len) / (sizeof(int16_t) * kMixerChannels);
  mixer->MixLocked(reinterpret_cast<int16_t*>(stream), frames);
}

std::vector<int16_t> TMixer::AdvanceManual(size_t frames) {
  std::lock_guard<std::mutex> lock(mutex_);
  // An empty result means that the manual clock is not running, not that the mix was silent.
  if (clock_ != TAudioClock::Manual || open_count_ == 0) return {};
  std::vector<int16_t> out(frames * 2);
  MixLocked(out.data(), frames);
  return out;
}

void TMixer::StopSegment(const void* segment, const void* performance) {
  std::erase_if(voices_, [&](const TSoundVoice& v) {
    // A null performance matches the segment in every performance here, whereas SegmentPlaying
    // compares it exactly.
    return v.Segment == segment && (performance == nullptr || v.Performance == performance);
  });
}

void TMixer::StopPrimary(const void* performance) {
  std::erase_if(voices_, [&](const TSoundVoice& v) { return v.Primary && v.Performance == performance; });
}

void TMixer::StopPerformance(const void* performance) {
  std::erase_if(voices_, [&](const TSoundVoice& v) { return v.Performance == performance; });
}

bool TMixer::SegmentPlaying(const void* segment, const void* performance) const {
  return std::any_of(voices_.begin(), voices_.end(), [&](const TSoundVoice& v) {
    return v.Segment == segment && v.Performance == performance;
  });
}

void TMixer::RemoveStream(const TStreamState* stream) {
  std::erase_if(streams_, [&](const std::shared_ptr<TStreamState>& s) { return s.get() == stream; });
}

// Sounds are summed in float and clamped once at the end, so loud voices of opposite sign can
// still cancel. Finished voices are erased after the loop, because erasing inside it would
// invalidate the iteration; stopped streams stay in the list.
void TMixer::MixLocked(int16_t* out, size_t frames) {
  scratch_.assign(frames * 2, 0.0f);
  for (auto& voice : voices_) MixVoice(voice, scratch_.data(), frames);
  std::erase_if(voices_, [](const TSoundVoice& v) { return v.PassesLeft <= 0; });
  for (auto& stream : streams_) MixStream(*stream, scratch_.data(), frames);
  for (size_t i = 0; i < frames * 2; ++i) out[i] = ToSample(scratch_[i]);
  frames_mixed_ += frames;
}

// Adds the voice to acc and moves its position on. Clip and Path must be set; PassesLeft at 0
// tells MixLocked to erase the voice.
void TMixer::MixVoice(TSoundVoice& voice, float* acc, size_t frames) const {
  const TPcmClip& clip = *voice.Clip;
  const size_t count = clip.FrameCount();
  if (count == 0) {
    voice.PassesLeft = 0;
    return;
  }
  const double speed =
      voice.Path->Frequency == 0 ? 1.0 : static_cast<double>(voice.Path->Frequency) / kPathNativeRate;
  // The step is in clip frames per output frame. A 22,050 Hz clip at Frequency 0 gives 0.5, so
  // every second output frame is interpolated; Frequency 44,100 doubles that to 1.0.
  const double step = speed * clip.Rate / kMixerRate;
  const float gain = voice.Path->Gain;
  const float* src = clip.Frames.data();
  double pos = voice.Position;
  for (size_t f = 0; f < frames; ++f) {
    const size_t i = static_cast<size_t>(pos);
    const float frac = static_cast<float>(pos - static_cast<double>(i));
    float l = src[2 * i], r = src[2 * i + 1];
    if (frac != 0.0f) {
      // The next frame is the first of the next pass while passes remain, else silence.
      const bool wraps = i + 1 >= count;
      const float nl = wraps ? (voice.PassesLeft > 1 ? src[0] : 0.0f) : src[2 * i + 2];
      const float nr = wraps ? (voice.PassesLeft > 1 ? src[1] : 0.0f) : src[2 * i + 3];
      l += (nl - l) * frac;
      r += (nr - r) * frac;
    }
    acc[2 * f] += l * gain;
    acc[2 * f + 1] += r * gain;
    pos += step;
    // A short clip at high speed can pass its end more than once in one step, and each crossing
    // uses up one pass.
    while (pos >= static_cast<double>(count)) {
      pos -= static_cast<double>(count);
      if (--voice.PassesLeft <= 0) {
        voice.Position = 0;
        return;
      }
    }
  }
  voice.Position = pos;
}

void TMixer::MixStream(TStreamState& s, float* acc, size_t frames) {
  if (!s.Playing) return;
  const size_t count = s.FrameCount();
  if (count == 0) {
    s.Playing = false;
    return;
  }
  // Here Frequency is a rate in Hz that replaces the format's, not a speed factor as for voices.
  const double rate = s.Frequency == 0 ? s.Rate : s.Frequency;
  const double step = rate / kMixerRate;
  const uint8_t* bytes = s.Bytes.data();
  auto sample = [&](size_t frame, int channel) -> float {
    const int ch = s.Channels == 1 ? 0 : channel;
    // 8-bit PCM is unsigned around 128: byte 0 becomes -32,768 and 255 becomes 32,512, the same
    // scale as 16-bit data.
    if (s.Bits == 8) return (static_cast<float>(bytes[frame * s.Channels + ch]) - 128.0f) * 256.0f;
    const size_t at = (frame * s.Channels + ch) * 2;
    return static_cast<float>(static_cast<int16_t>(bytes[at] | (bytes[at + 1] << 8)));
  };
  double pos = s.Position;
  for (size_t f = 0; f < frames; ++f) {
    const size_t i = static_cast<size_t>(pos);
    const float frac = static_cast<float>(pos - static_cast<double>(i));
    float l = sample(i, 0), r = sample(i, 1);
    if (frac != 0.0f) {
      const bool wraps = i + 1 >= count;
      const size_t next = wraps ? 0 : i + 1;
      const float nl = wraps && !s.Looping ? 0.0f : sample(next, 0);
      const float nr = wraps && !s.Looping ? 0.0f : sample(next, 1);
      l += (nl - l) * frac;
      r += (nr - r) * frac;
    }
    acc[2 * f] += l * s.Gain;
    acc[2 * f + 1] += r * s.Gain;
    pos += step;
    if (pos >= static_cast<double>(count)) {
      if (!s.Looping) {
        // A one-shot buffer stops at its end with its cursor back at the start.
        s.Playing = false;
        s.Position = 0;
        return;
      }
      pos -= static_cast<double>(count);
    }
  }
  s.Position = pos;
}

}  // namespace audio

using audio::TMixer;

UINT waveOutGetNumDevs() {
  if (!audio::SdlAudioReady()) return 0;
  const int n = SDL_GetNumAudioDevices(0);
  // -1: the driver cannot list its devices, but its default device may still open.
  if (n < 0) return 1;
  return static_cast<UINT>(n);
}

void AudioUseClock(TAudioClock clock) {
  auto lock = TMixer::Instance().Guard();
  // The wish is read only when the first opener arrives, so a running clock keeps its kind until
  // all have closed.
  TMixer::Instance().SetClockWanted(clock);
}

TAudioClock AudioCurrentClock() {
  auto lock = TMixer::Instance().Guard();
  return TMixer::Instance().Clock();
}

std::vector<int16_t> AudioAdvanceFrames(size_t frames) { return TMixer::Instance().AdvanceManual(frames); }

uint64_t AudioFramesMixed() {
  auto lock = TMixer::Instance().Guard();
  return TMixer::Instance().FramesMixed();
}

float GainFromMillibels(LONG millibels) {
  if (millibels <= -10000) return 0.0f;
  // 2,000 millibels are a factor of ten in amplitude: -2,000 gives 0.1, -600 about 0.5 and 0 gives
  // 1.
  return static_cast<float>(std::pow(10.0, millibels / 2000.0));
}
