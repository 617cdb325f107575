/*
 * Each function installs a matching set of window, graphics and sound backends through one call
 * apiece.
 */
#include "platform/Backends.h"

#include "platform/d3d9/D3D9Backend.h"
#include "platform/sound/SoundBackend.h"
#include "platform/win32/Win32Backend.h"

void UseRealBackends() {
  UseSdlWindowBackend();
  UseOpenGLDevice();
  UseMixerSound();
}

void UseNullBackends() {
  UseScriptedWindowBackend();
  UseRecordingDevice();
  UseSilentSound();
}
