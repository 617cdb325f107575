/*
 * Holds one maker function and calls it for each new system; until one is selected, creation
 * yields null and FMOD_ERR_INITIALIZATION.
 */
#include "platform/sound/sound.h"

#include "platform/sound/SoundBackend.h"

namespace {
SoundSystemMaker gMaker = nullptr;
}

void SelectSoundBackend(SoundSystemMaker maker) {
  gMaker = maker;
}

FMOD_RESULT FMOD_System_Create(FMOD::System** system) {
  if (system == nullptr) return FMOD_ERR_INVALID_PARAM;
  *system = gMaker != nullptr ? gMaker() : nullptr;
  return *system != nullptr ? FMOD_OK : FMOD_ERR_INITIALIZATION;
}
