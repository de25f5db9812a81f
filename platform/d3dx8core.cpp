/*
 * Draws images and text as textured quads placed directly in screen pixels. The sprite turns a
 * source rectangle and a transform into four vertices, and wraps drawing in a batch that saves the
 * device states it changes and restores them afterwards. The font renders its characters into one
 * atlas texture at creation, then draws a string as one sprite call per inked glyph. Begin and End
 * must alternate on each object; drawing outside a batch costs a full save and restore per call.
 */
#include "platform/d3dx8core.h"

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/image.h"

namespace {

constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

// The field order must match kScreenFvf: position with rhw (16 bytes), diffuse (4), one texture
// coordinate pair (8). XYZRHW marks points as already in screen space, so the device's matrices
// play no part.
struct TSpriteVertex {
  float x, y, z, rhw;
  D3DCOLOR color;
  float u, v;
};
static_assert(sizeof(TSpriteVertex) == 28);

// The device states a batch changes, kept at Begin and put back at End.
constexpr std::array<std::pair<D3DRENDERSTATETYPE, DWORD>, 11> kRenderStates = {{
    {D3DRS_ALPHABLENDENABLE, TRUE},
    {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
    {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
    {D3DRS_ALPHATESTENABLE, FALSE},
    {D3DRS_ZENABLE, D3DZB_FALSE},
    {D3DRS_ZWRITEENABLE, FALSE},
    {D3DRS_CULLMODE, D3DCULL_NONE},
    {D3DRS_LIGHTING, FALSE},
    {D3DRS_FOGENABLE, FALSE},
    {D3DRS_STENCILENABLE, FALSE},
    {D3DRS_FILLMODE, D3DFILL_SOLID},
}};
struct TStageState {
  DWORD stage;
  D3DTEXTURESTAGESTATETYPE type;
  DWORD value;
};
// Stage 1 is switched off so that a second texture left by the caller cannot join in. Clamping
// keeps linear filtering at one edge from pulling in texels of the opposite edge.
constexpr std::array<TStageState, 15> kStageStates = {{
    {0, D3DTSS_COLOROP, D3DTOP_MODULATE},
    {0, D3DTSS_COLORARG1, D3DTA_TEXTURE},
    {0, D3DTSS_COLORARG2, D3DTA_DIFFUSE},
    {0, D3DTSS_ALPHAOP, D3DTOP_MODULATE},
    {0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
    {0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
    {0, D3DTSS_TEXCOORDINDEX, 0},
    {0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE},
    {0, D3DTSS_MINFILTER, D3DTEXF_LINEAR},
    {0, D3DTSS_MAGFILTER, D3DTEXF_LINEAR},
    {0, D3DTSS_MIPFILTER, D3DTEXF_NONE},
    {0, D3DTSS_ADDRESSU, D3DTADDRESS_CLAMP},
    {0, D3DTSS_ADDRESSV, D3DTADDRESS_CLAMP},
    {1, D3DTSS_COLOROP, D3DTOP_DISABLE},
    {1, D3DTSS_ALPHAOP, D3DTOP_DISABLE},
}};

class TSprite : public TRefCounted<ID3DXSprite> {
 public:
  explicit TSprite(IDirect3DDevice8* device) : device_(device) { device_->AddRef(); }
  // An open batch is ended first, since End needs the device that is released next.
  ~TSprite() override {
    if (in_batch_) End();
    device_->Release();
  }

  HRESULT GetDevice(IDirect3DDevice8** device) override {
    if (!device) return D3DERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return S_OK;
  }

  // Entry i of the kept arrays belongs to entry i of the tables, so End can write the values back
  // by index. A second Begin is refused: it would save the batch's own states over the caller's.
  HRESULT Begin() override {
    if (in_batch_) return D3DERR_INVALIDCALL;
    for (size_t i = 0; i < kRenderStates.size(); ++i) {
      device_->GetRenderState(kRenderStates[i].first, &kept_render_[i]);
      device_->SetRenderState(kRenderStates[i].first, kRenderStates[i].second);
    }
    for (size_t i = 0; i < kStageStates.size(); ++i) {
      const auto& s = kStageStates[i];
      device_->GetTextureStageState(s.stage, s.type, &kept_stage_[i]);
      device_->SetTextureStageState(s.stage, s.type, s.value);
    }
    kept_texture_ = nullptr;
    // GetTexture adds a reference, which End gives up after binding the texture again.
    device_->GetTexture(0, &kept_texture_);
    device_->GetVertexShader(&kept_fvf_);
    device_->SetVertexShader(kScreenFvf);
    in_batch_ = true;
    return S_OK;
  }

  HRESULT End() override {
    if (!in_batch_) return D3DERR_INVALIDCALL;
    in_batch_ = false;
    for (size_t i = 0; i < kRenderStates.size(); ++i) device_->SetRenderState(kRenderStates[i].first, kept_render_[i]);
    for (size_t i = 0; i < kStageStates.size(); ++i)
      device_->SetTextureStageState(kStageStates[i].stage, kStageStates[i].type, kept_stage_[i]);
    device_->SetTexture(0, kept_texture_);
    SafeRelease(kept_texture_);
    device_->SetVertexShader(kept_fvf_);
    return S_OK;
  }

  HRESULT Draw(IDirect3DTexture8* texture, const RECT* rect, const D3DXVECTOR2* scaling, const D3DXVECTOR2* center,
               float rotation, const D3DXVECTOR2* translation, D3DCOLOR color) override {
    const D3DXVECTOR2 s = scaling ? *scaling : D3DXVECTOR2(1, 1);
    const D3DXVECTOR2 c = center ? *center : D3DXVECTOR2();
    const D3DXVECTOR2 t = translation ? *translation : D3DXVECTOR2();
    D3DXMATRIX m, step;
    // Row vectors go through the steps in the order they are multiplied, so the centre counts in
    // scaled pixels. With scaling 2, centre (10, 0), a quarter turn and translation (100, 50), the
    // corner (10, 0) goes to (20, 0), (10, 0), (0, 10) and finally (110, 60).
    D3DXMatrixScaling(&m, s.x, s.y, 1);
    m *= *D3DXMatrixTranslation(&step, -c.x, -c.y, 0);
    m *= *D3DXMatrixRotationZ(&step, rotation);
    m *= *D3DXMatrixTranslation(&step, c.x + t.x, c.y + t.y, 0);
    return DrawTransform(texture, rect, &m, color);
  }

  HRESULT DrawTransform(IDirect3DTexture8* texture, const RECT* rect, const D3DXMATRIX* transform,
                        D3DCOLOR color) override {
    if (!texture || !transform) return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC desc;
    HRESULT hr = texture->GetLevelDesc(0, &desc);
    if (FAILED(hr)) return hr;
    const RECT r = rect ? *rect : RECT{0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
    const float w = static_cast<float>(r.right - r.left), h = static_cast<float>(r.bottom - r.top);
    // An empty rectangle counts as success and returns before a batch is opened or a state
    // changed.
    if (w == 0 || h == 0) return S_OK;
    // A rectangle one texel wide (or high) is sampled at that texel's centre,
    // so a stretched single row or column never blends in its neighbours.
    auto span = [](LONG from, LONG to, UINT size, float& a, float& b) {
      // In a texture 8 texels wide, 3 to 4 gives 3.5 / 8 = 0.4375 at both ends, while 2 to 6 gives
      // 0.25 and 0.75.
      if (to - from == 1) {
        a = b = (static_cast<float>(from) + 0.5f) / static_cast<float>(size);
      } else {
        a = static_cast<float>(from) / static_cast<float>(size);
        b = static_cast<float>(to) / static_cast<float>(size);
      }
    };
    float u0, u1, v0, v1;
    span(r.left, r.right, desc.Width, u0, u1);
    span(r.top, r.bottom, desc.Height, v0, v1);
    // Strip order: top left, top right, bottom left, bottom right. A mirroring transform flips the
    // winding, which culling would reject if it were on.
    const D3DXVECTOR3 corners[4] = {{0, 0, 0}, {w, 0, 0}, {0, h, 0}, {w, h, 0}};
    const float us[4] = {u0, u1, u0, u1}, vs[4] = {v0, v0, v1, v1};
    TSpriteVertex quad[4];
    for (int i = 0; i < 4; ++i) {
      D3DXVECTOR3 p;
      D3DXVec3TransformCoord(&p, &corners[i], transform);
      quad[i] = TSpriteVertex{p.x, p.y, 0.0f, 1.0f, color, us[i], vs[i]};
    }
    const bool own_batch = !in_batch_;
    // The batch must open before the texture is bound: Begin saves the texture of stage 0, and
    // binding first would make End restore the sprite's texture instead of the caller's.
    if (own_batch) Begin();
    device_->SetTexture(0, texture);
    hr = device_->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(TSpriteVertex));
    if (own_batch) End();
    return hr;
  }

  HRESULT OnLostDevice() override { return S_OK; }  // holds nothing of the device's default pool
  HRESULT OnResetDevice() override { return S_OK; }

 private:
  IDirect3DDevice8* device_;
  bool in_batch_ = false;
  std::array<DWORD, kRenderStates.size()> kept_render_{};
  std::array<DWORD, kStageStates.size()> kept_stage_{};
  IDirect3DBaseTexture8* kept_texture_ = nullptr;
  DWORD kept_fvf_ = 0;
};

// ---- Font ----

struct TFontGlyph {
  RECT Cell;  // in the atlas; empty for a character without ink
  int OffsetX = 0, OffsetY = 0;
  float Advance = 0;
};

class TFont : public TRefCounted<ID3DXFont> {
 public:
  // Takes over the caller's reference to sprite without adding one; the destructor releases it.
  TFont(IDirect3DDevice8* device, ID3DXSprite* sprite) : device_(device), sprite_(sprite) { device_->AddRef(); }
  ~TFont() override {
    SafeRelease(atlas_);
    SafeRelease(sprite_);
    device_->Release();
  }

  // The first pass renders and places the glyphs to learn how tall the atlas must be; the second
  // copies their pixels into the texture created at that height. After a failure the destructor
  // frees what exists.
  HRESULT Build(const TTrueTypeFont& face, float pixel_height) {
    ascent_ = static_cast<int>(std::lround(face.Ascent(pixel_height)));
    line_height_ = static_cast<int>(std::ceil(face.LineHeight(pixel_height)));
    std::vector<TTrueTypeFont::TGlyph> rendered(256);
    constexpr int kAtlasWidth = 512;
    int x = 1, y = 1, row_height = 0;
    // Codes below 32 keep their zeroed glyphs_ entries, so they draw nothing and do not move the
    // pen.
    for (int c = 32; c < 256; ++c) {
      rendered[c] = face.RenderGlyph(static_cast<uint8_t>(c), pixel_height);
      const auto& g = rendered[c];
      glyphs_[c].OffsetX = g.OffsetX;
      glyphs_[c].OffsetY = g.OffsetY;
      glyphs_[c].Advance = g.Advance;
      if (g.Width == 0 || g.Height == 0) continue;
      // One empty texel separates neighbouring cells and lines the border. At x = 500 a glyph 11
      // wide still fits (500 + 11 + 1 = 512), while one 12 wide starts a new row.
      if (x + g.Width + 1 > kAtlasWidth) {
        x = 1;
        y += row_height + 1;
        row_height = 0;
      }
      glyphs_[c].Cell = RECT{x, y, x + g.Width, y + g.Height};
      x += g.Width + 1;
      row_height = std::max(row_height, g.Height);
    }
    const UINT atlas_height = static_cast<UINT>(y + row_height + 1);
    HRESULT hr = device_->CreateTexture(kAtlasWidth, atlas_height, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &atlas_);
    if (FAILED(hr)) return hr;
    D3DLOCKED_RECT locked;
    hr = atlas_->LockRect(0, &locked, nullptr, 0);
    if (FAILED(hr)) return hr;
    // A new texture's contents are undefined, and the gaps between cells must be transparent. Rows
    // are stepped by Pitch, which may exceed their 2048 bytes.
    for (UINT row = 0; row < atlas_height; ++row)
      std::memset(static_cast<uint8_t*>(locked.pBits) + static_cast<ptrdiff_t>(row) * locked.Pitch, 0, kAtlasWidth * 4);
    for (int c = 32; c < 256; ++c) {
      const auto& g = rendered[c];
      const RECT& cell = glyphs_[c].Cell;
      for (int gy = 0; gy < g.Height && cell.right > cell.left; ++gy) {
        auto* dst = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.pBits) +
                                                static_cast<ptrdiff_t>(cell.top + gy) * locked.Pitch) + cell.left;
        // White with the coverage as alpha: multiplied by the vertex colour, it takes on the text
        // colour and fades at the glyph's edges.
        for (int gx = 0; gx < g.Width; ++gx)
          dst[gx] = (uint32_t{g.Coverage[static_cast<size_t>(gy) * g.Width + gx]} << 24) | 0x00FFFFFFu;
      }
    }
    return atlas_->UnlockRect(0);
  }

  HRESULT GetDevice(IDirect3DDevice8** device) override {
    if (!device) return D3DERR_INVALIDCALL;
    device_->AddRef();
    *device = device_;
    return S_OK;
  }
  HRESULT Begin() override {
    if (in_batch_) return D3DERR_INVALIDCALL;
    in_batch_ = true;
    return sprite_->Begin();
  }
  HRESULT End() override {
    if (!in_batch_) return D3DERR_INVALIDCALL;
    in_batch_ = false;
    return sprite_->End();
  }

  // The baseline lies ascent_ below the rectangle's top. The returned height counts one line plus
  // one for each line feed, so an empty string still yields line_height_ and a trailing line feed
  // adds a line.
  int DrawTextA(const char* text, int count, RECT* rect, DWORD, D3DCOLOR color) override {
    if (!text || !rect) return 0;
    const size_t length = count < 0 ? std::strlen(text) : static_cast<size_t>(count);
    const bool own_batch = !in_batch_;
    if (own_batch) Begin();
    float pen = static_cast<float>(rect->left);
    int baseline = rect->top + ascent_, lines = 1;
    for (size_t i = 0; i < length; ++i) {
      const auto c = static_cast<uint8_t>(text[i]);
      if (c == '\n') {
        pen = static_cast<float>(rect->left);
        baseline += line_height_;
        ++lines;
        continue;
      }
      const TFontGlyph& g = glyphs_[c];
      if (g.Cell.right > g.Cell.left) {
        // Only the drawn position is rounded; the pen keeps its fraction so errors do not add up.
        // With an advance of 7.4 from 0, glyphs are placed from 0, 7 and 15.
        const D3DXVECTOR2 at(std::round(pen) + static_cast<float>(g.OffsetX), static_cast<float>(baseline + g.OffsetY));
        sprite_->Draw(atlas_, &g.Cell, nullptr, nullptr, 0, &at, color);
      }
      pen += g.Advance;
    }
    if (own_batch) End();
    return lines * line_height_;
  }

  // The atlas is in the managed pool, which Direct3D restores itself, so only the sprite is told.
  HRESULT OnLostDevice() override { return sprite_->OnLostDevice(); }
  HRESULT OnResetDevice() override { return sprite_->OnResetDevice(); }

 private:
  IDirect3DDevice8* device_;
  ID3DXSprite* sprite_;
  IDirect3DTexture8* atlas_ = nullptr;
  std::array<TFontGlyph, 256> glyphs_{};
  int ascent_ = 0, line_height_ = 0;
  bool in_batch_ = false;
};

}  // namespace

HRESULT D3DXCreateSprite(IDirect3DDevice8* Device, ID3DXSprite** Sprite) {
  if (!Sprite) return D3DERR_INVALIDCALL;
  *Sprite = nullptr;
  if (!Device) return D3DERR_INVALIDCALL;
  *Sprite = new TSprite(Device);
  return S_OK;
}

HFONT CreateFont(int Height, int, int, int, int Weight, DWORD Italic, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD,
                 DWORD, const char* FaceName) {
  return new TPlatformFont{Height, Weight, Italic != 0, FaceName ? FaceName : ""};
}

BOOL DeleteObject(HFONT Font) {
  if (!Font) return FALSE;
  delete Font;
  return TRUE;
}

HRESULT D3DXCreateFont(IDirect3DDevice8* Device, HFONT Font, ID3DXFont** Out) {
  if (!Out) return D3DERR_INVALIDCALL;
  *Out = nullptr;
  if (!Device || !Font) return D3DERR_INVALIDCALL;
  TTrueTypeFont face;
  if (!face.LoadFromFile(DefaultFontFile(Font->Weight >= 600))) return E_FAIL;
  // A negative Height is an em size and is converted, a positive one is the pixel height itself,
  // and zero means an em of 12. So -16 becomes PixelHeightForEm(16), while 16 stays 16.
  const float pixel_height = Font->Height < 0   ? face.PixelHeightForEm(static_cast<float>(-Font->Height))
                             : Font->Height > 0 ? static_cast<float>(Font->Height)
                                                : face.PixelHeightForEm(12.0f);
  ID3DXSprite* sprite = nullptr;
  HRESULT hr = D3DXCreateSprite(Device, &sprite);
  if (FAILED(hr)) return hr;
  auto* font = new TFont(Device, sprite);
  hr = font->Build(face, pixel_height);
  if (FAILED(hr)) {
    // The font's destructor also frees the sprite, the device reference and the atlas if it was
    // created.
    font->Release();
    return hr;
  }
  *Out = font;
  return S_OK;
}
