// For tests: how many helper-library objects are alive.
#pragma once

#include <string>

// Live objects of one kind: "buffer", "constant table", "sprite" or "font".
int LiveD3DXObjects(const std::string& kind);
