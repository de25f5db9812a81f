// A headless window with the OpenGL Direct3D device, for tests that draw and
// read back what they drew.
#pragma once

#include <string>

#include "platform/d3d8.h"
#include "platform/d3d8gl.h"

namespace testing_support {

class TGLDevice {
 public:
  TGLDevice(UINT width, UINT height);
  ~TGLDevice();
  TGLDevice(const TGLDevice&) = delete;
  TGLDevice& operator=(const TGLDevice&) = delete;

  IDirect3DDevice8* device() const { return device_; }
  bool ok() const { return device_ != nullptr; }
  // Clears the back buffer to an ARGB colour (depth to 1) and begins a scene.
  void Clear(D3DCOLOR color);
  // Ends a running scene and reads the back buffer.
  TPixelImage Frame();
  // Writes the frame as a PNG in test-output/<name>.png below the working folder to look at.
  void Save(const std::string& name);

 private:
  HWND wnd_ = nullptr;
  IDirect3D8* d3d_ = nullptr;
  IDirect3DDevice8* device_ = nullptr;
  bool in_scene_ = false;
};

// Channels of an ARGB pixel.
inline int Red(D3DCOLOR c) { return (c >> 16) & 0xFF; }
inline int Green(D3DCOLOR c) { return (c >> 8) & 0xFF; }
inline int Blue(D3DCOLOR c) { return c & 0xFF; }

}  // namespace testing_support
