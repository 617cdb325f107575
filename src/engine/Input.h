// Key and mouse state, written by the window procedure (keys) and Input::Update (mouse), read by
// every other system.
#pragma once

#include <cstdint>

#include "engine/MasterSystem.h"

class Input : public MasterSystem {
 public:
  Input();
  // Samples the cursor position in client pixels.
  void Update() override;

  uint8_t keys[256];
  uint8_t prevKeys[256];
  float mouseX = 0;
  float mouseY = 0;
  float mouseDX = 0;
  float mouseDY = 0;
};

extern Input* gInput;

// True when the key is down now and was not in the snapshot.
bool KeyTriggered(int key);
