// Start-up: the engine and its seven systems, created in their one order.
#pragma once

#include <functional>

#include "platform/win32/win32.h"

// Creates the Engine, then each system in order, appending it to the engine's list. A tool may
// pass a step to run once the window exists, before the renderer is made on it.
void CreateSystems(const std::function<void()>& afterWindow = {});
// The entry point: CreateSystems, Engine::Run, Engine::Shutdown. Its arguments are ignored.
int WinMain(HINSTANCE instance, HINSTANCE previous, char* commandLine, int showCommand);
