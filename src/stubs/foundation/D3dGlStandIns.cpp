// Stand-in for the OpenGL device until it lands.
#include "platform/d3d9/D3D9Backend.h"

void UseOpenGLDevice() {}
