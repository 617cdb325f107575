// Start-up: the engine and its seven systems, created in their one order.
#pragma once

#include "platform/win32/win32.h"

// Creates the Engine, then each system in order, appending it to the engine's list.
void CreateSystems();
// The entry point: CreateSystems, Engine::Run, Engine::Shutdown. Its arguments are ignored.
int WinMain(HINSTANCE instance, HINSTANCE previous, char* commandLine, int showCommand);
