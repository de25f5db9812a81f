// 2D drawing: a texture's picture drawn whole or in part, at its own size,
// scaled or rotated, through the D3DX sprite. X and Y are the screen pixels of
// the top-left corner; Color modulates every texel ($FFFFFFFF draws the
// picture unchanged). Every drawing call does nothing while Sprite is nil or
// the texture is empty.
#pragma once

#include <cstdint>

#include "engine/u_texture.h"
#include "platform/d3dx8core.h"

class TKVSpriteEngine {
 public:
  TKVSpriteEngine() = default;
  ~TKVSpriteEngine();
  TKVSpriteEngine(const TKVSpriteEngine&) = delete;
  TKVSpriteEngine& operator=(const TKVSpriteEngine&) = delete;

  // Keeps the device and creates the sprite on it; a failure leaves Sprite nil.
  void Init(IDirect3DDevice8* Device);
  void Release();
  void BeginDraw();
  void EndDraw();
  void OnLostDevice();
  void OnResetDevice();

  void Draw(uint16_t X, uint16_t Y, const TKVTexture& Texture, D3DCOLOR Color);
  // AsFactors: Sx, Sy are scale factors; otherwise the target width and height in pixels.
  void DrawScaled(uint16_t X, uint16_t Y, float Sx, float Sy, const TKVTexture& Texture, bool AsFactors,
                  D3DCOLOR Color);
  void DrawPart(uint16_t X, uint16_t Y, const RECT& SrcRect, const TKVTexture& Texture, D3DCOLOR Color);
  void DrawPartScaled(uint16_t X, uint16_t Y, float Sx, float Sy, const RECT& SrcRect, const TKVTexture& Texture,
                      bool AsFactors, D3DCOLOR Color);
  // As DrawPartScaled, turned by Angle degrees counter-clockwise on the screen
  // about CenterX, CenterY (scaled pixels from the top-left corner).
  void DrawPartRotated(uint16_t X, uint16_t Y, float Sx, float Sy, const RECT& SrcRect, const TKVTexture& Texture,
                       float Angle, uint16_t CenterX, uint16_t CenterY, bool AsFactors, D3DCOLOR Color);
  // As DrawPartRotated with both scale factors multiplied by Factor (-1 mirrors).
  void DrawPartRotatedSigned(uint16_t X, uint16_t Y, float Sx, float Sy, const RECT& SrcRect,
                             const TKVTexture& Texture, float Angle, uint16_t CenterX, uint16_t CenterY,
                             int8_t Factor, uint8_t Unused, bool AsFactors, D3DCOLOR Color);

  ID3DXSprite* Sprite = nullptr;
  IDirect3DDevice8* Device = nullptr;

 private:
  void Place(const TKVTexture& Texture, const RECT* SrcRect, float Fx, float Fy, float Radians, float Cx, float Cy,
             uint16_t X, uint16_t Y, D3DCOLOR Color);
};

// The sprite engine last set up with Init (the engine's), nil after its Release.
extern TKVSpriteEngine* ActiveSpriteEngine;
