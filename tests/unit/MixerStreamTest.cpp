// The mixer backend's stream decoder on sound files, without an audio device: which files it
// opens, and what it makes of them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sound/mixer/MixerStream.h"

namespace {

// A 16-bit WAV file of a short tone at the sample rate, in every channel.
std::string ToneFile(const std::string& path, uint32_t rate, uint16_t channels) {
  std::vector<int16_t> samples(size_t{2000} * channels);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>((i % 40) * 500);
  auto word = [](std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
  };
  std::string data(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
  std::string file = "RIFF";
  word(file, static_cast<uint32_t>(36 + data.size()), 4);
  file += "WAVEfmt ";
  word(file, 16, 4);
  word(file, 1, 2);  // PCM
  word(file, channels, 2);
  word(file, rate, 4);
  word(file, rate * 2 * channels, 4);
  word(file, 2 * channels, 2);
  word(file, 16, 2);
  file += "data";
  word(file, static_cast<uint32_t>(data.size()), 4);
  std::ofstream(path, std::ios::binary) << file << data;
  return path;
}

// Sample rates far beyond any sound's overflow the size of SDL's resampling buffer (512 times
// the rate in an int): to a negative size, or to one far too small. Channel counts reach SDL's
// converter in 8 bits: 256 channels as none, which divides by zero. Such files are not opened.
TEST(MixerStream, OpensOnlyRatesAndChannelCountsTheConverterTakes) {
  struct Case {
    uint32_t rate;
    uint16_t channels;
    bool opens;
  };
  const Case cases[] = {
      {8000, 1, true},     {44100, 2, true},    {768000, 1, true}, {768001, 1, false},
      {6106897, 1, false}, {8400000, 1, false}, {44100, 8, true},  {44100, 9, false},
      {44100, 256, false}, {44100, 257, false},
  };
  const MixerOutput output = {44100, AUDIO_S16SYS, 2, 0};
  const std::string path =
      (std::filesystem::temp_directory_path() / ("tessivane-rate-" + std::to_string(getpid())))
          .string();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels");
    std::unique_ptr<MixerStream> stream =
        MixerStream::Open(ToneFile(path, c.rate, c.channels).c_str(), false, output);
    EXPECT_EQ(stream != nullptr, c.opens);
    if (stream == nullptr) continue;
    std::vector<Uint8> buffer(4096);
    for (int i = 0; i < 200 && !stream->Ended(); ++i) {
      MixerStream::Effect(0, buffer.data(), static_cast<int>(buffer.size()), stream.get());
    }
    EXPECT_TRUE(stream->Ended());
  }
  std::filesystem::remove(path);
}

}  // namespace
