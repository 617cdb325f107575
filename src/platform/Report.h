// The one way to say that content cannot be used: one line on standard error, once per distinct
// message per run, since the game retries some loads every frame or on every reset.
#pragma once

#include <string>

// Prints the message and a newline on standard error unless the same message was printed before.
void ReportOnce(const std::string& message);
