/*
 * Walks a PNG's chunks by their length fields, checking each against the bytes left before
 * stepping over it; CRCs are not compared.
 */
#include "platform/PngChunks.h"

#include <cstring>

namespace {

constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// A chunk: its data's length, its tag, the data and a CRC.
constexpr size_t kChunkOverhead = 12;

uint32_t BigEndian32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
         static_cast<uint32_t>(bytes[2]) << 8 | static_cast<uint32_t>(bytes[3]);
}

}  // namespace

bool HasPngSignature(const uint8_t* bytes, size_t size) {
  return size >= sizeof kSignature && std::memcmp(bytes, kSignature, sizeof kSignature) == 0;
}

bool ReadPngSize(const uint8_t* bytes, size_t size, uint32_t* width, uint32_t* height) {
  constexpr size_t kHeaderBytes = sizeof kSignature + 8 + 8;  // length, tag, width, height
  if (size < kHeaderBytes || !HasPngSignature(bytes, size) ||
      std::memcmp(bytes + 12, "IHDR", 4) != 0)
    return false;
  *width = BigEndian32(bytes + 16);
  *height = BigEndian32(bytes + 20);
  return true;
}

bool PngChunksComplete(const uint8_t* bytes, size_t size, std::string* error) {
  if (!HasPngSignature(bytes, size)) {
    *error = "not a PNG file";
    return false;
  }
  size_t at = sizeof kSignature;
  // at never passes size, so this unsigned subtraction cannot wrap.
  while (size - at >= kChunkOverhead) {
    size_t length = BigEndian32(bytes + at);
    // Subtracting from the bytes left avoids a sum that a huge length could overflow. With 20
    // bytes left, a length of 8 fits and 9 does not.
    if (length > size - at - kChunkOverhead) break;
    bool last = std::memcmp(bytes + at + 4, "IEND", 4) == 0;
    at += kChunkOverhead + length;
    // Bytes after IEND are not looked at, so trailing data is accepted.
    if (last) return true;
  }
  *error = "the file is cut short (a chunk or the end marker is missing)";
  return false;
}
