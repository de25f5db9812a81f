// RIFF WAVE reading for the sound segments: PCM, 8 or 16 bit, mono or stereo.
// The files come from a folder the user can write to, so every chunk size is
// checked against the bytes present.
#include <cstring>

#include "platform/audio_mixer.h"

namespace audio {

namespace {

uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

struct TWaveFormat {
  int Channels = 0, Rate = 0, Bits = 0;
  bool Valid() const {
    return (Channels == 1 || Channels == 2) && (Bits == 8 || Bits == 16) && Rate >= 100 && Rate <= 384000;
  }
};

bool ReadFormat(const uint8_t* p, uint32_t size, TWaveFormat& fmt) {
  if (size < 16 || U16(p) != 1 /* PCM */) return false;
  fmt.Channels = U16(p + 2);
  fmt.Rate = static_cast<int>(U32(p + 4));
  fmt.Bits = U16(p + 14);
  return fmt.Valid() && U16(p + 12) == fmt.Channels * fmt.Bits / 8;
}

std::shared_ptr<TPcmClip> Decode(const TWaveFormat& fmt, const uint8_t* p, uint32_t size) {
  auto clip = std::make_shared<TPcmClip>();
  clip->Rate = fmt.Rate;
  const uint32_t block = static_cast<uint32_t>(fmt.Channels * fmt.Bits / 8);
  const uint32_t frames = size / block;
  clip->Frames.resize(static_cast<size_t>(frames) * 2);
  for (uint32_t f = 0; f < frames; ++f) {
    for (int c = 0; c < 2; ++c) {
      const int ch = fmt.Channels == 1 ? 0 : c;
      const uint8_t* s = p + f * block + ch * (fmt.Bits / 8);
      const float v = fmt.Bits == 8 ? (static_cast<float>(s[0]) - 128.0f) * 256.0f
                                    : static_cast<float>(static_cast<int16_t>(U16(s)));
      clip->Frames[2 * f + c] = v;
    }
  }
  return clip;
}

}  // namespace

std::shared_ptr<TPcmClip> ParseWave(const uint8_t* data, size_t size) {
  if (data == nullptr || size < 12 || std::memcmp(data, "RIFF", 4) != 0 || std::memcmp(data + 8, "WAVE", 4) != 0)
    return nullptr;
  TWaveFormat fmt;
  bool have_format = false;
  size_t at = 12;
  while (size - at >= 8) {
    const uint8_t* chunk = data + at;
    const uint32_t length = U32(chunk + 4);
    if (length > size - at - 8) return nullptr;  // runs past the end of the file
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (!ReadFormat(chunk + 8, length, fmt)) return nullptr;
      have_format = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!have_format) return nullptr;
      return Decode(fmt, chunk + 8, length);
    }
    at += 8 + static_cast<size_t>(length) + (length & 1);  // chunks are padded to even sizes
    if (at > size) break;
  }
  return nullptr;
}

}  // namespace audio
