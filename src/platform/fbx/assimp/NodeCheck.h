// A look at an FBX file's node hierarchy before assimp reads it. assimp builds its node tree by
// recursing from the root over the connections from Model objects to their parents, with no guard:
// a node that is its own ancestor recurses until the stack overflows, and so does a chain of a few
// thousand parents; a node with several parents is built once per path from the root, so a few
// kilobytes of connections can ask for gigabytes. Its readers also recurse once per nested scope.
// The check reads the Model objects and the connections as assimp's FBX reader does, from binary
// and ASCII files alike, in time linear in the file's size, and refuses such files.
#pragma once

#include <string>
#include <string_view>

// Why assimp must not be given the FBX file's contents, or empty when it may (also when the file
// is too damaged to hold a hierarchy: assimp then says what is wrong).
std::string FbxNodeHierarchyFault(std::string_view file);
