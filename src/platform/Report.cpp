/*
 * Remembers every printed message until the program ends, so repeats stay silent.
 */
#include "platform/Report.h"

#include <cstdio>
#include <set>

void ReportOnce(const std::string& message) {
  static std::set<std::string> reported;
  if (reported.insert(message).second) std::fprintf(stderr, "%s\n", message.c_str());
}
