// A look at an FBX file before assimp reads it, for what assimp's FBX reader does not survive:
// - it builds the node tree by recursing from the root over the links from Model objects to their
//   parents, with no guard: a node that is its own ancestor recurses until the stack overflows,
//   and so does a chain of a few thousand parents; a node with several parents is built once per
//   path from the root, so a few kilobytes of links can ask for gigabytes;
// - its tokenizer and parser recurse once per nested scope;
// - it makes one bone per bone name of a skin and frees it once per cluster that names it, so a
//   skin whose clusters bind one bone (or two bones of one name) twice ends in a double free.
// The check reads the objects and links that matter as assimp's FBX reader does, from binary and
// ASCII files alike, in time linear in the file's size.
#pragma once

#include <string>
#include <string_view>

// Why assimp must not be given the FBX file's contents, or empty when it may (also when the file
// is too damaged for any of this: assimp then says what is wrong).
std::string FbxFileFault(std::string_view file);
