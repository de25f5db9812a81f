// The system font as the Parts make it: a face name, a height and a weight.
// Every face is drawn with DejaVu Sans, the system's sans-serif face.
#pragma once

#include <string>

#include "platform/d3d8.h"

struct TPlatformFont {
  int Height = 0;  // negative: character height in pixels; positive: cell height; 0: 12 px
  int Weight = 0;  // 0 default, 400 normal, 700 bold
  bool Italic = false;
  std::string FaceName;
};
using HFONT = TPlatformFont*;

constexpr int FW_DONTCARE = 0;
constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;
constexpr DWORD ANSI_CHARSET = 0;
constexpr DWORD DEFAULT_CHARSET = 1;

HFONT CreateFont(int Height, int Width, int Escapement, int Orientation, int Weight, DWORD Italic,
                 DWORD Underline, DWORD StrikeOut, DWORD CharSet, DWORD OutputPrecision, DWORD ClipPrecision,
                 DWORD Quality, DWORD PitchAndFamily, const char* FaceName);
BOOL DeleteObject(HFONT Font);
