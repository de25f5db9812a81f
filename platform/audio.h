// The sound device and its one software mixer. Every sound voice and stream
// buffer of the DirectMusic and DirectSound stand-ins mixes here, in the SDL
// audio callback when a device is open. Without a device the mixer runs on a
// clock of its own (wall time), so play state and cursors behave the same; a
// manual clock lets tests step the mixer frame by frame and read what it mixed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3d8types.h"
#include "platform/windef.h"

// Output format of the mixer: 44,100 Hz, 16-bit signed stereo.
constexpr int kMixerRate = 44100;
constexpr int kMixerChannels = 2;

enum class TAudioClock {
  Device,  // the SDL audio callback pulls frames in real time
  Wall,    // no device: the mixer catches up with the wall clock whenever it is used
  Manual,  // tests: nothing moves until AudioAdvanceFrames
};

// Number of sound output devices (0 when the machine has none).
UINT waveOutGetNumDevs();

// The clock for every later opening of the mixer: Device (the default) opens
// the sound device and falls back to the wall clock without one; tests choose
// Manual, or Wall to run as on a machine without sound hardware.
void AudioUseClock(TAudioClock clock);
// The clock of the open mixer (Wall when it is not open).
TAudioClock AudioCurrentClock();
// Manual clock only: mixes the next frames and returns them as interleaved
// stereo samples (2 x frames values). Empty when the clock is not manual.
std::vector<int16_t> AudioAdvanceFrames(size_t frames);
// Frames mixed since the mixer was opened.
uint64_t AudioFramesMixed();

// Hundredths of a decibel to a linear gain: 0 gives 1, -10000 or less gives 0.
float GainFromMillibels(LONG millibels);
