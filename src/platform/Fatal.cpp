/*
 * Formats the message printf-style onto standard error, ends the line and exits with status 1.
 */
#include "platform/Fatal.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

void FatalError(const char* format, ...) {
  std::fputs("tessivane: ", stderr);
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
  std::exit(1);
}
