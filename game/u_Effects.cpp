/*
 * Runs one full-screen picture change at a time as a small state machine kept in the Transition
 * globals, not in TEffects. Start loads the incoming picture and arms a kind with a range of zero.
 * The first Draw after that fixes the start tick and the range, and later draws turn elapsed ticks
 * into a progress value that sets geometry or alpha. At the end of the range a wipe, turn or
 * cross-fade calls Finish, which hands the incoming texture to the current picture; a fade just
 * goes idle.
 */
#include "game/u_Effects.h"

#include <algorithm>
#include <cmath>

#include "engine/u_surface.h"
#include "engine/u_texture.h"
#include "game/u_Variables.h"
#include "platform/files.h"

TEffects* Effects = nullptr;
TByte TransitionKind;
TCardinal TransitionStart;
TCardinal TransitionDuration;
TCardinal TransitionRange;

namespace {

constexpr uint8_t kIdle = 0, kWipe = 1, kTurn = 2, kCrossFade = 3, kFade = 4, kStarting = 255;
constexpr D3DCOLOR kOpaque = 0xFFFFFFFF;
// Keep this in upper case: Start compares it with an upper-cased picture name.
const char* const kDefaultPicture = "DEFAULT.ZQG";

// The clamp comes before the shift because 256 shifted by 24 bits would drop out of the colour and
// turn full opacity into full transparency.
D3DCOLOR WhiteWithAlpha(long alpha) { return (static_cast<D3DCOLOR>(std::clamp(alpha, 0L, 255L)) << 24) | 0xFFFFFF; }

// Ties go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
long RoundHalfEven(double v) { return std::lrint(std::nearbyint(v)); }

// The picture records are reached through the game's globals; a slot that was
// never given one gets an empty picture.
TKVTexture& Picture(TKVTexture*& slot) {
  if (!slot) slot = new TKVTexture;
  return *slot;
}

// What a frame draws on: the engine's sprite engine, at the back buffer's size.
struct TTarget {
  TKVSpriteEngine* Sprites = nullptr;
  UINT Width = 0, Height = 0;
};

TTarget Target() {
  TTarget t;
  t.Sprites = ActiveSpriteEngine;
  // The size stays 0 x 0 without a device, and Sprites may be null, so code that draws through the
  // result tests Sprites first.
  if (!t.Sprites || !t.Sprites->Device) return t;
  IDirect3DSurface8* back = nullptr;
  D3DSURFACE_DESC desc;
  if (SUCCEEDED(t.Sprites->Device->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back)) && back &&
      SUCCEEDED(back->GetDesc(&desc))) {
    t.Width = desc.Width;
    t.Height = desc.Height;
  }
  // GetBackBuffer adds a reference to the surface; it is given back on success and failure alike,
  // or one would pile up per frame.
  SafeRelease(back);
  return t;
}

void FullScreen(const TTarget& t, const TKVTexture& picture, D3DCOLOR color) {
  if (t.Sprites)
    t.Sprites->DrawScaled(0, 0, static_cast<float>(t.Width), static_cast<float>(t.Height), picture, false, color);
}

// The result must not be zero for any kind, because a zero range means that the first frame is
// still to come.
uint32_t RangeOf(uint8_t kind) {
  switch (kind) {
    case kWipe: return std::max<uint32_t>(1, ScreenSetup.DesignHeight);  // a zero height would never end
    case kTurn: return 900;  // tenths of a degree
    default: return 255;     // alpha steps
  }
}

// The first frame fixes start and range; true when this call is it.
bool FirstFrame() {
  if (TransitionRange != 0u) return false;
  TransitionRange = RangeOf(TransitionKind);
  // The clock starts at the first drawn frame, so time spent loading in Start does not eat into
  // the duration.
  TransitionStart = static_cast<uint32_t>(FrameTime);
  return true;
}

// round(range / duration x elapsed); the tick difference wraps like the counter.
// A zero duration is over at once.
uint32_t Progress() {
  const uint32_t range = TransitionRange, duration = TransitionDuration;
  if (duration == 0) return range;
  const uint32_t elapsed = static_cast<uint32_t>(FrameTime) - static_cast<uint32_t>(TransitionStart);
  // Range 255, duration 1000 and 400 ticks elapsed give 102. The value may pass the range; callers
  // test for that.
  const double progress = std::nearbyint(static_cast<double>(range) / duration * elapsed);
  // A double beyond 32 bits has no defined conversion, so a very late frame saturates instead.
  return progress >= 4294967295.0 ? UINT32_MAX : static_cast<uint32_t>(progress);
}

RECT WholePicture(const TKVTexture& picture) { return RECT{0, 0, picture.Width, picture.Height}; }

}  // namespace

void TEffects::Start(const std::string& Name, uint8_t Kind, uint32_t Duration, uint8_t Sound, bool Force) {
  // Stored before the early returns, so it changes even when the picture request is dropped.
  this->Sound = Sound;
  // A fade ignores Name and Force and leaves both picture records alone.
  if (Kind == kFade) {
    TransitionKind = kFade;
    TransitionDuration = Duration;
    TransitionRange = 0;
    return;
  }
  // The name is updated at load time, not at the end of the transition, so asking again for a
  // picture that is still coming in is dropped and the running transition goes on.
  if (UpperCaseAscii(Name) == UpperCaseAscii(CurrentPictureName) && !Force) return;
  const std::string path = "GRAPHICS\\" + Name;
  if (FileExists(path)) {
    LoadTextureFromFile(path, 0, 1, Picture(NextPicture), 1, DataKey, false, true);
    CurrentPictureName = Name;
  } else {
    // Without the fallback picture there is nothing to change to.
    if (UpperCaseAscii(CurrentPictureName) == kDefaultPicture) return;
    if (!FileExists(std::string("GRAPHICS\\") + kDefaultPicture)) return;
    LoadTextureFromFile(std::string("GRAPHICS\\") + kDefaultPicture, 0, 1, Picture(NextPicture), 1, DataKey, false,
                        true);
    CurrentPictureName = kDefaultPicture;
  }
  if (Kind == kIdle || Kind > kFade) {  // a kind without a drawing exchanges at once
    // Finish exchanges nothing while idle, so a non-idle value has to be set before the call.
    TransitionKind = kStarting;
    Finish();
    return;
  }
  TransitionKind = Kind;
  TransitionDuration = Duration;
  TransitionRange = 0;
}

// Takes over the texture and size but leaves the next record as it is. A second call finds the
// kind idle and changes nothing.
void TEffects::Finish() {
  if (TransitionKind != kIdle) {
    TKVTexture& current = Picture(CurrentPicture);
    const TKVTexture& next = Picture(NextPicture);
    current.Texture = next.Texture;
    current.Width = next.Width;
    current.Height = next.Height;
  }
  TransitionKind = kIdle;
}

void TEffects::Draw(uint8_t A, uint8_t B, uint8_t C) {
  switch (static_cast<uint8_t>(TransitionKind)) {
    case kWipe: DrawWipe(); break;
    case kTurn: DrawTurn(A, B, C); break;
    case kCrossFade: DrawCrossFade(); break;
    case kFade: DrawFade(A, B); break;
    default: break;
  }
}

void TEffects::DrawWipe() {
  if (FirstFrame()) return;
  const uint32_t progress = Progress();
  if (progress >= TransitionRange) {
    Finish();
    return;
  }
  const TTarget t = Target();
  const TKVTexture& next = Picture(NextPicture);
  // The whole new picture goes down first. The strip drawn over it stretches one source row from
  // the top to the boundary, so the picture is uncovered from the bottom up. With picture and
  // design height 600, scale 1 and progress 150, source row 449 fills the top 450 lines.
  FullScreen(t, next, kOpaque);
  const double design_height = std::max<double>(1, ScreenSetup.DesignHeight);
  // The boundary row; never above the picture's first row, however short the picture.
  const long row = std::max(1L, next.Height - RoundHalfEven(next.Height * static_cast<double>(progress) / design_height));
  const RECT source{0, static_cast<LONG>(row - 1), next.Width, static_cast<LONG>(row)};
  const float width = static_cast<float>(RoundHalfEven(ScreenSetup.DesignWidth * static_cast<double>(ScaleX)));
  const float height = static_cast<float>(
      RoundHalfEven((static_cast<double>(ScreenSetup.DesignHeight) - progress) * static_cast<double>(ScaleY)));
  if (t.Sprites) t.Sprites->DrawPartScaled(0, 0, width, height, source, next, false, kOpaque);
}

void TEffects::DrawTurn(uint8_t A, uint8_t B, uint8_t C) {
  const TTarget t = Target();
  TKVTexture& current = Picture(CurrentPicture);
  TKVTexture& next = Picture(NextPicture);
  if (FirstFrame()) {
    FullScreen(t, current, kOpaque);
    return;
  }
  const uint32_t progress = Progress();
  // Without C the alpha is picked so that the turning picture is opaque in either branch below.
  // With C, progress 450 gives 128: an incoming picture is drawn at 128, an outgoing one at 127.
  const long alpha = C != 0 ? std::min(RoundHalfEven(progress * 255.0 / 900.0), 255L) : (B != 0 ? 0 : 255);
  if (progress >= 900) {
    Finish();
    return;
  }
  const uint16_t pivot_x = (A == 0 || A == 1) ? 0 : static_cast<uint16_t>(t.Width);
  const uint16_t pivot_y = (A == 0 || A == 2) ? 0 : static_cast<uint16_t>(t.Height);
  const float w = static_cast<float>(t.Width), h = static_cast<float>(t.Height);
  // Integer division moves the turn in whole degrees: progress 457 gives 45. The last angle drawn
  // is 89, since 900 has already finished above.
  const float degrees = static_cast<float>(progress / 10);
  if (!t.Sprites) return;
  // The still picture must be drawn first, as the turning one covers it. The current picture turns
  // from 0 towards 90 degrees, the next one from 90 towards 0.
  if (B != 0) {
    FullScreen(t, next, kOpaque);
    t.Sprites->DrawPartRotatedSigned(0, 0, w, h, WholePicture(current), current, degrees, pivot_x, pivot_y, 1, 0,
                                     false, WhiteWithAlpha(255 - alpha));
  } else {
    FullScreen(t, current, kOpaque);
    t.Sprites->DrawPartRotatedSigned(0, 0, w, h, WholePicture(next), next, 90 - degrees, pivot_x, pivot_y, 1, 0,
                                     false, WhiteWithAlpha(alpha));
  }
}

void TEffects::DrawCrossFade() {
  const TTarget t = Target();
  if (FirstFrame()) {
    FullScreen(t, Picture(CurrentPicture), kOpaque);
    return;
  }
  const uint32_t progress = Progress();
  if (progress >= 255) {
    Finish();
    return;
  }
  FullScreen(t, Picture(NextPicture), kOpaque);
  // The old picture lies on top and thins out over the opaque new one: progress 102 leaves it at
  // alpha 153.
  FullScreen(t, Picture(CurrentPicture), WhiteWithAlpha(255 - static_cast<long>(progress)));
}

void TEffects::DrawFade(uint8_t A, uint8_t B) {
  const TTarget t = Target();
  const TKVTexture& current = Picture(CurrentPicture);
  if (FirstFrame()) {
    if (B != 0) FullScreen(t, current, kOpaque);
    return;
  }
  const uint32_t progress = Progress();
  // An A below 255 ends the fade early: with A 128, progress 129 is already the end. A fade-in
  // still draws that last frame, a fade-out draws nothing.
  if (progress >= 255 || progress > A) {
    TransitionKind = kIdle;  // a fade exchanges no pictures
    if (B == 0) FullScreen(t, current, WhiteWithAlpha(std::min<long>(progress, 255)));
    return;
  }
  FullScreen(t, current, WhiteWithAlpha(B != 0 ? 255 - static_cast<long>(progress) : static_cast<long>(progress)));
}
