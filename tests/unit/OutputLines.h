// Reading what a test captured from standard error.
#pragma once

#include <sstream>
#include <string>

// How many lines of the output contain the text.
inline int LinesWith(const std::string& output, const std::string& text) {
  std::istringstream lines(output);
  int count = 0;
  for (std::string line; std::getline(lines, line);) count += line.find(text) != std::string::npos;
  return count;
}
