// The HDR glow and bloom pipeline as the renderer drives it: one set of render targets and
// shaders, made when the device is made, released before every device reset and made again after
// a successful one, and the per-frame pass that draws the world through it. Every release
// operation releases only what is held and clears each slot, so it may run on a partial set.
#pragma once

// The scene-level resources: data, scene and glow targets, particle declaration, glow shaders,
// saved back buffer.
void CreateGlowResources();
// The glow shaders and their tables, the declaration, the held back buffer and the data target.
void ReleaseGlowResources();
// The saved render target, the scene and glow targets, and a held previous render target.
void ReleaseSceneTargets();
// The luminance chain's targets and shaders.
void CreateLuminanceResources();
void ReleaseLuminanceResources();
// The bloom's targets and shaders.
void CreateBloomResources();
void ReleaseBloomResources();
// One frame of the world: glow pass, luminance, bloom and the final pass onto the back buffer.
void RenderHdrScene();
