// Extras of the OpenGL Direct3D stand-in for tests, demos and tools: reading
// back what a device drew, writing it as a PNG, and the display the adapter
// reports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d8.h"

// 32-bit RGBA pixels, top row first.
struct TPixelImage {
  UINT Width = 0;
  UINT Height = 0;
  std::vector<uint8_t> Rgba;
  // The pixel at x, y as ARGB; 0 outside the picture.
  D3DCOLOR Pixel(UINT x, UINT y) const;
};

// True for a device of the OpenGL implementation.
bool IsGLDevice(IDirect3DDevice8* device);
// The device's back buffer at its own size (multisampled buffers resolved);
// false for another device or when nothing can be read.
bool ReadBackBuffer(IDirect3DDevice8* device, TPixelImage& image);
// What the last Present put into the window, at the window's size: the back
// buffer scaled into PresentationRect (window.h), black bars around it.
bool ReadPresentedWindow(IDirect3DDevice8* device, TPixelImage& image);
// The swap interval the device last asked of the display driver (1 = wait for
// the vertical retrace, 0 = present at once), set on creation and every reset;
// -1 for another device.
int PresentSwapInterval(IDirect3DDevice8* device);
// The GL texture object name behind a texture of the GL device (0 for none);
// lets a test see that a texture survived a reset.
uint32_t GLTextureName(IDirect3DBaseTexture8* texture);
// Writes the picture as a PNG file (host path); false on failure.
bool SavePNG(const std::string& host_path, const TPixelImage& image);

// The adapter's desktop mode. By default the display's own (24-bit counts as
// X8R8G8B8); the environment variable RP_DESKTOP_MODE="WxHxD" (D 16 or 32)
// pretends another monitor, for tests and demos.
D3DDISPLAYMODE PlatformDesktopMode();
