// Reading of the gameplay components' fixed-length parameter lists: a parameter whose word is
// missing or is not a number keeps the value it had (0, or the owner's default), so a list cut
// short still gives defined values. A failed read leaves the stream failed, which ends the
// reading of the object file.
#pragma once

#include <istream>

template <class T>
void ReadParameter(std::istream& in, T* value) {
  T read{};
  if (in >> read) *value = read;
}

template <class T, class... Rest>
void ReadParameters(std::istream& in, T* first, Rest*... rest) {
  ReadParameter(in, first);
  (ReadParameter(in, rest), ...);
}
