// The resolution dialog: its selection rules, and its window driven by
// injected mouse events (headless).
#include <gtest/gtest.h>

#include <functional>

#include "engine/u_resdialog.h"
#include "engine/u_scene.h"
#include "tests/support/fake_d3d.h"

using testing_support::ModesOf;
using testing_support::TFakeAdapter;
using testing_support::TFakeD3D;

namespace {

// The first adapter ends up with 2 modes and the second with 3 sizes in 2 formats, so 6. The
// differing counts let a test see which adapter a mode list came from.
TGraphicSystem TwoAdapters() {
  auto* d3d = new TFakeD3D();
  TFakeAdapter first, second;
  first.Description = "First";
  first.Modes = ModesOf({{640, 480}, {800, 600}}, {D3DFMT_R5G6B5});
  second.Description = "Second";
  second.Modes = ModesOf({{640, 480}, {800, 600}, {1024, 768}}, {D3DFMT_R5G6B5, D3DFMT_X8R8G8B8});
  d3d->Adapters = {first, second};
  TGraphicSystem g;
  EXPECT_EQ(BuildDeviceList(d3d, 16, 0, g), S_OK);
  // The finished list is used after this release, so the tests need no Direct3D object of their
  // own.
  d3d->Release();
  return g;
}

TEST(ResolutionChoiceTest, ListsAndSelections) {
  TGraphicSystem g = TwoAdapters();
  TResolutionChoice c(g);
  EXPECT_EQ(c.AdapterItems(), (TStringList{"First", "Second"}));
  EXPECT_EQ(c.DeviceItems(), TStringList{"HAL"});
  EXPECT_EQ(c.ModeItems(), (TStringList{"640 x 480 x 16", "800 x 600 x 16"}));
  c.SelectAdapter(1);
  EXPECT_EQ(g.CurrentAdapter, 1u);
  EXPECT_EQ(c.ModeItems().size(), 6u);
  EXPECT_EQ(c.ModeItems()[5], "1024 x 768 x 32");
  c.SelectMode(5);
  EXPECT_EQ(g.Adapters[1].Devices[0].CurrentMode, 5u);
  // Each of these three indices is the first one past its list: 6 of 6 modes, adapter 2 of 2,
  // device 1 of 1. None of them is clamped to the last entry; the earlier selection stays.
  c.SelectMode(6);  // past the list: ignored
  c.SelectAdapter(2);
  c.SelectDevice(1);
  EXPECT_EQ(g.Adapters[1].Devices[0].CurrentMode, 5u);
  EXPECT_EQ(g.CurrentAdapter, 1u);
  EXPECT_EQ(g.Adapters[1].CurrentDevice, 0u);
}

TEST(ResolutionChoiceTest, WindowedRuleOfContinue) {
  struct Case {
    bool checked, can_do_windowed, before, after;
  };
  // A cleared box always gives full screen. A ticked box sets Windowed only if the device can do
  // it, and otherwise leaves the flag as it was, which is why the second and third cases differ
  // only in their starting value.
  for (const Case c : {Case{true, true, false, true}, Case{true, false, false, false}, Case{true, false, true, true},
                       Case{false, true, true, false}}) {
    TGraphicSystem g = TwoAdapters();
    TD3DDeviceInfo& dev = g.Adapters[0].Devices[0];
    dev.CanDoWindowed = c.can_do_windowed;
    dev.Windowed = c.before;
    TResolutionChoice choice(g);
    choice.WindowedChecked = c.checked;
    choice.Accept();
    EXPECT_EQ(dev.Windowed, c.after) << c.checked << c.can_do_windowed << c.before;
  }
}

// ---- The window ---------------------------------------------------------------------------------------------
std::function<void(HWND)> g_script;  // runs once, at the dialog's first paint
// Every paint overwrites this, so after the dialog has closed it holds the final state of the
// window.
TPixelImage g_last_picture;

void OnPaint(HWND wnd, const TPixelImage& picture) {
  g_last_picture = picture;
  if (g_script) {
    // The script is taken out of the global before it runs, because its clicks can repaint the
    // window and enter OnPaint again. That inner call must find g_script empty and only store the
    // picture. The explicit null is needed since a moved-from std::function has no guaranteed
    // state.
    auto script = std::move(g_script);
    g_script = nullptr;
    script(wnd);
  }
}

POINT Centre(int control) {
  const RECT r = ResolutionControlRect(control);
  return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// Press and release share one point, because a button acts only when both happen on it.
void Click(HWND wnd, POINT p) {
  InjectMouseButton(wnd, p.x, p.y, 0, true);
  InjectMouseButton(wnd, p.x, p.y, 0, false);
}

class ResolutionDialogTest : public ::testing::Test {
 protected:
  void SetUp() override { ResolutionDialogPainted = &OnPaint; }
  // The hook and the script are globals, so both are cleared here. A script whose dialog never
  // painted would otherwise run in the next test's window.
  void TearDown() override {
    ResolutionDialogPainted = nullptr;
    g_script = nullptr;
  }
};

TEST_F(ResolutionDialogTest, ContinueReturnsTheChoice) {
  TGraphicSystem g = TwoAdapters();
  g_script = [](HWND wnd) {
    // The caption is compared as single Latin-1 bytes. Each hex escape ends where it should
    // because the letter after it, s or h, is not a hex digit.
    EXPECT_EQ(GetWindowCaption(wnd), "Aufl\xF6sung ausw\xE4hlen");
    EXPECT_EQ(GetWindowClassName(wnd), "ResolutionChanger");
    RECT r;
    GetClientRect(wnd, &r);
    EXPECT_EQ(r, (RECT{0, 0, 200, 240}));
    const RECT adapters = ResolutionControlRect(kResAdapterList);
    Click(wnd, Centre(kResAdapterList));                                    // opens the adapter list
    // The opened list hangs directly below its box with a border of one pixel. Its second row
    // starts one item height further down, and 5 more pixels land inside that row.
    Click(wnd, POINT{50, adapters.bottom + 1 + kResItemHeight + 5});          // its second entry
    const RECT modes = ResolutionControlRect(kResModeList);
    // This click has to follow the adapter change, since the mode list now shows the second
    // adapter's six modes. Rows count from 0, so the third mode is index 2.
    Click(wnd, POINT{50, modes.top + 1 + 2 * kResItemHeight + 5});            // the third mode
    Click(wnd, Centre(kResWindowedCheck));                                  // unchecks the window box
    Click(wnd, Centre(kResContinue));
  };
  ASSERT_TRUE(ShowResolutionDialog(g));
  EXPECT_EQ(g.CurrentAdapter, 1u);
  const TD3DDeviceInfo& dev = g.Adapters[1].Devices[0];
  EXPECT_EQ(dev.CurrentMode, 2u);
  EXPECT_FALSE(dev.Windowed);
  ASSERT_EQ(g_last_picture.Width, 200u);
  // The chosen mode row is highlighted.
  const RECT modes = ResolutionControlRect(kResModeList);
  EXPECT_EQ(g_last_picture.Pixel(modes.right - 4, modes.top + 1 + 2 * kResItemHeight + 6), 0xFF0A246Au);
  EXPECT_NE(g_last_picture.Pixel(modes.right - 4, modes.top + 1 + 1 * kResItemHeight + 6), 0xFF0A246Au);
}

TEST_F(ResolutionDialogTest, CheckedBoxMakesTheDeviceWindowed) {
  TGraphicSystem g = TwoAdapters();
  // The script never touches the window box, so this also fixes its starting state as ticked.
  g_script = [](HWND wnd) { Click(wnd, Centre(kResContinue)); };
  ASSERT_TRUE(ShowResolutionDialog(g));
  EXPECT_TRUE(g.Adapters[0].Devices[0].Windowed);
}

TEST_F(ResolutionDialogTest, CancelAndClosingCancel) {
  for (bool by_button : {true, false}) {
    TGraphicSystem g = TwoAdapters();
    g_script = [by_button](HWND wnd) {
      Click(wnd, Centre(kResAdapterList));
      // The second adapter is picked before the dialog is cancelled, so its device is the one that
      // would have become windowed had the choice been accepted.
      Click(wnd, POINT{50, ResolutionControlRect(kResAdapterList).bottom + kResItemHeight + 6});
      if (by_button) Click(wnd, Centre(kResCancel));
      else InjectCloseRequest(wnd);
    };
    EXPECT_FALSE(ShowResolutionDialog(g));
    EXPECT_FALSE(g.Adapters[1].Devices[0].Windowed);
  }
}

TEST_F(ResolutionDialogTest, APressMovedOffTheButtonDoesNothing) {
  TGraphicSystem g = TwoAdapters();
  g_script = [](HWND wnd) {
    const POINT p = Centre(kResContinue);
    InjectMouseButton(wnd, p.x, p.y, 0, true);
    InjectMouseButton(wnd, 5, 5, 0, false);  // released elsewhere
    // The dialog is still open after the stray release and needs this click to end. Had the press
    // counted as Continue, the result would be true.
    Click(wnd, Centre(kResCancel));
  };
  EXPECT_FALSE(ShowResolutionDialog(g));
}

}  // namespace

namespace {

// The render window asks the dialog first when ShowModeDialog is set.
TEST_F(ResolutionDialogTest, SceneTakesTheDialogsChoiceOrEndsOnCancel) {
  for (bool accept : {true, false}) {
    auto* fake = new TFakeD3D();
    TFakeAdapter a;
    a.Modes = ModesOf({{640, 480}, {800, 600}}, {D3DFMT_R5G6B5});
    fake->Adapters = {a};
    // The scope and the scene both end before the final Release, so the fake is still there for
    // the checks on LastCreateParams and LastDevice.
    testing_support::TFakeDirect3DScope scope(fake);
    {
      TBasisScene scene;
      scene.ShowModeDialog = true;
      scene.FullScreen = true;
      scene.Width = 1280;  // no such mode: the dialog's choice decides, not the request
      g_script = [accept](HWND wnd) {
        const RECT modes = ResolutionControlRect(kResModeList);
        Click(wnd, POINT{50, modes.top + 1 + kResItemHeight + 5});  // 800 x 600 x 16
        Click(wnd, Centre(accept ? kResContinue : kResCancel));
      };
      const HRESULT hr = scene.Create3DEnvironment(GetModuleHandle(nullptr));
      if (accept) {
        ASSERT_EQ(hr, S_OK);
        // Full screen was requested, but the script left the window box ticked, and the dialog's
        // answer wins.
        EXPECT_TRUE(scene.Windowed);
        EXPECT_EQ(scene.Graphics.Adapters[0].Devices[0].CurrentMode, 1u);
        EXPECT_EQ(fake->LastCreateParams.Windowed, TRUE);
      } else {
        EXPECT_EQ(hr, E_FAIL);
        EXPECT_EQ(scene.D3D, nullptr);
        EXPECT_EQ(scene.Wnd, nullptr);
        // Cancelling stops the start before any device is created, and the scene keeps neither a
        // window nor a Direct3D object.
        EXPECT_EQ(fake->LastDevice, nullptr);
      }
    }
    fake->Release();
  }
}

}  // namespace
