// Every file the game opens goes through GamePath: the game names files with Windows paths
// ("Levels\\easy1_level.txt"), read relative to the working directory.
#pragma once

#include <string>

// The path with every backslash turned into a slash.
std::string GamePath(const std::string& windowsPath);
// The same into a string the caller keeps, which allocates nothing once it has grown to size.
void GamePath(const char* windowsPath, std::string* path);
