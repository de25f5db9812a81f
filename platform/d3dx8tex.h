// D3DX texture services: a texture created from an image file held in memory.
#pragma once

#include "platform/d3d8.h"

constexpr UINT D3DX_DEFAULT = 0xFFFFFFFFu;
constexpr HRESULT D3DXERR_INVALIDDATA = static_cast<HRESULT>(0x88760B59u);

using D3DXIMAGE_FILEFORMAT = uint32_t;
constexpr D3DXIMAGE_FILEFORMAT D3DXIFF_BMP = 0;
constexpr D3DXIMAGE_FILEFORMAT D3DXIFF_JPG = 1;
constexpr D3DXIMAGE_FILEFORMAT D3DXIFF_TGA = 2;
constexpr D3DXIMAGE_FILEFORMAT D3DXIFF_PNG = 3;

struct D3DXIMAGE_INFO {
  UINT Width = 0;
  UINT Height = 0;
  UINT Depth = 1;
  UINT MipLevels = 1;
  D3DFORMAT Format = D3DFMT_UNKNOWN;  // of the image: A8R8G8B8 with alpha, else R8G8B8
  D3DRESOURCETYPE ResourceType = D3DRTYPE_TEXTURE;
  D3DXIMAGE_FILEFORMAT ImageFileFormat = D3DXIFF_PNG;
};

struct PALETTEENTRY {
  BYTE peRed = 0, peGreen = 0, peBlue = 0, peFlags = 0;
};

// Decodes a PNG, JPEG, BMP or TGA image and creates a texture from it.
// Width, Height D3DX_DEFAULT (or 0): the image's own size, kept as it is (no
// rounding to powers of two). MipLevels 0 or D3DX_DEFAULT: the full chain,
// each level a box-filtered half of the one before. Format D3DFMT_UNKNOWN:
// A8R8G8B8 for an image with alpha or with a colour key, else X8R8G8B8.
// ColorKey non-zero: opaque pixels of that colour become transparent black.
// Filter and MipFilter are accepted and the box filter used for every level.
// D3DXERR_INVALIDDATA for data that is no image; *Texture is nullptr on failure.
HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice8* Device, const void* SrcData, UINT SrcDataSize,
                                            UINT Width, UINT Height, UINT MipLevels, DWORD Usage, D3DFORMAT Format,
                                            D3DPOOL Pool, DWORD Filter, DWORD MipFilter, D3DCOLOR ColorKey,
                                            D3DXIMAGE_INFO* SrcInfo, PALETTEENTRY* Palette,
                                            IDirect3DTexture8** Texture);
