// Pictures: a data file read whole, unscrambled in memory and decoded into a
// managed texture (which survives a device reset).
#pragma once

#include <cstdint>
#include <string>

#include "platform/d3d8.h"
#include "platform/rtl.h"

// A loaded picture. Copies share the texture; loading into a record releases
// only that record's reference.
class TKVTexture {
 public:
  int Width = 0;   // of the source image, not of the texture
  int Height = 0;
  D3DFORMAT Format = D3DFMT_UNKNOWN;  // of the source image
  TComRef<IDirect3DTexture8> Texture;  // empty when nothing is loaded
};

// The device pictures are created on: the engine's, set when it creates its
// device objects and cleared when it releases them.
extern IDirect3DDevice8* TextureDevice;

// HRESULT of a picture file that does not exist or cannot be read.
constexpr HRESULT E_PICTURE_FILE_MISSING = static_cast<HRESULT>(0x80070002u);  // "file not found"

// Reads FileName (a DATAS path), unscrambles it (Direction 1; 0 scrambles)
// with Key, or with the key derived from the name when KeyFromName, and
// loads it. A missing file returns E_PICTURE_FILE_MISSING and leaves Texture
// as it was; never raises for a missing or undecodable file.
HRESULT LoadTextureFromFile(const std::string& FileName, D3DCOLOR ColorKey, uint32_t MipLevels, TKVTexture& Texture,
                            uint8_t Direction, int32_t Key, bool TableMode, bool KeyFromName);
// Decodes Size bytes from the stream's position. The old texture is released
// first; on failure Texture has none (its sizes stay) and the code is returned.
// MipLevels 0 makes the full chain.
HRESULT LoadTextureFromStream(TMemoryStream& Stream, int Size, D3DCOLOR ColorKey, uint32_t MipLevels,
                              TKVTexture& Texture);
