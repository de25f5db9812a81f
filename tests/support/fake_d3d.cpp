/*
 * Plays the part of Direct3D 8 for tests: it draws nothing, but writes calls to a text log and
 * keeps the state they set, so that both can be examined. A TFakeDirect3DScope installs a factory
 * that hands out the test's TFakeD3D; its CreateDevice builds a TFakeDevice on the same log.
 * Textures and buffers made by the device are blocks of memory that can be locked and filled.
 * Tests choose failures beforehand through result fields and queues. References are counted as in
 * COM, so a getter that hands out an object also hands out a reference to release.
 */
#include "tests/support/fake_d3d.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace testing_support {

namespace {

// Upper case without prefix or leading zeros: 31 gives "1F" and 0 gives "0". Tests that compare
// log lines must spell the numbers this way.
std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "%X", v);
  return text;
}

// Holds a description and no pixels, which is enough for callers that ask for the size or format
// of the back buffer.
class TFakeSurface final : public TRefCounted<IDirect3DSurface8> {
 public:
  explicit TFakeSurface(const D3DSURFACE_DESC& d) : desc_(d) {}
  HRESULT GetDesc(D3DSURFACE_DESC* d) override {
    *d = desc_;
    return S_OK;
  }

 private:
  D3DSURFACE_DESC desc_;
};

class TFakeTexture final : public TRefCounted<IDirect3DTexture8> {
 public:
  // Allocates each mip level at four bytes per texel whatever the format. A side halves per level
  // but never falls below 1: 8x2 with three levels gives 64, 16 and 8 bytes. A level count of 0
  // makes a single level.
  TFakeTexture(UINT w, UINT h, UINT levels, D3DFORMAT f, D3DPOOL pool) : w_(w), h_(h), format_(f), pool_(pool) {
    for (UINT i = 0; i < std::max(levels, 1u); ++i)
      levels_.emplace_back(static_cast<size_t>(std::max(w >> i, 1u)) * std::max(h >> i, 1u) * 4);
  }
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
  DWORD GetLevelCount() override { return static_cast<DWORD>(levels_.size()); }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* d) override {
    if (level >= levels_.size()) return D3DERR_INVALIDCALL;
    *d = D3DSURFACE_DESC{format_, D3DRTYPE_SURFACE, 0, pool_, 0, 0, std::max(w_ >> level, 1u), std::max(h_ >> level, 1u)};
    return S_OK;
  }
  // The pitch has no padding, so a 16 texel wide level reports 64. The rectangle is not used:
  // pBits is the start of the level even when a part is asked for.
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT*, DWORD) override {
    if (level >= levels_.size()) return D3DERR_INVALIDCALL;
    locked->Pitch = static_cast<int32_t>(std::max(w_ >> level, 1u) * 4);
    // The level vectors keep their size after construction, so this pointer stays valid until the
    // texture is destroyed, also across UnlockRect.
    locked->pBits = levels_[level].data();
    return S_OK;
  }
  HRESULT UnlockRect(UINT level) override { return level < levels_.size() ? S_OK : D3DERR_INVALIDCALL; }

 private:
  UINT w_, h_;
  D3DFORMAT format_;
  D3DPOOL pool_;
  std::vector<std::vector<uint8_t>> levels_;
};

// Serves vertex and index buffers alike; only the interface and description types differ. The
// bytes start as zero and keep what was written between locks.
template <class Interface, class Desc>
class TFakeBuffer final : public TRefCounted<Interface> {
 public:
  TFakeBuffer(UINT length, const Desc& d) : bytes_(length), desc_(d) {}
  D3DRESOURCETYPE GetType() override { return desc_.Type; }
  HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD) override {
    // Comparing with the space that remains avoids offset + size, which could wrap. With 100
    // bytes, offset 90 and size 20 fail because 20 exceeds 10, while offset 100 with size 0
    // passes.
    if (offset > bytes_.size() || size > bytes_.size() - offset) return D3DERR_INVALIDCALL;
    *data = bytes_.data() + offset;
    return S_OK;
  }
  HRESULT Unlock() override { return S_OK; }
  HRESULT GetDesc(Desc* d) override {
    *d = desc_;
    return S_OK;
  }

 private:
  std::vector<uint8_t> bytes_;
  Desc desc_;
};

// What ScopedCreate hands out. The scope stores the plain pointer without a reference, so the test
// must keep the object alive for as long as the scope lasts.
TFakeD3D* g_scope_object = nullptr;
// Number of live scopes. It is needed beside the pointer because a scope may hold a null object
// and still count as active.
int g_scope_depth = 0;

// The factory is a plain function without state of its own, hence the globals. It adds a reference
// for the caller, whose Release then leaves the test's own reference intact.
IDirect3D8* ScopedCreate(UINT) {
  if (!g_scope_object) return nullptr;
  g_scope_object->AddRef();
  return g_scope_object;
}

}  // namespace

// An able hardware device that can render in a window; a test changes single fields to describe a
// weaker one.
D3DCAPS8 TFakeAdapter::DefaultCaps() {
  D3DCAPS8 caps;
  caps.DeviceType = D3DDEVTYPE_HAL;
  caps.Caps2 = D3DCAPS2_CANRENDERWINDOWED;
  caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
  caps.MaxTextureWidth = caps.MaxTextureHeight = 2048;
  return caps;
}

// Formats form the outer loop: two sizes and two formats give four modes, both sizes in the first
// format and then both in the second. EnumAdapterModes uses this order for its index.
std::vector<D3DDISPLAYMODE> ModesOf(std::initializer_list<std::pair<UINT, UINT>> sizes,
                                    std::initializer_list<D3DFORMAT> formats) {
  std::vector<D3DDISPLAYMODE> modes;
  for (D3DFORMAT f : formats)
    for (const auto& [w, h] : sizes) modes.push_back(D3DDISPLAYMODE{w, h, 60, f});
  return modes;
}

// ---- The object ----------------------------------------------------------------------------------------
TFakeD3D::~TFakeD3D() { *Destroyed = true; }

UINT TFakeD3D::GetAdapterCount() { return static_cast<UINT>(Adapters.size()); }

HRESULT TFakeD3D::GetAdapterIdentifier(UINT a, DWORD, D3DADAPTER_IDENTIFIER8* id) {
  if (a >= Adapters.size()) return D3DERR_INVALIDCALL;
  *id = D3DADAPTER_IDENTIFIER8{};
  // snprintf cuts a long description to the fixed array and still terminates it.
  std::snprintf(id->Description, sizeof id->Description, "%s", Adapters[a].Description.c_str());
  return S_OK;
}

UINT TFakeD3D::GetAdapterModeCount(UINT a) {
  return a < Adapters.size() ? static_cast<UINT>(Adapters[a].Modes.size()) : 0;
}

HRESULT TFakeD3D::EnumAdapterModes(UINT a, UINT mode, D3DDISPLAYMODE* out) {
  if (a >= Adapters.size() || mode >= Adapters[a].Modes.size()) return D3DERR_INVALIDCALL;
  *out = Adapters[a].Modes[mode];
  return S_OK;
}

HRESULT TFakeD3D::GetAdapterDisplayMode(UINT a, D3DDISPLAYMODE* out) {
  if (a >= Adapters.size()) return D3DERR_INVALIDCALL;
  // Logged after the adapter check, so a refused call leaves no entry.
  Log->push_back("GetAdapterDisplayMode " + std::to_string(a));
  *out = Adapters[a].Desktop;
  return S_OK;
}

HRESULT TFakeD3D::CheckDeviceType(UINT a, D3DDEVTYPE type, D3DFORMAT display, D3DFORMAT back, BOOL) {
  if (a >= Adapters.size() || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
  // The back buffer must have the display's format, and the adapter must list it. The windowed
  // flag plays no part.
  return display == back && Adapters[a].DisplayFormats.count(display) ? S_OK : D3DERR_NOTAVAILABLE;
}

HRESULT TFakeD3D::CheckDeviceFormat(UINT a, D3DDEVTYPE, D3DFORMAT, DWORD usage, D3DRESOURCETYPE, D3DFORMAT check) {
  if (a >= Adapters.size()) return D3DERR_INVALIDCALL;
  // Only depth-stencil requests consult a list; other usages succeed on a known adapter.
  if (usage & D3DUSAGE_DEPTHSTENCIL) return Adapters[a].DepthFormats.count(check) ? S_OK : D3DERR_NOTAVAILABLE;
  return S_OK;
}

HRESULT TFakeD3D::CheckDeviceMultiSampleType(UINT a, D3DDEVTYPE, D3DFORMAT, BOOL, D3DMULTISAMPLE_TYPE ms) {
  if (a >= Adapters.size()) return D3DERR_INVALIDCALL;
  // The set belongs to the TFakeD3D, so all adapters support the same sample types.
  return MultiSampleTypes.count(ms) ? S_OK : D3DERR_NOTAVAILABLE;
}

HRESULT TFakeD3D::CheckDepthStencilMatch(UINT a, D3DDEVTYPE, D3DFORMAT, D3DFORMAT, D3DFORMAT ds) {
  if (a >= Adapters.size()) return D3DERR_INVALIDCALL;
  // This list names the exceptions: a depth format can pass CheckDeviceFormat and still be turned
  // down here, which lets a test drive the search on to the next one.
  return Adapters[a].UnmatchedDepthFormats.count(ds) ? D3DERR_NOTAVAILABLE : S_OK;
}

HRESULT TFakeD3D::GetDeviceCaps(UINT a, D3DDEVTYPE type, D3DCAPS8* caps) {
  if (a >= Adapters.size() || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
  *caps = Adapters[a].Caps;
  // Set from the index asked for, so one adapter description can be reused at several positions.
  caps->AdapterOrdinal = a;
  return S_OK;
}

HRESULT TFakeD3D::CreateDevice(UINT a, D3DDEVTYPE type, HWND, DWORD behavior, D3DPRESENT_PARAMETERS* params,
                               IDirect3DDevice8** device) {
  *device = nullptr;
  // Recorded and logged before any check, so a test can also see what a failed attempt asked for.
  LastCreateParams = *params;
  LastCreateAdapter = a;
  LastCreateBehavior = behavior;
  Log->push_back("CreateDevice " + std::to_string(a) + " " + std::to_string(params->BackBufferWidth) + "x" +
                 std::to_string(params->BackBufferHeight));
  // The failure chosen by the test comes before the adapter check. The caller's pointer is already
  // null by then.
  if (FAILED(CreateDeviceResult)) return CreateDeviceResult;
  if (a >= Adapters.size() || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
  D3DCAPS8 caps = Adapters[a].Caps;
  caps.AdapterOrdinal = a;
  // The new device's reference goes to the caller. LastDevice adds none, so it may be used only
  // while the caller keeps the device.
  LastDevice = new TFakeDevice(Log, caps, *params);
  *device = LastDevice;
  return S_OK;
}

// ---- The device ----------------------------------------------------------------------------------------
TFakeDevice::TFakeDevice(TCallLog log, const D3DCAPS8& caps, const D3DPRESENT_PARAMETERS& params)
    : Log(std::move(log)), DeviceCaps(caps), Params(params) {}

// Gives back the references that SetTexture, SetStreamSource and SetIndices took; without this,
// resources still bound at the end would never be destroyed.
TFakeDevice::~TFakeDevice() {
  for (auto*& t : Textures) SafeRelease(t);
  SafeRelease(Stream);
  SafeRelease(Indices);
  *Destroyed = true;
}

// Each call uses up one queued result, and an empty queue means a healthy device. With two
// failures queued, the third call returns S_OK.
HRESULT TFakeDevice::TestCooperativeLevel() {
  if (CooperativeResults.empty()) return S_OK;
  const HRESULT hr = CooperativeResults.front();
  CooperativeResults.pop_front();
  return hr;
}

HRESULT TFakeDevice::GetDeviceCaps(D3DCAPS8* caps) {
  *caps = DeviceCaps;
  return S_OK;
}

// Derived from the current parameters, so after a successful Reset it reports the new size. The
// refresh rate is given as 0.
HRESULT TFakeDevice::GetDisplayMode(D3DDISPLAYMODE* mode) {
  *mode = D3DDISPLAYMODE{Params.BackBufferWidth, Params.BackBufferHeight, 0, Params.BackBufferFormat};
  return S_OK;
}

// Makes a new surface on each call, which the caller must release. The buffer index is ignored.
HRESULT TFakeDevice::GetBackBuffer(UINT, D3DBACKBUFFER_TYPE, IDirect3DSurface8** surface) {
  *surface = new TFakeSurface(D3DSURFACE_DESC{Params.BackBufferFormat, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET,
                                              D3DPOOL_DEFAULT, 0, Params.MultiSampleType, Params.BackBufferWidth,
                                              Params.BackBufferHeight});
  return S_OK;
}

HRESULT TFakeDevice::Reset(D3DPRESENT_PARAMETERS* params) {
  // Logged before the outcome is known, so failed attempts can be counted too.
  Note("Reset " + std::to_string(params->BackBufferWidth) + "x" + std::to_string(params->BackBufferHeight) + " " +
       (params->Windowed ? "windowed" : "fullscreen"));
  HRESULT hr = S_OK;
  // Takes the next queued result; with none left, the reset succeeds.
  if (!ResetResults.empty()) {
    hr = ResetResults.front();
    ResetResults.pop_front();
  }
  // A failed reset keeps the old parameters, and with them the size that GetDisplayMode,
  // GetBackBuffer and GetViewport report. Render states and bound resources are not touched in
  // either case.
  if (SUCCEEDED(hr)) Params = *params;
  return hr;
}

HRESULT TFakeDevice::Present(const RECT*, const RECT*, HWND, const void*) {
  Note("Present");
  // Counts calls, including those for which PresentResult is a failure.
  ++Frames;
  return PresentResult;
}

HRESULT TFakeDevice::BeginScene() {
  Note("BeginScene");
  // Returns before in_scene_ changes, so after a failed begin outside a scene an EndScene is
  // refused as well.
  if (FAILED(BeginSceneResult)) return BeginSceneResult;
  // Scenes do not nest: a second begin without an end is an error, as is an end without a begin.
  if (in_scene_) return D3DERR_INVALIDCALL;
  in_scene_ = true;
  return S_OK;
}

HRESULT TFakeDevice::EndScene() {
  Note("EndScene");
  if (!in_scene_) return D3DERR_INVALIDCALL;
  in_scene_ = false;
  return S_OK;
}

HRESULT TFakeDevice::Clear(DWORD, const RECT*, DWORD flags, D3DCOLOR color, float, DWORD) {
  // Flags 3 with colour FF000000 are logged as "Clear 3 FF000000". Rectangles, depth and stencil
  // values are not recorded.
  Note("Clear " + Hex(flags) + " " + Hex(color));
  return S_OK;
}

HRESULT TFakeDevice::SetTransform(D3DTRANSFORMSTATETYPE s, const D3DMATRIX* m) {
  Note("SetTransform " + std::to_string(s));
  Transforms[s] = *m;
  return S_OK;
}

HRESULT TFakeDevice::GetTransform(D3DTRANSFORMSTATETYPE s, D3DMATRIX* m) {
  auto it = Transforms.find(s);
  if (it == Transforms.end()) {
    *m = D3DMATRIX{};
    // A transform that was never set reads as the identity matrix, as on a new Direct3D device.
    m->_11 = m->_22 = m->_33 = m->_44 = 1;
  } else {
    *m = it->second;
  }
  return S_OK;
}

// Accepted without being logged or stored; GetViewport answers with the whole back buffer
// regardless.
HRESULT TFakeDevice::SetViewport(const D3DVIEWPORT8*) { return S_OK; }

HRESULT TFakeDevice::GetViewport(D3DVIEWPORT8* v) {
  *v = D3DVIEWPORT8{0, 0, Params.BackBufferWidth, Params.BackBufferHeight, 0, 1};
  return S_OK;
}

HRESULT TFakeDevice::SetMaterial(const D3DMATERIAL8* m) {
  Note("SetMaterial");
  Material = *m;
  return S_OK;
}

HRESULT TFakeDevice::GetMaterial(D3DMATERIAL8* m) {
  *m = Material;
  return S_OK;
}

HRESULT TFakeDevice::SetLight(DWORD index, const D3DLIGHT8* l) {
  Note("SetLight " + std::to_string(index));
  Lights[index] = *l;
  return S_OK;
}

HRESULT TFakeDevice::GetLight(DWORD index, D3DLIGHT8* l) {
  auto it = Lights.find(index);
  // Unlike render states, a light that was never set is an error and not a default.
  if (it == Lights.end()) return D3DERR_INVALIDCALL;
  *l = it->second;
  return S_OK;
}

HRESULT TFakeDevice::LightEnable(DWORD index, BOOL enable) {
  Note("LightEnable " + std::to_string(index) + " " + std::to_string(enable));
  // Stored as a plain bool while the log shows the number as passed. Enabling does not require an
  // earlier SetLight and does not create an entry in Lights.
  LightsEnabled[index] = enable != FALSE;
  return S_OK;
}

HRESULT TFakeDevice::SetRenderState(D3DRENDERSTATETYPE s, DWORD v) {
  Note("SetRenderState " + std::to_string(s) + " " + std::to_string(v));
  RenderStates[s] = v;
  return S_OK;
}

// An unset state reads as 0, whatever Direct3D's own default is. Asking count first keeps a mere
// read from adding an entry, so RenderStates lists just what was set.
HRESULT TFakeDevice::GetRenderState(D3DRENDERSTATETYPE s, DWORD* v) {
  *v = RenderStates.count(s) ? RenderStates[s] : 0;
  return S_OK;
}

HRESULT TFakeDevice::SetTexture(DWORD stage, IDirect3DBaseTexture8* t) {
  // Checked before the log entry and before the array access, so a stage out of range changes
  // nothing.
  if (stage >= kD3DMaxTextureStages) return D3DERR_INVALIDCALL;
  Note("SetTexture " + std::to_string(stage) + (t ? " set" : " none"));
  // The new reference comes before the old one is released. If the same texture is bound again and
  // the device holds its last reference, the other order would destroy it first.
  if (t) t->AddRef();
  SafeRelease(Textures[stage]);
  Textures[stage] = t;
  return S_OK;
}

HRESULT TFakeDevice::GetTexture(DWORD stage, IDirect3DBaseTexture8** t) {
  if (stage >= kD3DMaxTextureStages) return D3DERR_INVALIDCALL;
  *t = Textures[stage];
  // The caller gets its own reference and must release it; an empty stage gives null with S_OK.
  if (*t) (*t)->AddRef();
  return S_OK;
}

HRESULT TFakeDevice::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE s, DWORD v) {
  Note("SetTextureStageState " + std::to_string(stage) + " " + std::to_string(s) + " " + std::to_string(v));
  // Keyed by stage and state together, so the same state on two stages is kept apart.
  StageStates[{stage, s}] = v;
  return S_OK;
}

HRESULT TFakeDevice::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE s, DWORD* v) {
  // find does not insert, so reading an unset state gives 0 and leaves the map as it was.
  auto it = StageStates.find({stage, s});
  *v = it == StageStates.end() ? 0 : it->second;
  return S_OK;
}

// The caller owns the new texture. Format and pool are kept for GetLevelDesc; the usage is
// dropped.
HRESULT TFakeDevice::CreateTexture(UINT w, UINT h, UINT levels, DWORD, D3DFORMAT f, D3DPOOL pool,
                                   IDirect3DTexture8** t) {
  Note("CreateTexture " + std::to_string(w) + "x" + std::to_string(h));
  *t = new TFakeTexture(w, h, levels, f, pool);
  return S_OK;
}

HRESULT TFakeDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                        IDirect3DVertexBuffer8** b) {
  // The length is decimal but the vertex format hexadecimal: 120 bytes with format 0x142 are
  // logged as "CreateVertexBuffer 120 142".
  Note("CreateVertexBuffer " + std::to_string(length) + " " + Hex(fvf));
  *b = new TFakeBuffer<IDirect3DVertexBuffer8, D3DVERTEXBUFFER_DESC>(
      length, D3DVERTEXBUFFER_DESC{D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage, pool, length, fvf});
  return S_OK;
}

HRESULT TFakeDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT f, D3DPOOL pool,
                                       IDirect3DIndexBuffer8** b) {
  Note("CreateIndexBuffer " + std::to_string(length));
  *b = new TFakeBuffer<IDirect3DIndexBuffer8, D3DINDEXBUFFER_DESC>(
      length, D3DINDEXBUFFER_DESC{f, D3DRTYPE_INDEXBUFFER, usage, pool, length});
  return S_OK;
}

// There is one stream slot, and the stream number is ignored. As in SetTexture, the reference is
// added before the old one is released; null unbinds.
HRESULT TFakeDevice::SetStreamSource(UINT, IDirect3DVertexBuffer8* b, UINT stride) {
  Note("SetStreamSource " + std::to_string(stride));
  if (b) b->AddRef();
  SafeRelease(Stream);
  Stream = b;
  Stride = stride;
  return S_OK;
}

// The base vertex index is neither stored nor logged, so tests cannot see it.
HRESULT TFakeDevice::SetIndices(IDirect3DIndexBuffer8* b, UINT) {
  Note("SetIndices");
  if (b) b->AddRef();
  SafeRelease(Indices);
  Indices = b;
  return S_OK;
}

HRESULT TFakeDevice::SetVertexShader(DWORD fvf) {
  Note("SetVertexShader " + Hex(fvf));
  // The value is kept as given, so GetVertexShader returns the same number.
  Fvf = fvf;
  return S_OK;
}

HRESULT TFakeDevice::GetVertexShader(DWORD* fvf) {
  *fvf = Fvf;
  return S_OK;
}

HRESULT TFakeDevice::DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) {
  // Tests count exact lines, so the wording is part of the contract: type 5, start 0 and two
  // primitives give "DrawPrimitive 5 0 2".
  Note("DrawPrimitive " + std::to_string(type) + " " + std::to_string(start) + " " + std::to_string(count));
  return S_OK;
}

HRESULT TFakeDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT, UINT vertices, UINT start, UINT count) {
  // The order is type, vertex count, start index, primitive count; the lowest vertex index is left
  // out.
  Note("DrawIndexedPrimitive " + std::to_string(type) + " " + std::to_string(vertices) + " " + std::to_string(start) +
       " " + std::to_string(count));
  return S_OK;
}

HRESULT TFakeDevice::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void*, UINT stride) {
  Note("DrawPrimitiveUP " + std::to_string(type) + " " + std::to_string(count) + " " + std::to_string(stride));
  // As in Direct3D, drawing from user memory leaves no vertex stream bound, so code that draws
  // from a buffer afterwards has to call SetStreamSource again.
  SafeRelease(Stream);
  return S_OK;
}

// ---- Scope -----------------------------------------------------------------------------------------------
TFakeDirect3DScope::TFakeDirect3DScope(TFakeD3D* object)
    : Object(object), previous_(g_scope_object), had_previous_(g_scope_depth > 0) {
  // The initialisers above have already saved the previous object and whether a scope was active;
  // both must be read before these two lines change them.
  g_scope_object = object;
  ++g_scope_depth;
  SetDirect3DFactory(&ScopedCreate);
}

// Scopes must end in reverse order. With B opened inside A, ending B puts A's object back and
// keeps the factory; ending A, which found no scope before it, removes the factory.
TFakeDirect3DScope::~TFakeDirect3DScope() {
  --g_scope_depth;
  g_scope_object = previous_;
  if (!had_previous_) SetDirect3DFactory(nullptr);
}

}  // namespace testing_support
