// The resolution dialog: a small window of its own in which the user picks
// adapter, device, display mode and windowed operation from the device list.
#pragma once

#include <string>

#include "engine/u_resolution.h"
#include "platform/d3d8gl.h"
#include "platform/rtl.h"
#include "platform/window.h"

// False when the user cancels (or closes the window).
bool ShowResolutionDialog(TGraphicSystem& Graphics);

// The dialog's selection rules, kept apart from its window.
class TResolutionChoice {
 public:
  explicit TResolutionChoice(TGraphicSystem& Graphics) : G(Graphics) {}
  TStringList AdapterItems() const;
  TStringList DeviceItems() const;
  TStringList ModeItems() const;  // "W x H x D"
  uint32_t SelectedAdapter() const { return G.CurrentAdapter; }
  uint32_t SelectedDevice() const;
  uint32_t SelectedMode() const;
  void SelectAdapter(uint32_t Index);  // out-of-range choices are ignored
  void SelectDevice(uint32_t Index);
  void SelectMode(uint32_t Index);
  void ToggleWindowed() { WindowedChecked = !WindowedChecked; }
  // "Weiter": checked and able sets the device windowed, unchecked sets it full screen.
  void Accept();

  TGraphicSystem& G;
  bool WindowedChecked = true;
};

// Control ids and rectangles (client pixels) of the dialog.
enum TResolutionControl : int {
  kResAdapterList = 1,
  kResDeviceList = 2,
  kResModeList = 3,
  kResContinue = 4,
  kResCancel = 5,
  kResWindowedCheck = 6
};
RECT ResolutionControlRect(int Control);
constexpr int kResDialogWidth = 200;
constexpr int kResDialogHeight = 240;
constexpr int kResItemHeight = 13;   // one line of the lists
constexpr int kResComboHeight = 20;  // a closed drop-down list

// Called after every paint of the dialog with its window and picture; lets a
// test drive the dialog with injected events and look at it. Unset in the program.
using TResolutionDialogHook = void (*)(HWND Wnd, const TPixelImage& Picture);
extern TResolutionDialogHook ResolutionDialogPainted;
