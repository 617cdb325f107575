// Stand-ins for branch sound (backend choice) until it lands.
#include "platform/sound/SoundBackend.h"

void UseMixerSound() {}
void UseSilentSound() {}
