/*
 * Fills the TGraphicSystem tables from Direct3D and answers lookups in them. For each adapter,
 * BuildDeviceList gathers distinct modes and formats, and BuildDevice keeps the modes whose format
 * the device can use. A count is raised only for an entry that got content, so the next candidate
 * reuses an empty slot. Entry numbers can therefore differ from Direct3D ordinals.
 */
#include "engine/u_resolution.h"

#include <vector>

namespace {

struct TDeviceType {
  const char* Name;
  D3DDEVTYPE Type;
};
constexpr TDeviceType kDeviceTypes[] = {{"HAL", D3DDEVTYPE_HAL}};

// What one format of an adapter can do on one device type.
struct TFormatUse {
  bool Usable = false;
  DWORD Behavior = 0;
  D3DFORMAT DepthStencil = D3DFMT_UNKNOWN;
};

struct TAdapterModes {
  std::vector<D3DDISPLAYMODE> Modes;
  std::vector<D3DFORMAT> Formats;
};

void AddFormat(std::vector<D3DFORMAT>& formats, D3DFORMAT f) {
  for (D3DFORMAT x : formats)
    if (x == f) return;
  if (formats.size() < kMaxAdapterFormats) formats.push_back(f);
}

TAdapterModes CollectModes(IDirect3D8* d3d, UINT adapter, const D3DDISPLAYMODE& desktop) {
  TAdapterModes out;
  // The desktop format always takes place 0, even if no listed mode uses it; BuildDevice reads it
  // there to decide on windowed operation.
  out.Formats.push_back(desktop.Format);
  const UINT count = d3d->GetAdapterModeCount(adapter);
  for (UINT i = 0; i < count; ++i) {
    D3DDISPLAYMODE m;
    if (FAILED(d3d->EnumAdapterModes(adapter, i, &m))) continue;
    if (m.Width < 640 || m.Height < 480) continue;
    bool known = false;
    // The refresh rate is not compared, so 800 by 600 at 60 and at 75 Hz becomes one entry, stored
    // with rate 0.
    for (const auto& x : out.Modes) known |= x.Width == m.Width && x.Height == m.Height && x.Format == m.Format;
    if (known || out.Modes.size() >= kMaxAdapterModes) continue;
    out.Modes.push_back(D3DDISPLAYMODE{m.Width, m.Height, 0, m.Format});
    AddFormat(out.Formats, m.Format);
  }
  return out;
}

DWORD BehaviorFor(const D3DCAPS8& caps) {
  if (!(caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT)) return D3DCREATE_SOFTWARE_VERTEXPROCESSING;
  DWORD b = D3DCREATE_HARDWARE_VERTEXPROCESSING;
  // Direct3D accepts a pure device only together with hardware vertex processing.
  if (caps.DevCaps & D3DDEVCAPS_PUREDEVICE) b |= D3DCREATE_PUREDEVICE;
  return b;
}

// dev.Caps must be filled before this call. The test is for full-screen use with equal display and
// back-buffer formats, and a format without a fitting depth-stencil format stays unusable.
TFormatUse UseOf(IDirect3D8* d3d, UINT adapter, const TD3DDeviceInfo& dev, D3DFORMAT f, uint32_t min_depth,
                 uint32_t min_stencil) {
  TFormatUse use;
  if (FAILED(d3d->CheckDeviceType(adapter, dev.DeviceType, f, f, FALSE))) return use;
  use.Behavior = BehaviorFor(dev.Caps);
  use.Usable = FindDepthStencilFormat(adapter, dev.DeviceType, f, min_depth, min_stencil, d3d, use.DepthStencil);
  return use;
}

bool Is16Bit(D3DFORMAT f) { return f == D3DFMT_R5G6B5 || f == D3DFMT_X1R5G5B5 || f == D3DFMT_A1R5G5B5; }

// Prefers the first 16-bit 640 by 480 mode, then the last 640 by 480 mode of another format, then
// index 0. With that size in 32 bits at 0 and 2 and in 16 bits at 5, the result is 5; without the
// 16-bit one it is 2.
uint32_t StartMode(const TD3DDeviceInfo& dev) {
  int last640 = -1;
  for (uint32_t i = 0; i < dev.NumModes; ++i) {
    const auto& m = dev.Modes[i];
    if (m.Width != 640 || m.Height != 480) continue;
    if (Is16Bit(m.Format)) return i;
    last640 = static_cast<int>(i);
  }
  return last640 >= 0 ? static_cast<uint32_t>(last640) : 0;
}

void BuildDevice(IDirect3D8* d3d, UINT adapter, const TDeviceType& type, const TAdapterModes& modes,
                 uint32_t min_depth, uint32_t min_stencil, TD3DDeviceInfo& dev) {
  dev = TD3DDeviceInfo{};
  dev.DeviceType = type.Type;
  d3d->GetDeviceCaps(adapter, type.Type, &dev.Caps);
  dev.Desc = type.Name;
  std::vector<TFormatUse> uses;
  // uses runs parallel to modes.Formats, so each format is queried once, not once per mode.
  for (D3DFORMAT f : modes.Formats) uses.push_back(UseOf(d3d, adapter, dev, f, min_depth, min_stencil));
  for (const auto& m : modes.Modes) {
    if (dev.NumModes >= kMaxDeviceModes) break;
    for (size_t i = 0; i < modes.Formats.size(); ++i) {
      if (modes.Formats[i] != m.Format || !uses[i].Usable) continue;
      dev.Modes[dev.NumModes++] = TD3DModeInfo{m.Width, m.Height, m.Format, uses[i].Behavior, uses[i].DepthStencil};
      break;
    }
  }
  dev.CurrentMode = StartMode(dev);
  dev.CanDoWindowed = uses[0].Usable && (dev.Caps.Caps2 & D3DCAPS2_CANRENDERWINDOWED) != 0;
}

}  // namespace

HRESULT BuildDeviceList(IDirect3D8* D3D, uint32_t MinDepthBits, uint32_t MinStencilBits, TGraphicSystem& Graphics) {
  Graphics.NumAdapters = 0;
  Graphics.CurrentAdapter = 0;
  if (!D3D) return D3DAPPERR_NOCOMPATIBLEDEVICES;
  const UINT adapters = D3D->GetAdapterCount();
  for (UINT a = 0; a < adapters && Graphics.NumAdapters < kMaxAdapters; ++a) {
    TD3DAdapterInfo& info = Graphics.Adapters[Graphics.NumAdapters];
    info = TD3DAdapterInfo{};
    // If adapter 0 has no usable device, adapter 1 lands in entry 0 with ordinal 1; CreateDevice
    // needs the ordinal.
    info.AdapterOrdinal = a;
    D3D->GetAdapterIdentifier(a, 0, &info.Identifier);  // names the adapter in the resolution dialog
    D3D->GetAdapterDisplayMode(a, &info.DesktopMode);
    const TAdapterModes modes = CollectModes(D3D, a, info.DesktopMode);
    for (const auto& type : kDeviceTypes) {
      if (info.NumDevices >= kMaxDevices) break;
      TD3DDeviceInfo& dev = info.Devices[info.NumDevices];
      BuildDevice(D3D, a, type, modes, MinDepthBits, MinStencilBits, dev);
      if (dev.NumModes > 0) ++info.NumDevices;
    }
    if (info.NumDevices > 0) ++Graphics.NumAdapters;
  }
  return Graphics.NumAdapters > 0 ? S_OK : D3DAPPERR_NOCOMPATIBLEDEVICES;
}

bool FindDepthStencilFormat(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT Format, uint32_t MinDepthBits,
                            uint32_t MinStencilBits, IDirect3D8* D3D, D3DFORMAT& DepthStencilFormat) {
  struct TCandidate {
    D3DFORMAT Format;
    uint32_t MaxDepth, MaxStencil;
  };
  // Tried in this order; a candidate needs at most MaxDepth requested depth bits
  // and at most MaxStencil requested stencil bits.
  static constexpr TCandidate kCandidates[] = {{D3DFMT_D16, 16, 0},   {D3DFMT_D15S1, 15, 1}, {D3DFMT_D24X8, 24, 0},
                                               {D3DFMT_D24S8, 24, 8}, {D3DFMT_D24X4S4, 24, 4}, {D3DFMT_D32, 32, 0}};
  // For 16 depth bits and 1 stencil bit, D16 and D24X8 lack stencil, D15S1 lacks depth, and D24S8
  // is the first one asked of Direct3D. DepthStencilFormat is left untouched when none fits.
  for (const auto& c : kCandidates) {
    if (MinDepthBits > c.MaxDepth || MinStencilBits > c.MaxStencil) continue;
    if (FAILED(D3D->CheckDeviceFormat(Adapter, DeviceType, Format, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, c.Format)))
      continue;
    if (FAILED(D3D->CheckDepthStencilMatch(Adapter, DeviceType, Format, Format, c.Format))) continue;
    DepthStencilFormat = c.Format;
    return true;
  }
  return false;
}

uint32_t FormatDepth(D3DFORMAT Format) {
  if (Format >= D3DFMT_R5G6B5 && Format <= D3DFMT_A1R5G5B5) return 16;
  // R8G8B8 falls in this range too and counts as 32.
  if (Format >= D3DFMT_R8G8B8 && Format <= D3DFMT_X8R8G8B8) return 32;
  return 0;
}

int FindMode(const TD3DDeviceInfo& Device, uint32_t Width, uint32_t Height, uint32_t Depth) {
  // Without this test a depth of 0 would match modes whose format FormatDepth does not know.
  if (Depth != 16 && Depth != 32) return -1;
  for (uint32_t i = 0; i < Device.NumModes && i < kMaxDeviceModes; ++i) {
    const auto& m = Device.Modes[i];
    if (m.Width == Width && m.Height == Height && FormatDepth(m.Format) == Depth) return static_cast<int>(i);
  }
  return -1;
}
