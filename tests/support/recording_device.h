// A Direct3D device that draws nothing and records the calls a model makes
// (states, transforms, buffers, draws) as lines of text; its vertex and index
// buffers keep what was written into them. Creations can be made to fail.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d8.h"

namespace testing_support {

// A buffer in plain memory, shared by the vertex and index fakes, so that a test can inspect the
// bytes a model wrote through Lock.
template <class Interface>
class FakeBuffer : public TRefCounted<Interface> {
 public:
  // The vector starts as `size` bytes of 0, so parts never written read as 0.
  explicit FakeBuffer(UINT size) : data(size) {}
  D3DRESOURCETYPE GetType() override { return 0; }
  // Offset, size and flags are ignored: the pointer is the start of the whole buffer. It stays
  // valid after Unlock, as long as the buffer lives and data is not resized.
  HRESULT Lock(UINT, UINT, BYTE** p, DWORD) override {
    *p = data.data();
    return S_OK;
  }
  HRESULT Unlock() override { return S_OK; }
  std::vector<uint8_t> data;
};

class FakeVertexBuffer : public FakeBuffer<IDirect3DVertexBuffer8> {
 public:
  using FakeBuffer::FakeBuffer;
  // Reports success but leaves the caller's description as it was.
  HRESULT GetDesc(D3DVERTEXBUFFER_DESC*) override { return S_OK; }
};

class FakeIndexBuffer : public FakeBuffer<IDirect3DIndexBuffer8> {
 public:
  using FakeBuffer::FakeBuffer;
  HRESULT GetDesc(D3DINDEXBUFFER_DESC*) override { return S_OK; }
};

// The methods defined in the .cpp leave a line in the log; those answered inline return a fixed
// result and leave no trace. Getters that return S_OK do not write their output, so the caller's
// variable keeps what it held before.
class RecordingDevice : public TRefCounted<IDirect3DDevice8> {
 public:
  std::vector<std::string> log;
  // One matrix for each recorded world transform, in call order.
  std::vector<D3DMATRIX> worlds;
  // Turning this off also stops worlds and vertex_buffers from growing, while buffers are still
  // created.
  bool record = true;
  int buffers_until_failure = -1;  // creations that succeed before one fails; -1 never
  // In creation order. An entry dangles once its buffer is released for the last time, so read its
  // data before that.
  std::vector<FakeVertexBuffer*> vertex_buffers;  // not owned

  HRESULT TestCooperativeLevel() override { return S_OK; }
  HRESULT GetDeviceCaps(D3DCAPS8*) override { return S_OK; }
  HRESULT GetDisplayMode(D3DDISPLAYMODE*) override { return S_OK; }
  // Fails because there is no surface to hand out; S_OK would leave the caller with an unset
  // pointer.
  HRESULT GetBackBuffer(UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface8**) override { return E_FAIL; }
  HRESULT Reset(D3DPRESENT_PARAMETERS*) override { return S_OK; }
  HRESULT Present(const RECT*, const RECT*, HWND, const void*) override { return S_OK; }
  HRESULT BeginScene() override { return S_OK; }
  HRESULT EndScene() override { return S_OK; }
  HRESULT Clear(DWORD, const RECT*, DWORD, D3DCOLOR, float, DWORD) override { return S_OK; }
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE s, const D3DMATRIX* m) override;
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE, D3DMATRIX*) override { return S_OK; }
  HRESULT SetViewport(const D3DVIEWPORT8*) override { return S_OK; }
  HRESULT GetViewport(D3DVIEWPORT8*) override { return S_OK; }
  HRESULT SetMaterial(const D3DMATERIAL8*) override;
  HRESULT GetMaterial(D3DMATERIAL8*) override { return S_OK; }
  HRESULT SetLight(DWORD, const D3DLIGHT8*) override { return S_OK; }
  HRESULT GetLight(DWORD, D3DLIGHT8*) override { return S_OK; }
  HRESULT LightEnable(DWORD, BOOL) override { return S_OK; }
  HRESULT SetRenderState(D3DRENDERSTATETYPE s, DWORD v) override;
  HRESULT GetRenderState(D3DRENDERSTATETYPE, DWORD*) override { return S_OK; }
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8*) override;
  HRESULT GetTexture(DWORD, IDirect3DBaseTexture8**) override { return S_OK; }
  HRESULT SetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD) override { return S_OK; }
  HRESULT GetTextureStageState(DWORD, D3DTEXTURESTAGESTATETYPE, DWORD*) override { return S_OK; }
  // Fails without a log line and does not use up buffers_until_failure.
  HRESULT CreateTexture(UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DTexture8**) override { return E_FAIL; }
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer8** b) override;
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DIndexBuffer8** b) override;
  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8*, UINT stride) override;
  HRESULT SetIndices(IDirect3DIndexBuffer8*, UINT base) override;
  HRESULT SetVertexShader(DWORD fvf) override;
  HRESULT GetVertexShader(DWORD*) override { return S_OK; }
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE, UINT, UINT) override { return S_OK; }
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE t, UINT min, UINT n, UINT start, UINT count) override;
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE, UINT, const void*, UINT) override { return S_OK; }

 private:
  void Say(const std::string& s);
  // Each call uses up one permitted creation, so ask once per attempt.
  bool Allowed();
};

}  // namespace testing_support
