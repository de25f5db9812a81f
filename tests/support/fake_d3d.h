// A recording fake of the Direct3D object and device: adapters, modes, formats
// and capabilities come from a script, results of the device calls can be
// scripted (device lost, reset failing, creation failing), and every call
// worth checking is appended to a shared call log as a short text.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/d3d8.h"

namespace testing_support {

using TCallLog = std::shared_ptr<std::vector<std::string>>;

struct TFakeAdapter {
  D3DDISPLAYMODE Desktop{1024, 768, 60, D3DFMT_X8R8G8B8};
  std::vector<D3DDISPLAYMODE> Modes;                                        // as EnumAdapterModes lists them
  std::set<D3DFORMAT> DisplayFormats{D3DFMT_X8R8G8B8, D3DFMT_R5G6B5};       // CheckDeviceType accepts these
  std::set<D3DFORMAT> DepthFormats{D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D32};
  std::set<D3DFORMAT> UnmatchedDepthFormats;                                // fail CheckDepthStencilMatch
  D3DCAPS8 Caps = DefaultCaps();
  std::string Description = "Fake adapter";
  static D3DCAPS8 DefaultCaps();
};

// Modes w x h in each of the formats, 60 Hz.
std::vector<D3DDISPLAYMODE> ModesOf(std::initializer_list<std::pair<UINT, UINT>> sizes,
                                    std::initializer_list<D3DFORMAT> formats);

class TFakeDevice;

class TFakeD3D final : public TRefCounted<IDirect3D8> {
 public:
  explicit TFakeD3D(TCallLog log = std::make_shared<std::vector<std::string>>()) : Log(std::move(log)) {}
  ~TFakeD3D() override;

  std::vector<TFakeAdapter> Adapters;
  TCallLog Log;
  HRESULT CreateDeviceResult = S_OK;  // a failure makes CreateDevice return it
  TFakeDevice* LastDevice = nullptr;  // the device made last (not counted as a reference)
  D3DPRESENT_PARAMETERS LastCreateParams;
  UINT LastCreateAdapter = 0;
  DWORD LastCreateBehavior = 0;
  // Set when this object is released for the last time.
  std::shared_ptr<bool> Destroyed = std::make_shared<bool>(false);

  UINT GetAdapterCount() override;
  HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER8* id) override;
  UINT GetAdapterModeCount(UINT adapter) override;
  HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* out) override;
  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out) override;
  HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT display, D3DFORMAT back, BOOL windowed) override;
  HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format, DWORD usage,
                            D3DRESOURCETYPE rtype, D3DFORMAT check) override;
  HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL windowed,
                                     D3DMULTISAMPLE_TYPE ms) override;
  HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format, D3DFORMAT rt,
                                 D3DFORMAT ds) override;
  HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) override;
  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND wnd, DWORD behavior, D3DPRESENT_PARAMETERS* params,
                       IDirect3DDevice8** device) override;
  std::set<D3DMULTISAMPLE_TYPE> MultiSampleTypes{D3DMULTISAMPLE_NONE, 2, 4};
};

class TFakeDevice final : public TRefCounted<IDirect3DDevice8> {
 public:
  TFakeDevice(TCallLog log, const D3DCAPS8& caps, const D3DPRESENT_PARAMETERS& params);
  ~TFakeDevice() override;

  TCallLog Log;
  D3DCAPS8 DeviceCaps;
  D3DPRESENT_PARAMETERS Params;                // as created or last reset
  std::deque<HRESULT> CooperativeResults;      // taken one per TestCooperativeLevel; S_OK when empty
  std::deque<HRESULT> ResetResults;            // taken one per Reset; S_OK when empty
  HRESULT PresentResult = S_OK;
  HRESULT BeginSceneResult = S_OK;
  int Frames = 0;                              // Present calls
  std::shared_ptr<bool> Destroyed = std::make_shared<bool>(false);
  std::map<D3DRENDERSTATETYPE, DWORD> RenderStates;
  std::map<std::pair<DWORD, D3DTEXTURESTAGESTATETYPE>, DWORD> StageStates;
  std::map<D3DTRANSFORMSTATETYPE, D3DMATRIX> Transforms;
  std::map<DWORD, D3DLIGHT8> Lights;
  std::map<DWORD, bool> LightsEnabled;
  D3DMATERIAL8 Material;
  IDirect3DBaseTexture8* Textures[kD3DMaxTextureStages] = {};
  DWORD Fvf = 0;
  IDirect3DVertexBuffer8* Stream = nullptr;
  UINT Stride = 0;
  IDirect3DIndexBuffer8* Indices = nullptr;

  HRESULT TestCooperativeLevel() override;
  HRESULT GetDeviceCaps(D3DCAPS8* caps) override;
  HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) override;
  HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) override;
  HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
  HRESULT Present(const RECT*, const RECT*, HWND, const void*) override;
  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* m) override;
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* m) override;
  HRESULT SetViewport(const D3DVIEWPORT8* v) override;
  HRESULT GetViewport(D3DVIEWPORT8* v) override;
  HRESULT SetMaterial(const D3DMATERIAL8* m) override;
  HRESULT GetMaterial(D3DMATERIAL8* m) override;
  HRESULT SetLight(DWORD index, const D3DLIGHT8* l) override;
  HRESULT GetLight(DWORD index, D3DLIGHT8* l) override;
  HRESULT LightEnable(DWORD index, BOOL enable) override;
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) override;
  HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) override;
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
  HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
  HRESULT CreateTexture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        IDirect3DTexture8** texture) override;
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                             IDirect3DVertexBuffer8** buffer) override;
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                            IDirect3DIndexBuffer8** buffer) override;
  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) override;
  HRESULT SetIndices(IDirect3DIndexBuffer8* buffer, UINT base) override;
  HRESULT SetVertexShader(DWORD fvf) override;
  HRESULT GetVertexShader(DWORD* fvf) override;
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) override;
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT min_index, UINT num_vertices, UINT start_index,
                               UINT count) override;
  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* vertices, UINT stride) override;

 private:
  void Note(const std::string& call) { Log->push_back(call); }
  bool in_scene_ = false;
};

// Puts a fake in place of Direct3DCreate8 while it lives; Direct3DCreate8 then
// hands out Object (with a new reference), or nullptr when Object is null.
class TFakeDirect3DScope {
 public:
  explicit TFakeDirect3DScope(TFakeD3D* object);
  ~TFakeDirect3DScope();
  TFakeD3D* Object;

 private:
  TFakeD3D* previous_;
  bool had_previous_;
};

}  // namespace testing_support
