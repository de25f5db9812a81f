// Fakes of the services the machine rules call, and a frame driver that runs
// a state machine the way the play screen does: advance the clock, take the
// previous poll's key flags, poll, one state-machine step, let the counters
// catch up, clear the click flags.
#pragma once

#include <array>
#include <functional>
#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "game/u_MainGame.h"

namespace testing_support {

class FakeClock : public IGameClock {
 public:
  float Elapsed = 0.02f;
  float ElapsedTime() override { return Elapsed; }
};

// Keys and buttons the test holds down; the rules see them from the last poll.
class FakeInput : public IGameInput {
 public:
  void Press(uint8_t key) { live_keys_.insert(key); }
  void Release(uint8_t key) { live_keys_.erase(key); }
  void PressButton(uint8_t button) { live_buttons_.at(button) = true; }
  void ReleaseButton(uint8_t button) { live_buttons_.at(button) = false; }
  void ReleaseAll();
  int Polls = 0;

  void Update() override;
  bool IsKeyDown(uint8_t key) override { return polled_keys_.count(key) != 0; }
  bool IsMouseButtonDown(uint8_t button) override { return polled_buttons_.at(button); }

 private:
  std::set<uint8_t> live_keys_, polled_keys_;
  std::array<bool, 8> live_buttons_{}, polled_buttons_{};
};

// Records every call; a slot plays from PlaySound until StopSound.
class RecordingSound : public IGameSound {
 public:
  enum class Kind { Play, Stop, Repeats, Frequency };
  struct Event {
    Kind What;
    int Slot;
    int Value;  // flags, repeats or frequency
  };
  std::vector<Event> Events;
  std::set<int> Playing;

  void PlaySound(uint32_t flags, int slot) override;
  void StopSound(int slot) override;
  bool IsSoundPlaying(int slot) override { return Playing.count(slot) != 0; }
  void SetSoundRepeats(int repeats, int slot) override;
  void SetSoundFrequency(int frequency, int slot) override;

  // How often machine sound n (slot n + 8) was played / stopped.
  int Plays(int machineSound) const;
  int Stops(int machineSound) const;
  // The frequencies set on machine sound n, in order.
  std::vector<int> Frequencies(int machineSound) const;
  void Clear() { Events.clear(); }
};

class RecordingScene : public IGameScene {
 public:
  std::vector<std::pair<int, float>> Frames;  // model, frame
  std::vector<D3DMATRIX> TextureTransforms;
  void SetModelFrame(int model, float frame) override { Frames.emplace_back(model, frame); }
  void SetTextureTransform(const D3DMATRIX& m) override { TextureTransforms.push_back(m); }
};

class FakeTexts : public IGameTexts {
 public:
  int StatusUpdates = 0;
  int HelpSets = 0;
  bool HelpShown = false;
  std::vector<std::tuple<std::string, std::string, std::string>> Layouts;

  void UpdateStatusTexts() override {
    ++StatusUpdates;
    HelpShown = false;
  }
  void SetHelpTexts() override {
    ++HelpSets;
    HelpShown = true;
  }
  bool HelpTextsShown() override { return HelpShown; }
  void LayoutItems(const std::string& s, const std::string& y, const std::string& a) override {
    Layouts.emplace_back(s, y, a);
  }
};

// The credit digit display of a jackpot machine: steps of 10000, 1000, 100 and
// 10 cents every 80 ms (150 ms while paying out, one coin per step), the last
// step lands on the target.
class DigitDisplayCounters : public ICounterStepper {
 public:
  void StepCounters() override;
};

// Settles every counter at once.
class InstantCounters : public ICounterStepper {
 public:
  void StepCounters() override;
};

// Installs fakes as the game's services for one test and resets the game's
// globals; restores the previous services afterwards.
class GameFixture {
 public:
  GameFixture();
  ~GameFixture();
  GameFixture(const GameFixture&) = delete;
  GameFixture& operator=(const GameFixture&) = delete;

  // One frame of the play screen, `ms` milliseconds after the last one.
  void Frame(uint32_t ms = 20);
  // The reel drawing's part: a standing reel's stop bounce swings out, one
  // half-swing per frame.
  static void SettleBounces();
  // Frames until PlayState is `state` (true) or `maxFrames` passed (false).
  bool RunUntilState(int state, int maxFrames = 20000, uint32_t ms = 20);
  // Frames while PlayState is `state`.
  bool RunWhileState(int state, int maxFrames = 20000, uint32_t ms = 20);
  // The states entered so far, in order (each change recorded once).
  std::vector<int> States;
  void ClearStates() { States.assign(1, GameState.PlayState); }

  TMainGame Game;
  FakeClock Clock;
  FakeInput Input;
  RecordingSound Sound;
  RecordingScene Scene;
  FakeTexts Texts;
  DigitDisplayCounters Counters;
  // The state machine one frame runs; the jackpot machine unless a test says otherwise.
  std::function<void()> StepMachine;

 private:
  TGameServices previous_;
};

// A generator state whose next draw Random(range) returns `value`: tests
// script a random decision by setting RandSeed just before it is drawn.
uint32_t SeedForNextDraw(uint32_t range, uint32_t value);

// Resets every global the rules touch to its start value (zero, empty).
void ResetGameGlobals();

}  // namespace testing_support
