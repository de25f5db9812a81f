/*
 * Turns device calls into lines of text that a test can compare. Each device method here passes
 * its numbers to Say, which drops the line while record is false; for pointer arguments no value
 * is written. Buffer creation also asks Allowed, which plays out the scripted failures.
 */
#include "tests/support/recording_device.h"

namespace testing_support {

namespace {
std::string N(uint64_t v) { return std::to_string(v); }
}  // namespace

void RecordingDevice::Say(const std::string& s) {
  if (record) log.push_back(s);
}

// Counts down to 0 and stays there: with 2, two creations succeed and all later ones fail. A
// negative count never changes. Vertex and index buffers share the count, and it runs even while
// record is false.
bool RecordingDevice::Allowed() {
  if (buffers_until_failure == 0) return false;
  if (buffers_until_failure > 0) --buffers_until_failure;
  return true;
}

HRESULT RecordingDevice::SetTransform(D3DTRANSFORMSTATETYPE s, const D3DMATRIX* m) {
  Say("transform " + N(s));
  // Stores a copy, so the caller may reuse its matrix.
  if (s == D3DTS_WORLD && record) worlds.push_back(*m);
  return S_OK;
}

HRESULT RecordingDevice::SetMaterial(const D3DMATERIAL8*) {
  Say("material");
  return S_OK;
}

HRESULT RecordingDevice::SetRenderState(D3DRENDERSTATETYPE s, DWORD v) {
  Say("state " + N(s) + "=" + N(v));
  return S_OK;
}

HRESULT RecordingDevice::SetTexture(DWORD stage, IDirect3DBaseTexture8*) {
  Say("texture " + N(stage));
  return S_OK;
}

HRESULT RecordingDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                            IDirect3DVertexBuffer8** b) {
  Say("vb " + N(length) + " " + N(usage) + " " + N(fvf) + " " + N(pool));
  // The line is logged before this check, so a refused attempt still shows in the log; *b is then
  // left untouched.
  if (!Allowed()) return D3DERR_OUTOFVIDEOMEMORY;
  auto* vb = new FakeVertexBuffer(length);
  if (record) vertex_buffers.push_back(vb);
  *b = vb;
  return S_OK;
}

HRESULT RecordingDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                           IDirect3DIndexBuffer8** b) {
  Say("ib " + N(length) + " " + N(usage) + " " + N(format) + " " + N(pool));
  if (!Allowed()) return D3DERR_OUTOFVIDEOMEMORY;
  *b = new FakeIndexBuffer(length);
  return S_OK;
}

HRESULT RecordingDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer8*, UINT stride) {
  Say("stream " + N(stream) + " " + N(stride));
  return S_OK;
}

HRESULT RecordingDevice::SetIndices(IDirect3DIndexBuffer8*, UINT base) {
  Say("indices " + N(base));
  return S_OK;
}

HRESULT RecordingDevice::SetVertexShader(DWORD fvf) {
  Say("fvf " + N(fvf));
  return S_OK;
}

HRESULT RecordingDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE t, UINT min, UINT n, UINT start, UINT count) {
  // Twelve triangles of a list over 24 vertices read "draw 4 0 24 0 12".
  Say("draw " + N(t) + " " + N(min) + " " + N(n) + " " + N(start) + " " + N(count));
  return S_OK;
}

}  // namespace testing_support
