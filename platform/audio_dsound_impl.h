// Factories shared by the DirectSound and DirectMusic stand-ins.
#pragma once

#include <memory>

#include "platform/audio_dsound.h"
#include "platform/audio_mixer.h"

namespace audio {

std::shared_ptr<IDirectSound> CreateDirectSound();
std::shared_ptr<IDirectSoundBuffer8> CreatePathBuffer(std::shared_ptr<TPathState> path);

}  // namespace audio
