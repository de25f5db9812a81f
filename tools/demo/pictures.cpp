// The demo data set's full-screen pictures, drawn procedurally at the design
// size: the fallback DEFAULT.ZQG, the splash, two menu backgrounds and the
// machine wall.
#include <cmath>
#include <cstdint>

#include "platform/rtl.h"
#include "tools/lib/demo_steps.h"
#include "tools/lib/pictures.h"

namespace {

using tools::Hex;
using tools::TCanvas;
using tools::TRgb;

// The painters below mostly use fixed pixel positions for this size, so changing it alone does not
// rescale the pictures.
constexpr int kWidth = 800, kHeight = 600;
const char* const kTitle = "REEL PARADE";

// A small generator of its own, so the pictures never depend on the game's.
struct TScatter {
  uint32_t state;
  // The state wraps modulo 2^32. Its upper 24 bits divided by 2^24 fit a float exactly and give a
  // value from 0 up to but not including 1; from state 0 the first result is about 0.236.
  float Next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(state >> 8) / static_cast<float>(1u << 24);
  }
};

void Sparkles(TCanvas& c, uint32_t seed, int count, float max_y) {
  // Each sparkle takes four draws in a fixed order: x, y, size (0.6 to 2.2) and opacity (0.35 to
  // 0.85). The same seed repeats the same picture, and adding or reordering a draw moves all later
  // sparkles.
  TScatter r{seed};
  for (int i = 0; i < count; ++i) {
    const float x = r.Next() * kWidth, y = r.Next() * max_y, size = 0.6f + r.Next() * 1.6f;
    c.Disc(x, y, size, Hex(0xFFFFFF), 0.35f + r.Next() * 0.5f);
  }
}

// Painted from back to front: a shifted shadow, the dark rim, a bright ring, the face and the
// star. All sizes are fractions of r, so a coin of radius 20 has its ring between 15.6 and 18.4.
void Coin(TCanvas& c, float x, float y, float r) {
  c.Disc(x + r * 0.12f, y + r * 0.15f, r, Hex(0x000000), 0.35f);
  c.Disc(x, y, r, Hex(0xB8860B));
  c.Ring(x, y, r * 0.92f, r * 0.78f, Hex(0xFFE37A));
  c.Disc(x, y, r * 0.74f, Hex(0xE8B923));
  c.Star(x, y, r * 0.5f, r * 0.22f, 5, Hex(0xFFF2B0), 0.9f);
}

// One reel window with a symbol: 0 cherries, 1 star, 2 bell-like disc.
void ReelWindow(TCanvas& c, const TTrueTypeFont& font, float x, float y, int symbol) {
  // A dark frame reaches 4 pixels past the 130 by 170 window on each side; the shade over the top
  // 40 pixels makes the reel look curved.
  c.RoundedRect(x - 4, y - 4, x + 134, y + 174, 22, Hex(0x3A0A0A), 0.8f);
  c.RoundedRect(x, y, x + 130, y + 170, 18, Hex(0xFFF8E7));
  c.RoundedRect(x, y, x + 130, y + 40, 18, Hex(0xE0D2B4), 0.5f);
  const float cx = x + 65, cy = y + 85;
  switch (symbol) {
    case 0:
      c.Disc(cx - 20, cy + 18, 22, Hex(0xC0142C));
      c.Disc(cx + 22, cy + 24, 22, Hex(0xD81B3A));
      c.Disc(cx - 27, cy + 10, 6, Hex(0xFF8A9A), 0.8f);
      c.Disc(cx + 15, cy + 16, 6, Hex(0xFF8A9A), 0.8f);
      c.RoundedRect(cx - 4, cy - 40, cx + 4, cy - 2, 4, Hex(0x2E7D32));
      c.Disc(cx + 12, cy - 40, 12, Hex(0x43A047));
      break;
    case 1:
      c.Star(cx, cy, 52, 22, 5, Hex(0xE0A800));
      c.Star(cx, cy - 3, 40, 17, 5, Hex(0xFFD54F));
      break;
    // Every symbol number other than 0 and 1 shows the 7.
    default:
      c.Text(font, "7", 120, cx, cy - 72, Hex(0xFF5252), Hex(0xB71C1C), Hex(0x4A0000));
      break;
  }
}

void Title(TCanvas& c, const TTrueTypeFont& font, float size, float top) {
  c.Text(font, kTitle, size, kWidth / 2.0f, top, Hex(0xFFF3A0), Hex(0xE09A00), Hex(0x3B1600));
}

TCanvas DefaultPicture(const TTrueTypeFont& font) {
  TCanvas c(kWidth, kHeight);
  c.VerticalGradient({{0.0f, Hex(0x0B1033)}, {0.55f, Hex(0x2C0F57)}, {1.0f, Hex(0x100622)}});
  c.Glow(400, 330, 420, Hex(0x8E2DE2), 0.55f);
  Sparkles(c, 7, 140, 600);
  Title(c, font, 92, 40);
  // The windows start at x 180, 335 and 490, which leaves 25 pixels between them, and show symbols
  // 0, 1 and 2.
  for (int i = 0; i < 3; ++i) ReelWindow(c, font, 180.0f + i * 155.0f, 230, i);
  c.RoundedRect(160, 430, 640, 446, 8, Hex(0xE8B923));
  // The vignette comes last so that it darkens everything drawn before it.
  c.Vignette(0.45f);
  return c;
}

TCanvas SplashPicture(const TTrueTypeFont& font) {
  TCanvas c(kWidth, kHeight);
  c.VerticalGradient({{0.0f, Hex(0x1A0B2E)}, {1.0f, Hex(0x3D0C2B)}});
  c.Rays(400, 260, 14, Hex(0xFFC857), 0.10f);
  c.Glow(400, 260, 360, Hex(0xFF6F3C), 0.45f);
  TScatter r{99};
  for (int i = 0; i < 18; ++i) {
    // Coins have radii from 18 to 40 and centres between y 360 and 580, so some reach past the
    // canvas edge. They come before the title, which therefore stays on top.
    const float x = r.Next() * kWidth, y = 360 + r.Next() * 220, radius = 18 + r.Next() * 22;
    Coin(c, x, y, radius);
  }
  Title(c, font, 110, 190);
  c.Vignette(0.5f);
  return c;
}

TCanvas MainMenuPicture(const TTrueTypeFont& font) {
  TCanvas c(kWidth, kHeight);
  c.VerticalGradient({{0.0f, Hex(0x4A0E5C)}, {0.6f, Hex(0xC2255C)}, {1.0f, Hex(0xFF9A3C)}});
  c.Rays(400, 640, 18, Hex(0xFFE0A0), 0.12f);
  c.Glow(400, 640, 380, Hex(0xFFD27F), 0.6f);
  // The centre lies 40 pixels below the canvas, so only a cap 110 pixels high shows, like a rising
  // sun.
  c.Disc(400, 640, 150, Hex(0xFFD54F), 0.9f);
  Sparkles(c, 21, 80, 300);
  Title(c, font, 80, 30);
  c.Vignette(0.35f);
  return c;
}

TCanvas SetupPicture(const TTrueTypeFont& font) {
  TCanvas c(kWidth, kHeight);
  c.VerticalGradient({{0.0f, Hex(0x0F5E4F)}, {1.0f, Hex(0x06332C)}});
  c.Lattice(60, 2, Hex(0x7FE0C4), 0.12f);
  c.Glow(400, 300, 450, Hex(0x1DE9B6), 0.18f);
  for (int i = 0; i < 4; ++i) Coin(c, 80.0f + i * 46.0f, 540, 20);
  c.Text(font, kTitle, 40, 640, 530, Hex(0xFFF3A0), Hex(0xE09A00), Hex(0x3B1600));
  c.Vignette(0.55f);
  return c;
}

TCanvas WallPicture() {
  TCanvas c(kWidth, kHeight);
  // The stops at 0.8 and 0.82 are only 12 pixels apart, which gives a nearly hard edge at about y
  // 480, between wall and floor.
  c.VerticalGradient({{0.0f, Hex(0x5D2E12)}, {0.8f, Hex(0x8B4A1C)}, {0.82f, Hex(0x2B1408)}, {1.0f, Hex(0x1A0C05)}});
  // Ten columns of 80 pixels fill the width; each panel is 68 wide, with a thin dark line on its
  // left.
  for (int i = 0; i < 10; ++i) {
    const float x = i * 80.0f;
    c.RoundedRect(x + 6, 20, x + 74, 470, 10, Hex(0xA9652E), 0.35f);
    c.RoundedRect(x + 4, 18, x + 6, 472, 1, Hex(0x2B1408), 0.5f);
  }
  c.Glow(400, 120, 420, Hex(0xFFCC80), 0.35f);
  c.Vignette(0.5f);
  return c;
}

void WritePictures(const tools::DemoContext& context) {
  TTrueTypeFont font;
  // Checked before any drawing, so a missing font ends the step before a picture is written.
  if (!font.LoadFromFile(DefaultFontFile(true)))
    throw EFOpenError("Cannot open the font \"" + DefaultFontFile(true).string() + "\"");
  // All five pictures are drawn here, before the loop writes the first one.
  const std::pair<const char*, TCanvas> pictures[] = {
      {"GRAPHICS\\DEFAULT.ZQG", DefaultPicture(font)}, {"GRAPHICS\\SPLASH.ZQG", SplashPicture(font)},
      {"GRAPHICS\\G-1.ZQG", MainMenuPicture(font)},    {"GRAPHICS\\G-2.ZQG", SetupPicture(font)},
      {"GRAPHICS\\000WAL.ZQG", WallPicture()},
  };
  for (const auto& [path, canvas] : pictures)
    tools::WritePicture(context.target, path, canvas.ToImage(false), context.data_key);
}

// The file list step is registered with 1000 and must come after this one to include these
// pictures.
const bool registered = tools::RegisterDemoStep(200, "full-screen pictures", WritePictures);

}  // namespace
