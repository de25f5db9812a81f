/*
 * Draws text with a D3DX font made from a system font; Init creates it, and without it drawing and
 * the device-loss calls do nothing.
 */
#include "engine/u_font.h"

TSimpleFont::~TSimpleFont() { Release(); }

void TSimpleFont::Init(IDirect3DDevice8* Device) {
  // Lets Init run again without leaking the earlier font and device reference.
  Release();
  if (!Device) return;
  // This reference is given back in Release, even when making the font fails.
  Device->AddRef();
  this->Device = Device;
  HFONT system_font = CreateFont(Height, 0, 0, 0, FW_DONTCARE, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, FaceName.c_str());
  if (FAILED(D3DXCreateFont(Device, system_font, &Font))) Font = nullptr;
  DeleteObject(system_font);
}

void TSimpleFont::DrawText(int X, int Y, const std::string& Text, D3DCOLOR Color) {
  if (!Font) return;
  RECT rect{X, Y, -1, -1};
  Font->Begin();
  Font->DrawTextA(Text.c_str(), -1, &rect, 0, Color);
  Font->End();
}

void TSimpleFont::OnLostDevice() {
  if (Font) Font->OnLostDevice();
}

void TSimpleFont::OnResetDevice() {
  if (Font) Font->OnResetDevice();
}

void TSimpleFont::Release() {
  SafeRelease(Font);
  SafeRelease(Device);
}
