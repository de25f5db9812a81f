// The pre-transformed vertex of screen-space drawing (the brightness overlay).
#pragma once

#include "platform/d3d8.h"

constexpr DWORD D3DFVF_SCREENVERTEX = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;  // $144

struct TScreenVertex {
  float x, y, z, rhw;
  D3DCOLOR color;  // ARGB
  float tu, tv;
};
static_assert(sizeof(TScreenVertex) == 28);

TScreenVertex MakeScreenVertex(float X, float Y, float Z, float Rhw, D3DCOLOR Color, float Tu, float Tv);
