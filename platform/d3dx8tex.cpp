/*
 * Turns an image file held in memory into a 32-bit texture with its mip levels. The file is
 * decoded, repacked as ARGB with the colour key made transparent, and written to level 0; each
 * further level is averaged from the one before, so they must be made in order. The caller
 * receives the texture only once every level has been written; a failure on the way releases it.
 */
#include "platform/d3dx8tex.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/image.h"

namespace {

// 32-bit ARGB pixels, row by row.
struct TLevel {
  UINT Width = 0, Height = 0;
  std::vector<uint32_t> Argb;
};

// Image bytes run red, green, blue, alpha. The key is compared with alpha included, so 0xFFFF00FF
// matches only opaque magenta; a key of 0 means none. Matches become transparent black before
// smaller levels are averaged.
TLevel LevelFromImage(const TImage& image, D3DCOLOR color_key) {
  TLevel level{static_cast<UINT>(image.Width), static_cast<UINT>(image.Height), {}};
  level.Argb.resize(static_cast<size_t>(image.Width) * image.Height);
  for (size_t i = 0; i < level.Argb.size(); ++i) {
    const uint8_t* p = &image.Pixels[i * 4];
    uint32_t argb = (uint32_t{p[3]} << 24) | (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    if (color_key != 0 && argb == color_key) argb = 0;
    level.Argb[i] = argb;
  }
  return level;
}

// Sizes halve rounding down but not below 1, as Direct3D sizes mip levels. Each texel averages a 2
// x 2 block; a source one texel wide has its column read twice, and an odd width above 1 leaves
// its last column out. Adding n / 2 rounds to nearest: a sum of 10 gives (10 + 2) / 4 = 3.
TLevel HalfOf(const TLevel& src) {
  TLevel dst{std::max(1u, src.Width / 2), std::max(1u, src.Height / 2), {}};
  dst.Argb.resize(static_cast<size_t>(dst.Width) * dst.Height);
  for (UINT y = 0; y < dst.Height; ++y)
    for (UINT x = 0; x < dst.Width; ++x) {
      uint32_t sum[4] = {};
      int n = 0;
      for (UINT dy = 0; dy < 2; ++dy)
        for (UINT dx = 0; dx < 2; ++dx) {
          const UINT sx = std::min(src.Width - 1, x * 2 + dx), sy = std::min(src.Height - 1, y * 2 + dy);
          const uint32_t v = src.Argb[static_cast<size_t>(sy) * src.Width + sx];
          for (int c = 0; c < 4; ++c) sum[c] += (v >> (c * 8)) & 0xFF;
          ++n;
        }
      uint32_t v = 0;
      for (int c = 0; c < 4; ++c) v |= ((sum[c] + n / 2) / n) << (c * 8);
      dst.Argb[static_cast<size_t>(y) * dst.Width + x] = v;
    }
  return dst;
}

// Writes one level in the texture's format (32-bit formats only: the loader creates no others).
HRESULT FillLevel(IDirect3DTexture8* texture, UINT index, const TLevel& level) {
  D3DSURFACE_DESC desc;
  HRESULT hr = texture->GetLevelDesc(index, &desc);
  if (FAILED(hr)) return hr;
  if (desc.Width != level.Width || desc.Height != level.Height) return D3DERR_INVALIDCALL;
  D3DLOCKED_RECT locked;
  hr = texture->LockRect(index, &locked, nullptr, 0);
  if (FAILED(hr)) return hr;
  for (UINT y = 0; y < level.Height; ++y) {
    auto* row = static_cast<uint8_t*>(locked.pBits) + static_cast<ptrdiff_t>(y) * locked.Pitch;
    // Rows are copied one by one because Pitch can exceed Width x 4.
    std::memcpy(row, &level.Argb[static_cast<size_t>(y) * level.Width], level.Width * 4);
  }
  return texture->UnlockRect(index);
}

D3DXIMAGE_FILEFORMAT FileFormatOf(const uint8_t* data, UINT size) {
  if (size >= 2 && data[0] == 0x89 && data[1] == 'P') return D3DXIFF_PNG;
  if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) return D3DXIFF_JPG;
  if (size >= 2 && data[0] == 'B' && data[1] == 'M') return D3DXIFF_BMP;
  // TGA has no signature at its start, so it is what remains for data that has already been
  // decoded.
  return D3DXIFF_TGA;
}

}  // namespace

HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice8* Device, const void* SrcData, UINT SrcDataSize,
                                            UINT Width, UINT Height, UINT MipLevels, DWORD Usage, D3DFORMAT Format,
                                            D3DPOOL Pool, DWORD, DWORD, D3DCOLOR ColorKey,
                                            D3DXIMAGE_INFO* SrcInfo, PALETTEENTRY*, IDirect3DTexture8** Texture) {
  if (!Texture) return D3DERR_INVALIDCALL;
  *Texture = nullptr;
  if (!Device || !SrcData) return D3DERR_INVALIDCALL;
  TImage image;
  int channels = 0;
  if (!DecodeImage(SrcData, SrcDataSize, image, channels)) return D3DXERR_INVALIDDATA;
  const bool has_alpha = channels == 2 || channels == 4;
  // The image keeps its size; a requested other size is not resampled.
  if ((Width != D3DX_DEFAULT && Width != 0 && Width != static_cast<UINT>(image.Width)) ||
      (Height != D3DX_DEFAULT && Height != 0 && Height != static_cast<UINT>(image.Height)))
    return D3DERR_INVALIDCALL;
  // A colour key needs an alpha channel to take effect, even when the file has none.
  if (Format == D3DFMT_UNKNOWN) Format = has_alpha || ColorKey != 0 ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
  if (Format != D3DFMT_A8R8G8B8 && Format != D3DFMT_X8R8G8B8) return D3DERR_INVALIDCALL;
  // Zero asks CreateTexture for the full chain down to 1 x 1; the actual count is read back below.
  if (MipLevels == D3DX_DEFAULT) MipLevels = 0;

  IDirect3DTexture8* texture = nullptr;
  HRESULT hr = Device->CreateTexture(static_cast<UINT>(image.Width), static_cast<UINT>(image.Height), MipLevels,
                                     Usage, Format, Pool, &texture);
  if (FAILED(hr)) return hr;
  TLevel level = LevelFromImage(image, ColorKey);
  const UINT levels = texture->GetLevelCount();
  for (UINT i = 0; i < levels && SUCCEEDED(hr); ++i) {
    if (i > 0) level = HalfOf(level);
    hr = FillLevel(texture, i, level);
  }
  if (FAILED(hr)) {
    texture->Release();
    return hr;
  }
  if (SrcInfo) {
    *SrcInfo = D3DXIMAGE_INFO{};
    SrcInfo->Width = static_cast<UINT>(image.Width);
    SrcInfo->Height = static_cast<UINT>(image.Height);
    // Describes the file, not the texture made from it.
    SrcInfo->Format = has_alpha ? D3DFMT_A8R8G8B8 : D3DFMT_R8G8B8;
    SrcInfo->MipLevels = 1;
    SrcInfo->ImageFileFormat = FileFormatOf(static_cast<const uint8_t*>(SrcData), SrcDataSize);
  }
  *Texture = texture;
  return S_OK;
}
