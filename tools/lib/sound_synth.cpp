// Synthesized sounds and music for the demo data, and the file formats they go in.
#include "tools/lib/sound_synth.h"

#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <stdexcept>

namespace tools {

namespace {

// Builds sounds in floating point and turns PCM and note lists into file bytes. Effects and music
// both fill a TTrack: each Tone or Noise call adds onto what is already there, and ToPcm comes
// last, scaling the finished mix to a chosen peak and rounding it to 16 bits. The resulting TPcm
// can then go to MakeWave or EncodeOggVorbis, while MakeMidi works from notes alone. Noise and
// melodies draw on fixed seeds, so the same request gives the same samples. Nothing here writes to
// disk; callers receive byte vectors.
constexpr double kPi = std::numbers::pi;

// Writes the low byte first whatever the host's byte order, as RIFF needs. Bits above the lowest
// 16 are dropped.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
// Copies exactly four characters without the terminator, so the tag must have at least four.
void PutTag(std::vector<uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag[i]));
}

// A generator of our own, so the builder never touches the game's generator.
class TNoise {
 public:
  explicit TNoise(uint32_t seed) : state_(seed) {}
  double Next() {  // -1 .. 1
    // The unsigned state wraps modulo 2^32, which is the generator's modulus. Only the upper 24
    // bits are used because the low bits of such a generator repeat quickly. Zero maps to -1.0,
    // and the largest value falls just short of 1.
    state_ = state_ * 1664525u + 1013904223u;
    return static_cast<double>(state_ >> 8) / 8388608.0 - 1.0;
  }

 private:
  uint32_t state_;
};

enum class TWave { Sine, Square, Triangle, Saw };

double Oscillate(TWave wave, double phase) {  // phase in cycles
  // Keeps only the fraction of the cycle, so a phase may grow without limit: 2.75 gives 0.75, and
  // -0.25 also gives 0.75.
  const double p = phase - std::floor(phase);
  switch (wave) {
    case TWave::Sine: return std::sin(2 * kPi * p);
    // At 0.7 a square wave has about the same RMS level as a full sine (0.707), so it doesn't
    // drown the other waves at equal amplitude.
    case TWave::Square: return p < 0.5 ? 0.7 : -0.7;
    // Rises from -1 at p = 0 through 0 at 0.25 to 1 at 0.5, then falls back at the same slope, so
    // the two halves meet without a jump.
    case TWave::Triangle: return p < 0.5 ? 4 * p - 1 : 3 - 4 * p;
    case TWave::Saw: return 2 * p - 1;
  }
  return 0;
}

// A mono float buffer that tones and noise are added into.
struct TTrack {
  int rate;
  // Both channels have the same length, which lets the loops below bound their writes to either
  // one by left.size().
  std::vector<float> left, right;
  TTrack(int r, double seconds)
      : rate(r), left(static_cast<size_t>(seconds * r) + 1), right(static_cast<size_t>(seconds * r) + 1) {}

  // A tone gliding exponentially from f0 to f1, with a linear attack and an
  // exponential decay (decay: time constant in seconds, 0 for none), panned -1..1.
  void Tone(double start, double dur, double f0, double f1, TWave wave, double amp, double attack, double decay,
            double pan = 0) {
    const size_t first = static_cast<size_t>(start * rate);
    const size_t count = static_cast<size_t>(dur * rate);
    // With the factor 0.5 applied at the write, the two channel gains add up to 1: centre gives
    // 0.5 and 0.5, and a pan of -0.4 gives 0.7 left and 0.3 right.
    const double gl = (1 - pan) / 2 * 2, gr = (1 + pan) / 2 * 2;
    double phase = 0;
    // A tone that runs past the end of the track is cut there instead of growing the buffer.
    for (size_t i = 0; i < count && first + i < left.size(); ++i) {
      const double t = static_cast<double>(i) / rate;
      // Equal time steps multiply the pitch by equal ratios: a glide from 300 to 1200 Hz is at 600
      // halfway. Both frequencies must be above zero because of the division and the power.
      const double f = f0 * std::pow(f1 / f0, t / dur);
      // The phase is summed sample by sample because the frequency changes; computing it as f * t
      // would give the wrong pitch during a glide.
      phase += f / rate;
      double env = attack > 0 && t < attack ? t / attack : 1.0;
      // The decay runs from the start of the tone, so it is already at work during the attack.
      // After one time constant about 37% is left.
      if (decay > 0) env *= std::exp(-t / decay);
      // Fades linearly over the last 5 ms: 2.5 ms before the end the factor is 0.5. A tone shorter
      // than 5 ms never reaches full level.
      const double release = std::min(1.0, (dur - t) / 0.005);  // no click at the end
      const double v = Oscillate(wave, phase) * amp * env * release;
      left[first + i] += static_cast<float>(v * gl * 0.5);
      right[first + i] += static_cast<float>(v * gr * 0.5);
    }
  }

  // Noise through a one-pole low-pass (smooth 0..1, higher is darker).
  void Noise(double start, double dur, double amp, double decay, double smooth, uint32_t seed, double pan = 0) {
    TNoise noise(seed);
    const size_t first = static_cast<size_t>(start * rate);
    const size_t count = static_cast<size_t>(dur * rate);
    double y = 0;
    for (size_t i = 0; i < count && first + i < left.size(); ++i) {
      const double t = static_cast<double>(i) / rate;
      // Each output keeps `smooth` of the previous one, so 0.9 lets in only a tenth of each new
      // value. The two weights add up to 1, which holds y within -1..1, but a higher value also
      // makes the noise quieter.
      y = y * smooth + noise.Next() * (1 - smooth);
      const double env = (decay > 0 ? std::exp(-t / decay) : 1.0) * std::min(1.0, (dur - t) / 0.003);
      const double v = y * amp * env;
      left[first + i] += static_cast<float>(v * (1 - pan) / 2);
      right[first + i] += static_cast<float>(v * (1 + pan) / 2);
    }
  }

  TPcm ToPcm(int channels, double peak) const {
    // The tiny floor avoids a division by zero for a silent track, whose samples then stay zero.
    float top = 1e-9f;
    for (size_t i = 0; i < left.size(); ++i) top = std::max({top, std::fabs(left[i]), std::fabs(right[i])});
    // The loudest sample of either channel lands on the peak, so amplitudes inside one recipe are
    // only relative to each other. A peak of 0.45 gives about 14,745. It must not exceed 1, or the
    // 16-bit casts below would overflow.
    const double scale = peak * 32767.0 / top;
    TPcm pcm;
    pcm.channels = channels;
    pcm.rate = rate;
    pcm.samples.reserve(left.size() * static_cast<size_t>(channels));
    for (size_t i = 0; i < left.size(); ++i) {
      if (channels == 1) {
        // Since the pan gains add up to a constant, averaging gives a sound the same mono level
        // wherever it was panned. The average can't exceed the louder channel, so it stays within
        // the peak.
        pcm.samples.push_back(static_cast<int16_t>(std::lround((left[i] + right[i]) / 2 * scale)));
      } else {
        pcm.samples.push_back(static_cast<int16_t>(std::lround(left[i] * scale)));
        pcm.samples.push_back(static_cast<int16_t>(std::lround(right[i] * scale)));
      }
    }
    return pcm;
  }
};

// Equal temperament around key 69 at 440 Hz: 12 keys up doubles the frequency, so 81 gives 880,
// and 60 gives about 261.6.
double Note(int midi_key) { return 440.0 * std::pow(2.0, (midi_key - 69) / 12.0); }

using TEffectMaker = std::function<void(TTrack&)>;

// Maps each name to the track length in seconds and the recipe that fills it. The table is built
// on the first call and shared afterwards. Whatever a recipe places beyond its length is cut, so
// the two must be changed together.
const std::map<std::string, std::pair<double, TEffectMaker>>& Effects() {
  static const std::map<std::string, std::pair<double, TEffectMaker>> effects = {
      {"click", {0.04, [](TTrack& t) { t.Tone(0, 0.035, 2400, 1800, TWave::Sine, 1, 0.001, 0.01); }}},
      {"select",
       {0.16,
        [](TTrack& t) {
          t.Tone(0, 0.07, 880, 880, TWave::Square, 0.6, 0.002, 0.04);
          // Starts exactly where the first tone ends, a fifth higher (1320 / 880 = 1.5).
          t.Tone(0.07, 0.09, 1320, 1320, TWave::Square, 0.6, 0.002, 0.05);
        }}},
      {"denied", {0.18, [](TTrack& t) { t.Tone(0, 0.17, 160, 140, TWave::Square, 0.8, 0.005, 0); }}},
      {"swoosh",
       {0.65,
        [](TTrack& t) {
          t.Noise(0, 0.6, 1, 0.25, 0.85, 7);
          t.Tone(0, 0.6, 300, 1200, TWave::Sine, 0.3, 0.2, 0.2);
        }}},
      {"whoosh",
       {0.55,
        [](TTrack& t) {
          t.Noise(0, 0.5, 1, 0.2, 0.9, 11);
          t.Tone(0, 0.5, 900, 250, TWave::Sine, 0.3, 0.15, 0.2);
        }}},
      {"chime",
       {0.6,
        [](TTrack& t) {
          t.Tone(0, 0.6, 1318.5, 1318.5, TWave::Sine, 0.6, 0.002, 0.2);
          t.Tone(0, 0.6, 1975.5, 1975.5, TWave::Sine, 0.4, 0.002, 0.15);
        }}},
      {"fanfare",
       {1.2,
        [](TTrack& t) {
          const int keys[] = {72, 76, 79, 84};
          // Notes start every 0.12 s but last 0.14 s, so each overlaps the next by 20 ms. The
          // fourth ends at 0.5 s, just after the held pair enters at 0.48 s, leaving no gap.
          for (int i = 0; i < 4; ++i) t.Tone(i * 0.12, 0.14, Note(keys[i]), Note(keys[i]), TWave::Square, 0.5, 0.005, 0.1);
          t.Tone(0.48, 0.7, Note(84), Note(84), TWave::Square, 0.5, 0.005, 0.35);
          t.Tone(0.48, 0.7, Note(76), Note(76), TWave::Triangle, 0.5, 0.005, 0.35);
        }}},
      {"beep", {0.15, [](TTrack& t) { t.Tone(0, 0.15, 1000, 1000, TWave::Sine, 1, 0.003, 0.08); }}},
      {"reelstop",
       {0.15,
        [](TTrack& t) {
          t.Tone(0, 0.14, 140, 55, TWave::Sine, 1, 0.001, 0.05);
          t.Noise(0, 0.03, 0.6, 0.01, 0.5, 3);
        }}},
      {"reelrun",
       {0.5,
        [](TTrack& t) {
          // Twelve bursts spaced 1/24 s apart span the half second evenly, and each has its own
          // seed so that they don't sound identical.
          for (int i = 0; i < 12; ++i) t.Noise(i / 24.0, 0.012, 0.8, 0.004, 0.6, 100 + i);
          t.Tone(0, 0.5, 95, 95, TWave::Triangle, 0.15, 0, 0);
        }}},
      {"count", {0.035, [](TTrack& t) { t.Tone(0, 0.03, 2500, 2500, TWave::Sine, 1, 0.001, 0.01); }}},
      {"tick", {0.025, [](TTrack& t) { t.Tone(0, 0.02, 3000, 3000, TWave::Sine, 1, 0.001, 0.006); }}},
      {"nudge", {0.06, [](TTrack& t) { t.Tone(0, 0.055, 600, 500, TWave::Square, 0.8, 0.001, 0.02); }}},
      {"lever",
       {0.35,
        [](TTrack& t) {
          // The last of the six clicks ends at 0.19 s, before the falling thump starts at 0.22 s.
          for (int i = 0; i < 6; ++i) t.Noise(i * 0.035, 0.015, 0.6, 0.005, 0.4, 40 + i);
          t.Tone(0.22, 0.12, 120, 60, TWave::Sine, 1, 0.001, 0.04);
        }}},
      {"coin",
       {0.45,
        [](TTrack& t) {
          // The higher the partial, the weaker it is and the faster it decays, so the sound starts
          // bright and ends nearly pure.
          t.Tone(0, 0.45, 2093, 2093, TWave::Sine, 0.6, 0.001, 0.12);
          t.Tone(0, 0.45, 3136, 3136, TWave::Sine, 0.4, 0.001, 0.08);
          t.Tone(0, 0.45, 5274, 5274, TWave::Sine, 0.25, 0.001, 0.05);
        }}},
      {"win",
       {0.75,
        [](TTrack& t) {
          const int keys[] = {84, 88, 91, 88, 91, 96};
          for (int i = 0; i < 6; ++i) t.Tone(i * 0.09, 0.12, Note(keys[i]), Note(keys[i]), TWave::Triangle, 0.8, 0.003, 0.08);
        }}},
      {"button", {0.045, [](TTrack& t) { t.Tone(0, 0.04, 1200, 1000, TWave::Square, 0.7, 0.001, 0.012); }}},
      {"jackpot",
       {1.0,
        [](TTrack& t) {
          for (int i = 0; i < 8; ++i) {
            // Even steps play the lower pitch and odd steps the higher; eight steps of 0.125 s
            // fill the whole second.
            const double f = i % 2 == 0 ? 1568 : 2093;
            t.Tone(i * 0.125, 0.125, f, f, TWave::Sine, 0.7, 0.001, 0.05);
          }
        }}},
      {"reelstart", {0.3, [](TTrack& t) { t.Tone(0, 0.3, 200, 420, TWave::Saw, 0.5, 0.01, 0.15); }}},
      {"risktick", {0.08, [](TTrack& t) { t.Tone(0, 0.08, 1100, 1100, TWave::Sine, 1, 0.002, 0.03); }}},
      {"riskwin", {0.4, [](TTrack& t) { t.Tone(0, 0.4, 600, 1800, TWave::Square, 0.6, 0.005, 0.25); }}},
      {"risklose", {0.5, [](TTrack& t) { t.Tone(0, 0.5, 500, 120, TWave::Saw, 0.6, 0.005, 0.3); }}},
      {"bonusloop",
       {0.5,
        [](TTrack& t) {
          const int keys[] = {72, 76, 79, 76};
          for (int i = 0; i < 4; ++i) t.Tone(i * 0.125, 0.125, Note(keys[i]), Note(keys[i]), TWave::Triangle, 0.7, 0.002, 0.06);
        }}},
      {"stepup",
       {0.17,
        [](TTrack& t) {
          t.Tone(0, 0.08, 1047, 1047, TWave::Square, 0.5, 0.002, 0.04);
          t.Tone(0.08, 0.09, 1568, 1568, TWave::Square, 0.5, 0.002, 0.05);
        }}},
  };
  return effects;
}

// ---- Music --------------------------------------------------------------------

struct TStyle {
  int bpm;
  int root;                    // MIDI key of the tonic
  std::vector<int> chords;     // chord roots in semitones above the tonic, one per bar
  // Must have as many entries as chords, because AddHarmony uses one index for both.
  std::vector<bool> minor;     // minor triad per chord
  TWave lead;
  uint32_t seed;
};

const TStyle& StyleOf(int track) {
  static const TStyle styles[] = {
      {120, 60, {0, 7, 9, 5}, {false, false, true, false}, TWave::Square, 12345},
      {104, 57, {0, 8, 3, 10}, {true, false, false, false}, TWave::Triangle, 777},
      {132, 62, {0, 5, 7, 5}, {false, false, false, false}, TWave::Saw, 4242},
  };
  // Track numbers wrap around, so 3 selects the first style again and 4 the second. The cast to
  // unsigned keeps the index in range for negative numbers too.
  return styles[static_cast<size_t>(track) % 3];
}

// Lays out four beats to the bar: a falling low tone on beats 1 and 3, a noise burst on 2 and 4,
// and a short bright tick on every eighth note. Seeds differ from beat to beat, so repeated hits
// vary in detail.
void AddDrums(TTrack& t, double beat, int bars, uint32_t seed) {
  for (int b = 0; b < bars * 4; ++b) {
    const double at = b * beat;
    if (b % 2 == 0) t.Tone(at, 0.25, 120, 45, TWave::Sine, 0.9, 0.002, 0.08);
    if (b % 2 == 1) t.Noise(at, 0.18, 0.45, 0.05, 0.3, seed + static_cast<uint32_t>(b));
    for (int h = 0; h < 2; ++h) t.Noise(at + h * beat / 2, 0.04, 0.12, 0.012, 0.05, seed * 3 + static_cast<uint32_t>(b * 2 + h), 0.3);
  }
}

void AddHarmony(TTrack& t, const TStyle& s, double beat, int bars) {
  for (int bar = 0; bar < bars; ++bar) {
    // The chord list repeats when there are more bars than chords: with four chords, bar 5 uses
    // chord 1.
    const size_t c = static_cast<size_t>(bar) % s.chords.size();
    const int root = s.root + s.chords[c];
    const int third = s.minor[c] ? 3 : 4;
    const double at = bar * 4 * beat;
    // The triad is the root, a third of 3 or 4 semitones and a fifth of 7: for tonic 60 and a
    // minor chord at 9, keys 69, 72 and 76. It lasts the whole bar, quiet and left of centre,
    // while the melody sits to the right.
    for (int k : {0, third, 7}) t.Tone(at, 4 * beat, Note(root + k), Note(root + k), TWave::Saw, 0.07, 0.08, 1.6, -0.4);
    // Bass: root on beats 1 and 3, the fifth on the "and" of 4.
    t.Tone(at, beat * 0.9, Note(root - 24), Note(root - 24), TWave::Triangle, 0.55, 0.005, 0.4);
    t.Tone(at + 2 * beat, beat * 0.9, Note(root - 24), Note(root - 24), TWave::Triangle, 0.55, 0.005, 0.4);
    // 17 below the root is the fifth above the bass note (-24 + 7).
    t.Tone(at + 3.5 * beat, beat * 0.45, Note(root - 17), Note(root - 17), TWave::Triangle, 0.45, 0.005, 0.2);
  }
}

// A four-bar phrase of eighth notes on chord tones and passing notes of the
// major pentatonic, played A A B A.
void AddMelody(TTrack& t, const TStyle& s, double beat, int bars) {
  static const int kScale[] = {0, 2, 4, 7, 9, 12, 14, 16};
  auto phrase = [&](uint32_t seed) {
    // The phrase depends on nothing but the seed, so the same style gets the same tune each time.
    TNoise pick(seed);
    std::vector<int> notes;  // scale index, -1 rest
    int at = 3;
    for (int i = 0; i < 32; ++i) {
      const double r = pick.Next();
      // Draws run from -1 to 1, so about one in eight exceeds 0.75. The first of every four
      // eighths is never a rest, which keeps the half-bar pulse. A rest leaves `at` alone, so the
      // tune resumes from the last note played.
      if (r > 0.75 && i % 4 != 0) {
        notes.push_back(-1);
        continue;
      }
      // Moves at most two scale steps either way: a draw of 0.6 becomes 1.2 and rounds to 1. The
      // clamp keeps the index within the eight entries of kScale.
      at = std::clamp(at + static_cast<int>(std::lround(pick.Next() * 2)), 0, 7);
      notes.push_back(at);
    }
    return notes;
  };
  const std::vector<int> a = phrase(s.seed), b = phrase(s.seed + 99);
  for (int bar = 0; bar < bars; bar += 4) {
    // Sections count four-bar groups: bars 8 to 11 are section 2 and take phrase b, the other
    // three take a.
    const int section = (bar / 4) % 4;
    const std::vector<int>& notes = section == 2 ? b : a;
    // The second condition stops the phrase at the last bar when the bar count is not a multiple
    // of four.
    for (int i = 0; i < 32 && bar * 8 + i < bars * 8; ++i) {
      if (notes[static_cast<size_t>(i)] < 0) continue;
      const int key = s.root + 12 + kScale[notes[static_cast<size_t>(i)]];
      const double at = (bar * 8 + i) * beat / 2;
      // An eighth note is half a beat; sounding for only 0.48 leaves a small gap, so repeated
      // notes stay distinct.
      t.Tone(at, beat * 0.48, Note(key), Note(key), s.lead, 0.28, 0.01, 0.25, 0.35);
    }
  }
}

}  // namespace

std::vector<uint8_t> MakeWave(const TPcm& pcm, int bits) {
  if (bits != 8 && bits != 16) throw std::invalid_argument("MakeWave: 8 or 16 bits");
  const uint32_t block = static_cast<uint32_t>(pcm.channels * bits / 8);
  // Counts whole frames, while the loop below writes every sample, so the sample count must be a
  // multiple of the channel count for the header to match.
  const uint32_t data_size = static_cast<uint32_t>(pcm.Frames()) * block;
  std::vector<uint8_t> out;
  PutTag(out, "RIFF");
  // The RIFF size leaves out its own 8-byte header: 4 bytes for WAVE, 24 for the format chunk and
  // 8 for the data header make 36. The padding byte counts here but not in the data chunk's own
  // size.
  Put32(out, 36 + data_size + (data_size & 1));
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 16);
  Put16(out, 1);
  Put16(out, static_cast<uint32_t>(pcm.channels));
  Put32(out, static_cast<uint32_t>(pcm.rate));
  Put32(out, static_cast<uint32_t>(pcm.rate) * block);
  Put16(out, block);
  Put16(out, static_cast<uint32_t>(bits));
  PutTag(out, "data");
  Put32(out, data_size);
  for (int16_t s : pcm.samples) {
    // 8-bit WAVE samples are unsigned around 128, unlike the signed 16-bit ones: -32768 becomes 0,
    // 0 becomes 128 and 32767 becomes 255.
    if (bits == 8)
      out.push_back(static_cast<uint8_t>((s >> 8) + 128));
    else
      Put16(out, static_cast<uint16_t>(s));
  }
  // RIFF chunks are padded to an even length; only 8-bit data can be odd here.
  if (data_size & 1) out.push_back(0);
  return out;
}

std::vector<uint8_t> EncodeOggVorbis(const TPcm& pcm, float quality) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, pcm.channels, pcm.rate, quality) != 0) {
    // Only the info structure exists at this point, so it is all that must be released before
    // throwing.
    vorbis_info_clear(&vi);
    throw std::runtime_error("vorbis encoder refused the format");
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 0x52503031);
  std::vector<uint8_t> out;
  // A page points into buffers owned by the stream, which later calls reuse, so its bytes are
  // copied out at once.
  auto append = [&](const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
  };
  ogg_packet header, comments, code;
  // The three header packets must come first and in this order, or no decoder can read the stream.
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &code);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &code);
  // Flushing closes the page even when it isn't full, so that the audio starts on a new page, as
  // Vorbis in Ogg requires.
  ogg_page page;
  while (ogg_stream_flush(&os, &page) != 0) append(page);

  // Takes every block the encoder has ready and passes it through bitrate management to the Ogg
  // stream. It must run after each vorbis_analysis_wrote; pages are written only once full, so a
  // remainder can stay behind in the stream.
  auto drain = [&]() {
    ogg_packet packet;
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &packet) == 1) {
        ogg_stream_packetin(&os, &packet);
        while (ogg_stream_pageout(&os, &page) != 0) append(page);
      }
    }
  };
  const size_t frames = pcm.Frames();
  constexpr size_t kBlock = 1024;
  for (size_t at = 0; at < frames; at += kBlock) {
    // The last block may be short: 2,500 frames are passed as 1024, 1024 and 452.
    const size_t n = std::min(kBlock, frames - at);
    float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
    // The encoder wants one float array per channel, so the interleaved samples are split and
    // scaled: 16384 becomes 0.5 and -32768 becomes -1.
    for (size_t i = 0; i < n; ++i)
      for (int c = 0; c < pcm.channels; ++c)
        buffer[c][i] = pcm.samples[(at + i) * static_cast<size_t>(pcm.channels) + static_cast<size_t>(c)] / 32768.0f;
    vorbis_analysis_wrote(&vd, static_cast<int>(n));
    drain();
  }
  // Zero frames tell the encoder that the input has ended. Only then does it release its last
  // blocks, so the drain and the final flush must follow.
  vorbis_analysis_wrote(&vd, 0);
  drain();
  while (ogg_stream_flush(&os, &page) != 0) append(page);
  ogg_stream_clear(&os);
  // The block and the encoder state refer to the info structure, so they are cleared before it.
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

TPcm DecodeOggVorbis(const std::vector<uint8_t>& file) {
  // The stream reads the caller's bytes in place. The const_cast only satisfies the function's
  // signature, since mode "rb" never writes.
  FILE* memory = fmemopen(const_cast<uint8_t*>(file.data()), file.size(), "rb");
  if (!memory) throw std::runtime_error("cannot open the Ogg data");
  OggVorbis_File vf;
  if (ov_open_callbacks(memory, &vf, nullptr, 0, OV_CALLBACKS_DEFAULT) < 0) {
    // After a failed open the file still belongs to this function; after a successful one ov_clear
    // closes it.
    std::fclose(memory);
    throw std::runtime_error("not an Ogg Vorbis file");
  }
  const vorbis_info* info = ov_info(&vf, -1);
  TPcm pcm;
  pcm.channels = info->channels;
  pcm.rate = static_cast<int>(info->rate);
  char buffer[8192];
  for (;;) {
    int section = 0;
    // Asks for little-endian, 2-byte, signed samples. The call may return fewer bytes than the
    // buffer holds, so only n counts.
    const long n = ov_read(&vf, buffer, sizeof buffer, 0, 2, 1, &section);
    // A hole is a gap in the data, after which decoding can continue.
    if (n == OV_HOLE) continue;
    if (n <= 0) break;
    // Joins the bytes low first on any host. Without the unsigned casts a low byte such as 0x80
    // would be sign-extended and spoil the high byte.
    for (long i = 0; i + 1 < n; i += 2)
      pcm.samples.push_back(static_cast<int16_t>(static_cast<uint8_t>(buffer[i]) | (static_cast<uint8_t>(buffer[i + 1]) << 8)));
  }
  ov_clear(&vf);  // closes the memory file
  return pcm;
}

std::vector<uint8_t> MakeMidi(const std::vector<TMidiNote>& notes, int program) {
  std::vector<uint8_t> track;
  // Writes a MIDI variable-length number: groups of 7 bits, highest first, with the top bit set on
  // all but the last byte. The groups come out lowest first, hence the reversal. 480 = 3 * 128 +
  // 96 gives 0x83 0x60. Five bytes are enough for 32 bits.
  auto delta = [&](uint32_t v) {
    uint8_t bytes[5];
    int n = 0;
    bytes[n++] = v & 0x7F;
    while ((v >>= 7) != 0) bytes[n++] = static_cast<uint8_t>(0x80 | (v & 0x7F));
    while (n > 0) track.push_back(bytes[--n]);
  };
  track.insert(track.end(), {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});  // 120 bpm
  track.insert(track.end(), {0x00, 0xC0, static_cast<uint8_t>(program & 0x7F)});
  for (const TMidiNote& n : notes) {
    // Each note starts the moment the previous one ends; its length is carried by the delta before
    // its note-off.
    delta(0);
    // Data bytes must stay below 0x80, or a reader would take them for status bytes; the masks
    // ensure that.
    track.insert(track.end(), {0x90, static_cast<uint8_t>(n.key & 0x7F), static_cast<uint8_t>(n.velocity & 0x7F)});
    delta(static_cast<uint32_t>(n.ticks));
    track.insert(track.end(), {0x80, static_cast<uint8_t>(n.key & 0x7F), 0x40});
  }
  track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
  std::vector<uint8_t> out;
  PutTag(out, "MThd");
  // Header length 6, format 0, one track, and 0x01E0 = 480 ticks per quarter.
  out.insert(out.end(), {0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0});
  PutTag(out, "MTrk");
  // The length precedes the track data, so the track is built first. MIDI stores it high byte
  // first, which rules out Put32.
  const uint32_t size = static_cast<uint32_t>(track.size());
  out.insert(out.end(), {static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16),
                         static_cast<uint8_t>(size >> 8), static_cast<uint8_t>(size)});
  out.insert(out.end(), track.begin(), track.end());
  return out;
}

TPcm SynthesizeEffect(const std::string& name) {
  const auto& effects = Effects();
  const auto it = effects.find(name);
  if (it == effects.end()) throw std::invalid_argument("no effect named " + name);
  TTrack t(22050, it->second.first);
  it->second.second(t);
  // Below half of full scale: the game starts effects over each other and
  // over the music, and their sum must stay inside the 16-bit range.
  return t.ToPcm(1, 0.45);
}

// Names come out in alphabetical order, the order of the map, and each is accepted by
// SynthesizeEffect.
std::vector<std::string> EffectNames() {
  std::vector<std::string> names;
  for (const auto& [name, effect] : Effects()) names.push_back(name);
  return names;
}

TPcm SynthesizeMusic(int track, double seconds) {
  const TStyle& s = StyleOf(track);
  const double beat = 60.0 / s.bpm;
  // Rounds to whole groups of four bars so that melody phrases and chord cycles end complete, with
  // one group as the minimum. At 120 bpm a bar takes 2 s, so 60 s is 7.5 groups, rounded to 8: 32
  // bars or 64 s.
  const int bars = std::max(4, static_cast<int>(std::lround(seconds / (4 * beat) / 4)) * 4);
  const double length = bars * 4 * beat;
  // The extra 1.6 s leaves room for the closing notes of 1.5 s.
  TTrack t(44100, length + 1.6);
  AddHarmony(t, s, beat, bars);
  AddDrums(t, beat, bars, s.seed);
  AddMelody(t, s, beat, bars);
  // Close on the tonic.
  t.Tone(length, 1.5, Note(s.root - 24), Note(s.root - 24), TWave::Triangle, 0.6, 0.005, 0.5);
  t.Tone(length, 1.5, Note(s.root + 12), Note(s.root + 12), s.lead, 0.25, 0.01, 0.5, 0.35);
  return t.ToPcm(2, 0.85);
}

TPcm Tone(double hz, double seconds, int rate, int channels, double amplitude) {
  TPcm pcm;
  pcm.channels = channels;
  pcm.rate = rate;
  const size_t frames = static_cast<size_t>(seconds * rate);
  for (size_t i = 0; i < frames; ++i) {
    // The amplitude is used as given, without scaling to a peak, so it must stay within the 16-bit
    // range.
    const auto v = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * kPi * hz * static_cast<double>(i) / rate)));
    for (int c = 0; c < channels; ++c) pcm.samples.push_back(v);
  }
  return pcm;
}

}  // namespace tools
