// Device enumeration: the adapters of the Direct3D object, on each the
// devices of the supported device types (hardware only), on each device the
// full-screen display modes with the vertex-processing behaviour and the
// depth-stencil format to use. The tables have fixed capacities; what the
// hardware offers beyond them is left out.
#pragma once

#include <cstdint>
#include <string>

#include "platform/d3d8.h"
#include "platform/rtl.h"

constexpr HRESULT D3DAPPERR_NOCOMPATIBLEDEVICES = static_cast<HRESULT>(0x82000003u);

constexpr uint32_t kMaxAdapters = 4;
constexpr uint32_t kMaxDevices = 5;
constexpr uint32_t kMaxDeviceModes = 150;
constexpr uint32_t kMaxAdapterModes = 120;   // distinct modes collected per adapter
constexpr uint32_t kMaxAdapterFormats = 20;  // distinct formats collected per adapter

struct TD3DModeInfo {
  uint32_t Width = 0;
  uint32_t Height = 0;
  D3DFORMAT Format = D3DFMT_UNKNOWN;
  DWORD Behavior = 0;
  D3DFORMAT DepthStencilFormat = D3DFMT_UNKNOWN;
};

struct TD3DDeviceInfo {
  D3DDEVTYPE DeviceType = 0;
  D3DCAPS8 Caps;
  std::string Desc;
  bool CanDoWindowed = false;
  uint32_t NumModes = 0;
  RArray<TD3DModeInfo, 0, kMaxDeviceModes - 1> Modes;
  uint32_t CurrentMode = 0;
  bool Windowed = false;
  D3DMULTISAMPLE_TYPE MultiSampleType = D3DMULTISAMPLE_NONE;
  uint32_t SwapEffect = 0;
};

struct TD3DAdapterInfo {
  D3DADAPTER_IDENTIFIER8 Identifier;  // never filled
  D3DDISPLAYMODE DesktopMode;
  uint32_t NumDevices = 0;
  RArray<TD3DDeviceInfo, 0, kMaxDevices - 1> Devices;
  uint32_t CurrentDevice = 0;
  // The Direct3D adapter ordinal of this entry (entries skip adapters without a usable device).
  UINT AdapterOrdinal = 0;
};

struct TGraphicSystem {
  RArray<TD3DAdapterInfo, 0, kMaxAdapters - 1> Adapters;
  uint32_t NumAdapters = 0;
  uint32_t CurrentAdapter = 0;
};

HRESULT BuildDeviceList(IDirect3D8* D3D, uint32_t MinDepthBits, uint32_t MinStencilBits, TGraphicSystem& Graphics);
bool FindDepthStencilFormat(UINT Adapter, D3DDEVTYPE DeviceType, D3DFORMAT Format, uint32_t MinDepthBits,
                            uint32_t MinStencilBits, IDirect3D8* D3D, D3DFORMAT& DepthStencilFormat);
// The first mode of that size whose format has the colour depth (16: formats
// 23..25, 32: formats 20..22, any other depth: none); -1 when there is none.
int FindMode(const TD3DDeviceInfo& Device, uint32_t Width, uint32_t Height, uint32_t Depth);
// 16 or 32 for a display format, 0 for any other.
uint32_t FormatDepth(D3DFORMAT Format);
