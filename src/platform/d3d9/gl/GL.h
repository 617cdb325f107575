// The OpenGL 3.3 core entry points, called directly: the GL vendor library dispatches them to the
// context current on this thread, whichever of EGL or GLX made it.
#pragma once

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>
