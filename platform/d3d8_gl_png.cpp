// PNG writing for looking at what a device drew.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include "platform/d3d8gl.h"

// The size must match exactly because the writer reads Width * Height * 4 bytes unchecked; the
// cast makes that product size_t. A 2x3 picture needs 24 bytes.
bool SavePNG(const std::string& host_path, const TPixelImage& image) {
  if (image.Width == 0 || image.Height == 0 || image.Rgba.size() != static_cast<size_t>(image.Width) * image.Height * 4)
    return false;
  return stbi_write_png(host_path.c_str(), static_cast<int>(image.Width), static_cast<int>(image.Height), 4,
                        image.Rgba.data(), static_cast<int>(image.Width * 4)) != 0;
}
