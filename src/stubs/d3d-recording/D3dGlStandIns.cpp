// Stand-in for branch d3d-gl until the OpenGL device lands: the game runs on the recording device.
#include "platform/d3d9/D3D9Backend.h"

void UseOpenGLDevice() { UseRecordingDevice(); }
