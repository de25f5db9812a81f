// Full-screen picture transitions: a wipe, a turn about a screen corner, a
// cross-fade or a fade. Start loads the new picture and chooses the kind and
// the duration; Draw draws one frame (inside the caller's sprite batch); when
// the time is up the new picture becomes the current one (Finish).
#pragma once

#include <cstdint>
#include <string>

#include "platform/rtl.h"

class TEffects {
 public:
  // Kind 0 exchanges the pictures at once, 1 wipe, 2 turn, 3 cross-fade,
  // 4 fade of the current picture (nothing is loaded). Duration in ms.
  void Start(const std::string& Name, uint8_t Kind, uint32_t Duration, uint8_t Sound, bool Force);
  // A, B, C by kind: turn: corner (0 top left, 1 bottom left, 2 top right,
  // else bottom right), B non-zero the current picture turns away, C non-zero
  // alpha follows the angle; fade: A the last progress shown, B non-zero fades out.
  void Draw(uint8_t A, uint8_t B, uint8_t C);
  void Finish();

  // The sound number given to the last Start; callers play slot Sound + 1.
  TByte Sound;

 private:
  void DrawWipe();
  void DrawTurn(uint8_t A, uint8_t B, uint8_t C);
  void DrawCrossFade();
  void DrawFade(uint8_t A, uint8_t B);
};

extern TEffects* Effects;
extern TByte TransitionKind;        // 0 idle, 1..4 running, 255 only inside Start
extern TCardinal TransitionStart;   // FrameTime of the first drawn frame
extern TCardinal TransitionDuration;
extern TCardinal TransitionRange;   // progress at which it ends; 0 = first frame not drawn yet
