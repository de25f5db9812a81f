// The frames-per-second text: a system font drawn through D3DX.
#pragma once

#include <string>

#include "platform/d3dx8core.h"

class TSimpleFont {
 public:
  TSimpleFont() = default;
  ~TSimpleFont();
  TSimpleFont(const TSimpleFont&) = delete;
  TSimpleFont& operator=(const TSimpleFont&) = delete;

  // Keeps the device and makes the font of Height with the face FaceName;
  // a failure leaves Font nil.
  void Init(IDirect3DDevice8* Device);
  // Text (CP1252) with its top-left corner at X, Y.
  void DrawText(int X, int Y, const std::string& Text, D3DCOLOR Color);
  void OnLostDevice();
  void OnResetDevice();
  void Release();

  ID3DXFont* Font = nullptr;
  IDirect3DDevice8* Device = nullptr;
  std::string FaceName = "Verdana";
  int Height = -12;  // a character height of 12 pixels
};
