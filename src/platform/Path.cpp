#include "platform/Path.h"

#include <algorithm>

std::string GamePath(const std::string& windowsPath) {
  std::string path = windowsPath;
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}
