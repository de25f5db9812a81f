/*
 * Loads pictures in two stages: the file is read whole into memory and run through the cipher in
 * place, then the stream's bytes are decoded into a managed texture on TextureDevice. Failures
 * come back as result codes.
 */
#include "engine/u_texture.h"

#include <algorithm>
#include <vector>

#include "engine/u_Encrypt.h"
#include "platform/d3dx8tex.h"
#include "platform/files.h"

IDirect3DDevice8* TextureDevice = nullptr;

HRESULT LoadTextureFromFile(const std::string& FileName, D3DCOLOR ColorKey, uint32_t MipLevels, TKVTexture& Texture,
                            uint8_t Direction, int32_t Key, bool TableMode, bool KeyFromName) {
  if (KeyFromName) Key = TEncrypt::KeyFromName(FileName, Key, false);
  TMemoryStream stream;
  try {
    stream.Data = ReadWholeFile(FileName);
  } catch (const EFOpenError&) {
    return E_PICTURE_FILE_MISSING;  // callers go on without the picture
  }
  stream.Position = 0;
  TEncrypt::CryptStream(stream, Direction, Key, TableMode);
  // Decoding starts at the current position, so the stream must be back at 0; at its end no bytes
  // would be left.
  stream.Position = 0;
  return LoadTextureFromStream(stream, static_cast<int>(std::min<size_t>(stream.Size(), INT32_MAX)), ColorKey,
                               MipLevels, Texture);
}

HRESULT LoadTextureFromStream(TMemoryStream& Stream, int Size, D3DCOLOR ColorKey, uint32_t MipLevels,
                              TKVTexture& Texture) {
  const size_t available = Stream.Position < Stream.Size() ? Stream.Size() - Stream.Position : 0;
  // Limits Size to what the stream holds: 500 asked at position 100 of 400 bytes gives 300, and a
  // negative Size gives 0.
  const size_t count = std::min(available, static_cast<size_t>(std::max(Size, 0)));
  std::vector<uint8_t> buffer;
  if (count > 0) buffer.assign(Stream.Memory() + Stream.Position, Stream.Memory() + Stream.Position + count);
  Stream.Position += count;
  Texture.Texture.Reset();
  D3DXIMAGE_INFO info;
  IDirect3DTexture8* created = nullptr;
  const HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(
      TextureDevice, buffer.data(), static_cast<UINT>(buffer.size()), D3DX_DEFAULT, D3DX_DEFAULT, MipLevels, 0,
      D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, ColorKey, &info, nullptr, &created);
  if (FAILED(hr)) return hr;
  // Texture takes over the new reference here, and the sizes change only after a successful
  // decode.
  Texture.Texture.Reset(created);
  Texture.Width = static_cast<int>(info.Width);
  Texture.Height = static_cast<int>(info.Height);
  Texture.Format = info.Format;
  return hr;
}
