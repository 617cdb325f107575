// The one way out for errors the game cannot go on after (no window, no graphics device): a clear
// message on standard error and a non-zero exit status.
#pragma once

[[noreturn]] void FatalError(const char* format, ...) __attribute__((format(printf, 1, 2)));
