#include "game/Planet.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/Audio.h"
#include "game/Emitter.h"
#include "game/Game.h"
#include "game/Geometry.h"
#include "game/particles/PFireworks.h"
#include "game/particles/PStream.h"
#include "render/LineList.h"

int32_t gMixMusicCountdown = 20;

namespace {
constexpr int kOutlineVertices = 10;
constexpr int32_t kBurstSparks = 500;
constexpr float kLitSeconds = 8.0f;
constexpr float kNotLit = -100;
// MixMusic sets volumes once every kMixMusicPeriod + 1 calls.
constexpr int32_t kMixMusicPeriod = 20;
// Fill counts 1 to kMixMusicFullCount move the mix linearly from themes to chords.
constexpr int32_t kMixMusicFullCount = 500;
constexpr float kChordsBase = 0.2f;
constexpr float kChordsPerParticle = 0.0016f;
constexpr float kThemesPerParticle = 0.0016666667f;
// Rounding allowance of the x extent test in Contains, in world units.
constexpr float kExtentMargin = 0.01f;
// More particles than this inside make the planet "being filled".
constexpr int kBeingFilledCount = 10;

const std::string kChords = "theChords.wav";
const std::string kMainTheme = "SpaceThemeLong.mp3";
const std::string kSecondTheme = "SpaceTheme2.mp3";
const std::string kChordLoops[4] = {"chord1_fast.aiff", "chord2_slow.aiff", "chord1_slow.aiff",
                                    "chord2_fast.aiff"};

}  // namespace

void StopChords() {
  for (const std::string& loop : kChordLoops) Audio::Stop(loop);
}

Planet::Planet(float size, float x, float y, float z) {
  lines = new LineList;
  CreateOutlineBuffer();

  // Five points, each followed by its notch: (angle, radius factor) of the point and of the notch.
  float pointAngle = 0, notchAngle = 0;
  float pointFactor = 1.0f, notchFactor = 0.8f;
  D3DXVECTOR3 vertices[kOutlineVertices];
  auto vertexAt = [&](float degrees, float factor) {
    float radians = degrees * kDegreesToRadians;
    return D3DXVECTOR3(x + factor * size * std::cos(radians), y + factor * size * std::sin(radians),
                       kPlayPlaneZ);
  };
  for (int step = 0; step < 5; ++step) {
    vertices[2 * step] = vertexAt(pointAngle, pointFactor);
    vertices[2 * step + 1] = vertexAt(notchAngle, 0.4f * notchFactor);
    switch (step) {
      case 0:
        pointFactor = 0.7f;
        pointAngle += 90;
        notchAngle += 180;
        break;
      case 1:
        pointFactor = 1.0f;
        notchFactor = 1.4f;
        pointAngle += 90;
        notchAngle += 45;
        break;
      case 2:
        pointFactor = 1.2f;
        pointAngle += 60;
        notchAngle += 45;
        break;
      case 3:
        pointAngle += 60;
        notchAngle += 45;
        break;
      default:
        break;
    }
  }

  D3DCOLOR colour = ColourToARGB(Colours::SkyBlue);
  for (int k = 0; k < kOutlineVertices; ++k) {
    lines->AddLine(colour, vertices[k], vertices[(k + 1) % kOutlineVertices]);
  }
  lines->BuildVertices();
  for (int k = 0; k < kOutlineVertices; ++k) outline[k] = vertices[k];
  minX = maxX = outline[0].x;
  minY = maxY = outline[0].y;
  for (const D3DXVECTOR3& v : outline) {
    minX = std::min(minX, v.x);
    maxX = std::max(maxX, v.x);
    minY = std::min(minY, v.y);
    maxY = std::max(maxY, v.y);
  }

  sphere = {size, {x, y, z}};
  fillCount = 0;
  finished = false;
  lit = false;
  finishTime = kNotLit;
}

Planet::~Planet() {
  lines->Clear();
  delete lines;
  if (texture != nullptr) texture->Release();
}

void Planet::CreateOutlineBuffer() {
  lines->MakeBuffer(kOutlineVertices);
}

void Planet::ReleaseOutlineBuffer() {
  lines->ReleaseBuffer();
}

bool Planet::Contains(const D3DXVECTOR3& point) const {
  // No edge straddles a height at or below the lowest vertex or above the highest. A point left
  // of every vertex has every crossing to its right (none counted), one right of every vertex
  // has them all to its left, and a closed outline is crossed an even number of times. The
  // margin in x covers the rounding of the crossing's computation.
  if (point.y <= minY || point.y > maxY) return false;
  if (point.x < minX - kExtentMargin || point.x > maxX + kExtentMargin) return false;
  bool inside = false;
  for (int i = 0, j = kOutlineVertices - 1; i < kOutlineVertices; j = i++) {
    float xi = outline[i].x, yi = outline[i].y;
    float xj = outline[j].x, yj = outline[j].y;
    if ((yi < point.y && yj >= point.y) || (yj < point.y && yi >= point.y)) {
      float crossing = xi + (point.y - yi) / (yj - yi) * (xj - xi);
      if (crossing < point.x) inside = !inside;
    }
  }
  return inside;
}

void Planet::Update() {
  float now = NowSeconds();
  int32_t threshold = gGame != nullptr ? gGame->fillThreshold : 0;
  if (fillCount > threshold) {
    if (!finished) {
      PFireworks* burst = new PFireworks(sphere.centre, kBurstSparks);
      burst->Init("Textures\\glow.png");
      gTransientEffects.push_back(burst);
      Audio::Play("StarFinish.mp3");
      finished = true;
      finishTime = now;
    }
    fillCount = 0;
    StopChords();
  }
  if (now - finishTime < kLitSeconds) {
    lit = true;
  } else {
    finishTime = kNotLit;
    lit = false;
    finished = false;
  }
}

void Planet::MixMusic() {
  if (finished) {
    StopChords();
    return;
  }
  if (gMixMusicCountdown > 0) {
    --gMixMusicCountdown;
    return;
  }
  gMixMusicCountdown = kMixMusicPeriod;
  int32_t n = fillCount;
  if (n <= 0) {
    Audio::SetVolume(kChords, 0);
  } else if (n <= kMixMusicFullCount) {
    float themes = 1 - kThemesPerParticle * n;
    Audio::SetVolume(kChords, kChordsBase + kChordsPerParticle * n);
    Audio::SetVolume(kMainTheme, themes);
    Audio::SetVolume(kSecondTheme, themes);
  } else {
    Audio::SetVolume(kChords, 0);
    Audio::SetVolume(kMainTheme, 1.0f);
    Audio::SetVolume(kSecondTheme, 1.0f);
  }
}

bool Planet::IsBeingFilled() const {
  if (gGame == nullptr) return false;
  int count = 0;
  for (const Emitter* emitter : gGame->emitters) {
    if (emitter->stream == nullptr) continue;
    for (const Particle& particle : emitter->stream->particles) {
      if (Contains(particle.position) && ++count > kBeingFilledCount) return true;
    }
  }
  return false;
}
