// Demo sounds and music: the menu sounds SOUNDS\X.ZQV and S0..S5, the
// fallback SOUNDS\X\0.ZQV, sixteen sounds per demo machine and the music
// tracks MUSIC\<n>.OGG with their titles in MUSIC.TXT (one block per language).
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/lib/datafiles.h"
#include "tools/lib/demo_steps.h"
#include "tools/lib/sound_synth.h"

namespace {

// Slot 1 and the six menu sounds (slots 2..7): high score, hover, click,
// disabled click, language page, spare, main menu.
const char* const kMenuSounds[] = {"select", "click", "select", "denied", "swoosh", "chime", "whoosh"};

// Machine sounds 0..15 by their use in the machines' rules.
const char* const kMachineSounds[16] = {
    "reelstop",  // 0 a reel stops
    "reelrun",   // 1 reels running (looped)
    "count",     // 2 count-up step
    "nudge",     // 3 a nudge lands
    "lever",     // 4 game start
    "coin",      // 5 coin inserted
    "win",       // 6 a win
    "button",    // 7 hold and nudge buttons
    "jackpot",   // 8 jackpot (looped)
    "reelstart", // 9 a reel starts
    "risktick",  // 10 risk blink, pitched by the ladder step
    "riskwin",   // 11 risk won, win collected
    "risklose",  // 12 risk lost
    "bonusloop", // 13 nudge and bonus loop
    "tick",      // 14 counting tick
    "stepup",    // 15 risk step up
};

struct TMusicTrack {
  double seconds;
  const char* english;
  const char* german;
};
const TMusicTrack kTracks[] = {
    {24.0, "PARADE SWING", "PARADE SCHWUNG"},
    {28.0, "NEON NIGHTS", "NEON N\xC4" "CHTE"},
};

std::vector<uint8_t> EffectWave(const std::string& name) { return tools::MakeWave(tools::SynthesizeEffect(name)); }

// The machine names are those of the demo machine definitions (Machines\<name>.txt).
std::vector<std::string> MachineNames(const std::filesystem::path& source) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& folder : std::filesystem::directory_iterator(source, ec)) {
    std::string lower = folder.path().filename().string();
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (!folder.is_directory() || lower != "machines") continue;
    for (const auto& file : std::filesystem::directory_iterator(folder.path(), ec)) {
      std::string ext = file.path().extension().string();
      std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
      if (file.is_regular_file() && ext == ".txt") names.push_back(file.path().stem().string());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

void WriteSounds(const tools::DemoContext& c) {
  tools::WriteScrambled(c.target, "SOUNDS\\X.ZQV", EffectWave(kMenuSounds[0]), c.data_key);
  for (int k = 0; k < 6; ++k)
    tools::WriteScrambled(c.target, "SOUNDS\\S" + std::to_string(k) + ".ZQV", EffectWave(kMenuSounds[k + 1]),
                          c.data_key);
  tools::WriteScrambled(c.target, "SOUNDS\\X\\0.ZQV", EffectWave("beep"), c.data_key);
  for (const std::string& machine : MachineNames(c.source))
    for (int n = 0; n < 16; ++n)
      tools::WriteScrambled(c.target, "SOUNDS\\" + machine + "\\" + std::to_string(n) + ".ZQV",
                            EffectWave(kMachineSounds[n]), c.data_key);
}

void WriteMusic(const tools::DemoContext& c) {
  TStringList titles;
  for (const auto& track : kTracks) titles.push_back(track.english);
  for (const auto& track : kTracks) titles.push_back(track.german);
  for (size_t n = 0; n < std::size(kTracks); ++n) {
    const tools::TPcm pcm = tools::SynthesizeMusic(static_cast<int>(n), kTracks[n].seconds);
    tools::WriteScrambled(c.target, "MUSIC\\" + std::to_string(n) + ".OGG", tools::EncodeOggVorbis(pcm, 0.2f),
                          c.data_key);
  }
  tools::WriteScrambledLines(c.target, "MUSIC.TXT", titles, c.data_key);
}

const bool registered_sounds = tools::RegisterDemoStep(300, "sounds", WriteSounds);
const bool registered_music = tools::RegisterDemoStep(310, "music", WriteMusic);

}  // namespace
