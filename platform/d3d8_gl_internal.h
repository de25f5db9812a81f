// Shared between the parts of the OpenGL Direct3D stand-in (not for callers).
#pragma once

#include "platform/d3d8.h"

// GL attributes every window and context of the platform is made with.
void SetContextAttributes();
// The capabilities of the one hardware device.
D3DCAPS8 AdapterCaps();
// Largest sample count of a multisampled back buffer.
int MaxDriverSamples();
// Makes the device for a window (GL context, back buffer).
HRESULT CreateGLDevice(HWND wnd, DWORD behavior, D3DPRESENT_PARAMETERS& params, const D3DCAPS8& caps,
                       IDirect3DDevice8** device);
// True when RP_DESKTOP_MODE pretends a monitor other than the display's.
bool DesktopModeIsPretended();
