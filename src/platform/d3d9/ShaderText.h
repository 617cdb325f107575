// Reading shader source text: comments, uniform declarations, function definitions. Each scan is
// one pass over the text without recursion, so a comment or declaration of any length is safe
// (regular expressions recurse once per character and overflow the stack on a long comment).
#pragma once

#include <set>
#include <string>

// The text with each comment ("// ..." to the end of its line, "/* ... */") turned into one space.
// A "/*" that is never closed stays as it is.
std::string WithoutComments(const std::string& source);

// The names of the uniforms that the text (without comments) declares: "uniform vec4 a[4], b;" and
// "uniform highp float c;" declare a, b and c. Uniform blocks ("uniform Name { ... }") declare
// none.
std::set<std::string> UniformNames(const std::string& text);

// Whether the text defines a function "void <name>(" (name an identifier).
bool DefinesVoidFunction(const std::string& text, const std::string& name);
