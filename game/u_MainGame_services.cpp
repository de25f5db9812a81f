// The engine's input and sound engines behind the rules' service interfaces.
#include "engine/u_input.h"
#include "engine/u_music.h"
#include "game/u_MainGame.h"

// Without an input engine the update does nothing.
void TInputEngineService::Update() {
  if (input_) input_->Update();
}

// A missing input engine reads as a key that is not pressed.
bool TInputEngineService::IsKeyDown(uint8_t key) { return input_ && input_->IsKeyDown(key); }

bool TInputEngineService::IsMouseButtonDown(uint8_t button) {
  return input_ && input_->IsMouseButtonDown(button);
}

// MusicEngine is tested on each call, so without one the machines simply play silently.
void TMusicEngineSoundService::PlaySound(uint32_t flags, int slot) {
  if (MusicEngine) MusicEngine->PlaySound(flags, slot, nullptr);
}

void TMusicEngineSoundService::StopSound(int slot) {
  if (MusicEngine) MusicEngine->StopSound(slot);
}

bool TMusicEngineSoundService::IsSoundPlaying(int slot) {
  return MusicEngine && MusicEngine->IsSoundPlaying(slot);
}

void TMusicEngineSoundService::SetSoundRepeats(int repeats, int slot) {
  if (MusicEngine) MusicEngine->SetSoundRepeats(static_cast<DWORD>(repeats), slot);
}

void TMusicEngineSoundService::SetSoundFrequency(int frequency, int slot) {
  // Zero and negative frequencies are dropped, since the cast to the unsigned DWORD would make a
  // negative one huge.
  if (MusicEngine && frequency > 0) MusicEngine->SetSoundFrequency(static_cast<DWORD>(frequency), slot);
}
