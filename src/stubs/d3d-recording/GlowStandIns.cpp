// Stand-ins for branch glow (the HDR pipeline) until it lands: nothing is made or drawn.
#include "render/GlowPipeline.h"

void CreateGlowResources() {}
void ReleaseGlowResources() {}
void ReleaseSceneTargets() {}
void CreateLuminanceResources() {}
void ReleaseLuminanceResources() {}
void CreateBloomResources() {}
void ReleaseBloomResources() {}
void RenderHdrScene() {}
