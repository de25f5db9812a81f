// Direct3D 8 stand-in: the interfaces, records and constants the engine and the
// game call, with Direct3D's numeric values. The interfaces are abstract
// classes with reference counts, so a test can put a recording fake in place
// of the OpenGL implementation (Direct3DCreate8).
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "platform/d3d8types.h"
#include "platform/windef.h"

// ---- Result codes --------------------------------------------------------------
constexpr HRESULT MakeD3DError(uint32_t code) { return static_cast<HRESULT>(0x88760000u | code); }
// The code is decimal and is ORed into the low half: 2072 is 0x818, giving 0x88760818. The set top
// bit marks a failure.
constexpr HRESULT D3DERR_WRONGTEXTUREFORMAT = MakeD3DError(2072);
constexpr HRESULT D3DERR_OUTOFVIDEOMEMORY = MakeD3DError(380);
constexpr HRESULT D3DERR_CONFLICTINGRENDERSTATE = MakeD3DError(2081);
constexpr HRESULT D3DERR_NOTFOUND = MakeD3DError(2150);
constexpr HRESULT D3DERR_MOREDATA = MakeD3DError(2151);
// DEVICELOST means that Reset cannot succeed yet, so the caller keeps polling
// TestCooperativeLevel; DEVICENOTRESET means that the time for Reset has come.
constexpr HRESULT D3DERR_DEVICELOST = MakeD3DError(2152);       // 0x88760868
constexpr HRESULT D3DERR_DEVICENOTRESET = MakeD3DError(2153);   // 0x88760869
// The usual "no" of the capability checks: the request was well formed but is not supported,
// unlike INVALIDCALL for bad arguments.
constexpr HRESULT D3DERR_NOTAVAILABLE = MakeD3DError(2154);     // 0x8876086A
constexpr HRESULT D3DERR_INVALIDDEVICE = MakeD3DError(2155);
constexpr HRESULT D3DERR_INVALIDCALL = MakeD3DError(2156);      // 0x8876086C
constexpr HRESULT D3DERR_DRIVERINTERNALERROR = MakeD3DError(2087);

constexpr UINT D3D_SDK_VERSION = 220;
constexpr UINT D3DADAPTER_DEFAULT = 0;

// ---- Enumerations (plain integers, as stored and compared by the callers) --------
using D3DFORMAT = uint32_t;
// Format names list the channels from the highest bits down. A8R8G8B8 is the word 0xAARRGGBB,
// which lies in little-endian memory as B, G, R, A, so uploads as plain RGBA bytes would swap red
// and blue.
constexpr D3DFORMAT D3DFMT_UNKNOWN = 0;
constexpr D3DFORMAT D3DFMT_R8G8B8 = 20;
constexpr D3DFORMAT D3DFMT_A8R8G8B8 = 21;
// The X bits carry no meaning, so they must not be taken for alpha; such a pixel counts as opaque.
constexpr D3DFORMAT D3DFMT_X8R8G8B8 = 22;
// Red takes bits 11 to 15, green 5 to 10 and blue 0 to 4, so pure green is 0x07E0.
constexpr D3DFORMAT D3DFMT_R5G6B5 = 23;
constexpr D3DFORMAT D3DFMT_X1R5G5B5 = 24;
// Alpha is the single top bit: opaque red is 0x8000 | 0x7C00 = 0xFC00.
constexpr D3DFORMAT D3DFMT_A1R5G5B5 = 25;
constexpr D3DFORMAT D3DFMT_A4R4G4B4 = 26;
// A8 holds only alpha, while L8 holds one brightness used for red, green and blue.
constexpr D3DFORMAT D3DFMT_A8 = 28;
constexpr D3DFORMAT D3DFMT_X4R4G4B4 = 30;
constexpr D3DFORMAT D3DFMT_L8 = 50;
constexpr D3DFORMAT D3DFMT_D16_LOCKABLE = 70;
constexpr D3DFORMAT D3DFMT_D32 = 71;
constexpr D3DFORMAT D3DFMT_D15S1 = 73;
constexpr D3DFORMAT D3DFMT_D24S8 = 75;
// The depth formats are not in numeric order here, and their values have gaps, so test for them
// one by one and not by a range.
constexpr D3DFORMAT D3DFMT_D16 = 80;
constexpr D3DFORMAT D3DFMT_D24X8 = 77;
constexpr D3DFORMAT D3DFMT_D24X4S4 = 79;
constexpr D3DFORMAT D3DFMT_VERTEXDATA = 100;
// INDEX16 takes two bytes an index and reaches vertices 0 to 65,535; INDEX32 takes four bytes.
constexpr D3DFORMAT D3DFMT_INDEX16 = 101;
constexpr D3DFORMAT D3DFMT_INDEX32 = 102;

using D3DDEVTYPE = uint32_t;
constexpr D3DDEVTYPE D3DDEVTYPE_HAL = 1;
constexpr D3DDEVTYPE D3DDEVTYPE_REF = 2;
constexpr D3DDEVTYPE D3DDEVTYPE_SW = 3;

using D3DMULTISAMPLE_TYPE = uint32_t;
// Apart from NONE the value is the number of samples itself.
constexpr D3DMULTISAMPLE_TYPE D3DMULTISAMPLE_NONE = 0;
constexpr D3DMULTISAMPLE_TYPE D3DMULTISAMPLE_2_SAMPLES = 2;
constexpr D3DMULTISAMPLE_TYPE D3DMULTISAMPLE_4_SAMPLES = 4;
constexpr D3DMULTISAMPLE_TYPE D3DMULTISAMPLE_16_SAMPLES = 16;

using D3DSWAPEFFECT = uint32_t;
// After a DISCARD present the back buffer's contents are undefined, so each frame must be drawn in
// full; COPY leaves them in place. Zero is not a swap effect.
constexpr D3DSWAPEFFECT D3DSWAPEFFECT_DISCARD = 1;
constexpr D3DSWAPEFFECT D3DSWAPEFFECT_FLIP = 2;
constexpr D3DSWAPEFFECT D3DSWAPEFFECT_COPY = 3;
constexpr D3DSWAPEFFECT D3DSWAPEFFECT_COPY_VSYNC = 4;

// Presentation intervals of a full-screen device (FullScreen_PresentationInterval).
constexpr UINT D3DPRESENT_INTERVAL_DEFAULT = 0x00000000;
// ONE waits for the vertical retrace, IMMEDIATE does not and may tear.
constexpr UINT D3DPRESENT_INTERVAL_ONE = 0x00000001;
constexpr UINT D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000;

using D3DPOOL = uint32_t;
// Under Direct3D's rules DEFAULT resources must be released before Reset and made again after it,
// while MANAGED ones survive.
constexpr D3DPOOL D3DPOOL_DEFAULT = 0;
constexpr D3DPOOL D3DPOOL_MANAGED = 1;
constexpr D3DPOOL D3DPOOL_SYSTEMMEM = 2;
constexpr D3DPOOL D3DPOOL_SCRATCH = 3;

using D3DRESOURCETYPE = uint32_t;
constexpr D3DRESOURCETYPE D3DRTYPE_SURFACE = 1;
constexpr D3DRESOURCETYPE D3DRTYPE_VOLUME = 2;
constexpr D3DRESOURCETYPE D3DRTYPE_TEXTURE = 3;
constexpr D3DRESOURCETYPE D3DRTYPE_VOLUMETEXTURE = 4;
constexpr D3DRESOURCETYPE D3DRTYPE_CUBETEXTURE = 5;
constexpr D3DRESOURCETYPE D3DRTYPE_VERTEXBUFFER = 6;
constexpr D3DRESOURCETYPE D3DRTYPE_INDEXBUFFER = 7;

using D3DBACKBUFFER_TYPE = uint32_t;
constexpr D3DBACKBUFFER_TYPE D3DBACKBUFFER_TYPE_MONO = 0;

// Usage flags
constexpr DWORD D3DUSAGE_RENDERTARGET = 0x1;
constexpr DWORD D3DUSAGE_DEPTHSTENCIL = 0x2;
// A promise by the caller not to read the buffer back, which lets it live in memory that is slow
// to read.
constexpr DWORD D3DUSAGE_WRITEONLY = 0x8;
constexpr DWORD D3DUSAGE_SOFTWAREPROCESSING = 0x10;
constexpr DWORD D3DUSAGE_DONOTCLIP = 0x20;
constexpr DWORD D3DUSAGE_DYNAMIC = 0x200;

// Lock flags
constexpr DWORD D3DLOCK_READONLY = 0x10;
constexpr DWORD D3DLOCK_NOSYSLOCK = 0x800;
// NOOVERWRITE promises to leave data of earlier draws alone, and DISCARD gives up the whole old
// contents. A dynamic buffer is filled by appending with the first and, once full, starting again
// at 0 with the second.
constexpr DWORD D3DLOCK_NOOVERWRITE = 0x1000;
constexpr DWORD D3DLOCK_DISCARD = 0x2000;

// Device creation flags
constexpr DWORD D3DCREATE_FPU_PRESERVE = 0x2;
constexpr DWORD D3DCREATE_MULTITHREADED = 0x4;
// A pure device may refuse the state getters, so callers that ask for one should keep their own
// copy of the state.
constexpr DWORD D3DCREATE_PUREDEVICE = 0x10;
// Exactly one of the three vertex-processing flags belongs in a creation call.
constexpr DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
constexpr DWORD D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;
constexpr DWORD D3DCREATE_MIXED_VERTEXPROCESSING = 0x80;

// Capability bits
constexpr DWORD D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x10000;
// This is the capability bit for DevCaps; the creation flag for the same feature is 0x10, and the
// two must not be mixed up.
constexpr DWORD D3DDEVCAPS_PUREDEVICE = 0x100000;
constexpr DWORD D3DCAPS2_CANRENDERWINDOWED = 0x80000;
constexpr DWORD D3DPMISCCAPS_CULLNONE = 0x10;
constexpr DWORD D3DPMISCCAPS_CULLCW = 0x20;
constexpr DWORD D3DPMISCCAPS_CULLCCW = 0x40;
constexpr DWORD D3DPMISCCAPS_NULLREFERENCE = 0x1000;
constexpr DWORD D3DPRASTERCAPS_ZTEST = 0x10;
constexpr DWORD D3DPRASTERCAPS_ANTIALIASEDGES = 0x1000;
constexpr DWORD D3DPTEXTURECAPS_PERSPECTIVE = 0x1;
constexpr DWORD D3DPTEXTURECAPS_ALPHA = 0x4;
constexpr DWORD D3DPTEXTURECAPS_MIPMAP = 0x4000;
// Minification, mip and magnification bits start at bits 8, 16 and 24, and in each group LINEAR is
// POINT shifted left by one.
constexpr DWORD D3DPTFILTERCAPS_MINFPOINT = 0x100;
constexpr DWORD D3DPTFILTERCAPS_MINFLINEAR = 0x200;
constexpr DWORD D3DPTFILTERCAPS_MIPFPOINT = 0x10000;
constexpr DWORD D3DPTFILTERCAPS_MIPFLINEAR = 0x20000;
constexpr DWORD D3DPTFILTERCAPS_MAGFPOINT = 0x1000000;
constexpr DWORD D3DPTFILTERCAPS_MAGFLINEAR = 0x2000000;

// Clear flags
constexpr DWORD D3DCLEAR_TARGET = 0x1;
// The flags combine: 0x3 clears color and depth. Asking for STENCIL needs a depth format with
// stencil bits.
constexpr DWORD D3DCLEAR_ZBUFFER = 0x2;
constexpr DWORD D3DCLEAR_STENCIL = 0x4;

// Transform slots
using D3DTRANSFORMSTATETYPE = uint32_t;
constexpr D3DTRANSFORMSTATETYPE D3DTS_VIEW = 2;
constexpr D3DTRANSFORMSTATETYPE D3DTS_PROJECTION = 3;
// The slot of stage n is 16 + n, up to 23 for stage 7. WORLD lies far outside that range, so a
// compact table needs a mapping for it.
constexpr D3DTRANSFORMSTATETYPE D3DTS_TEXTURE0 = 16;
constexpr D3DTRANSFORMSTATETYPE D3DTS_TEXTURE1 = 17;
constexpr D3DTRANSFORMSTATETYPE D3DTS_TEXTURE7 = 23;
constexpr D3DTRANSFORMSTATETYPE D3DTS_WORLD = 256;

using D3DPRIMITIVETYPE = uint32_t;
// Draw calls count primitives, not vertices. For n triangles a list reads 3n vertices, a strip or
// fan n + 2, so a quad takes six or four.
constexpr D3DPRIMITIVETYPE D3DPT_POINTLIST = 1;
constexpr D3DPRIMITIVETYPE D3DPT_LINELIST = 2;
constexpr D3DPRIMITIVETYPE D3DPT_LINESTRIP = 3;
constexpr D3DPRIMITIVETYPE D3DPT_TRIANGLELIST = 4;
// The winding alternates along a strip; culling allows for it, so each second triangle is not
// lost.
constexpr D3DPRIMITIVETYPE D3DPT_TRIANGLESTRIP = 5;
constexpr D3DPRIMITIVETYPE D3DPT_TRIANGLEFAN = 6;

// Render states
using D3DRENDERSTATETYPE = uint32_t;
// The numbers are sparse but all below kD3DRenderStateCount, so a state can index an array of that
// size directly.
constexpr D3DRENDERSTATETYPE D3DRS_ZENABLE = 7;
constexpr D3DRENDERSTATETYPE D3DRS_FILLMODE = 8;
constexpr D3DRENDERSTATETYPE D3DRS_SHADEMODE = 9;
constexpr D3DRENDERSTATETYPE D3DRS_ZWRITEENABLE = 14;
// A pixel is kept when its alpha compared with ALPHAREF by ALPHAFUNC holds: with GREATER and 127,
// alpha 128 passes and 127 is dropped.
constexpr D3DRENDERSTATETYPE D3DRS_ALPHATESTENABLE = 15;
constexpr D3DRENDERSTATETYPE D3DRS_LASTPIXEL = 16;
constexpr D3DRENDERSTATETYPE D3DRS_SRCBLEND = 19;
constexpr D3DRENDERSTATETYPE D3DRS_DESTBLEND = 20;
constexpr D3DRENDERSTATETYPE D3DRS_CULLMODE = 22;
constexpr D3DRENDERSTATETYPE D3DRS_ZFUNC = 23;
constexpr D3DRENDERSTATETYPE D3DRS_ALPHAREF = 24;
constexpr D3DRENDERSTATETYPE D3DRS_ALPHAFUNC = 25;
constexpr D3DRENDERSTATETYPE D3DRS_DITHERENABLE = 26;
constexpr D3DRENDERSTATETYPE D3DRS_ALPHABLENDENABLE = 27;
constexpr D3DRENDERSTATETYPE D3DRS_FOGENABLE = 28;
constexpr D3DRENDERSTATETYPE D3DRS_SPECULARENABLE = 29;
constexpr D3DRENDERSTATETYPE D3DRS_FOGCOLOR = 34;
// An integer from 0 to 16, where higher values bring coplanar polygons nearer to the viewer.
constexpr D3DRENDERSTATETYPE D3DRS_ZBIAS = 47;
constexpr D3DRENDERSTATETYPE D3DRS_STENCILENABLE = 52;
// The constant color that texture stages read through D3DTA_TFACTOR.
constexpr D3DRENDERSTATETYPE D3DRS_TEXTUREFACTOR = 60;
constexpr D3DRENDERSTATETYPE D3DRS_CLIPPING = 136;
constexpr D3DRENDERSTATETYPE D3DRS_LIGHTING = 137;
constexpr D3DRENDERSTATETYPE D3DRS_AMBIENT = 139;
constexpr D3DRENDERSTATETYPE D3DRS_COLORVERTEX = 141;
constexpr D3DRENDERSTATETYPE D3DRS_LOCALVIEWER = 142;
// Needed when the world matrix scales, since normals of another length than 1 make lighting too
// bright or too dark.
constexpr D3DRENDERSTATETYPE D3DRS_NORMALIZENORMALS = 143;
// The four source states take D3DMCS values and count only while COLORVERTEX is on.
constexpr D3DRENDERSTATETYPE D3DRS_DIFFUSEMATERIALSOURCE = 145;
constexpr D3DRENDERSTATETYPE D3DRS_SPECULARMATERIALSOURCE = 146;
constexpr D3DRENDERSTATETYPE D3DRS_AMBIENTMATERIALSOURCE = 147;
constexpr D3DRENDERSTATETYPE D3DRS_EMISSIVEMATERIALSOURCE = 148;
constexpr D3DRENDERSTATETYPE D3DRS_MULTISAMPLEANTIALIAS = 161;
// A bit mask: red 1, green 2, blue 4, alpha 8. The value 0xF writes all channels, and 0 leaves the
// color buffer alone.
constexpr D3DRENDERSTATETYPE D3DRS_COLORWRITEENABLE = 168;
constexpr D3DRENDERSTATETYPE D3DRS_BLENDOP = 171;
constexpr uint32_t kD3DRenderStateCount = 176;  // states are 0 .. 175

using D3DFILLMODE = uint32_t;
constexpr D3DFILLMODE D3DFILL_POINT = 1;
constexpr D3DFILLMODE D3DFILL_WIREFRAME = 2;
constexpr D3DFILLMODE D3DFILL_SOLID = 3;

// Flat shading takes the color of a triangle's first vertex, while OpenGL by default takes the
// last.
constexpr DWORD D3DSHADE_FLAT = 1;
constexpr DWORD D3DSHADE_GOURAUD = 2;

using D3DBLEND = uint32_t;
// Factors start at 1, so 0 is not ZERO but an invalid value. With SRCALPHA and INVSRCALPHA, source
// 200 at alpha 0.25 over 100 gives 50 + 75 = 125.
constexpr D3DBLEND D3DBLEND_ZERO = 1;
constexpr D3DBLEND D3DBLEND_ONE = 2;
constexpr D3DBLEND D3DBLEND_SRCCOLOR = 3;
constexpr D3DBLEND D3DBLEND_INVSRCCOLOR = 4;
constexpr D3DBLEND D3DBLEND_SRCALPHA = 5;
constexpr D3DBLEND D3DBLEND_INVSRCALPHA = 6;
// The destination-alpha factors need a target with alpha bits; without them destination alpha
// reads as 1.
constexpr D3DBLEND D3DBLEND_DESTALPHA = 7;
constexpr D3DBLEND D3DBLEND_INVDESTALPHA = 8;
constexpr D3DBLEND D3DBLEND_DESTCOLOR = 9;
constexpr D3DBLEND D3DBLEND_INVDESTCOLOR = 10;
constexpr D3DBLEND D3DBLEND_SRCALPHASAT = 11;

constexpr DWORD D3DBLENDOP_ADD = 1;

using D3DCULL = uint32_t;
// The name tells which faces are removed, not which are kept: CCW drops triangles that appear
// counter-clockwise on the screen.
constexpr D3DCULL D3DCULL_NONE = 1;
constexpr D3DCULL D3DCULL_CW = 2;
constexpr D3DCULL D3DCULL_CCW = 3;

using D3DCMPFUNC = uint32_t;
// The new value stands on the left: LESS passes when it is below the stored one. Less one, the
// values are bits for less (1), equal (2) and greater (4): LESSEQUAL is 4 - 1 = 3 = 1 | 2.
// OpenGL's comparison constants follow the same order.
constexpr D3DCMPFUNC D3DCMP_NEVER = 1;
constexpr D3DCMPFUNC D3DCMP_LESS = 2;
constexpr D3DCMPFUNC D3DCMP_EQUAL = 3;
constexpr D3DCMPFUNC D3DCMP_LESSEQUAL = 4;
constexpr D3DCMPFUNC D3DCMP_GREATER = 5;
constexpr D3DCMPFUNC D3DCMP_NOTEQUAL = 6;
constexpr D3DCMPFUNC D3DCMP_GREATEREQUAL = 7;
constexpr D3DCMPFUNC D3DCMP_ALWAYS = 8;

constexpr DWORD D3DZB_FALSE = 0;
constexpr DWORD D3DZB_TRUE = 1;

constexpr DWORD D3DMCS_MATERIAL = 0;
constexpr DWORD D3DMCS_COLOR1 = 1;
constexpr DWORD D3DMCS_COLOR2 = 2;

// Texture-stage states
using D3DTEXTURESTAGESTATETYPE = uint32_t;
// Color and alpha are combined separately in each stage, and the result goes to the next one as
// CURRENT. The first stage whose COLOROP is DISABLE ends the chain, whatever the later ones hold.
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_COLOROP = 1;
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_COLORARG1 = 2;
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_COLORARG2 = 3;
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_ALPHAOP = 4;
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_ALPHAARG1 = 5;
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_ALPHAARG2 = 6;
// The low 16 bits choose a coordinate set and the high bits a D3DTSS_TCI mode, so 0x20001 means
// camera-space position with set 1.
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_TEXCOORDINDEX = 11;
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_ADDRESSU = 13;
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_ADDRESSV = 14;
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_BORDERCOLOR = 15;
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_MAGFILTER = 16;
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_MINFILTER = 17;
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_MIPFILTER = 18;
// The DWORD carries the bits of a float: they must be copied as bits, since converting the number
// would give another bias.
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_MIPMAPLODBIAS = 19;
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_MAXMIPLEVEL = 20;
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_MAXANISOTROPY = 21;
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_TEXTURETRANSFORMFLAGS = 24;
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_ADDRESSW = 25;
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_COLORARG0 = 26;
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_ALPHAARG0 = 27;
constexpr D3DTEXTURESTAGESTATETYPE D3DTSS_RESULTARG = 28;
constexpr uint32_t kD3DTextureStageStateCount = 29;  // states are 0 .. 28
constexpr uint32_t kD3DMaxTextureStages = 8;

using D3DTEXTUREOP = uint32_t;
constexpr D3DTEXTUREOP D3DTOP_DISABLE = 1;
constexpr D3DTEXTUREOP D3DTOP_SELECTARG1 = 2;
constexpr D3DTEXTUREOP D3DTOP_SELECTARG2 = 3;
constexpr D3DTEXTUREOP D3DTOP_MODULATE = 4;
// The product is doubled and clamped, so a texture value of 0.5 leaves the other argument
// unchanged.
constexpr D3DTEXTUREOP D3DTOP_MODULATE2X = 5;
constexpr D3DTEXTUREOP D3DTOP_MODULATE4X = 6;
constexpr D3DTEXTUREOP D3DTOP_ADD = 7;
// Adds and subtracts 0.5, so 0.5 is neutral, larger values brighten and smaller ones darken.
constexpr D3DTEXTUREOP D3DTOP_ADDSIGNED = 8;
// Value 9 is not defined here, so a table indexed by operation needs a gap.
constexpr D3DTEXTUREOP D3DTOP_SUBTRACT = 10;

// The low four bits choose the source and the higher bits change it: 0x12 is TEXTURE with
// COMPLEMENT, that is 1 - texture. Mask before comparing the source.
constexpr DWORD D3DTA_SELECTMASK = 0x0F;
constexpr DWORD D3DTA_DIFFUSE = 0x00;
// In stage 0, which has no predecessor, CURRENT reads the diffuse color.
constexpr DWORD D3DTA_CURRENT = 0x01;
constexpr DWORD D3DTA_TEXTURE = 0x02;
constexpr DWORD D3DTA_TFACTOR = 0x03;
constexpr DWORD D3DTA_SPECULAR = 0x04;
constexpr DWORD D3DTA_COMPLEMENT = 0x10;
constexpr DWORD D3DTA_ALPHAREPLICATE = 0x20;

using D3DTEXTUREFILTERTYPE = uint32_t;
// NONE is meant for the mip filter, where it turns mipmapping off and only the largest allowed
// level is sampled.
constexpr D3DTEXTUREFILTERTYPE D3DTEXF_NONE = 0;
constexpr D3DTEXTUREFILTERTYPE D3DTEXF_POINT = 1;
constexpr D3DTEXTUREFILTERTYPE D3DTEXF_LINEAR = 2;
constexpr D3DTEXTUREFILTERTYPE D3DTEXF_ANISOTROPIC = 3;

// Coordinate 1.25 samples at 0.25 with WRAP, at 0.75 with MIRROR and at the edge with CLAMP;
// BORDER returns the border color.
constexpr DWORD D3DTADDRESS_WRAP = 1;
constexpr DWORD D3DTADDRESS_MIRROR = 2;
constexpr DWORD D3DTADDRESS_CLAMP = 3;
constexpr DWORD D3DTADDRESS_BORDER = 4;

constexpr DWORD D3DTTFF_DISABLE = 0;
constexpr DWORD D3DTTFF_COUNT1 = 1;
constexpr DWORD D3DTTFF_COUNT2 = 2;
constexpr DWORD D3DTTFF_COUNT3 = 3;
constexpr DWORD D3DTTFF_COUNT4 = 4;
// Combined with a count: COUNT3 | PROJECTED is 259 and divides the first two coordinates by the
// third.
constexpr DWORD D3DTTFF_PROJECTED = 256;

constexpr DWORD D3DTSS_TCI_PASSTHRU = 0x00000;
constexpr DWORD D3DTSS_TCI_CAMERASPACENORMAL = 0x10000;
constexpr DWORD D3DTSS_TCI_CAMERASPACEPOSITION = 0x20000;
constexpr DWORD D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR = 0x30000;

// Flexible vertex format bits
constexpr DWORD D3DFVF_XYZ = 0x002;
// The vertex is already in screen space and skips the matrices and lighting. It excludes XYZ, so
// compare the position bits under POSITION_MASK.
constexpr DWORD D3DFVF_XYZRHW = 0x004;
constexpr DWORD D3DFVF_POSITION_MASK = 0x00E;
// Fields lie in the vertex in fixed order: position, normal, point size, diffuse, specular,
// texture coordinates. XYZ | NORMAL | TEX1 is 0x112 and, with two-part coordinates, takes 12 + 12
// + 8 = 32 bytes.
constexpr DWORD D3DFVF_NORMAL = 0x010;
constexpr DWORD D3DFVF_PSIZE = 0x020;
constexpr DWORD D3DFVF_DIFFUSE = 0x040;
constexpr DWORD D3DFVF_SPECULAR = 0x080;
constexpr DWORD D3DFVF_TEXCOUNT_MASK = 0xF00;
constexpr DWORD D3DFVF_TEXCOUNT_SHIFT = 8;
constexpr DWORD D3DFVF_TEX0 = 0x000;
// The TEX values are counts, not flags: ORing TEX1 and TEX2 gives 0x300, three sets.
constexpr DWORD D3DFVF_TEX1 = 0x100;
constexpr DWORD D3DFVF_TEX2 = 0x200;

using D3DLIGHTTYPE = uint32_t;
constexpr D3DLIGHTTYPE D3DLIGHT_POINT = 1;
constexpr D3DLIGHTTYPE D3DLIGHT_SPOT = 2;
constexpr D3DLIGHTTYPE D3DLIGHT_DIRECTIONAL = 3;

// ---- Records ------------------------------------------------------------------
struct D3DDISPLAYMODE {
  UINT Width = 0;
  UINT Height = 0;
  UINT RefreshRate = 0;
  D3DFORMAT Format = D3DFMT_UNKNOWN;
};

struct D3DADAPTER_IDENTIFIER8 {
  char Driver[512] = {};
  char Description[512] = {};
  int64_t DriverVersion = 0;
  DWORD VendorId = 0, DeviceId = 0, SubSysId = 0, Revision = 0;
  uint8_t DeviceIdentifier[16] = {};
  DWORD WHQLLevel = 0;
};

struct D3DPRESENT_PARAMETERS {
  UINT BackBufferWidth = 0;
  UINT BackBufferHeight = 0;
  D3DFORMAT BackBufferFormat = D3DFMT_UNKNOWN;
  UINT BackBufferCount = 0;
  D3DMULTISAMPLE_TYPE MultiSampleType = D3DMULTISAMPLE_NONE;
  // Zero is no valid swap effect, so the caller must choose one before creating or resetting a
  // device.
  D3DSWAPEFFECT SwapEffect = 0;
  HWND hDeviceWindow = nullptr;
  BOOL Windowed = FALSE;
  BOOL EnableAutoDepthStencil = FALSE;
  // Read only when EnableAutoDepthStencil is set.
  D3DFORMAT AutoDepthStencilFormat = D3DFMT_UNKNOWN;
  DWORD Flags = 0;
  UINT FullScreen_RefreshRateInHz = 0;
  UINT FullScreen_PresentationInterval = 0;
};

struct D3DSURFACE_DESC {
  D3DFORMAT Format = D3DFMT_UNKNOWN;
  D3DRESOURCETYPE Type = 0;
  DWORD Usage = 0;
  D3DPOOL Pool = 0;
  UINT Size = 0;
  D3DMULTISAMPLE_TYPE MultiSampleType = 0;
  UINT Width = 0;
  UINT Height = 0;
};

struct D3DVERTEXBUFFER_DESC {
  D3DFORMAT Format = D3DFMT_VERTEXDATA;
  D3DRESOURCETYPE Type = D3DRTYPE_VERTEXBUFFER;
  DWORD Usage = 0;
  D3DPOOL Pool = 0;
  UINT Size = 0;
  DWORD FVF = 0;
};

struct D3DINDEXBUFFER_DESC {
  D3DFORMAT Format = D3DFMT_INDEX16;
  D3DRESOURCETYPE Type = D3DRTYPE_INDEXBUFFER;
  DWORD Usage = 0;
  D3DPOOL Pool = 0;
  UINT Size = 0;
};

struct D3DLOCKED_RECT {
  // Bytes from one row to the next, which may exceed the width times the pixel size. Row y starts
  // at the byte address pBits + y * Pitch.
  int32_t Pitch = 0;
  void* pBits = nullptr;
};

// Y counts down from the top, while OpenGL counts up from the bottom: in a target 480 high, Y 0
// and Height 100 become 480 - 0 - 100 = 380.
struct D3DVIEWPORT8 {
  DWORD X = 0, Y = 0, Width = 0, Height = 0;
  float MinZ = 0, MaxZ = 1;
};

struct D3DMATERIAL8 {
  D3DCOLORVALUE Diffuse, Ambient, Specular, Emissive;
  float Power = 0;
};

struct D3DLIGHT8 {
  D3DLIGHTTYPE Type = D3DLIGHT_DIRECTIONAL;
  D3DCOLORVALUE Diffuse, Specular, Ambient;
  D3DVECTOR Position, Direction;
  float Range = 0, Falloff = 0;
  // Brightness is divided by A0 + A1 * d + A2 * d * d: with 1, 0 and 0.25 a point at distance 2
  // gets half. All three are 0 by default, so a point or spot light must set at least one.
  float Attenuation0 = 0, Attenuation1 = 0, Attenuation2 = 0;
  // The inner and outer cone angles of a spotlight in radians, with Theta no larger than Phi.
  float Theta = 0, Phi = 0;
};

// Everything starts at zero, so a field that is not filled in reads as "not supported".
struct D3DCAPS8 {
  D3DDEVTYPE DeviceType = 0;
  UINT AdapterOrdinal = 0;
  DWORD Caps = 0, Caps2 = 0, Caps3 = 0;
  DWORD PresentationIntervals = 0;
  DWORD CursorCaps = 0;
  DWORD DevCaps = 0;
  DWORD PrimitiveMiscCaps = 0;
  DWORD RasterCaps = 0;
  DWORD ZCmpCaps = 0, SrcBlendCaps = 0, DestBlendCaps = 0, AlphaCmpCaps = 0, ShadeCaps = 0;
  DWORD TextureCaps = 0, TextureFilterCaps = 0, CubeTextureFilterCaps = 0, VolumeTextureFilterCaps = 0;
  DWORD TextureAddressCaps = 0, VolumeTextureAddressCaps = 0;
  DWORD LineCaps = 0;
  DWORD MaxTextureWidth = 0, MaxTextureHeight = 0;
  DWORD MaxVolumeExtent = 0, MaxTextureRepeat = 0, MaxTextureAspectRatio = 0, MaxAnisotropy = 0;
  float MaxVertexW = 0;
  float GuardBandLeft = 0, GuardBandTop = 0, GuardBandRight = 0, GuardBandBottom = 0;
  float ExtentsAdjust = 0;
  DWORD StencilCaps = 0, FVFCaps = 0, TextureOpCaps = 0;
  DWORD MaxTextureBlendStages = 0, MaxSimultaneousTextures = 0;
  DWORD VertexProcessingCaps = 0, MaxActiveLights = 0, MaxUserClipPlanes = 0;
  DWORD MaxVertexBlendMatrices = 0, MaxVertexBlendMatrixIndex = 0;
  float MaxPointSize = 0;
  DWORD MaxPrimitiveCount = 0, MaxVertexIndex = 0, MaxStreams = 0, MaxStreamStride = 0;
  DWORD VertexShaderVersion = 0, MaxVertexShaderConst = 0;
  DWORD PixelShaderVersion = 0;
  float MaxPixelShaderValue = 0;
};

// ---- Interfaces ---------------------------------------------------------------
// Reference-counted like COM: a new object starts at 1; Release at 0 deletes it.
class IUnknown {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  // Protected, so an interface pointer cannot be deleted directly and its owners have to go
  // through Release.
  virtual ~IUnknown() = default;
};

// The counting shared by every implementation (GL and fakes).
template <class Interface>
class TRefCounted : public Interface {
 public:
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    // The result of the atomic decrement is kept in a local: exactly one thread sees 0, and after
    // the delete, or another thread's last Release, refs_ may no longer be read. Objects must
    // therefore come from new.
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  ULONG RefCount() const { return refs_; }

 private:
  std::atomic<ULONG> refs_{1};
};

class IDirect3DDevice8;

class IDirect3DResource8 : public IUnknown {
 public:
  virtual D3DRESOURCETYPE GetType() = 0;
};

// Surfaces derive from IUnknown directly, so they have no GetType and cannot pass as a resource.
class IDirect3DSurface8 : public IUnknown {
 public:
  virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
};

class IDirect3DBaseTexture8 : public IDirect3DResource8 {
 public:
  virtual DWORD GetLevelCount() = 0;
};

class IDirect3DTexture8 : public IDirect3DBaseTexture8 {
 public:
  virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
  // Pixels of a level in its format, rows of Pitch bytes, top row first
  // (A8R8G8B8 / X8R8G8B8 as 32-bit words 0xAARRGGBB).
  virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
  // Ends the lock on the same level; the pointer from LockRect must not be used afterwards.
  virtual HRESULT UnlockRect(UINT level) = 0;
};

class IDirect3DVertexBuffer8 : public IDirect3DResource8 {
 public:
  // Offset and size are in bytes; in Direct3D, 0 for both locks the whole buffer.
  virtual HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) = 0;
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetDesc(D3DVERTEXBUFFER_DESC* desc) = 0;
};

class IDirect3DIndexBuffer8 : public IDirect3DResource8 {
 public:
  virtual HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) = 0;
  virtual HRESULT Unlock() = 0;
  virtual HRESULT GetDesc(D3DINDEXBUFFER_DESC* desc) = 0;
};

class IDirect3DDevice8 : public IUnknown {
 public:
  virtual HRESULT TestCooperativeLevel() = 0;
  virtual HRESULT GetDeviceCaps(D3DCAPS8* caps) = 0;
  virtual HRESULT GetDisplayMode(D3DDISPLAYMODE* mode) = 0;
  // The surface comes with a reference of its own, which the caller must release, above all before
  // Reset.
  virtual HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) = 0;
  virtual HRESULT Reset(D3DPRESENT_PARAMETERS* params) = 0;
  virtual HRESULT Present(const RECT* source, const RECT* dest, HWND override_window, const void* dirty) = 0;
  virtual HRESULT BeginScene() = 0;
  virtual HRESULT EndScene() = 0;
  // A count of 0 with null rects clears the whole viewport. Depth 1 is the far end, so it goes
  // with LESS or LESSEQUAL tests.
  virtual HRESULT Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) = 0;

  // Direct3D multiplies row vectors, in the order world, view, projection, and its clip depth runs
  // from 0 to w, where OpenGL's default runs from -w to w.
  virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
  virtual HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) = 0;
  virtual HRESULT SetViewport(const D3DVIEWPORT8* viewport) = 0;
  virtual HRESULT GetViewport(D3DVIEWPORT8* viewport) = 0;
  virtual HRESULT SetMaterial(const D3DMATERIAL8* material) = 0;
  virtual HRESULT GetMaterial(D3DMATERIAL8* material) = 0;
  virtual HRESULT SetLight(DWORD index, const D3DLIGHT8* light) = 0;
  virtual HRESULT GetLight(DWORD index, D3DLIGHT8* light) = 0;
  // SetLight only stores the light's values; it shines once it is enabled here and D3DRS_LIGHTING
  // is on.
  virtual HRESULT LightEnable(DWORD index, BOOL enable) = 0;
  virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
  virtual HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) = 0;
  virtual HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) = 0;
  // Hands out a counted reference, so each successful call that returns a texture needs its
  // Release.
  virtual HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) = 0;
  virtual HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) = 0;
  virtual HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) = 0;

  // Levels 0 asks for the full mip chain down to 1 x 1, which is nine levels for 256 x 256.
  virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                D3DPOOL pool, IDirect3DTexture8** texture) = 0;
  virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                     IDirect3DVertexBuffer8** buffer) = 0;
  virtual HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                    IDirect3DIndexBuffer8** buffer) = 0;

  virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) = 0;
  // The base is added to each index and belongs to this call, not to the draw call: index 3 with
  // base 100 reads vertex 103.
  virtual HRESULT SetIndices(IDirect3DIndexBuffer8* buffer, UINT base_vertex_index) = 0;
  // Direct3D 8 sets a fixed-function vertex format through its "vertex shader" slot.
  virtual HRESULT SetVertexShader(DWORD fvf) = 0;
  virtual HRESULT GetVertexShader(DWORD* fvf) = 0;
  virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT start_vertex, UINT primitive_count) = 0;
  // The range min_index and num_vertices is counted before the base is added: indices 4 to 7 give
  // 4 and 4. The start_index counts indices, not bytes.
  virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, UINT min_index, UINT num_vertices,
                                       UINT start_index, UINT primitive_count) = 0;
  // Reads vertices straight from the caller's memory. In Direct3D it leaves stream 0 unset, so a
  // buffer must be bound again before the next DrawPrimitive.
  virtual HRESULT DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitive_count, const void* vertices,
                                  UINT stride) = 0;
};

class IDirect3D8 : public IUnknown {
 public:
  virtual UINT GetAdapterCount() = 0;
  virtual HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER8* identifier) = 0;
  virtual UINT GetAdapterModeCount(UINT adapter) = 0;
  // Modes run from 0 to GetAdapterModeCount - 1.
  virtual HRESULT EnumAdapterModes(UINT adapter, UINT mode, D3DDISPLAYMODE* out) = 0;
  virtual HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* out) = 0;
  virtual HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT display_format,
                                  D3DFORMAT back_buffer_format, BOOL windowed) = 0;
  virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format, DWORD usage,
                                    D3DRESOURCETYPE resource_type, D3DFORMAT check_format) = 0;
  virtual HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT surface_format,
                                             BOOL windowed, D3DMULTISAMPLE_TYPE multisample) = 0;
  virtual HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapter_format,
                                         D3DFORMAT render_target_format, D3DFORMAT depth_stencil_format) = 0;
  virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS8* caps) = 0;
  virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focus_window, DWORD behavior_flags,
                               D3DPRESENT_PARAMETERS* params, IDirect3DDevice8** device) = 0;
};

// The OpenGL implementation; nullptr when the SDK version is not 220 or no
// video system is available. The object holds one adapter with one hardware device.
IDirect3D8* Direct3DCreate8(UINT sdk_version);

// Lets a test put its own Direct3D object in place of the OpenGL one: while a
// factory is set, Direct3DCreate8 returns what it returns (nullptr = "no Direct3D").
using TDirect3DFactory = IDirect3D8* (*)(UINT sdk_version);
// The factory is a plain function pointer, so a lambda given here cannot capture anything.
void SetDirect3DFactory(TDirect3DFactory factory);

// Releases an interface held in a field and clears the field.
template <class T>
void SafeRelease(T*& p) {
  if (p) {
    T* old = p;
    // The field is cleared before Release, so code run by the object's destructor finds null there
    // and cannot release it twice.
    p = nullptr;
    old->Release();
  }
}

// A counted reference that releases its interface when overwritten or destroyed.
template <class T>
class TComRef {
 public:
  TComRef() = default;
  // No AddRef happens, so give it a fresh reference such as one from a Create call; a borrowed
  // pointer would be released once too often.
  explicit TComRef(T* adopt) : p_(adopt) {}  // takes over one reference
  TComRef(const TComRef& o) : p_(o.p_) { if (p_) p_->AddRef(); }
  TComRef(TComRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ~TComRef() { SafeRelease(p_); }
  // The argument is taken by value, so copies are counted and moves are not. After the swap it
  // carries the old pointer and releases it on return, and self-assignment leaves the count as it
  // was.
  TComRef& operator=(TComRef o) noexcept { std::swap(p_, o.p_); return *this; }
  // Adopts one reference like the constructor; the temporary takes the old pointer and releases
  // it. Without an argument it just lets go.
  void Reset(T* adopt = nullptr) { TComRef(adopt).Swap(*this); }
  void Swap(TComRef& o) noexcept { std::swap(p_, o.p_); }
  // The pointer is borrowed: no reference is added, so it must not be released or kept longer than
  // this holder.
  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // Address for an out-parameter; releases what was held first.
  T** Put() { SafeRelease(p_); return &p_; }

 private:
  T* p_ = nullptr;
};
