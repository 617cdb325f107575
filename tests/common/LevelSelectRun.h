// The run-wide state of the level select, put back as it is at start-up, so that one process can
// read many level selects as the first of a run: the tests, and the level fuzzer for every input.
#pragma once

#include "game/Game.h"
#include "game/LineCreator.h"
#include "game/Star.h"
#include "game/particles/PStarSky.h"
#include "render/LineList.h"

// Every first-of-the-run rule open again: the first star list and the first line list read on
// the level select fill the registries, and the next load builds the level records.
inline void ReopenLevelSelectReading() {
  gLevelSelectStarsAdded = false;
  gLevelSelectStarsRegistered = false;
  gLevelSelectLinesRegistered = false;
  gLevelSelectLineBufferMade = false;
  gLevelRecordsBuilt = false;
  gLevelRecords.clear();
}

// The registries as the Game constructor makes them (no stars, no lines, no line buffer), and no
// light streams.
inline void EmptyLevelSelectRegistries() {
  if (gLevelSelectStars != nullptr) gLevelSelectStars->particles.clear();
  if (gLevelSelectLines != nullptr) {
    gLevelSelectLines->Clear();
    delete gLevelSelectLines;
    gLevelSelectLines = new LineList;
  }
  for (PSystem* stream : gLevelSelectStreams) delete stream;
  gLevelSelectStreams.clear();
}
