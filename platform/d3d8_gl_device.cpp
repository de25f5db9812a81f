// The Direct3D device of the OpenGL stand-in. The back buffer is a framebuffer
// object at the present parameters' size (multisampled when asked); Present
// resolves it and scales it into the window. Reset reallocates only the
// framebuffer: the GL context, and with it every managed texture and buffer,
// stays. Direct3D's matrices go to GL unchanged (its row-vector layout is GL's
// column-major layout); only the projection's depth range 0..1 is mapped to -1..1.
#include <SDL2/SDL.h>
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/d3d8_gl_internal.h"
#include "platform/gl_driver.h"
#include "platform/d3d8gl.h"
#include "platform/window.h"

namespace {

// ---- The GL context, shared by the device and its resources -----------------------------
struct TGLContext {
  SDL_GLContext Context = nullptr;
  SDL_Window* Window = nullptr;
  HWND Wnd = nullptr;  // the window may go before the context; it is asked for before every use
  ~TGLContext() {
    if (Context) {
      if (SDL_GL_GetCurrentContext() == Context) SDL_GL_MakeCurrent(nullptr, nullptr);
      SDL_GL_DeleteContext(Context);
    }
  }
  bool MakeCurrent() const {
    if (!Context || PlatformNativeWindow(Wnd) != Window) return false;
    if (SDL_GL_GetCurrentContext() == Context) return true;
    return SDL_GL_MakeCurrent(Window, Context) == 0;
  }
  bool IsCurrent() const { return Context && SDL_GL_GetCurrentContext() == Context; }
};
using TContextRef = std::shared_ptr<TGLContext>;

// Default-pool resources must be released before a reset, as Direct3D demands.
struct TPoolCounter {
  int DefaultPoolResources = 0;
};
using TPoolRef = std::shared_ptr<TPoolCounter>;

UINT BytesPerPixel(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4: return 2;
    default: return 4;
  }
}

uint8_t Expand(uint32_t v, int bits) { return static_cast<uint8_t>((v * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1)); }

// One texel of a Direct3D format as R, G, B, A bytes.
void ToRgba(D3DFORMAT f, const uint8_t* src, uint8_t* out) {
  uint32_t v = 0;
  if (BytesPerPixel(f) == 2) v = static_cast<uint32_t>(src[0] | (src[1] << 8));
  else std::memcpy(&v, src, 4);
  switch (f) {
    case D3DFMT_R5G6B5:
      out[0] = Expand((v >> 11) & 31, 5), out[1] = Expand((v >> 5) & 63, 6), out[2] = Expand(v & 31, 5), out[3] = 255;
      break;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
      out[0] = Expand((v >> 10) & 31, 5), out[1] = Expand((v >> 5) & 31, 5), out[2] = Expand(v & 31, 5);
      out[3] = f == D3DFMT_X1R5G5B5 || (v & 0x8000) ? 255 : 0;
      break;
    case D3DFMT_A4R4G4B4:
      out[0] = Expand((v >> 8) & 15, 4), out[1] = Expand((v >> 4) & 15, 4), out[2] = Expand(v & 15, 4);
      out[3] = Expand((v >> 12) & 15, 4);
      break;
    default:
      out[0] = static_cast<uint8_t>(v >> 16), out[1] = static_cast<uint8_t>(v >> 8), out[2] = static_cast<uint8_t>(v);
      out[3] = f == D3DFMT_X8R8G8B8 ? 255 : static_cast<uint8_t>(v >> 24);
      break;
  }
}

// ---- Resources -----------------------------------------------------------------------------------
class TGLSurface final : public TRefCounted<IDirect3DSurface8> {
 public:
  explicit TGLSurface(const D3DSURFACE_DESC& d) : desc_(d) {}
  HRESULT GetDesc(D3DSURFACE_DESC* d) override {
    if (!d) return D3DERR_INVALIDCALL;
    *d = desc_;
    return S_OK;
  }

 private:
  D3DSURFACE_DESC desc_;
};

class TGLTexture final : public TRefCounted<IDirect3DTexture8> {
 public:
  TGLTexture(TContextRef ctx, TPoolRef pool, UINT w, UINT h, UINT levels, D3DFORMAT f, D3DPOOL p, DWORD usage)
      : ctx_(std::move(ctx)), pool_(std::move(pool)), format_(f), pool_kind_(p), usage_(usage) {
    UINT lw = w, lh = h;
    for (UINT i = 0; i < levels; ++i) {
      levels_.push_back(TLevel{lw, lh, std::vector<uint8_t>(static_cast<size_t>(lw) * lh * BytesPerPixel(f))});
      if (lw == 1 && lh == 1) break;
      lw = std::max(lw / 2, 1u);
      lh = std::max(lh / 2, 1u);
    }
    if (pool_kind_ == D3DPOOL_DEFAULT) ++pool_->DefaultPoolResources;
  }
  ~TGLTexture() override {
    if (pool_kind_ == D3DPOOL_DEFAULT) --pool_->DefaultPoolResources;
    if (name_ && ctx_->IsCurrent()) glDeleteTextures(1, &name_);
  }
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
  DWORD GetLevelCount() override { return static_cast<DWORD>(levels_.size()); }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* d) override {
    if (level >= levels_.size() || !d) return D3DERR_INVALIDCALL;
    *d = D3DSURFACE_DESC{format_, D3DRTYPE_SURFACE, usage_, pool_kind_,
                         static_cast<UINT>(levels_[level].Bytes.size()), 0, levels_[level].Width,
                         levels_[level].Height};
    return S_OK;
  }
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD) override {
    if (level >= levels_.size() || !locked) return D3DERR_INVALIDCALL;
    auto& l = levels_[level];
    const UINT bpp = BytesPerPixel(format_);
    size_t offset = 0;
    if (rect) {
      if (rect->left < 0 || rect->top < 0 || rect->right > static_cast<LONG>(l.Width) ||
          rect->bottom > static_cast<LONG>(l.Height) || rect->left >= rect->right || rect->top >= rect->bottom)
        return D3DERR_INVALIDCALL;
      offset = (static_cast<size_t>(rect->top) * l.Width + static_cast<size_t>(rect->left)) * bpp;
    }
    locked->Pitch = static_cast<int32_t>(l.Width * bpp);
    locked->pBits = l.Bytes.data() + offset;
    return S_OK;
  }
  HRESULT UnlockRect(UINT level) override {
    if (level >= levels_.size()) return D3DERR_INVALIDCALL;
    dirty_ = true;
    return S_OK;
  }

  // Binds the texture on the active unit, uploading what changed.
  void Bind() {
    if (!name_) {
      glGenTextures(1, &name_);
      dirty_ = true;
    }
    glBindTexture(GL_TEXTURE_2D, name_);
    if (!dirty_) return;
    dirty_ = false;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, static_cast<GLint>(levels_.size()) - 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::vector<uint8_t> rgba;
    const UINT bpp = BytesPerPixel(format_);
    for (size_t i = 0; i < levels_.size(); ++i) {
      const auto& l = levels_[i];
      rgba.resize(static_cast<size_t>(l.Width) * l.Height * 4);
      for (size_t p = 0; p < static_cast<size_t>(l.Width) * l.Height; ++p)
        ToRgba(format_, l.Bytes.data() + p * bpp, rgba.data() + p * 4);
      glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(i), GL_RGBA8, static_cast<GLsizei>(l.Width),
                   static_cast<GLsizei>(l.Height), 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    }
  }
  GLuint Name() const { return name_; }
  bool HasMips() const { return levels_.size() > 1; }

 private:
  struct TLevel {
    UINT Width, Height;
    std::vector<uint8_t> Bytes;
  };
  TContextRef ctx_;
  TPoolRef pool_;
  D3DFORMAT format_;
  D3DPOOL pool_kind_;
  DWORD usage_;
  std::vector<TLevel> levels_;
  GLuint name_ = 0;
  bool dirty_ = true;
};

// Vertex and index data stay in memory and are drawn from client arrays.
template <class Interface, class Desc>
class TGLBuffer : public TRefCounted<Interface> {
 public:
  TGLBuffer(TPoolRef pool, UINT length, const Desc& desc) : pool_(std::move(pool)), bytes_(length), desc_(desc) {
    if (desc_.Pool == D3DPOOL_DEFAULT) ++pool_->DefaultPoolResources;
  }
  ~TGLBuffer() override {
    if (desc_.Pool == D3DPOOL_DEFAULT) --pool_->DefaultPoolResources;
  }
  D3DRESOURCETYPE GetType() override { return desc_.Type; }
  HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD) override {
    if (!data || offset > bytes_.size() || (size != 0 && size > bytes_.size() - offset)) return D3DERR_INVALIDCALL;
    *data = bytes_.data() + offset;
    return S_OK;
  }
  HRESULT Unlock() override { return S_OK; }
  HRESULT GetDesc(Desc* d) override {
    if (!d) return D3DERR_INVALIDCALL;
    *d = desc_;
    return S_OK;
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

 private:
  TPoolRef pool_;
  std::vector<uint8_t> bytes_;
  Desc desc_;
};
using TGLVertexBuffer = TGLBuffer<IDirect3DVertexBuffer8, D3DVERTEXBUFFER_DESC>;
using TGLIndexBuffer = TGLBuffer<IDirect3DIndexBuffer8, D3DINDEXBUFFER_DESC>;

// ---- State mapping --------------------------------------------------------------------------------
GLenum BlendFactor(DWORD b) {
  switch (b) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ONE;
  }
}

GLenum CompareFunc(DWORD c) {
  switch (c) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
  }
}

GLenum AddressMode(DWORD a) {
  switch (a) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    default: return GL_REPEAT;
  }
}

GLenum MinFilter(DWORD min, DWORD mip, bool has_mips) {
  const bool linear = min >= D3DTEXF_LINEAR;
  if (!has_mips || mip == D3DTEXF_NONE) return linear ? GL_LINEAR : GL_NEAREST;
  if (mip == D3DTEXF_POINT) return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
}

void SetColor(GLenum light, GLenum what, const D3DCOLORVALUE& c) {
  const GLfloat v[4] = {c.r, c.g, c.b, c.a};
  glLightfv(light, what, v);
}

void ArgbToFloats(D3DCOLOR c, GLfloat out[4]) {
  out[0] = static_cast<GLfloat>((c >> 16) & 0xFF) / 255.0f;
  out[1] = static_cast<GLfloat>((c >> 8) & 0xFF) / 255.0f;
  out[2] = static_cast<GLfloat>(c & 0xFF) / 255.0f;
  out[3] = static_cast<GLfloat>((c >> 24) & 0xFF) / 255.0f;
}

// Source and operand of a combiner argument.
void CombineArg(DWORD arg, bool alpha, GLenum& source, GLenum& operand) {
  switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_TEXTURE: source = GL_TEXTURE; break;
    case D3DTA_CURRENT: source = GL_PREVIOUS; break;
    case D3DTA_TFACTOR: source = GL_CONSTANT; break;
    default: source = GL_PRIMARY_COLOR; break;  // diffuse and specular
  }
  const bool complement = (arg & D3DTA_COMPLEMENT) != 0;
  if (alpha || (arg & D3DTA_ALPHAREPLICATE)) operand = complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
  else operand = complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
}

// Sets one channel (colour or alpha) of a unit's combiner from a stage's op and arguments.
void SetCombiner(bool alpha, DWORD op, DWORD arg1, DWORD arg2) {
  const GLenum combine = alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB;
  const GLenum src0 = alpha ? GL_SRC0_ALPHA : GL_SRC0_RGB, src1 = alpha ? GL_SRC1_ALPHA : GL_SRC1_RGB;
  const GLenum op0 = alpha ? GL_OPERAND0_ALPHA : GL_OPERAND0_RGB, op1 = alpha ? GL_OPERAND1_ALPHA : GL_OPERAND1_RGB;
  const GLenum scale = alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE;
  GLenum mode = GL_MODULATE;
  GLfloat factor = 1.0f;
  DWORD a = arg1, b = arg2;
  switch (op) {
    case D3DTOP_DISABLE: mode = GL_REPLACE, a = D3DTA_CURRENT; break;
    case D3DTOP_SELECTARG1: mode = GL_REPLACE; break;
    case D3DTOP_SELECTARG2: mode = GL_REPLACE, a = arg2; break;
    case D3DTOP_MODULATE2X: factor = 2.0f; break;
    case D3DTOP_MODULATE4X: factor = 4.0f; break;
    case D3DTOP_ADD: mode = GL_ADD; break;
    case D3DTOP_ADDSIGNED: mode = GL_ADD_SIGNED; break;
    case D3DTOP_SUBTRACT: mode = GL_SUBTRACT; break;
    default: break;
  }
  GLenum s, o;
  glTexEnvi(GL_TEXTURE_ENV, combine, static_cast<GLint>(mode));
  CombineArg(a, alpha, s, o);
  glTexEnvi(GL_TEXTURE_ENV, src0, static_cast<GLint>(s));
  glTexEnvi(GL_TEXTURE_ENV, op0, static_cast<GLint>(o));
  CombineArg(b, alpha, s, o);
  glTexEnvi(GL_TEXTURE_ENV, src1, static_cast<GLint>(s));
  glTexEnvi(GL_TEXTURE_ENV, op1, static_cast<GLint>(o));
  glTexEnvf(GL_TEXTURE_ENV, scale, factor);
}

// Vertex layout of a flexible vertex format.
struct TVertexLayout {
  UINT Size = 0;
  int PositionOffset = 0, PositionCount = 3;
  bool Pretransformed = false;
  int NormalOffset = -1, DiffuseOffset = -1;
  int TexOffset[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  int TexFloats[8] = {2, 2, 2, 2, 2, 2, 2, 2};
  UINT TexCount = 0;
};

TVertexLayout LayoutOf(DWORD fvf) {
  TVertexLayout l;
  const DWORD position = fvf & D3DFVF_POSITION_MASK;
  if (position == D3DFVF_XYZRHW) l.Pretransformed = true, l.Size = 16;
  else if (position == D3DFVF_XYZ) l.Size = 12;
  else if (position >= 0x6) l.Size = 12 + 4 * ((position - 0x6) / 2 + 1);  // XYZ plus blend weights
  if (fvf & D3DFVF_NORMAL) l.NormalOffset = static_cast<int>(l.Size), l.Size += 12;
  if (fvf & D3DFVF_PSIZE) l.Size += 4;
  if (fvf & D3DFVF_DIFFUSE) l.DiffuseOffset = static_cast<int>(l.Size), l.Size += 4;
  if (fvf & D3DFVF_SPECULAR) l.Size += 4;
  l.TexCount = std::min<DWORD>((fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT, 8);
  for (UINT i = 0; i < l.TexCount; ++i) {
    const DWORD size_code = (fvf >> (16 + 2 * i)) & 3;  // 0: 2 floats, 1: 3, 2: 4, 3: 1
    static constexpr UINT kFloats[4] = {2, 3, 4, 1};
    l.TexOffset[i] = static_cast<int>(l.Size);
    l.TexFloats[i] = static_cast<int>(kFloats[size_code]);
    l.Size += 4 * kFloats[size_code];
  }
  return l;
}

GLenum PrimitiveMode(D3DPRIMITIVETYPE t) {
  switch (t) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
  }
}

UINT VertexCountOf(D3DPRIMITIVETYPE t, UINT primitives) {
  switch (t) {
    case D3DPT_POINTLIST: return primitives;
    case D3DPT_LINELIST: return primitives * 2;
    case D3DPT_LINESTRIP: return primitives + 1;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return primitives + 2;
    default: return primitives * 3;
  }
}

D3DMATRIX Identity() {
  D3DMATRIX m;
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

// ---- The back buffer --------------------------------------------------------------------------------
struct TBackBuffer {
  GLuint Fbo = 0, Color = 0, Depth = 0;         // the buffer drawn into
  GLuint ResolveFbo = 0, ResolveColor = 0;      // single-sampled copy when multisampled
  int Width = 0, Height = 0, Samples = 0;
  bool HasDepth = false, HasStencil = false;

  void Free() {
    if (Fbo) glDeleteFramebuffers(1, &Fbo);
    if (ResolveFbo) glDeleteFramebuffers(1, &ResolveFbo);
    GLuint rbs[3] = {Color, Depth, ResolveColor};
    for (GLuint rb : rbs)
      if (rb) glDeleteRenderbuffers(1, &rb);
    *this = TBackBuffer{};
  }

  // The framebuffer that holds the finished picture (resolving a multisampled one).
  GLuint Resolved() {
    if (!ResolveFbo) return Fbo;
    glBindFramebuffer(GL_READ_FRAMEBUFFER, Fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, ResolveFbo);
    glBlitFramebuffer(0, 0, Width, Height, 0, 0, Width, Height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    return ResolveFbo;
  }
};

GLenum ColorFormatOf(D3DFORMAT f) {
  switch (f) {
    case D3DFMT_R5G6B5: return GL_RGB565;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: return GL_RGB5_A1;
    default: return GL_RGBA8;
  }
}

GLenum DepthFormatOf(D3DFORMAT f, bool& stencil) {
  stencil = f == D3DFMT_D24S8 || f == D3DFMT_D15S1 || f == D3DFMT_D24X4S4;
  switch (f) {
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE: return GL_DEPTH_COMPONENT16;
    case D3DFMT_D32: return GL_DEPTH_COMPONENT32;
    case D3DFMT_D24X8: return GL_DEPTH_COMPONENT24;
    default: return GL_DEPTH24_STENCIL8;
  }
}

GLuint MakeRenderbuffer(int samples, GLenum format, int w, int h) {
  GLuint rb = 0;
  glGenRenderbuffers(1, &rb);
  glBindRenderbuffer(GL_RENDERBUFFER, rb);
  if (samples > 1) glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, w, h);
  else glRenderbufferStorage(GL_RENDERBUFFER, format, w, h);
  return rb;
}

bool BuildBackBuffer(const D3DPRESENT_PARAMETERS& pp, TBackBuffer& bb) {
  // The error check at the end is about this build only, not about an error left by a draw before.
  for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
  }
  bb.Width = static_cast<int>(pp.BackBufferWidth);
  bb.Height = static_cast<int>(pp.BackBufferHeight);
  bb.Samples = pp.MultiSampleType >= 2 ? static_cast<int>(pp.MultiSampleType) : 0;
  const GLenum color = ColorFormatOf(pp.BackBufferFormat);
  glGenFramebuffers(1, &bb.Fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, bb.Fbo);
  bb.Color = MakeRenderbuffer(bb.Samples, color, bb.Width, bb.Height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, bb.Color);
  if (pp.EnableAutoDepthStencil) {
    bool stencil = false;
    const GLenum depth = DepthFormatOf(pp.AutoDepthStencilFormat, stencil);
    bb.Depth = MakeRenderbuffer(bb.Samples, depth, bb.Width, bb.Height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                              GL_RENDERBUFFER, bb.Depth);
    bb.HasDepth = true;
    bb.HasStencil = stencil;
  }
  bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (ok && bb.Samples > 1) {
    glGenFramebuffers(1, &bb.ResolveFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, bb.ResolveFbo);
    bb.ResolveColor = MakeRenderbuffer(0, color, bb.Width, bb.Height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, bb.ResolveColor);
    ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, bb.Fbo);
  return ok && glGetError() == GL_NO_ERROR;
}

// Clears the bound draw framebuffer (the window's w x h) to black and scales the
// picture of the read framebuffer into the window's presentation rectangle.
void BlitIntoPresentation(HWND wnd, int picture_w, int picture_h, int w, int h) {
  const RECT r = PresentationRect(wnd, picture_w, picture_h, w, h);
  const bool same_size = r.right - r.left == picture_w && r.bottom - r.top == picture_h;
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);  // a draw's colour-write mask must not tint the bars
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glBlitFramebuffer(0, 0, picture_w, picture_h, r.left, h - r.bottom, r.right, h - r.top, GL_COLOR_BUFFER_BIT,
                    same_size ? GL_NEAREST : GL_LINEAR);
}

// The swap interval for the present parameters: a full-screen device waits for
// the vertical retrace unless it asks to present at once; a windowed one never waits.
int SwapIntervalFor(const D3DPRESENT_PARAMETERS& pp) {
  if (pp.Windowed) return 0;
  return pp.FullScreen_PresentationInterval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1;
}

void ReadPixelsTopFirst(int w, int h, TPixelImage& image) {
  image.Width = static_cast<UINT>(w);
  image.Height = static_cast<UINT>(h);
  image.Rgba.assign(static_cast<size_t>(w) * h * 4, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  std::vector<uint8_t> rows(image.Rgba.size());
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  const size_t stride = static_cast<size_t>(w) * 4;
  for (int y = 0; y < h; ++y)
    std::memcpy(image.Rgba.data() + static_cast<size_t>(y) * stride, rows.data() + static_cast<size_t>(h - 1 - y) * stride,
                stride);
}

// ---- The device ---------------------------------------------------------------------------------------
class TGLDevice final : public TRefCounted<IDirect3DDevice8> {
 public:
  TGLDevice(HWND wnd, const D3DCAPS8& caps) : wnd_(wnd), caps_(caps), pool_(std::make_shared<TPoolCounter>()) {}

  ~TGLDevice() override {
    ReleaseBindings();
    if (ctx_ && ctx_->MakeCurrent()) back_.Free();
  }

  HRESULT Init(const D3DPRESENT_PARAMETERS& pp) {
    auto* window = static_cast<SDL_Window*>(PlatformNativeWindow(wnd_));
    if (!window) return D3DERR_INVALIDCALL;
    ctx_ = std::make_shared<TGLContext>();
    ctx_->Window = window;
    ctx_->Wnd = wnd_;
    ctx_->Context = SDL_GL_CreateContext(window);
    if (!ctx_->Context) return D3DERR_NOTAVAILABLE;
    KeepGlDriverLoaded();
    return ApplyPresentParameters(pp);
  }

  // ---- Life cycle
  HRESULT TestCooperativeLevel() override { return IsWindow(wnd_) ? S_OK : D3DERR_DEVICELOST; }

  HRESULT GetDeviceCaps(D3DCAPS8* caps) override {
    if (!caps) return D3DERR_INVALIDCALL;
    *caps = caps_;
    return S_OK;
  }

  HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) override {
    if (!mode) return D3DERR_INVALIDCALL;
    if (params_.Windowed) *mode = PlatformDesktopMode();
    else *mode = D3DDISPLAYMODE{params_.BackBufferWidth, params_.BackBufferHeight, 0, params_.BackBufferFormat};
    return S_OK;
  }

  HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) override {
    if (!surface || index != 0 || type != D3DBACKBUFFER_TYPE_MONO) return D3DERR_INVALIDCALL;
    D3DSURFACE_DESC d{params_.BackBufferFormat, D3DRTYPE_SURFACE, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT,
                      params_.BackBufferWidth * params_.BackBufferHeight * BytesPerPixel(params_.BackBufferFormat),
                      params_.MultiSampleType, params_.BackBufferWidth, params_.BackBufferHeight};
    *surface = new TGLSurface(d);
    return S_OK;
  }

  HRESULT Reset(D3DPRESENT_PARAMETERS* pp) override {
    if (!pp || in_scene_) return D3DERR_INVALIDCALL;
    // The reset drops the device's own bindings; a default-pool resource the program still holds blocks it.
    ReleaseBindings();
    if (pool_->DefaultPoolResources > 0) return D3DERR_INVALIDCALL;
    if (!ctx_->MakeCurrent()) return D3DERR_DRIVERINTERNALERROR;
    return ApplyPresentParameters(*pp);
  }

  HRESULT Present(const RECT*, const RECT*, HWND, const void*) override {
    if (in_scene_ || !IsWindow(wnd_)) return D3DERR_INVALIDCALL;
    if (!ctx_->MakeCurrent()) return D3DERR_DEVICELOST;
    const GLuint source = back_.Resolved();
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(ctx_->Window, &w, &h);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    BlitIntoPresentation(wnd_, back_.Width, back_.Height, w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    SDL_GL_SwapWindow(ctx_->Window);
    glBindFramebuffer(GL_FRAMEBUFFER, back_.Fbo);
    return S_OK;
  }

  HRESULT BeginScene() override {
    if (in_scene_) return D3DERR_INVALIDCALL;
    if (!ctx_->MakeCurrent()) return D3DERR_DEVICELOST;
    in_scene_ = true;
    glBindFramebuffer(GL_FRAMEBUFFER, back_.Fbo);
    return S_OK;
  }

  HRESULT EndScene() override {
    if (!in_scene_) return D3DERR_INVALIDCALL;
    in_scene_ = false;
    glFlush();
    return S_OK;
  }

  HRESULT Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override {
    if (!ctx_->MakeCurrent()) return D3DERR_DEVICELOST;
    if ((flags & D3DCLEAR_ZBUFFER) && !back_.HasDepth) return D3DERR_INVALIDCALL;
    if ((flags & D3DCLEAR_STENCIL) && !back_.HasStencil) return D3DERR_INVALIDCALL;
    glBindFramebuffer(GL_FRAMEBUFFER, back_.Fbo);
    GLfloat c[4];
    ArgbToFloats(color, c);
    glClearColor(c[0], c[1], c[2], c[3]);
    glClearDepth(z);
    glClearStencil(static_cast<GLint>(stencil));
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    glStencilMask(0xFFFFFFFFu);
    GLbitfield mask = 0;
    if (flags & D3DCLEAR_TARGET) mask |= GL_COLOR_BUFFER_BIT;
    if (flags & D3DCLEAR_ZBUFFER) mask |= GL_DEPTH_BUFFER_BIT;
    if (flags & D3DCLEAR_STENCIL) mask |= GL_STENCIL_BUFFER_BIT;
    glEnable(GL_SCISSOR_TEST);
    if (count == 0 || !rects) {
      ScissorTo(static_cast<LONG>(viewport_.X), static_cast<LONG>(viewport_.Y),
                static_cast<LONG>(viewport_.X + viewport_.Width), static_cast<LONG>(viewport_.Y + viewport_.Height));
      glClear(mask);
    } else {
      for (DWORD i = 0; i < count; ++i) {
        ScissorTo(rects[i].left, rects[i].top, rects[i].right, rects[i].bottom);
        glClear(mask);
      }
    }
    glDisable(GL_SCISSOR_TEST);
    return S_OK;
  }

  // ---- Fixed-function state
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE s, const D3DMATRIX* m) override {
    if (!m || !IsTransform(s)) return D3DERR_INVALIDCALL;
    transforms_[s] = *m;
    return S_OK;
  }
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE s, D3DMATRIX* m) override {
    if (!m || !IsTransform(s)) return D3DERR_INVALIDCALL;
    *m = TransformOf(s);
    return S_OK;
  }
  HRESULT SetViewport(const D3DVIEWPORT8* v) override {
    if (!v || v->X + v->Width > params_.BackBufferWidth || v->Y + v->Height > params_.BackBufferHeight)
      return D3DERR_INVALIDCALL;
    viewport_ = *v;
    return S_OK;
  }
  HRESULT GetViewport(D3DVIEWPORT8* v) override {
    if (!v) return D3DERR_INVALIDCALL;
    *v = viewport_;
    return S_OK;
  }
  HRESULT SetMaterial(const D3DMATERIAL8* m) override {
    if (!m) return D3DERR_INVALIDCALL;
    material_ = *m;
    return S_OK;
  }
  HRESULT GetMaterial(D3DMATERIAL8* m) override {
    if (!m) return D3DERR_INVALIDCALL;
    *m = material_;
    return S_OK;
  }
  HRESULT SetLight(DWORD index, const D3DLIGHT8* l) override {
    if (!l || l->Type < D3DLIGHT_POINT || l->Type > D3DLIGHT_DIRECTIONAL) return D3DERR_INVALIDCALL;
    lights_[index].Light = *l;
    return S_OK;
  }
  HRESULT GetLight(DWORD index, D3DLIGHT8* l) override {
    auto it = lights_.find(index);
    if (!l || it == lights_.end()) return D3DERR_INVALIDCALL;
    *l = it->second.Light;
    return S_OK;
  }
  HRESULT LightEnable(DWORD index, BOOL enable) override {
    lights_[index].Enabled = enable != FALSE;  // an unset light gets Direction's default light
    return S_OK;
  }
  HRESULT SetRenderState(D3DRENDERSTATETYPE s, DWORD v) override {
    if (s >= kD3DRenderStateCount) return D3DERR_INVALIDCALL;
    render_states_[s] = v;
    return S_OK;
  }
  HRESULT GetRenderState(D3DRENDERSTATETYPE s, DWORD* v) override {
    if (!v || s >= kD3DRenderStateCount) return D3DERR_INVALIDCALL;
    *v = render_states_[s];
    return S_OK;
  }
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* t) override {
    if (stage >= kD3DMaxTextureStages) return D3DERR_INVALIDCALL;
    if (t && !dynamic_cast<TGLTexture*>(t)) return D3DERR_INVALIDCALL;
    if (t) t->AddRef();
    SafeRelease(textures_[stage]);
    textures_[stage] = t;
    return S_OK;
  }
  HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8** t) override {
    if (!t || stage >= kD3DMaxTextureStages) return D3DERR_INVALIDCALL;
    *t = textures_[stage];
    if (*t) (*t)->AddRef();
    return S_OK;
  }
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE s, DWORD v) override {
    if (stage >= kD3DMaxTextureStages || s >= kD3DTextureStageStateCount) return D3DERR_INVALIDCALL;
    stage_states_[stage][s] = v;
    return S_OK;
  }
  HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE s, DWORD* v) override {
    if (!v || stage >= kD3DMaxTextureStages || s >= kD3DTextureStageStateCount) return D3DERR_INVALIDCALL;
    *v = stage_states_[stage][s];
    return S_OK;
  }

  // ---- Resources
  HRESULT CreateTexture(UINT w, UINT h, UINT levels, DWORD usage, D3DFORMAT f, D3DPOOL pool,
                        IDirect3DTexture8** out) override {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (w == 0 || h == 0 || w > caps_.MaxTextureWidth || h > caps_.MaxTextureHeight) return D3DERR_INVALIDCALL;
    if (f != D3DFMT_A8R8G8B8 && f != D3DFMT_X8R8G8B8 && f != D3DFMT_R5G6B5 && f != D3DFMT_X1R5G5B5 &&
        f != D3DFMT_A1R5G5B5 && f != D3DFMT_A4R4G4B4)
      return D3DERR_INVALIDCALL;
    if (pool > D3DPOOL_SYSTEMMEM) return D3DERR_INVALIDCALL;
    UINT full = 1;
    for (UINT s = std::max(w, h); s > 1; s /= 2) ++full;
    levels = levels == 0 ? full : std::min(levels, full);
    *out = new TGLTexture(ctx_, pool_, w, h, levels, f, pool, usage);
    return S_OK;
  }
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                             IDirect3DVertexBuffer8** out) override {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (length == 0 || pool > D3DPOOL_SYSTEMMEM) return D3DERR_INVALIDCALL;
    *out = new TGLVertexBuffer(pool_, length,
                               D3DVERTEXBUFFER_DESC{D3DFMT_VERTEXDATA, D3DRTYPE_VERTEXBUFFER, usage, pool, length, fvf});
    return S_OK;
  }
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT f, D3DPOOL pool,
                            IDirect3DIndexBuffer8** out) override {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (length == 0 || pool > D3DPOOL_SYSTEMMEM || (f != D3DFMT_INDEX16 && f != D3DFMT_INDEX32))
      return D3DERR_INVALIDCALL;
    *out = new TGLIndexBuffer(pool_, length, D3DINDEXBUFFER_DESC{f, D3DRTYPE_INDEXBUFFER, usage, pool, length});
    return S_OK;
  }

  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* vb, UINT stride) override {
    if (stream != 0 || (vb && !dynamic_cast<TGLVertexBuffer*>(vb))) return D3DERR_INVALIDCALL;
    if (vb) vb->AddRef();
    SafeRelease(stream_);
    stream_ = vb;
    stride_ = stride;
    return S_OK;
  }
  HRESULT SetIndices(IDirect3DIndexBuffer8* ib, UINT base) override {
    if (ib && !dynamic_cast<TGLIndexBuffer*>(ib)) return D3DERR_INVALIDCALL;
    if (ib) ib->AddRef();
    SafeRelease(indices_);
    indices_ = ib;
    base_vertex_ = base;
    return S_OK;
  }
  HRESULT SetVertexShader(DWORD fvf) override {
    fvf_ = fvf;
    return S_OK;
  }
  HRESULT GetVertexShader(DWORD* fvf) override {
    if (!fvf) return D3DERR_INVALIDCALL;
    *fvf = fvf_;
    return S_OK;
  }

  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start, UINT count) override {
    auto* vb = static_cast<TGLVertexBuffer*>(stream_);
    if (!in_scene_ || !vb || !StrideHoldsVertex(stride_)) return D3DERR_INVALIDCALL;
    const UINT vertices = VertexCountOf(type, count);
    if (!FitsIn(vb->Bytes().size(), stride_, start, vertices)) return D3DERR_INVALIDCALL;
    if (count == 0) return S_OK;
    if (!Prepare(vb->Bytes().data(), stride_)) return D3DERR_DEVICELOST;
    glDrawArrays(PrimitiveMode(type), static_cast<GLint>(start), static_cast<GLsizei>(vertices));
    Finish();
    return S_OK;
  }

  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT, UINT, UINT start_index, UINT count) override {
    auto* vb = static_cast<TGLVertexBuffer*>(stream_);
    auto* ib = static_cast<TGLIndexBuffer*>(indices_);
    if (!in_scene_ || !vb || !ib || !StrideHoldsVertex(stride_)) return D3DERR_INVALIDCALL;
    D3DINDEXBUFFER_DESC idesc;
    ib->GetDesc(&idesc);
    const size_t index_size = idesc.Format == D3DFMT_INDEX32 ? 4 : 2;
    const UINT n = VertexCountOf(type, count);
    if ((static_cast<size_t>(start_index) + n) * index_size > ib->Bytes().size()) return D3DERR_INVALIDCALL;
    if (count == 0) return S_OK;
    // Every index must name a vertex inside the stream: bad mesh data must not read past it.
    const size_t vertex_count = vb->Bytes().size() / stride_;
    const uint8_t* ip = ib->Bytes().data() + static_cast<size_t>(start_index) * index_size;
    for (UINT i = 0; i < n; ++i) {
      uint32_t v = 0;
      std::memcpy(&v, ip + i * index_size, index_size);
      if (static_cast<size_t>(v) + base_vertex_ >= vertex_count) return D3DERR_INVALIDCALL;
    }
    if (static_cast<size_t>(base_vertex_) * stride_ > vb->Bytes().size()) return D3DERR_INVALIDCALL;
    if (!Prepare(vb->Bytes().data() + static_cast<size_t>(base_vertex_) * stride_, stride_)) return D3DERR_DEVICELOST;
    glDrawElements(PrimitiveMode(type), static_cast<GLsizei>(n), index_size == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                   ip);
    Finish();
    return S_OK;
  }

  HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT count, const void* vertices, UINT stride) override {
    if (!in_scene_ || !vertices || !StrideHoldsVertex(stride)) return D3DERR_INVALIDCALL;
    if (count == 0) return S_OK;
    SafeRelease(stream_);  // as in Direct3D, the stream source is unset afterwards
    if (!Prepare(static_cast<const uint8_t*>(vertices), stride)) return D3DERR_DEVICELOST;
    glDrawArrays(PrimitiveMode(type), 0, static_cast<GLsizei>(VertexCountOf(type, count)));
    Finish();
    return S_OK;
  }

  // ---- Extras for tests
  bool ReadBack(TPixelImage& image) {
    if (!ctx_->MakeCurrent()) return false;
    const GLuint source = back_.Resolved();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    ReadPixelsTopFirst(back_.Width, back_.Height, image);
    glBindFramebuffer(GL_FRAMEBUFFER, back_.Fbo);
    return true;
  }
  // Repeats the last presentation's scaling into a buffer of the window's size and reads that.
  bool ReadPresented(TPixelImage& image) {
    if (!ctx_->MakeCurrent() || !IsWindow(wnd_)) return false;
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(ctx_->Window, &w, &h);
    if (w <= 0 || h <= 0) return false;
    const GLuint source = back_.Resolved();
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    const GLuint rb = MakeRenderbuffer(0, GL_RGBA8, w, h);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, rb);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
    BlitIntoPresentation(wnd_, back_.Width, back_.Height, w, h);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    ReadPixelsTopFirst(w, h, image);
    glBindFramebuffer(GL_FRAMEBUFFER, back_.Fbo);
    glDeleteRenderbuffers(1, &rb);
    glDeleteFramebuffers(1, &fbo);
    return true;
  }
  const D3DPRESENT_PARAMETERS& Params() const { return params_; }
  int SwapInterval() const { return swap_interval_; }

 private:
  struct TLightSlot {
    D3DLIGHT8 Light = DefaultLight();
    bool Enabled = false;
  };
  static D3DLIGHT8 DefaultLight() {
    D3DLIGHT8 l;
    l.Type = D3DLIGHT_DIRECTIONAL;
    l.Diffuse = D3DCOLORVALUE{1, 1, 1, 0};
    l.Direction = D3DVECTOR{0, 0, 1};
    return l;
  }

  static bool IsTransform(D3DTRANSFORMSTATETYPE s) {
    return s == D3DTS_VIEW || s == D3DTS_PROJECTION || s == D3DTS_WORLD || (s >= D3DTS_TEXTURE0 && s <= D3DTS_TEXTURE7);
  }
  D3DMATRIX TransformOf(D3DTRANSFORMSTATETYPE s) const {
    auto it = transforms_.find(s);
    return it == transforms_.end() ? Identity() : it->second;
  }
  // Stages the driver has units for (the capabilities say so); naming a unit past them is a GL
  // error that would also leave the previous unit active and change it instead.
  DWORD TextureUnits() const { return std::clamp<DWORD>(caps_.MaxTextureBlendStages, 1, kD3DMaxTextureStages); }

  // The vertex format needs a position, and a vertex of the format must fit in one stride:
  // otherwise GL would read the last vertex past the end of its data.
  bool StrideHoldsVertex(UINT stride) const {
    return (fvf_ & D3DFVF_POSITION_MASK) != 0 && stride > 0 && stride >= LayoutOf(fvf_).Size;
  }
  static bool FitsIn(size_t bytes, UINT stride, UINT start, UINT count) {
    return stride > 0 && static_cast<size_t>(start) + count <= bytes / stride;
  }

  void ScissorTo(LONG l, LONG t, LONG r, LONG b) {
    l = std::clamp<LONG>(l, 0, back_.Width), r = std::clamp<LONG>(r, 0, back_.Width);
    t = std::clamp<LONG>(t, 0, back_.Height), b = std::clamp<LONG>(b, 0, back_.Height);
    glScissor(l, back_.Height - b, std::max<LONG>(r - l, 0), std::max<LONG>(b - t, 0));
  }

  void ReleaseBindings() {
    for (auto*& t : textures_) SafeRelease(t);
    SafeRelease(stream_);
    SafeRelease(indices_);
  }

  HRESULT ApplyPresentParameters(const D3DPRESENT_PARAMETERS& pp_in) {
    D3DPRESENT_PARAMETERS pp = pp_in;
    RECT client;
    GetClientRect(wnd_, &client);
    if (pp.Windowed && pp.BackBufferWidth == 0) pp.BackBufferWidth = static_cast<UINT>(client.right);
    if (pp.Windowed && pp.BackBufferHeight == 0) pp.BackBufferHeight = static_cast<UINT>(client.bottom);
    if (pp.Windowed && pp.BackBufferFormat == D3DFMT_UNKNOWN) pp.BackBufferFormat = PlatformDesktopMode().Format;
    if (pp.BackBufferWidth == 0 || pp.BackBufferHeight == 0) return D3DERR_INVALIDCALL;
    if (pp.BackBufferWidth > caps_.MaxTextureWidth || pp.BackBufferHeight > caps_.MaxTextureHeight)
      return D3DERR_INVALIDCALL;
    if (pp.MultiSampleType == 1 || pp.MultiSampleType > 16 ||
        static_cast<int>(pp.MultiSampleType) > std::max(MaxDriverSamples(), 1))
      return D3DERR_INVALIDCALL;
    if (!ctx_->MakeCurrent()) return D3DERR_DRIVERINTERNALERROR;
    back_.Free();
    if (!BuildBackBuffer(pp, back_)) {
      back_.Free();
      return D3DERR_OUTOFVIDEOMEMORY;
    }
    if (pp.BackBufferCount == 0) pp.BackBufferCount = 1;
    params_ = pp;
    SetWindowFullScreen(wnd_, !pp.Windowed);
    SetWindowLogicalSize(wnd_, static_cast<int>(pp.BackBufferWidth), static_cast<int>(pp.BackBufferHeight));
    ApplySwapInterval();
    ResetStates();
    return S_OK;
  }

  // A driver without vsync (an offscreen one) refuses the request; it then presents as before.
  void ApplySwapInterval() {
    swap_interval_ = SwapIntervalFor(params_);
    SDL_GL_SetSwapInterval(swap_interval_);
  }

  // Direct3D's defaults; a reset returns every state to them.
  void ResetStates() {
    render_states_.fill(0);
    auto& r = render_states_;
    r[D3DRS_ZENABLE] = params_.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
    r[D3DRS_FILLMODE] = D3DFILL_SOLID;
    r[D3DRS_SHADEMODE] = D3DSHADE_GOURAUD;
    r[D3DRS_ZWRITEENABLE] = TRUE;
    r[D3DRS_LASTPIXEL] = TRUE;
    r[D3DRS_SRCBLEND] = D3DBLEND_ONE;
    r[D3DRS_DESTBLEND] = D3DBLEND_ZERO;
    r[D3DRS_CULLMODE] = D3DCULL_CCW;
    r[D3DRS_ZFUNC] = D3DCMP_LESSEQUAL;
    r[D3DRS_ALPHAFUNC] = D3DCMP_ALWAYS;
    r[D3DRS_TEXTUREFACTOR] = 0xFFFFFFFFu;
    r[D3DRS_CLIPPING] = TRUE;
    r[D3DRS_LIGHTING] = TRUE;
    r[D3DRS_COLORVERTEX] = TRUE;
    r[D3DRS_LOCALVIEWER] = TRUE;
    r[D3DRS_DIFFUSEMATERIALSOURCE] = D3DMCS_COLOR1;
    r[D3DRS_SPECULARMATERIALSOURCE] = D3DMCS_COLOR2;
    r[D3DRS_AMBIENTMATERIALSOURCE] = D3DMCS_MATERIAL;
    r[D3DRS_EMISSIVEMATERIALSOURCE] = D3DMCS_MATERIAL;
    r[D3DRS_MULTISAMPLEANTIALIAS] = TRUE;
    r[D3DRS_COLORWRITEENABLE] = 0xF;
    r[D3DRS_BLENDOP] = D3DBLENDOP_ADD;
    for (DWORD i = 0; i < kD3DMaxTextureStages; ++i) {
      auto& s = stage_states_[i];
      s.fill(0);
      s[D3DTSS_COLOROP] = i == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
      s[D3DTSS_ALPHAOP] = i == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
      s[D3DTSS_COLORARG1] = s[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
      s[D3DTSS_COLORARG2] = s[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
      s[D3DTSS_COLORARG0] = s[D3DTSS_ALPHAARG0] = s[D3DTSS_RESULTARG] = D3DTA_CURRENT;
      s[D3DTSS_TEXCOORDINDEX] = i;
      s[D3DTSS_ADDRESSU] = s[D3DTSS_ADDRESSV] = s[D3DTSS_ADDRESSW] = D3DTADDRESS_WRAP;
      s[D3DTSS_MAGFILTER] = s[D3DTSS_MINFILTER] = D3DTEXF_POINT;
      s[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
      s[D3DTSS_MAXANISOTROPY] = 1;
    }
    transforms_.clear();
    lights_.clear();
    material_ = D3DMATERIAL8{};
    viewport_ = D3DVIEWPORT8{0, 0, params_.BackBufferWidth, params_.BackBufferHeight, 0, 1};
    fvf_ = 0;
    stride_ = 0;
  }

  // ---- Drawing
  void ApplyRasterState(bool pretransformed) {
    const auto& r = render_states_;
    glViewport(static_cast<GLint>(viewport_.X),
               static_cast<GLint>(params_.BackBufferHeight - viewport_.Y - viewport_.Height),
               static_cast<GLsizei>(viewport_.Width), static_cast<GLsizei>(viewport_.Height));
    glDepthRange(viewport_.MinZ, viewport_.MaxZ);
    if (r[D3DRS_ZENABLE] != D3DZB_FALSE && back_.HasDepth) glEnable(GL_DEPTH_TEST);
    else glDisable(GL_DEPTH_TEST);
    glDepthFunc(CompareFunc(r[D3DRS_ZFUNC]));
    glDepthMask(r[D3DRS_ZWRITEENABLE] ? GL_TRUE : GL_FALSE);
    if (r[D3DRS_ALPHATESTENABLE]) glEnable(GL_ALPHA_TEST);
    else glDisable(GL_ALPHA_TEST);
    glAlphaFunc(CompareFunc(r[D3DRS_ALPHAFUNC]), static_cast<GLfloat>(r[D3DRS_ALPHAREF] & 0xFF) / 255.0f);
    if (r[D3DRS_ALPHABLENDENABLE]) glEnable(GL_BLEND);
    else glDisable(GL_BLEND);
    glBlendFunc(BlendFactor(r[D3DRS_SRCBLEND]), BlendFactor(r[D3DRS_DESTBLEND]));
    const DWORD cull = r[D3DRS_CULLMODE];
    if (cull == D3DCULL_NONE) glDisable(GL_CULL_FACE);
    else glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // Direct3D culls the winding it names; the other winding is the front face.
    glFrontFace(cull == D3DCULL_CW ? GL_CCW : GL_CW);
    const DWORD fill = r[D3DRS_FILLMODE];
    glPolygonMode(GL_FRONT_AND_BACK, fill == D3DFILL_POINT ? GL_POINT : fill == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL);
    glShadeModel(r[D3DRS_SHADEMODE] == D3DSHADE_FLAT ? GL_FLAT : GL_SMOOTH);
    if (r[D3DRS_DITHERENABLE]) glEnable(GL_DITHER);
    else glDisable(GL_DITHER);
    const DWORD mask = r[D3DRS_COLORWRITEENABLE];
    glColorMask(mask & 1 ? GL_TRUE : GL_FALSE, mask & 2 ? GL_TRUE : GL_FALSE, mask & 4 ? GL_TRUE : GL_FALSE,
                mask & 8 ? GL_TRUE : GL_FALSE);
    if (r[D3DRS_MULTISAMPLEANTIALIAS] && back_.Samples > 1) glEnable(GL_MULTISAMPLE);
    else glDisable(GL_MULTISAMPLE);
    glDisable(GL_FOG);
    if (r[D3DRS_NORMALIZENORMALS]) glEnable(GL_NORMALIZE);
    else glDisable(GL_NORMALIZE);
    (void)pretransformed;
  }

  void LoadMatrices(bool pretransformed) {
    glMatrixMode(GL_PROJECTION);
    if (pretransformed) {
      // Screen pixels, y down, z 0..1. A quad from 0 to N covers pixels 0 .. N-1 as in
      // Direct3D, and each pixel samples its texel's centre.
      glLoadIdentity();
      glOrtho(0, viewport_.Width, viewport_.Height, 0, 0, -1);
      glTranslatef(-static_cast<float>(viewport_.X), -static_cast<float>(viewport_.Y), 0);
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
      return;
    }
    static const GLfloat kDepthToGL[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, -1, 1};
    glLoadMatrixf(kDepthToGL);
    const D3DMATRIX projection = TransformOf(D3DTS_PROJECTION), view = TransformOf(D3DTS_VIEW);
    glMultMatrixf(&projection.m[0][0]);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(&view.m[0][0]);
  }

  // Lights are given in world space: they are specified with the view loaded.
  void ApplyLighting(bool lit, const TVertexLayout& layout) {
    if (!lit) {
      glDisable(GL_LIGHTING);
      glDisable(GL_COLOR_MATERIAL);
      return;
    }
    glEnable(GL_LIGHTING);
    GLfloat ambient[4];
    ArgbToFloats(render_states_[D3DRS_AMBIENT], ambient);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, render_states_[D3DRS_LOCALVIEWER] ? GL_TRUE : GL_FALSE);
    const bool specular = render_states_[D3DRS_SPECULARENABLE] != 0;
    const D3DCOLORVALUE none{0, 0, 0, 1};
    const auto mat = [](GLenum what, const D3DCOLORVALUE& c) {
      const GLfloat v[4] = {c.r, c.g, c.b, c.a};
      glMaterialfv(GL_FRONT_AND_BACK, what, v);
    };
    mat(GL_DIFFUSE, material_.Diffuse);
    mat(GL_AMBIENT, material_.Ambient);
    mat(GL_SPECULAR, specular ? material_.Specular : none);
    mat(GL_EMISSION, material_.Emissive);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(material_.Power, 0.0f, 128.0f));
    const bool vertex_diffuse = render_states_[D3DRS_COLORVERTEX] && layout.DiffuseOffset >= 0 &&
                                render_states_[D3DRS_DIFFUSEMATERIALSOURCE] == D3DMCS_COLOR1;
    if (vertex_diffuse) {
      glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
      glEnable(GL_COLOR_MATERIAL);
    } else {
      glDisable(GL_COLOR_MATERIAL);
    }
    GLint max_lights = 8;
    glGetIntegerv(GL_MAX_LIGHTS, &max_lights);
    GLint unit = 0;
    for (const auto& [index, slot] : lights_) {
      if (!slot.Enabled || unit >= max_lights) continue;
      const GLenum gl = GL_LIGHT0 + static_cast<GLenum>(unit++);
      const D3DLIGHT8& l = slot.Light;
      glEnable(gl);
      SetColor(gl, GL_DIFFUSE, l.Diffuse);
      SetColor(gl, GL_SPECULAR, specular ? l.Specular : none);
      SetColor(gl, GL_AMBIENT, l.Ambient);
      if (l.Type == D3DLIGHT_DIRECTIONAL) {
        const GLfloat dir[4] = {-l.Direction.x, -l.Direction.y, -l.Direction.z, 0};
        glLightfv(gl, GL_POSITION, dir);
        glLightf(gl, GL_CONSTANT_ATTENUATION, 1);
        glLightf(gl, GL_LINEAR_ATTENUATION, 0);
        glLightf(gl, GL_QUADRATIC_ATTENUATION, 0);
        glLightf(gl, GL_SPOT_CUTOFF, 180);
      } else {
        const GLfloat pos[4] = {l.Position.x, l.Position.y, l.Position.z, 1};
        glLightfv(gl, GL_POSITION, pos);
        glLightf(gl, GL_CONSTANT_ATTENUATION, l.Attenuation0);
        glLightf(gl, GL_LINEAR_ATTENUATION, l.Attenuation1);
        glLightf(gl, GL_QUADRATIC_ATTENUATION, l.Attenuation2);
        if (l.Type == D3DLIGHT_SPOT) {
          const GLfloat dir[3] = {l.Direction.x, l.Direction.y, l.Direction.z};
          glLightfv(gl, GL_SPOT_DIRECTION, dir);
          glLightf(gl, GL_SPOT_CUTOFF, std::clamp(l.Phi * 0.5f * 57.29578f, 0.0f, 90.0f));
          glLightf(gl, GL_SPOT_EXPONENT, std::clamp(l.Falloff, 0.0f, 128.0f));
        } else {
          glLightf(gl, GL_SPOT_CUTOFF, 180);
        }
      }
    }
    for (GLint i = unit; i < max_lights; ++i) glDisable(GL_LIGHT0 + static_cast<GLenum>(i));
  }

  void ApplyTextureTransform(DWORD stage, bool camera_normal) {
    glMatrixMode(GL_TEXTURE);
    const DWORD flags = stage_states_[stage][D3DTSS_TEXTURETRANSFORMFLAGS] & 0xFF;
    if (flags == D3DTTFF_DISABLE) {
      glLoadIdentity();
    } else {
      const D3DMATRIX m = TransformOf(D3DTS_TEXTURE0 + stage);
      if (camera_normal) {
        glLoadMatrixf(&m.m[0][0]);  // (nx, ny, nz, 1) * M
      } else {
        // Two coordinates go in as (u, v, 1, 0): the third row is the offset.
        const GLfloat g[16] = {m._11, m._12, 0, 0, m._21, m._22, 0, 0, 0, 0, 1, 0, m._31, m._32, 0, 1};
        glLoadMatrixf(g);
      }
    }
    glMatrixMode(GL_MODELVIEW);
  }

  // Texture stages become GL_COMBINE units; a disabled stage ends the cascade.
  void ApplyStages(const uint8_t* base, UINT stride, const TVertexLayout& layout) {
    bool cascade_on = true;
    for (DWORD i = 0; i < TextureUnits(); ++i) {
      glActiveTexture(GL_TEXTURE0 + i);
      glClientActiveTexture(GL_TEXTURE0 + i);
      const auto& s = stage_states_[i];
      auto* tex = static_cast<TGLTexture*>(static_cast<IDirect3DBaseTexture8*>(textures_[i]));
      if (s[D3DTSS_COLOROP] == D3DTOP_DISABLE) cascade_on = false;
      glDisable(GL_TEXTURE_GEN_S), glDisable(GL_TEXTURE_GEN_T), glDisable(GL_TEXTURE_GEN_R);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      if (!cascade_on || !tex) {
        glDisable(GL_TEXTURE_2D);
        continue;
      }
      glEnable(GL_TEXTURE_2D);
      tex->Bind();
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, s[D3DTSS_MAGFILTER] >= D3DTEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                      static_cast<GLint>(MinFilter(s[D3DTSS_MINFILTER], s[D3DTSS_MIPFILTER], tex->HasMips())));
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(AddressMode(s[D3DTSS_ADDRESSU])));
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(AddressMode(s[D3DTSS_ADDRESSV])));
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
      GLfloat factor[4];
      ArgbToFloats(render_states_[D3DRS_TEXTUREFACTOR], factor);
      glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, factor);
      SetCombiner(false, s[D3DTSS_COLOROP], s[D3DTSS_COLORARG1], s[D3DTSS_COLORARG2]);
      const DWORD alpha_op = s[D3DTSS_ALPHAOP] == D3DTOP_DISABLE ? D3DTOP_SELECTARG1 : s[D3DTSS_ALPHAOP];
      const DWORD alpha_arg1 = s[D3DTSS_ALPHAOP] == D3DTOP_DISABLE ? D3DTA_CURRENT : s[D3DTSS_ALPHAARG1];
      SetCombiner(true, alpha_op, alpha_arg1, s[D3DTSS_ALPHAARG2]);
      const DWORD generation = s[D3DTSS_TEXCOORDINDEX] & 0xFFFF0000u;
      const DWORD set = s[D3DTSS_TEXCOORDINDEX] & 0xFFFF;
      const bool camera_normal = generation == D3DTSS_TCI_CAMERASPACENORMAL;
      if (camera_normal) {
        for (GLenum c : {GL_S, GL_T, GL_R}) glTexGeni(c, GL_TEXTURE_GEN_MODE, GL_NORMAL_MAP);
        glEnable(GL_TEXTURE_GEN_S), glEnable(GL_TEXTURE_GEN_T), glEnable(GL_TEXTURE_GEN_R);
      } else if (set < layout.TexCount) {
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(std::min(layout.TexFloats[set], 2), GL_FLOAT, static_cast<GLsizei>(stride),
                          base + layout.TexOffset[set]);
      }
      ApplyTextureTransform(i, camera_normal);
    }
    glActiveTexture(GL_TEXTURE0);
    glClientActiveTexture(GL_TEXTURE0);
  }

  bool Prepare(const uint8_t* base, UINT stride) {
    if (!ctx_->MakeCurrent()) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, back_.Fbo);
    const TVertexLayout layout = LayoutOf(fvf_);
    ApplyRasterState(layout.Pretransformed);
    LoadMatrices(layout.Pretransformed);
    ApplyLighting(!layout.Pretransformed && render_states_[D3DRS_LIGHTING], layout);
    const D3DMATRIX world = TransformOf(D3DTS_WORLD);
    if (!layout.Pretransformed) glMultMatrixf(&world.m[0][0]);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, static_cast<GLsizei>(stride), base + layout.PositionOffset);
    if (layout.NormalOffset >= 0) {
      glEnableClientState(GL_NORMAL_ARRAY);
      glNormalPointer(GL_FLOAT, static_cast<GLsizei>(stride), base + layout.NormalOffset);
    } else {
      glDisableClientState(GL_NORMAL_ARRAY);
      glNormal3f(0, 0, 0);
    }
    if (layout.DiffuseOffset >= 0) {
      glEnableClientState(GL_COLOR_ARRAY);
      glColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, static_cast<GLsizei>(stride), base + layout.DiffuseOffset);
    } else {
      glDisableClientState(GL_COLOR_ARRAY);
      glColor4f(1, 1, 1, 1);  // a vertex without a colour is opaque white
    }
    ApplyStages(base, stride, layout);
    return true;
  }

  void Finish() {
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    for (DWORD i = 0; i < TextureUnits(); ++i) {
      glClientActiveTexture(GL_TEXTURE0 + i);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    glClientActiveTexture(GL_TEXTURE0);
  }

 private:
  HWND wnd_;
  D3DCAPS8 caps_;
  TPoolRef pool_;
  TContextRef ctx_;
  TBackBuffer back_;
  D3DPRESENT_PARAMETERS params_;
  bool in_scene_ = false;
  int swap_interval_ = 0;  // last asked of the driver
  std::array<DWORD, kD3DRenderStateCount> render_states_{};
  std::array<std::array<DWORD, kD3DTextureStageStateCount>, kD3DMaxTextureStages> stage_states_{};
  std::map<D3DTRANSFORMSTATETYPE, D3DMATRIX> transforms_;
  std::map<DWORD, TLightSlot> lights_;
  D3DMATERIAL8 material_;
  D3DVIEWPORT8 viewport_;
  std::array<IDirect3DBaseTexture8*, kD3DMaxTextureStages> textures_{};
  IDirect3DVertexBuffer8* stream_ = nullptr;
  UINT stride_ = 0;
  IDirect3DIndexBuffer8* indices_ = nullptr;
  UINT base_vertex_ = 0;
  DWORD fvf_ = 0;
};

}  // namespace

HRESULT CreateGLDevice(HWND wnd, DWORD, D3DPRESENT_PARAMETERS& params, const D3DCAPS8& caps,
                       IDirect3DDevice8** device) {
  auto* dev = new TGLDevice(wnd, caps);
  const HRESULT hr = dev->Init(params);
  if (FAILED(hr)) {
    dev->Release();
    return hr;
  }
  params = dev->Params();
  *device = dev;
  return S_OK;
}

bool IsGLDevice(IDirect3DDevice8* device) { return dynamic_cast<TGLDevice*>(device) != nullptr; }

bool ReadBackBuffer(IDirect3DDevice8* device, TPixelImage& image) {
  auto* gl = dynamic_cast<TGLDevice*>(device);
  return gl && gl->ReadBack(image);
}

int PresentSwapInterval(IDirect3DDevice8* device) {
  auto* gl = dynamic_cast<TGLDevice*>(device);
  return gl ? gl->SwapInterval() : -1;
}

bool ReadPresentedWindow(IDirect3DDevice8* device, TPixelImage& image) {
  auto* gl = dynamic_cast<TGLDevice*>(device);
  return gl && gl->ReadPresented(image);
}

uint32_t GLTextureName(IDirect3DBaseTexture8* texture) {
  auto* t = dynamic_cast<TGLTexture*>(texture);
  return t ? t->Name() : 0;
}

D3DCOLOR TPixelImage::Pixel(UINT x, UINT y) const {
  if (x >= Width || y >= Height) return 0;
  const uint8_t* p = Rgba.data() + (static_cast<size_t>(y) * Width + x) * 4;
  return (static_cast<D3DCOLOR>(p[3]) << 24) | (static_cast<D3DCOLOR>(p[0]) << 16) | (static_cast<D3DCOLOR>(p[1]) << 8) | p[2];
}
