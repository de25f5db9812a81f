// Sound making for the data builder and the tests: RIFF WAVE files, Ogg
// Vorbis encoding, tiny standard MIDI files, synthesized effects and music.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// Interleaved 16-bit PCM.
struct TPcm {
  int channels = 1;
  int rate = 22050;
  std::vector<int16_t> samples;
  size_t Frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
};

// A RIFF WAVE file of the PCM, written with 8 or 16 bits per sample.
std::vector<uint8_t> MakeWave(const TPcm& pcm, int bits = 16);
// Ogg Vorbis (variable bit rate at the given quality, -0.1 .. 1).
std::vector<uint8_t> EncodeOggVorbis(const TPcm& pcm, float quality = 0.3f);

// Decodes a whole Ogg Vorbis file straight through libvorbisfile (the
// reference the streamed playback is compared with); throws on bad data.
TPcm DecodeOggVorbis(const std::vector<uint8_t>& file);

// A standard MIDI file (format 0, 480 ticks per quarter at 120 bpm) playing the
// notes one after another on one General MIDI program.
struct TMidiNote {
  int key = 60;
  int velocity = 100;
  int ticks = 480;
};
std::vector<uint8_t> MakeMidi(const std::vector<TMidiNote>& notes, int program = 0);

// The named effects of the demo data; mono 22,050 Hz.
TPcm SynthesizeEffect(const std::string& name);
std::vector<std::string> EffectNames();
// A music track: melody, chords, bass and drums, stereo 44,100 Hz.
TPcm SynthesizeMusic(int track, double seconds);
// A sine tone (tests): amplitude in sample units.
TPcm Tone(double hz, double seconds, int rate, int channels, double amplitude);

}  // namespace tools
