/*
 * Walks the shared objects mapped into the process, gathers the paths that look like parts of the
 * GL driver, and reopens each one with flags that pin it.
 */
#include "platform/gl_driver.h"

#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>

namespace {
bool IsDriverLibrary(const std::string& path) {
  for (const char* part : {"libEGL", "libGLX", "libGL.so", "libglapi", "_dri.so", "libgallium", "libLLVM"})
    if (path.find(part) != std::string::npos) return true;
  return false;
}

int CollectDriverLibrary(dl_phdr_info* info, size_t, void* data) {
  auto* paths = static_cast<std::vector<std::string>*>(data);
  if (info->dlpi_name && IsDriverLibrary(info->dlpi_name)) paths->push_back(info->dlpi_name);
  return 0;
}
}  // namespace

void KeepGlDriverLoaded() {
  std::vector<std::string> paths;
  // Paths are only collected during the walk and opened afterwards, which keeps dlopen out of the
  // loader's iteration.
  dl_iterate_phdr(CollectDriverLibrary, &paths);
  // A second, never-closed reference marked NODELETE keeps each one mapped.
  for (const auto& path : paths) dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}
