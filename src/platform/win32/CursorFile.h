// Cursor files as the desktop platform writes them: ".cur", an icon directory of type 2 whose
// entries carry a hot spot and hold a BMP (DIB) or PNG image, and animated ".ani", a RIFF "ACON"
// container of such cursors with its own frame rate and step sequence. Parsing is shared by the
// backends; decoding the images is theirs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// One cursor image, rebuilt as a complete one-entry ".cur" file so that an image loader reads
// exactly the entry chosen here.
struct CursorImage {
  std::vector<uint8_t> cur;
  int hotX = 0;
  int hotY = 0;
  // Where the entry's image data starts within cur, and whether it is PNG (else a DIB).
  size_t payloadOffset = 0;
  bool png = false;
};

struct CursorFile {
  std::vector<CursorImage> frames;
  // The frame shown at each step; a static cursor has one step.
  std::vector<uint32_t> sequence;
  // How long each step shows, in milliseconds; 0 for a static cursor.
  std::vector<uint32_t> stepMs;

  bool Animated() const { return sequence.size() > 1; }
};

// Parses the bytes of a ".cur" or ".ani" file, told apart by their content; false when the file
// is neither, is broken, or asks for more than a cursor needs: an image larger than 256 x 256
// (by the image's own header) or an animation of more than 128 frames (then out is left empty).
bool ParseCursorFile(const std::vector<uint8_t>& bytes, CursorFile* out);

// The step of an animation that shows elapsedMs after it started (it loops).
size_t CursorStepAt(const CursorFile& file, uint32_t elapsedMs);
