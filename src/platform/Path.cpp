/*
 * Swaps separators in a copy of the path, which ends at the first null character.
 */
#include "platform/Path.h"

#include <algorithm>

std::string GamePath(const std::string& windowsPath) {
  std::string path;
  GamePath(windowsPath.c_str(), &path);
  return path;
}

void GamePath(const char* windowsPath, std::string* path) {
  path->assign(windowsPath);
  std::replace(path->begin(), path->end(), '\\', '/');
}
