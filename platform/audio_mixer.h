// Inside of the mixer, shared by the audio stand-ins (not for the engine).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/audio.h"

namespace audio {

// Decoded PCM, always stereo, values in 16-bit sample units.
struct TPcmClip {
  int Rate = kMixerRate;
  std::vector<float> Frames;  // interleaved L, R
  size_t FrameCount() const { return Frames.size() / 2; }
};

// Volume and frequency of one audio path, shared by every voice played on it.
struct TPathState {
  float Gain = 1.0f;
  uint32_t Frequency = 0;  // 0: the natural speed; else Frequency / 22,050 of it
};
constexpr double kPathNativeRate = 22050.0;

struct TSoundVoice {
  std::shared_ptr<const TPcmClip> Clip;
  std::shared_ptr<TPathState> Path;
  const void* Segment = nullptr;      // identity of the segment that started it
  const void* Performance = nullptr;  // identity of the performance that started it
  bool Primary = false;
  double Position = 0;  // in frames of the clip
  int64_t PassesLeft = 1;
};

// A streaming buffer: a ring of bytes of 8- or 16-bit PCM read at the buffer's rate.
struct TStreamState {
  std::vector<uint8_t> Bytes;
  int Channels = 2;
  int Bits = 16;
  int Rate = kMixerRate;
  uint32_t Frequency = 0;  // 0: the format's rate
  float Gain = 1.0f;
  bool Playing = false;
  bool Looping = false;
  double Position = 0;  // in frames of the ring
  int BlockAlign() const { return Channels * Bits / 8; }
  size_t FrameCount() const { return Bytes.size() / static_cast<size_t>(BlockAlign()); }
};

class TMixer {
 public:
  static TMixer& Instance();

  // Opening and closing are counted; the device (or own clock) lives while any opener does.
  void Open();
  void Close();
  bool IsOpen();

  // Locks the mixer against the audio callback and, on the wall clock, first
  // mixes the frames that have become due since the last use.
  std::unique_lock<std::mutex> Guard();

  // The callers below hold Guard().
  void AddVoice(TSoundVoice voice) { voices_.push_back(std::move(voice)); }
  void StopSegment(const void* segment, const void* performance);
  void StopPrimary(const void* performance);
  void StopPerformance(const void* performance);
  bool SegmentPlaying(const void* segment, const void* performance) const;
  void AddStream(const std::shared_ptr<TStreamState>& stream) { streams_.push_back(stream); }
  void RemoveStream(const TStreamState* stream);

  // Mixes frames into out (interleaved stereo); the caller holds Guard().
  void MixLocked(int16_t* out, size_t frames);
  std::vector<int16_t> AdvanceManual(size_t frames);
  TAudioClock Clock() const { return clock_; }
  uint64_t FramesMixed() const { return frames_mixed_; }
  void SetClockWanted(TAudioClock clock) { clock_wanted_ = clock; }

 private:
  TMixer() = default;
  void OpenClockLocked();
  void CloseClockLocked();
  void CatchUpWallClockLocked();
  void MixVoice(TSoundVoice& voice, float* acc, size_t frames) const;
  static void MixStream(TStreamState& stream, float* acc, size_t frames);
  static void AudioCallback(void* user, uint8_t* stream, int len);

  std::mutex mutex_;
  int open_count_ = 0;
  TAudioClock clock_wanted_ = TAudioClock::Device;
  TAudioClock clock_ = TAudioClock::Wall;
  uint32_t device_ = 0;
  uint64_t frames_mixed_ = 0;
  int64_t wall_start_ns_ = 0;
  uint64_t wall_frames_ = 0;
  std::vector<TSoundVoice> voices_;
  std::vector<std::shared_ptr<TStreamState>> streams_;
  std::vector<float> scratch_;
  std::vector<int16_t> discard_;
};

// Parses a RIFF WAVE file (PCM, 8 or 16 bit, mono or stereo); every chunk is
// checked against the data present. Null for anything else.
std::shared_ptr<TPcmClip> ParseWave(const uint8_t* data, size_t size);
// Renders a standard MIDI file with FluidSynth and the General MIDI soundfont; null on failure.
std::shared_ptr<TPcmClip> RenderStandardMidi(const uint8_t* data, size_t size);

}  // namespace audio
