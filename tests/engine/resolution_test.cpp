// Device enumeration on scripted adapters: mode collection, usable formats,
// start mode, windowed ability, behaviour flags, depth-stencil choice, limits.
#include <gtest/gtest.h>

#include "engine/u_resolution.h"
#include "tests/support/fake_d3d.h"

using testing_support::ModesOf;
using testing_support::TFakeAdapter;
using testing_support::TFakeD3D;

namespace {

// A test sets the adapters on d3d_ first and then calls Build, which fills g_ afresh. Several
// tests do this repeatedly in a loop with a different adapter each time.
class ResolutionTest : public ::testing::Test {
 protected:
  ResolutionTest() : d3d_(new TFakeD3D()) {}
  ~ResolutionTest() override { d3d_->Release(); }

  HRESULT Build(uint32_t depth = 16, uint32_t stencil = 0) { return BuildDeviceList(d3d_, depth, stencil, g_); }
  // The reference points into g_, so it is good only after a successful Build and shows new
  // contents after the next one.
  const TD3DDeviceInfo& Dev(uint32_t a = 0) { return g_.Adapters[a].Devices[0]; }

  TFakeD3D* d3d_;
  TGraphicSystem g_;
};

TEST_F(ResolutionTest, CollectsDistinctLargeEnoughModesInTheAdaptersOrder) {
  TFakeAdapter a;
  // Seven modes go in and three remain. Two modes are the same if width, height and format agree,
  // whatever their refresh rate. Width must reach 640 and height 480, each on its own: 640 x 400
  // and 600 x 480 both fail.
  a.Modes = {{800, 600, 60, D3DFMT_R5G6B5},    {800, 600, 75, D3DFMT_R5G6B5},  // refresh variants: one entry
             {640, 400, 60, D3DFMT_R5G6B5},    {600, 480, 60, D3DFMT_R5G6B5},  // too small
             {640, 480, 60, D3DFMT_X8R8G8B8},  {640, 480, 60, D3DFMT_X1R5G5B5},  // display format not usable
             {1024, 768, 60, D3DFMT_R5G6B5}};
  d3d_->Adapters = {a};
  ASSERT_EQ(Build(), S_OK);
  const TD3DDeviceInfo& d = Dev();
  ASSERT_EQ(d.NumModes, 3u);
  EXPECT_EQ(d.Modes[0].Width, 800u);
  EXPECT_EQ(d.Modes[1].Format, D3DFMT_X8R8G8B8);
  EXPECT_EQ(d.Modes[2].Width, 1024u);
  EXPECT_EQ(d.Desc, "HAL");
  EXPECT_EQ(d.DeviceType, D3DDEVTYPE_HAL);
  EXPECT_EQ(d.Modes[0].DepthStencilFormat, D3DFMT_D16);
  EXPECT_EQ(d.MultiSampleType, 0u);
  EXPECT_EQ(g_.Adapters[0].CurrentDevice, 0u);
  EXPECT_STREQ(g_.Adapters[0].Identifier.Description, "Fake adapter");
}

TEST_F(ResolutionTest, StartModeRules) {
  struct Case {
    std::vector<D3DDISPLAYMODE> modes;
    uint32_t expected;
  };
  // Format 23 is D3DFMT_R5G6B5 with 16 bits, and 22 is D3DFMT_X8R8G8B8 with 32. In the first case
  // index 1 already has the right size, but the search goes on to index 2 for the 16-bit one.
  const Case cases[] = {
      {{{800, 600, 0, 23}, {640, 480, 0, 22}, {640, 480, 0, 23}}, 2},  // first 640x480 in 16 bits
      {{{800, 600, 0, 23}, {640, 480, 0, 22}, {1024, 768, 0, 22}}, 1},  // the last 640x480 when none is 16-bit
      {{{800, 600, 0, 23}, {1024, 768, 0, 22}}, 0},                     // no 640x480: the first mode
  };
  for (const Case& c : cases) {
    TFakeAdapter a;
    a.Modes = c.modes;
    d3d_->Adapters = {a};
    ASSERT_EQ(Build(), S_OK);
    EXPECT_EQ(Dev().CurrentMode, c.expected);
  }
}

TEST_F(ResolutionTest, WindowedAbilityNeedsAUsableDesktopFormatAndTheCapability) {
  struct Case {
    D3DFORMAT desktop;
    DWORD caps2;
    bool expected;
  };
  // The only listed mode is the same in all three cases, so the answer depends on the desktop's
  // format and the capability alone. Either one missing is enough to rule out a window.
  for (const Case c : {Case{D3DFMT_X8R8G8B8, D3DCAPS2_CANRENDERWINDOWED, true}, Case{D3DFMT_X8R8G8B8, 0, false},
                       Case{D3DFMT_X1R5G5B5, D3DCAPS2_CANRENDERWINDOWED, false}}) {
    TFakeAdapter a;
    a.Desktop.Format = c.desktop;
    a.Caps.Caps2 = c.caps2;
    a.Modes = ModesOf({{640, 480}}, {D3DFMT_R5G6B5});
    d3d_->Adapters = {a};
    ASSERT_EQ(Build(), S_OK);
    EXPECT_EQ(Dev().CanDoWindowed, c.expected) << c.desktop << " " << c.caps2;
  }
}

TEST_F(ResolutionTest, BehaviourFollowsTheCapabilities) {
  struct Case {
    DWORD dev_caps;
    DWORD behavior;
  };
  // A pure device is requested only together with hardware vertex processing: the last case offers
  // the pure capability alone and still falls back to software.
  for (const Case c :
       {Case{D3DDEVCAPS_HWTRANSFORMANDLIGHT, D3DCREATE_HARDWARE_VERTEXPROCESSING},
        Case{D3DDEVCAPS_HWTRANSFORMANDLIGHT | D3DDEVCAPS_PUREDEVICE,
             D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE},
        Case{0, D3DCREATE_SOFTWARE_VERTEXPROCESSING}, Case{D3DDEVCAPS_PUREDEVICE, D3DCREATE_SOFTWARE_VERTEXPROCESSING}}) {
    TFakeAdapter a;
    a.Caps.DevCaps = c.dev_caps;
    a.Modes = ModesOf({{640, 480}}, {D3DFMT_R5G6B5});
    d3d_->Adapters = {a};
    ASSERT_EQ(Build(), S_OK);
    EXPECT_EQ(Dev().Modes[0].Behavior, c.behavior);
  }
}

TEST_F(ResolutionTest, DepthStencilCandidatesInOrder) {
  struct Case {
    uint32_t depth, stencil;
    // The offered formats are those the adapter supports at all. The unmatched ones are supported
    // too, but can't be combined with the render target, so the search has to skip them.
    std::set<D3DFORMAT> offered;
    std::set<D3DFORMAT> unmatched;
    bool found;
    D3DFORMAT expected;
  };
  const std::set<D3DFORMAT> all = {D3DFMT_D16, D3DFMT_D15S1, D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D32};
  // The first candidate with enough bits wins, not the closest fit: for 16/2, D24X4S4 would do,
  // but D24S8 comes earlier. 32/1 fails because D32 has no stencil bits, and 16/9 because no
  // format has more than 8.
  const Case cases[] = {
      {16, 0, all, {}, true, D3DFMT_D16},
      {15, 1, all, {}, true, D3DFMT_D15S1},
      {16, 1, all, {}, true, D3DFMT_D24S8},  // D15S1 holds only 15 depth bits
      {16, 2, all, {}, true, D3DFMT_D24S8},
      {24, 0, all, {}, true, D3DFMT_D24X8},
      {24, 8, all, {}, true, D3DFMT_D24S8},
      {32, 0, all, {}, true, D3DFMT_D32},
      {32, 1, all, {}, false, 0},
      {16, 0, {D3DFMT_D24X8, D3DFMT_D32}, {}, true, D3DFMT_D24X8},
      {16, 0, all, {D3DFMT_D16, D3DFMT_D15S1}, true, D3DFMT_D24X8},  // must match the render target too
      {16, 9, all, {}, false, 0},
  };
  for (const Case& c : cases) {
    TFakeAdapter a;
    a.DepthFormats = c.offered;
    a.UnmatchedDepthFormats = c.unmatched;
    d3d_->Adapters = {a};
    D3DFORMAT f = D3DFMT_UNKNOWN;
    EXPECT_EQ(FindDepthStencilFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, c.depth, c.stencil, d3d_, f), c.found)
        << c.depth << "/" << c.stencil;
    // The format is compared only after a hit, as a failed search has no format to check.
    if (c.found) {
      EXPECT_EQ(f, c.expected) << c.depth << "/" << c.stencil;
    }
  }
}

TEST_F(ResolutionTest, FormatsWithoutDepthBufferAreNotListedAndNoModesMeansNoDevice) {
  TFakeAdapter none;
  none.DepthFormats.clear();
  none.Modes = ModesOf({{640, 480}}, {D3DFMT_R5G6B5});
  d3d_->Adapters = {none};
  // The literal is too large for a signed 32-bit HRESULT, so it is cast. Its top bit makes it a
  // failure code.
  EXPECT_EQ(Build(), static_cast<HRESULT>(0x82000003u));
  EXPECT_EQ(g_.NumAdapters, 0u);

  TFakeAdapter good;
  good.Modes = ModesOf({{640, 480}}, {D3DFMT_R5G6B5});
  d3d_->Adapters = {none, good};
  ASSERT_EQ(Build(), S_OK);
  EXPECT_EQ(g_.NumAdapters, 1u);
  // The rejected adapter takes no place in the list, so the good one moves up to index 0.
  // AdapterOrdinal keeps its position in Direct3D, 1, which is the number device calls need.
  EXPECT_EQ(g_.Adapters[0].AdapterOrdinal, 1u);
}

TEST_F(ResolutionTest, ListsStopAtTheirCapacities) {
  TFakeAdapter many;
  for (UINT w = 0; w < 100; ++w)
    for (D3DFORMAT f : {D3DFMT_R5G6B5, D3DFMT_X8R8G8B8}) many.Modes.push_back(D3DDISPLAYMODE{640 + w, 480, 60, f});
  d3d_->Adapters = std::vector<TFakeAdapter>(6, many);  // 200 distinct modes on each of six adapters
  // Too many adapters or modes are not an error: the surplus is dropped and the build succeeds.
  ASSERT_EQ(Build(), S_OK);
  EXPECT_EQ(g_.NumAdapters, kMaxAdapters);
  EXPECT_EQ(Dev(3).NumModes, kMaxAdapterModes);  // 120 distinct modes per adapter are collected
  // Each width appears twice, once per format, so index 119 belongs to width step 119 / 2 = 59, or
  // 699 pixels.
  EXPECT_EQ(Dev(3).Modes[119].Width, 640u + 59);  // in the adapter's order
  EXPECT_THROW(g_.Adapters[4], ERangeError);
}

TEST(FindModeTest, DepthsAndSizes) {
  TD3DDeviceInfo d;
  const D3DFORMAT formats[] = {D3DFMT_R8G8B8, D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5,
                               D3DFMT_A1R5G5B5};
  // Indices 0 to 5 share one size and differ only in format, in the order above; the larger mode
  // added next gets index 6.
  for (D3DFORMAT f : formats) d.Modes[d.NumModes++] = TD3DModeInfo{800, 600, f, 0, D3DFMT_D16};
  d.Modes[d.NumModes++] = TD3DModeInfo{1024, 768, D3DFMT_X8R8G8B8, 0, D3DFMT_D16};
  // R8G8B8 at index 0 answers to a request for 32 bits, while asking for 24 finds nothing.
  EXPECT_EQ(FindMode(d, 800, 600, 32), 0);
  // Three formats count as 16 bits, at indices 3 to 5, and the first of them is returned.
  EXPECT_EQ(FindMode(d, 800, 600, 16), 3);
  EXPECT_EQ(FindMode(d, 800, 600, 24), -1);
  EXPECT_EQ(FindMode(d, 1024, 768, 32), 6);
  // Size and depth must both match: 1024 x 768 exists here only in 32 bits.
  EXPECT_EQ(FindMode(d, 1024, 768, 16), -1);
  EXPECT_EQ(FindMode(d, 640, 480, 16), -1);
}

}  // namespace
