// The game's rows of the renderer's release and restore lists around a device reset: the vertex
// buffers of every particle system (as ForEachParticleSystem lists them), the line sets
// (gLevelSelectLines, Game::lineList) and the planet outlines. Textures stay as they are.
//
// Direct3DObj::ReleaseDeviceResources calls ReleaseGameDeviceResources after the back-buffer
// reference and before the models. Direct3DObj::RestoreDeviceResources calls
// RestoreGameLineSets and then RestorePlanetOutlines right after the HDR resources (before the
// models), and RestoreParticleBuffers after the back-buffer reference.
#pragma once

// Every game resource of the default pool: particle buffers, line sets, planet outlines.
void ReleaseGameDeviceResources();
// gLevelSelectLines and Game::lineList (when present), at the standard capacity.
void RestoreGameLineSets();
// The 320-byte outline buffer of every planet in Game::planets.
void RestorePlanetOutlines();
// Each particle system's ring buffer, made again as PSystem::Init makes it.
void RestoreParticleBuffers();
