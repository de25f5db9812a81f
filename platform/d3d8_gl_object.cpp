// The Direct3D object of the OpenGL stand-in: one adapter with one hardware
// device; its modes are the display's plus the standard sizes, its
// capabilities are what the GL driver really offers.
#include <SDL2/SDL.h>
// Defined ahead of the GL headers, because glext.h declares its function prototypes only when this
// macro is already set.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/d3d8_gl_internal.h"
#include "platform/gl_driver.h"
#include "platform/d3d8gl.h"
#include "platform/window.h"

namespace {

// While set, this replaces the OpenGL object in Direct3DCreate8; null means the built-in one is
// used.
TDirect3DFactory g_factory = nullptr;

struct TSize {
  UINT Width, Height;
};
constexpr TSize kStandardSizes[] = {{640, 480},   {800, 600},   {1024, 768},  {1152, 864},
                                    {1280, 960},  {1280, 1024}, {1600, 1200}};

bool IsDisplayFormat(D3DFORMAT f) { return f == D3DFMT_X8R8G8B8 || f == D3DFMT_R5G6B5; }

// Only the 32-bit display takes a second back buffer format, the one with alpha; a 16-bit display
// needs an exact match.
bool IsBackBufferFormatFor(D3DFORMAT display, D3DFORMAT back) {
  if (display == D3DFMT_X8R8G8B8) return back == D3DFMT_X8R8G8B8 || back == D3DFMT_A8R8G8B8;
  if (display == D3DFMT_R5G6B5) return back == D3DFMT_R5G6B5;
  return false;
}

bool IsDepthFormat(D3DFORMAT f) {
  return f == D3DFMT_D16 || f == D3DFMT_D24X8 || f == D3DFMT_D24S8 || f == D3DFMT_D32;
}

bool IsTextureFormat(D3DFORMAT f) {
  return f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8 || f == D3DFMT_R5G6B5 || f == D3DFMT_X1R5G5B5 ||
         f == D3DFMT_A1R5G5B5 || f == D3DFMT_A4R4G4B4;
}

D3DFORMAT FormatForBits(int bits) { return bits == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8; }

// What the display and the GL driver offer, asked once.
struct TDisplayFacts {
  D3DDISPLAYMODE Desktop;
  std::vector<D3DDISPLAYMODE> Modes;
  // The limits stay 0 when no probe context could be made, and callers then see them as nothing
  // supported.
  GLint MaxTextureSize = 0;
  GLint MaxSamples = 0;
  GLint TextureUnits = 0;
  GLint MaxLights = 0;
  bool Probed = false;
  // Set only when a context came up and reported a positive texture size; Direct3DCreate8 refuses
  // to make an object without it.
  bool Usable = false;
};

// Reads "WxHxD" and writes mode only on success, so a caller's preset default survives null or
// malformed text. "800x600x16" gives 800 by 600 in R5G6B5 with refresh rate 0; a depth of 24 is
// rejected.
bool ParseModeText(const char* text, D3DDISPLAYMODE& mode) {
  unsigned w = 0, h = 0, d = 0;
  if (!text || std::sscanf(text, "%ux%ux%u", &w, &h, &d) != 3) return false;
  if (w < 1 || h < 1 || (d != 16 && d != 32)) return false;
  mode = D3DDISPLAYMODE{w, h, 0, FormatForBits(static_cast<int>(d))};
  return true;
}

// Tries the pretended mode first, then the first display's desktop mode, and falls back to
// 1024x768 in 32 bits when neither can be had.
D3DDISPLAYMODE ReadDesktopMode() {
  D3DDISPLAYMODE mode{1024, 768, 0, D3DFMT_X8R8G8B8};
  if (ParseModeText(std::getenv("RP_DESKTOP_MODE"), mode)) return mode;
  SDL_DisplayMode dm;
  if (SDL_GetDesktopDisplayMode(0, &dm) == 0) {
    mode.Width = static_cast<UINT>(dm.w);
    mode.Height = static_cast<UINT>(dm.h);
    mode.RefreshRate = static_cast<UINT>(std::max(dm.refresh_rate, 0));
    // A 24-bit desktop counts as 32-bit here, as there is no display format between the two.
    mode.Format = FormatForBits(SDL_BITSPERPIXEL(dm.format) <= 16 ? 16 : 32);
  }
  return mode;
}

// The refresh rate is part of the comparison, so 800x600 at 60 and at 75 are two entries, while an
// exact repeat is dropped.
void AddMode(std::vector<D3DDISPLAYMODE>& modes, const D3DDISPLAYMODE& m) {
  for (const auto& x : modes)
    if (x.Width == m.Width && x.Height == m.Height && x.Format == m.Format && x.RefreshRate == m.RefreshRate)
      return;
  modes.push_back(m);
}

// Offers each size in both display formats, whatever depth the display itself reported. With
// "1280x720x32" pretended, the list is the seven standard sizes plus the desktop size, times two
// formats: 16 modes.
std::vector<D3DDISPLAYMODE> CollectModes(const D3DDISPLAYMODE& desktop) {
  std::vector<D3DDISPLAYMODE> modes;
  // A pretended monitor must not show the real one's modes, so the display isn't asked for them.
  const int n = std::getenv("RP_DESKTOP_MODE") ? 0 : SDL_GetNumDisplayModes(0);
  for (int i = 0; i < n; ++i) {
    SDL_DisplayMode dm;
    if (SDL_GetDisplayMode(0, i, &dm) != 0) continue;
    for (D3DFORMAT f : {D3DFMT_R5G6B5, D3DFMT_X8R8G8B8})
      AddMode(modes, D3DDISPLAYMODE{static_cast<UINT>(dm.w), static_cast<UINT>(dm.h),
                                    static_cast<UINT>(std::max(dm.refresh_rate, 0)), f});
  }
  for (D3DFORMAT f : {D3DFMT_R5G6B5, D3DFMT_X8R8G8B8}) {
    for (const auto& s : kStandardSizes) AddMode(modes, D3DDISPLAYMODE{s.Width, s.Height, 60, f});
    AddMode(modes, D3DDISPLAYMODE{desktop.Width, desktop.Height, desktop.RefreshRate, f});
  }
  // The order decides the indices that EnumAdapterModes hands out. Modes equal in format and size
  // keep their insertion order, so the display's own refresh rates come before the added 60 Hz
  // entry.
  std::stable_sort(modes.begin(), modes.end(), [](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
    if (a.Format != b.Format) return a.Format > b.Format;  // 16-bit modes first
    if (a.Width != b.Width) return a.Width < b.Width;
    return a.Height < b.Height;
  });
  return modes;
}

// The driver's limits come from a short-lived hidden window with a context.
void ProbeDriver(TDisplayFacts& facts) {
  SDL_Window* probe = SDL_CreateWindow("probe", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  if (!probe) return;
  SetContextAttributes();
  // Creating a context makes it current, so the caller's context and window are remembered here
  // and put back at the end.
  SDL_GLContext previous = SDL_GL_GetCurrentContext();
  SDL_Window* previous_window = SDL_GL_GetCurrentWindow();
  SDL_GLContext ctx = SDL_GL_CreateContext(probe);
  if (ctx) {
    KeepGlDriverLoaded();
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &facts.MaxTextureSize);
    glGetIntegerv(GL_MAX_SAMPLES, &facts.MaxSamples);
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &facts.TextureUnits);
    glGetIntegerv(GL_MAX_LIGHTS, &facts.MaxLights);
    facts.Usable = facts.MaxTextureSize > 0;
    // The context goes before the window it was made for.
    SDL_GL_DeleteContext(ctx);
  }
  SDL_DestroyWindow(probe);
  if (previous) SDL_GL_MakeCurrent(previous_window, previous);
}

// Gathers everything on the first call and returns the same object from then on, so later changes
// of the display or the environment variable don't show up in it.
TDisplayFacts& Facts() {
  static TDisplayFacts facts;
  if (!facts.Probed) {
    // Set before the work starts, so a failed attempt isn't repeated. If video can't be
    // initialised, the mode list stays empty and Usable stays false.
    facts.Probed = true;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return facts;
    facts.Desktop = ReadDesktopMode();
    facts.Modes = CollectModes(facts.Desktop);
    ProbeDriver(facts);
  }
  return facts;
}

// Holds no state of its own: its answers come from Facts() and the format tests above. The Check
// methods return D3DERR_INVALIDCALL for a wrong adapter or device type, and D3DERR_NOTAVAILABLE
// for a well-formed question whose answer is no.
class TGLDirect3D final : public TRefCounted<IDirect3D8> {
 public:
  UINT GetAdapterCount() override { return 1; }

  HRESULT GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER8* id) override {
    if (adapter != 0 || !id) return D3DERR_INVALIDCALL;
    *id = D3DADAPTER_IDENTIFIER8{};
    std::snprintf(id->Driver, sizeof id->Driver, "%s", "OpenGL");
    std::snprintf(id->Description, sizeof id->Description, "%s", "OpenGL display");
    return S_OK;
  }

  UINT GetAdapterModeCount(UINT adapter) override {
    return adapter == 0 ? static_cast<UINT>(Facts().Modes.size()) : 0;
  }

  // Valid indices run from 0 to GetAdapterModeCount() - 1, in the sorted order of CollectModes.
  HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* out) override {
    const auto& modes = Facts().Modes;
    if (adapter != 0 || !out || mode >= modes.size()) return D3DERR_INVALIDCALL;
    *out = modes[mode];
    return S_OK;
  }

  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out) override {
    if (adapter != 0 || !out) return D3DERR_INVALIDCALL;
    *out = Facts().Desktop;
    return S_OK;
  }

  HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT display, D3DFORMAT back, BOOL) override {
    if (adapter != 0 || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
    return IsDisplayFormat(display) && IsBackBufferFormatFor(display, back) ? S_OK : D3DERR_NOTAVAILABLE;
  }

  HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format, DWORD usage,
                            D3DRESOURCETYPE rtype, D3DFORMAT check) override {
    if (adapter != 0 || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
    if (!IsDisplayFormat(adapter_format)) return D3DERR_NOTAVAILABLE;
    // The depth-stencil bit is tested first because it switches to a different set of formats,
    // allowed for surfaces only. Other usage bits don't affect the answer, and resource types
    // besides textures and surfaces are turned down.
    if (usage & D3DUSAGE_DEPTHSTENCIL)
      return rtype == D3DRTYPE_SURFACE && IsDepthFormat(check) ? S_OK : D3DERR_NOTAVAILABLE;
    if (rtype == D3DRTYPE_TEXTURE || rtype == D3DRTYPE_SURFACE)
      return IsTextureFormat(check) ? S_OK : D3DERR_NOTAVAILABLE;
    return D3DERR_NOTAVAILABLE;
  }

  HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT format, BOOL,
                                     D3DMULTISAMPLE_TYPE ms) override {
    if (adapter != 0 || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
    if (!IsTextureFormat(format) && !IsDepthFormat(format)) return D3DERR_NOTAVAILABLE;
    if (ms == D3DMULTISAMPLE_NONE) return S_OK;
    // The enum value is the sample count itself, so 1 is invalid. With a driver limit of 8, a
    // request for 8 passes and 16 is not available.
    if (ms < 2 || ms > 16) return D3DERR_INVALIDCALL;
    return static_cast<GLint>(ms) <= Facts().MaxSamples ? S_OK : D3DERR_NOTAVAILABLE;
  }

  HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format, D3DFORMAT rt,
                                 D3DFORMAT ds) override {
    if (adapter != 0 || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
    return IsDisplayFormat(adapter_format) && IsTextureFormat(rt) && IsDepthFormat(ds) ? S_OK
                                                                                         : D3DERR_NOTAVAILABLE;
  }

  HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) override {
    if (adapter != 0 || type != D3DDEVTYPE_HAL || !caps) return D3DERR_INVALIDCALL;
    *caps = AdapterCaps();
    return S_OK;
  }

  HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND wnd, DWORD behavior, D3DPRESENT_PARAMETERS* params,
                       IDirect3DDevice8** device) override {
    // The output is cleared before the other checks, so a caller finds null there after a rejected
    // argument.
    if (!device) return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (adapter != 0 || type != D3DDEVTYPE_HAL || !params) return D3DERR_INVALIDCALL;
    // The window named in the parameters wins over the one passed as an argument, which serves
    // only as the fallback.
    HWND target = params->hDeviceWindow ? params->hDeviceWindow : wnd;
    if (!IsWindow(target)) return D3DERR_INVALIDCALL;
    return CreateGLDevice(target, behavior, *params, AdapterCaps(), device);
  }
};

}  // namespace

// Sets SDL's global attributes, which later window and context creation reads. The reset comes
// first so that values left by other code don't leak in. Version 2.1 still has the fixed-function
// pipeline, whose light and texture unit limits ProbeDriver asks for.
void SetContextAttributes() {
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  // SDL would otherwise ask for a depth buffer in the window by default.
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
}

// Mixes fixed answers with the probed limits for texture size, texture units and lights. The first
// call may trigger the probe through Facts().
D3DCAPS8 AdapterCaps() {
  const auto& f = Facts();
  D3DCAPS8 caps;
  caps.DeviceType = D3DDEVTYPE_HAL;
  caps.AdapterOrdinal = 0;
  caps.Caps2 = D3DCAPS2_CANRENDERWINDOWED;
  caps.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
  caps.PrimitiveMiscCaps = D3DPMISCCAPS_CULLNONE | D3DPMISCCAPS_CULLCW | D3DPMISCCAPS_CULLCCW;
  caps.RasterCaps = D3DPRASTERCAPS_ZTEST;
  caps.ZCmpCaps = caps.AlphaCmpCaps = 0xFF;
  caps.SrcBlendCaps = caps.DestBlendCaps = 0x1FFF;
  caps.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA | D3DPTEXTURECAPS_MIPMAP;
  caps.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR | D3DPTFILTERCAPS_MIPFPOINT |
                           D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR;
  caps.TextureAddressCaps = 0x1F;
  // Negative values are cut to 0 before the cast, which would turn them into huge unsigned
  // numbers.
  caps.MaxTextureWidth = caps.MaxTextureHeight = static_cast<DWORD>(std::max(f.MaxTextureSize, 0));
  caps.MaxTextureRepeat = 8192;
  caps.MaxTextureAspectRatio = caps.MaxTextureWidth;
  caps.MaxAnisotropy = 1;
  // A driver may report more units than the interface has stages, so the count is capped at
  // kD3DMaxTextureStages.
  const DWORD units = static_cast<DWORD>(std::clamp<GLint>(f.TextureUnits, 0, kD3DMaxTextureStages));
  caps.MaxTextureBlendStages = units;
  caps.MaxSimultaneousTextures = units;
  caps.MaxActiveLights = static_cast<DWORD>(std::max(f.MaxLights, 0));
  caps.MaxPrimitiveCount = 0xFFFFF;
  caps.MaxVertexIndex = 0xFFFFFF;
  caps.MaxStreams = 1;
  caps.MaxStreamStride = 255;
  caps.MaxPointSize = 1;
  return caps;
}

int MaxDriverSamples() { return Facts().MaxSamples; }

// An installed factory is asked before the version and driver checks, so a replacement works
// without a usable GL driver and judges the version itself. Otherwise a wrong version or a failed
// probe gives null.
IDirect3D8* Direct3DCreate8(UINT sdk_version) {
  if (g_factory) return g_factory(sdk_version);
  if (sdk_version != D3D_SDK_VERSION) return nullptr;
  if (!Facts().Usable) return nullptr;
  return new TGLDirect3D();
}

// Affects later Direct3DCreate8 calls only; passing null brings the OpenGL object back.
void SetDirect3DFactory(TDirect3DFactory factory) { g_factory = factory; }

D3DDISPLAYMODE PlatformDesktopMode() { return Facts().Desktop; }

// Parses the variable anew on each call instead of using Facts(), so it needs no video subsystem.
// The parsed mode is thrown away.
bool DesktopModeIsPretended() {
  D3DDISPLAYMODE mode;
  return ParseModeText(std::getenv("RP_DESKTOP_MODE"), mode);
}
