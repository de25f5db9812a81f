/*
 * Wraps the D3DX sprite so that pictures can be drawn in screen pixels. Init takes a reference on
 * the device and makes the sprite, and Release gives both back. The drawing methods differ only in
 * how they work out source rectangle, scale and angle; all of them end in Place, which makes the
 * one sprite call. Draws belong between BeginDraw and EndDraw.
 */
#include "engine/u_surface.h"

TKVSpriteEngine* ActiveSpriteEngine = nullptr;

TKVSpriteEngine::~TKVSpriteEngine() { Release(); }

void TKVSpriteEngine::Init(IDirect3DDevice8* Device) {
  // Releasing first lets Init run again without leaking the earlier sprite and device; a null
  // Device therefore just empties the engine.
  Release();
  if (!Device) return;
  Device->AddRef();
  this->Device = Device;
  // Even without a sprite the device reference is kept and this engine becomes the active one.
  if (FAILED(D3DXCreateSprite(Device, &Sprite))) Sprite = nullptr;
  ActiveSpriteEngine = this;
}

void TKVSpriteEngine::Release() {
  SafeRelease(Sprite);
  SafeRelease(Device);
  // Cleared only while it still points here, so releasing an older engine leaves a newer one
  // active.
  if (ActiveSpriteEngine == this) ActiveSpriteEngine = nullptr;
}

void TKVSpriteEngine::BeginDraw() {
  if (Sprite) Sprite->Begin();
}

void TKVSpriteEngine::EndDraw() {
  if (Sprite) Sprite->End();
}

void TKVSpriteEngine::OnLostDevice() {
  if (Sprite) Sprite->OnLostDevice();
}

void TKVSpriteEngine::OnResetDevice() {
  if (Sprite) Sprite->OnResetDevice();
}

void TKVSpriteEngine::Place(const TKVTexture& Texture, const RECT* SrcRect, float Fx, float Fy, float Radians,
                            float Cx, float Cy, uint16_t X, uint16_t Y, D3DCOLOR Color) {
  if (!Sprite || !Texture.Texture) return;
  // The sprite scales first, then turns about center, then translates, which is why center counts
  // in scaled pixels.
  const D3DXVECTOR2 scaling(Fx, Fy), center(Cx, Cy), translation(X, Y);
  Sprite->Draw(Texture.Texture.Get(), SrcRect, &scaling, &center, Radians, &translation, Color);
}

namespace {

// Turns a target size into a factor: 160 pixels from a 64-pixel extent give 2.5. A zero extent
// gives 0 instead of a division by zero.
float ScaleFactor(float Size, bool AsFactors, long Extent) {
  if (AsFactors) return Size;
  return Extent != 0 ? Size / static_cast<float>(Extent) : 0.0f;
}

}  // namespace

void TKVSpriteEngine::Draw(uint16_t X, uint16_t Y, const TKVTexture& Texture, D3DCOLOR Color) {
  Place(Texture, nullptr, 1, 1, 0, 0, 0, X, Y, Color);
}

void TKVSpriteEngine::DrawScaled(uint16_t X, uint16_t Y, float Sx, float Sy, const TKVTexture& Texture,
                                 bool AsFactors, D3DCOLOR Color) {
  Place(Texture, nullptr, ScaleFactor(Sx, AsFactors, Texture.Width), ScaleFactor(Sy, AsFactors, Texture.Height), 0, 0, 0, X, Y,
        Color);
}

void TKVSpriteEngine::DrawPart(uint16_t X, uint16_t Y, const RECT& SrcRect, const TKVTexture& Texture,
                               D3DCOLOR Color) {
  Place(Texture, &SrcRect, 1, 1, 0, 0, 0, X, Y, Color);
}

void TKVSpriteEngine::DrawPartScaled(uint16_t X, uint16_t Y, float Sx, float Sy, const RECT& SrcRect,
                                     const TKVTexture& Texture, bool AsFactors, D3DCOLOR Color) {
  Place(Texture, &SrcRect, ScaleFactor(Sx, AsFactors, SrcRect.right - SrcRect.left),
        ScaleFactor(Sy, AsFactors, SrcRect.bottom - SrcRect.top), 0, 0, 0, X, Y, Color);
}

void TKVSpriteEngine::DrawPartRotated(uint16_t X, uint16_t Y, float Sx, float Sy, const RECT& SrcRect,
                                      const TKVTexture& Texture, float Angle, uint16_t CenterX, uint16_t CenterY,
                                      bool AsFactors, D3DCOLOR Color) {
  DrawPartRotatedSigned(X, Y, Sx, Sy, SrcRect, Texture, Angle, CenterX, CenterY, 1, 0, AsFactors, Color);
}

void TKVSpriteEngine::DrawPartRotatedSigned(uint16_t X, uint16_t Y, float Sx, float Sy, const RECT& SrcRect,
                                            const TKVTexture& Texture, float Angle, uint16_t CenterX,
                                            uint16_t CenterY, int8_t Factor, uint8_t, bool AsFactors,
                                            D3DCOLOR Color) {
  const float fx = ScaleFactor(Sx, AsFactors, SrcRect.right - SrcRect.left) * Factor;
  const float fy = ScaleFactor(Sy, AsFactors, SrcRect.bottom - SrcRect.top) * Factor;
  // With y growing downwards a positive angle turns clockwise, so the sign is flipped: 90 degrees
  // become about -1.571 radians.
  Place(Texture, &SrcRect, fx, fy, D3DXToRadian(-Angle), CenterX, CenterY, X, Y, Color);
}
