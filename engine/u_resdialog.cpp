/*
 * Draws a small selection window by hand on a canvas and edits the device tables through it.
 * ShowResolutionDialog keeps the state in a local TDialog and runs its own message loop;
 * DialogProc hands mouse messages to the handlers, which change that state, and then repaints the
 * whole picture. Picks go straight into the TGraphicSystem passed in, while the windowed flag is
 * written only by Accept. Painting and hit testing share ResolutionControlRect and DropRect, so a
 * changed rectangle moves both.
 */
#include "engine/u_resdialog.h"

#include <algorithm>

#include "platform/canvas.h"

TResolutionDialogHook ResolutionDialogPainted = nullptr;

// ---- Selection rules ---------------------------------------------------------------------------------
TStringList TResolutionChoice::AdapterItems() const {
  TStringList items;
  for (uint32_t a = 0; a < G.NumAdapters; ++a) items.push_back(G.Adapters[a].Identifier.Description);
  return items;
}

TStringList TResolutionChoice::DeviceItems() const {
  TStringList items;
  if (G.NumAdapters == 0) return items;
  const auto& adapter = G.Adapters[G.CurrentAdapter];
  for (uint32_t d = 0; d < adapter.NumDevices; ++d) items.push_back(adapter.Devices[d].Desc);
  return items;
}

// One line per mode of the selected device, in table order, so a line's index is also the index
// SelectMode takes. A 640 by 480 mode in R5G6B5 reads "640 x 480 x 16".
TStringList TResolutionChoice::ModeItems() const {
  TStringList items;
  if (G.NumAdapters == 0) return items;
  const auto& adapter = G.Adapters[G.CurrentAdapter];
  if (adapter.NumDevices == 0) return items;
  const auto& dev = adapter.Devices[adapter.CurrentDevice];
  for (uint32_t m = 0; m < dev.NumModes; ++m) {
    const auto& mode = dev.Modes[m];
    items.push_back(IntToStr(mode.Width) + " x " + IntToStr(mode.Height) + " x " + IntToStr(FormatDepth(mode.Format)));
  }
  return items;
}

uint32_t TResolutionChoice::SelectedDevice() const {
  return G.NumAdapters ? G.Adapters[G.CurrentAdapter].CurrentDevice : 0;
}

uint32_t TResolutionChoice::SelectedMode() const {
  if (G.NumAdapters == 0) return 0;
  const auto& adapter = G.Adapters[G.CurrentAdapter];
  return adapter.NumDevices ? adapter.Devices[adapter.CurrentDevice].CurrentMode : 0;
}

// Each adapter keeps its own CurrentDevice and each device its own CurrentMode, so switching away
// and back finds the earlier picks again.
void TResolutionChoice::SelectAdapter(uint32_t Index) {
  if (Index < G.NumAdapters) G.CurrentAdapter = Index;
}

void TResolutionChoice::SelectDevice(uint32_t Index) {
  if (G.NumAdapters == 0) return;
  auto& adapter = G.Adapters[G.CurrentAdapter];
  if (Index < adapter.NumDevices) adapter.CurrentDevice = Index;
}

void TResolutionChoice::SelectMode(uint32_t Index) {
  if (G.NumAdapters == 0) return;
  auto& adapter = G.Adapters[G.CurrentAdapter];
  if (adapter.NumDevices == 0) return;
  auto& dev = adapter.Devices[adapter.CurrentDevice];
  if (Index < dev.NumModes) dev.CurrentMode = Index;
}

// A checked box on a device that cannot run windowed leaves the flag as it is, which is false
// after BuildDeviceList has filled the table.
void TResolutionChoice::Accept() {
  if (G.NumAdapters == 0) return;
  auto& adapter = G.Adapters[G.CurrentAdapter];
  if (adapter.NumDevices == 0) return;
  auto& dev = adapter.Devices[adapter.CurrentDevice];
  if (!WindowedChecked) dev.Windowed = false;
  else if (dev.CanDoWindowed) dev.Windowed = true;
}

// ---- Layout ------------------------------------------------------------------------------------------
RECT ResolutionControlRect(int Control) {
  switch (Control) {
    case kResAdapterList: return RECT{10, 10, 185, 10 + kResComboHeight};
    case kResDeviceList: return RECT{10, 35, 185, 35 + kResComboHeight};
    case kResModeList: return RECT{10, 60, 185, 170};
    case kResWindowedCheck: return RECT{10, 165, 185, 180};
    case kResContinue: return RECT{20, 185, 92, 205};
    case kResCancel: return RECT{98, 185, 170, 205};
    // An unknown id gives an empty rectangle, which Inside matches for no point.
    default: return RECT{};
  }
}

namespace {

constexpr const char* kDialogClass = "ResolutionChanger";
// The umlauts are single Latin-1 bytes. Each hex escape ends where it should because the letters
// after it, s and h, are not hex digits.
constexpr const char* kDialogCaption = "Aufl\xF6sung ausw\xE4hlen";
constexpr const char* kWindowedText = "Fenstermodus (800x600)";
constexpr const char* kContinueText = "Weiter";
constexpr const char* kCancelText = "Abbrechen";
constexpr int kFontHeight = 10;
constexpr int kDropHeight = 150;  // a drop-down list's full height

constexpr D3DCOLOR kFace = 0xFFD4D0C8, kWhite = 0xFFFFFFFF, kText = 0xFF000000, kShadow = 0xFF808080;
constexpr D3DCOLOR kHighlight = 0xFF0A246A, kHighlightText = 0xFFFFFFFF;

bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

struct TDialog {
  explicit TDialog(TGraphicSystem& g) : Choice(g) {}
  TResolutionChoice Choice;
  HWND Wnd = nullptr;
  bool Accepted = false;
  int OpenCombo = 0;    // the control whose drop-down list is open, 0 = none
  int Pressed = 0;      // the button or check box under a held left button
  int ModeScroll = 0;   // first mode shown in the list box
};

// Null except while ShowResolutionDialog runs; without it DialogProc uses the default handling.
TDialog* g_dialog = nullptr;

// Two pixels go to the frame: (170 - 60 - 2) / 13 gives 8 full rows.
int VisibleModes() {
  const RECT r = ResolutionControlRect(kResModeList);
  return (r.bottom - r.top - 2) / kResItemHeight;
}

// kDropHeight counts from the top of the closed box, so the list itself is 130 pixels high; the
// adapter list opens from y 30 to 160.
RECT DropRect(int combo) {
  const RECT r = ResolutionControlRect(combo);
  return RECT{r.left, r.bottom, r.right, r.top + kDropHeight};
}

TStringList ComboItems(const TDialog& d, int combo) {
  return combo == kResAdapterList ? d.Choice.AdapterItems() : d.Choice.DeviceItems();
}

uint32_t ComboSelection(const TDialog& d, int combo) {
  return combo == kResAdapterList ? d.Choice.SelectedAdapter() : d.Choice.SelectedDevice();
}

void DrawItem(TCanvas& c, const RECT& row, const std::string& text, bool selected) {
  if (selected) c.FillRect(row, kHighlight);
  c.DrawText(row.left + 2, row.top, text, kFontHeight, selected ? kHighlightText : kText, row);
}

void DrawCombo(TCanvas& c, const TDialog& d, int combo) {
  const RECT r = ResolutionControlRect(combo);
  c.FillRect(r, kWhite);
  c.FrameRect(r, kShadow);
  const TStringList items = ComboItems(d, combo);
  const uint32_t sel = ComboSelection(d, combo);
  const RECT text{r.left + 1, r.top + 3, r.right - 18, r.bottom - 1};
  if (sel < items.size()) c.DrawText(text.left + 2, text.top, items[sel], kFontHeight, kText, text);
  const RECT arrow{r.right - 17, r.top + 1, r.right - 1, r.bottom - 1};
  c.FillRect(arrow, kFace);
  const int cx = (arrow.left + arrow.right) / 2, cy = (arrow.top + arrow.bottom) / 2;
  // Four rows of 7, 5, 3 and 1 pixels form the downward arrow.
  for (int i = 0; i < 4; ++i) c.FillRect(RECT{cx - 3 + i, cy - 2 + i, cx + 4 - i, cy - 1 + i}, kText);
}

void DrawDropDown(TCanvas& c, const TDialog& d, int combo) {
  const RECT r = DropRect(combo);
  c.FillRect(r, kWhite);
  c.FrameRect(r, kText);
  const TStringList items = ComboItems(d, combo);
  for (size_t i = 0; i < items.size(); ++i) {
    const RECT row{r.left + 1, r.top + 1 + static_cast<LONG>(i) * kResItemHeight, r.right - 1,
                   r.top + 1 + static_cast<LONG>(i + 1) * kResItemHeight};
    // Only whole rows are drawn. Nine fit, as 1 + 9 * 13 = 118 stays within 130 pixels and a tenth
    // would end at 131. The tables hold at most 4 adapters and 5 devices.
    if (row.bottom > r.bottom) break;
    DrawItem(c, row, items[i], i == ComboSelection(d, combo));
  }
}

void DrawModeList(TCanvas& c, const TDialog& d) {
  const RECT r = ResolutionControlRect(kResModeList);
  c.FillRect(r, kWhite);
  c.FrameRect(r, kShadow);
  const TStringList items = d.Choice.ModeItems();
  for (int row = 0; row < VisibleModes(); ++row) {
    const size_t i = static_cast<size_t>(d.ModeScroll + row);
    if (i >= items.size()) break;
    const RECT line{r.left + 1, r.top + 1 + row * kResItemHeight, r.right - 1, r.top + 1 + (row + 1) * kResItemHeight};
    DrawItem(c, line, items[i], i == d.Choice.SelectedMode());
  }
}

// Builds the complete picture on a fresh canvas each time, so handlers need only change the state.
// The order matters where things overlap: the check box goes over the end of the mode list, and an
// open drop-down list goes over whatever lies under it.
void Paint(TDialog& d) {
  TCanvas c(kResDialogWidth, kResDialogHeight);
  c.FillRect(RECT{0, 0, kResDialogWidth, kResDialogHeight}, kFace);
  DrawCombo(c, d, kResAdapterList);
  DrawCombo(c, d, kResDeviceList);
  DrawModeList(c, d);
  const RECT check = ResolutionControlRect(kResWindowedCheck);
  const RECT box{check.left, check.top + 1, check.left + 13, check.top + 14};
  c.FillRect(box, kWhite);
  c.FrameRect(box, kShadow);
  if (d.Choice.WindowedChecked) {
    static constexpr int kTick[7] = {5, 6, 7, 6, 5, 4, 3};  // a tick, two pixels thick
    for (int i = 0; i < 7; ++i)
      c.FillRect(RECT{box.left + 3 + i, box.top + kTick[i], box.left + 4 + i, box.top + kTick[i] + 2}, kText);
  }
  c.DrawText(box.right + 4, check.top + 1, kWindowedText, kFontHeight, kText, check);
  for (int id : {kResContinue, kResCancel}) {
    const RECT r = ResolutionControlRect(id);
    c.FillRect(r, kFace);
    c.FrameRect(r, d.Pressed == id ? kText : kShadow);
    const char* text = id == kResContinue ? kContinueText : kCancelText;
    const int tx = r.left + (r.right - r.left - c.TextWidth(text, kFontHeight)) / 2;
    c.DrawText(tx, r.top + 4, text, kFontHeight, kText, r);
  }
  if (d.OpenCombo) DrawDropDown(c, d, d.OpenCombo);
  c.Present(d.Wnd);
  if (ResolutionDialogPainted) ResolutionDialogPainted(d.Wnd, c.Picture());
}

void ClickDropDown(TDialog& d, int x, int y) {
  const int combo = d.OpenCombo;
  // Closed before anything else, so a click outside the list only dismisses it and never reaches
  // the control underneath.
  d.OpenCombo = 0;
  const RECT r = DropRect(combo);
  if (!Inside(r, x, y)) return;
  // The extra 1 skips the frame line. In the device list, whose top is 55, a click at y 70 gives
  // (70 - 55 - 1) / 13 = 1, the second row.
  const uint32_t index = static_cast<uint32_t>((y - r.top - 1) / kResItemHeight);
  if (index >= ComboItems(d, combo).size()) return;
  if (combo == kResAdapterList) d.Choice.SelectAdapter(index);
  else d.Choice.SelectDevice(index);
  // The mode list may now belong to another device, and an old offset could point past its end.
  d.ModeScroll = 0;
}

// A click below the last mode passes the row test, but SelectMode ignores an index outside the
// table.
void ClickModeList(TDialog& d, int y) {
  const RECT r = ResolutionControlRect(kResModeList);
  const int row = (y - r.top - 1) / kResItemHeight;
  if (row < 0 || row >= VisibleModes()) return;
  d.Choice.SelectMode(static_cast<uint32_t>(d.ModeScroll + row));
}

// Returns the first control in the list that contains the point, 0 for none. The eight mode rows
// end at y 165, where the check box begins, so its precedence costs no selectable row.
int ControlAt(int x, int y) {
  // The check box lies over the list box's last pixels; it wins there.
  for (int id : {kResWindowedCheck, kResAdapterList, kResDeviceList, kResModeList, kResContinue, kResCancel})
    if (Inside(ResolutionControlRect(id), x, y)) return id;
  return 0;
}

// Lists react to the press itself; the buttons and the check box are only remembered in Pressed
// and act on release. While a drop-down list is open it takes every press.
void MouseDown(TDialog& d, int x, int y) {
  if (d.OpenCombo) {
    ClickDropDown(d, x, y);
    return;
  }
  const int id = ControlAt(x, y);
  if (id == kResAdapterList || id == kResDeviceList) d.OpenCombo = id;
  else if (id == kResModeList) ClickModeList(d, y);
  else d.Pressed = id;
}

void MouseUp(TDialog& d, int x, int y) {
  const int pressed = d.Pressed;
  d.Pressed = 0;
  if (pressed == 0 || ControlAt(x, y) != pressed) return;
  if (pressed == kResWindowedCheck) {
    d.Choice.ToggleWindowed();
  } else if (pressed == kResContinue) {
    d.Choice.Accept();
    d.Accepted = true;
    // Sends WM_DESTROY before it returns, so d.Wnd is null afterwards and DialogProc skips its
    // repaint.
    DestroyWindow(d.Wnd);
  } else if (pressed == kResCancel) {
    DestroyWindow(d.Wnd);
  }
}

void Scroll(TDialog& d, int notches) {
  const int count = static_cast<int>(d.Choice.ModeItems().size());
  // Three rows per notch, forward being up. With 20 modes the largest offset is 20 - 8 = 12, so a
  // notch back from 11 stops at 12, not 14. The inner max keeps the upper bound at 0 for short
  // lists, as std::clamp must not get one below the lower.
  d.ModeScroll = std::clamp(d.ModeScroll - notches * 3, 0, std::max(count - VisibleModes(), 0));
}

LRESULT DialogProc(HWND wnd, UINT msg, WPARAM w, LPARAM l) {
  TDialog* d = g_dialog;
  // Wnd is still null while CreateWindow runs, so messages sent during creation are accepted;
  // afterwards only the dialog's own window is served.
  if (!d || (d->Wnd && d->Wnd != wnd)) return DefWindowProc(wnd, msg, w, l);
  const int x = LOWORD(static_cast<uintptr_t>(l)), y = HIWORD(static_cast<uintptr_t>(l));
  switch (msg) {
    case WM_PAINT: Paint(*d); return 0;
    case WM_LBUTTONDOWN: MouseDown(*d, x, y); break;
    case WM_LBUTTONUP: MouseUp(*d, x, y); break;
    // The wheel delta is signed: a high word of 0xFF88 must become -120, one notch back, and not
    // 65416.
    case WM_MOUSEWHEEL: Scroll(*d, static_cast<int16_t>(HIWORD(w)) / WHEEL_DELTA); break;
    case WM_DESTROY:
      d->Wnd = nullptr;
      PostQuitMessage(0);
      return 0;
    default: return DefWindowProc(wnd, msg, w, l);
  }
  if (d->Wnd) Paint(*d);
  return 0;
}

}  // namespace

bool ShowResolutionDialog(TGraphicSystem& Graphics) {
  HINSTANCE instance = GetModuleHandle(nullptr);
  WNDCLASS wc;
  wc.lpfnWndProc = &DialogProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
  wc.lpszClassName = kDialogClass;
  RegisterClass(&wc);  // registered by an earlier call already: that class serves
  TDialog dialog(Graphics);
  // Set before CreateWindow, because messages sent during creation already go through DialogProc.
  g_dialog = &dialog;
  const int x = std::max((GetSystemMetrics(SM_CXSCREEN) - kResDialogWidth) / 2, 0);
  const int y = std::max((GetSystemMetrics(SM_CYSCREEN) - kResDialogHeight) / 2, 0);
  dialog.Wnd = CreateWindow(kDialogClass, kDialogCaption, WS_VISIBLE | WS_CAPTION, x, y, kResDialogWidth,
                            kResDialogHeight, nullptr, 0, instance, nullptr);
  if (!dialog.Wnd) {
    g_dialog = nullptr;
    return false;
  }
  Paint(dialog);
  MSG msg;
  // Ends at the WM_QUIT posted by the WM_DESTROY case. This loop takes that message off the queue,
  // so the caller's own loop will not see it.
  while (GetMessage(&msg, nullptr, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  g_dialog = nullptr;
  return dialog.Accepted;
}
