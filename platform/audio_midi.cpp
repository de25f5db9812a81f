// Standard MIDI files rendered through FluidSynth with the General MIDI
// soundfont into PCM at the mixer's rate, once, when the segment is downloaded.
#include <fluidsynth.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include "platform/audio_mixer.h"

namespace audio {

namespace {

// Longest rendering (ten minutes) and the tail left for released notes to fade out.
constexpr size_t kMaxMidiFrames = static_cast<size_t>(kMixerRate) * 600;
constexpr size_t kReleaseFrames = kMixerRate / 2;
constexpr int kBlock = 1024;

const char* FindSoundFont() {
  static const char* const candidates[] = {
      "/usr/share/sounds/sf2/TimGM6mb.sf2",
      "/usr/share/sounds/sf2/FluidR3_GM.sf2",
      "/usr/share/sounds/sf2/default-GM.sf2",
  };
  for (const char* path : candidates) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) return path;
  }
  return nullptr;
}

void QuietFluidSynth() {
  static bool done = false;
  if (done) return;
  done = true;
  for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
    fluid_set_log_function(level, nullptr, nullptr);
}

struct TFluid {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  fluid_player_t* player = nullptr;
  ~TFluid() {
    if (player) delete_fluid_player(player);
    if (synth) delete_fluid_synth(synth);
    if (settings) delete_fluid_settings(settings);
  }
};

bool RenderBlocks(TFluid& f, TPcmClip& clip, bool until_done, size_t frames_wanted) {
  float left[kBlock], right[kBlock];
  size_t rendered = 0;
  while (clip.FrameCount() < kMaxMidiFrames) {
    if (until_done && fluid_player_get_status(f.player) != FLUID_PLAYER_PLAYING) break;
    if (!until_done && rendered >= frames_wanted) break;
    if (fluid_synth_write_float(f.synth, kBlock, left, 0, 1, right, 0, 1) != FLUID_OK) return false;
    for (int i = 0; i < kBlock; ++i) {
      clip.Frames.push_back(left[i] * 32767.0f);
      clip.Frames.push_back(right[i] * 32767.0f);
    }
    rendered += kBlock;
  }
  return true;
}

// The player reports its end only once the reverb has died away; what lies
// below half a sample step after the last note is dropped.
void TrimTrailingSilence(TPcmClip& clip) {
  size_t end = clip.Frames.size();
  while (end > 0 && std::fabs(clip.Frames[end - 1]) < 0.5f) --end;
  clip.Frames.resize((end + 1) / 2 * 2);
}

}  // namespace

std::shared_ptr<TPcmClip> RenderStandardMidi(const uint8_t* data, size_t size) {
  if (data == nullptr || size < 14 || std::memcmp(data, "MThd", 4) != 0) return nullptr;
  const char* font = FindSoundFont();
  if (font == nullptr) return nullptr;
  QuietFluidSynth();
  TFluid f;
  f.settings = new_fluid_settings();
  if (f.settings == nullptr) return nullptr;
  fluid_settings_setnum(f.settings, "synth.sample-rate", kMixerRate);
  fluid_settings_setstr(f.settings, "player.timing-source", "sample");
  fluid_settings_setint(f.settings, "synth.lock-memory", 0);
  f.synth = new_fluid_synth(f.settings);
  if (f.synth == nullptr || fluid_synth_sfload(f.synth, font, 1) == FLUID_FAILED) return nullptr;
  f.player = new_fluid_player(f.synth);
  if (f.player == nullptr || fluid_player_add_mem(f.player, data, size) != FLUID_OK) return nullptr;
  if (fluid_player_play(f.player) != FLUID_OK) return nullptr;
  auto clip = std::make_shared<TPcmClip>();
  clip->Rate = kMixerRate;
  if (!RenderBlocks(f, *clip, true, 0) || !RenderBlocks(f, *clip, false, kReleaseFrames)) return nullptr;
  TrimTrailingSilence(*clip);
  return clip;
}

}  // namespace audio
