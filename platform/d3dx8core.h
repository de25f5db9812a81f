// D3DX sprite and font services over any Direct3D device.
#pragma once

#include "platform/d3d8.h"
#include "platform/d3dx8.h"
#include "platform/wingdi.h"

// Draws textured screen rectangles. A batch runs from Begin to End: Begin
// keeps the device's states and sets its own (alpha blending, no depth test,
// no culling, no lighting, texture x colour), End puts the kept states back.
// A Draw outside a batch makes a batch of its own.
class ID3DXSprite : public IUnknown {
 public:
  virtual HRESULT GetDevice(IDirect3DDevice8** Device) = 0;
  virtual HRESULT Begin() = 0;
  // The source rectangle (the whole texture for nullptr) scaled by Scaling,
  // turned by Rotation radians (clockwise on the screen, whose y runs down)
  // about RotationCenter (in scaled pixels from the rectangle's top-left
  // corner), then moved by Translation; each texel multiplied by Color.
  virtual HRESULT Draw(IDirect3DTexture8* SrcTexture, const RECT* SrcRect, const D3DXVECTOR2* Scaling,
                       const D3DXVECTOR2* RotationCenter, float Rotation, const D3DXVECTOR2* Translation,
                       D3DCOLOR Color) = 0;
  // The source rectangle's pixel corners transformed by Transform.
  virtual HRESULT DrawTransform(IDirect3DTexture8* SrcTexture, const RECT* SrcRect, const D3DXMATRIX* Transform,
                                D3DCOLOR Color) = 0;
  virtual HRESULT End() = 0;
  virtual HRESULT OnLostDevice() = 0;
  virtual HRESULT OnResetDevice() = 0;
};

HRESULT D3DXCreateSprite(IDirect3DDevice8* Device, ID3DXSprite** Sprite);

// Draws lines of CP1252 text with a system font.
class ID3DXFont : public IUnknown {
 public:
  virtual HRESULT GetDevice(IDirect3DDevice8** Device) = 0;
  virtual HRESULT Begin() = 0;
  // Draws Count characters (-1: up to the terminating zero) with the top-left
  // corner at Rect's left and top; Format is not looked at. Returns the height
  // of the text drawn in pixels, 0 on failure.
  virtual int DrawTextA(const char* Text, int Count, RECT* Rect, DWORD Format, D3DCOLOR Color) = 0;
  virtual HRESULT End() = 0;
  virtual HRESULT OnLostDevice() = 0;
  virtual HRESULT OnResetDevice() = 0;
};

HRESULT D3DXCreateFont(IDirect3DDevice8* Device, HFONT Font, ID3DXFont** Out);
