// What is checked of a PNG file before a decoder is given it: its header and its chunks.
// libpng, as SDL2_image drives it, does not notice the end of its input (it reads on from stale
// bytes, for ever with some files), so a decoder only gets a file whose every chunk lies within
// it, up to and including IEND.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Whether the bytes start with the PNG signature.
bool HasPngSignature(const uint8_t* bytes, size_t size);

// The picture's size from the header (the signature, then the IHDR chunk); false when the bytes
// do not start as a PNG file.
bool ReadPngSize(const uint8_t* bytes, size_t size, uint32_t* width, uint32_t* height);

// Whether the bytes are a PNG file whose chunks all lie within them, the last being IEND; false
// with the reason otherwise.
bool PngChunksComplete(const uint8_t* bytes, size_t size, std::string* error);
