// The SDL2_mixer sound backend on SDL's disk audio driver, which writes what would be heard to a
// file in real time: the tests act, wait until the driver has written a little more and measure
// the stretch of output written since. The waits count output, not time, so that a busy machine
// that holds the driver back does not mix output from before an action into what is measured.
#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/Audio.h"
#include "platform/sound/SoundBackend.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Output written after an action has waited out the device's buffers (two of about 23 ms).
constexpr auto kLatency = 80ms;
constexpr auto kWindow = 250ms;
constexpr double kSilence = 1e-4;
constexpr double kAudible = 0.02;

class MixerSoundTest : public testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("tessivane-sound-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    output = dir / "out.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
    UseMixerSound();
  }

  void TearDown() override {
    audio.reset();
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    fs::remove_all(dir);
  }

  void StartAudio() {
    audio = std::make_unique<Audio>();
    ASSERT_NE(audio->system, nullptr) << "result " << audio->result;
    int rate = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&rate, &format, &channels);
    ASSERT_EQ(format, AUDIO_S16SYS);
    outputChannels = channels;
    outputRate = rate;
  }

  // Waits until the driver has written a stretch of output more than it had at the size given,
  // for at most 10 s; the size it then has.
  uintmax_t WaitForOutput(uintmax_t from, std::chrono::milliseconds stretch) {
    const uintmax_t bytes =
        static_cast<uintmax_t>(outputRate) * outputChannels * 2 * stretch.count() / 1000;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    uintmax_t size = fs::file_size(output);
    while (size < from + bytes && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
      size = fs::file_size(output);
    }
    return size;
  }

  // The RMS (full scale 1) of the output written from kLatency after now, over kWindow.
  double RmsAfter() {
    uintmax_t from = WaitForOutput(fs::file_size(output), kLatency);
    WaitForOutput(from, kWindow);
    std::vector<int16_t> samples = Read(from);
    EXPECT_GT(samples.size(), static_cast<size_t>(outputRate * outputChannels / 10));
    double sum = 0;
    for (int16_t s : samples) sum += double(s) * s;
    return samples.empty() ? 0 : std::sqrt(sum / samples.size()) / 32768.0;
  }

  std::vector<int16_t> Read(uintmax_t from) {
    uintmax_t to = fs::file_size(output);
    from -= from % (2 * outputChannels);
    std::vector<int16_t> samples((to - from) / 2);
    std::ifstream in(output, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(from));
    in.read(reinterpret_cast<char*>(samples.data()),
            static_cast<std::streamsize>(samples.size() * 2));
    samples.resize(static_cast<size_t>(in.gcount()) / 2);
    return samples;
  }

  // A mono 16-bit WAV of whole periods of a sine, so that it loops without a seam.
  fs::path WriteSine(const char* name, int framesPerPeriod, int periods, int rate) {
    fs::path path = dir / name;
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    std::vector<float> frames(static_cast<size_t>(framesPerPeriod) * periods);
    for (size_t i = 0; i < frames.size(); ++i)
      frames[i] = 0.5f * static_cast<float>(std::sin(2 * M_PI * i / framesPerPeriod));
    sf_writef_float(file, frames.data(), static_cast<sf_count_t>(frames.size()));
    sf_close(file);
    return path;
  }

  fs::path dir, output;
  int outputChannels = 2, outputRate = 44100;
  std::unique_ptr<Audio> audio;
};

TEST_F(MixerSoundTest, StartupThemeIsHeardChordsJoinWhenRaisedAndAStopSilences) {
  StartAudio();
  RunStartupSoundSequence();
  EXPECT_EQ(audio->sounds.size(), 28u) << "every sound of the start-up sequence loads";
  EXPECT_EQ(audio->result, FMOD_OK);

  EXPECT_GT(RmsAfter(), kAudible);

  Audio::Stop("SpaceThemeLong.mp3");  // the chord layer plays on, at volume 0
  audio->Update();
  EXPECT_LT(RmsAfter(), kSilence);

  Audio::SetVolume("theChords.wav", 1.0f);
  EXPECT_EQ(audio->result, FMOD_OK);
  EXPECT_GT(RmsAfter(), kAudible);

  Audio::Stop("theChords.wav");
  EXPECT_LT(RmsAfter(), kSilence);
  Audio::SetVolume("theChords.wav", 1.0f);
  EXPECT_EQ(audio->result, FMOD_ERR_INVALID_HANDLE);

  for (const auto& [name, sound] : audio->sounds) {
    Audio::Play(name);
    EXPECT_EQ(audio->result, FMOD_OK) << name;
  }
  EXPECT_GT(RmsAfter(), kAudible);
}

// A looping stream seeks back to its start and keeps converting without a gap: a sine that
// closes its period at the end of the file (22050 Hz, resampled to the output rate) shows no step
// larger than the sine's own steepest one anywhere in the output, across several seams.
TEST_F(MixerSoundTest, LoopingStreamHasNoSeam) {
  StartAudio();
  fs::path sine = WriteSine("sine.wav", 90, 10, 22050);  // 245 Hz, 41 ms
  FMOD::Sound* sound = nullptr;
  ASSERT_EQ(audio->system->createStream(sine.c_str(), FMOD_LOOP_NORMAL | FMOD_2D | FMOD_HARDWARE,
                                        nullptr, &sound),
            FMOD_OK);
  FMOD::Channel* channel = nullptr;
  ASSERT_EQ(audio->system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);

  uintmax_t from = WaitForOutput(fs::file_size(output), kLatency);
  WaitForOutput(from, kWindow);
  std::vector<int16_t> samples = Read(from);
  ASSERT_GT(samples.size(), static_cast<size_t>(outputRate * outputChannels / 10));
  double steepest = 0.5 * 2 * M_PI * 245.0 / outputRate * 32768.0;
  double largest = 0;
  for (size_t i = outputChannels; i < samples.size(); ++i)
    largest = std::max(largest, std::abs(double(samples[i]) - samples[i - outputChannels]));
  EXPECT_GT(largest, 0.8 * steepest);
  EXPECT_LT(largest, 1.1 * steepest);
  EXPECT_EQ(channel->stop(), FMOD_OK);
}

// A sound that plays once leaves its channel free at the next update after it ended.
TEST_F(MixerSoundTest, EndedSoundsLeaveStaleHandles) {
  StartAudio();
  fs::path blip = WriteSine("blip.wav", 100, 18, 44100);  // 41 ms
  struct Case {
    const char* kind;
    bool stream;
  };
  for (const Case& c : {Case{"sample", false}, Case{"stream", true}}) {
    SCOPED_TRACE(c.kind);
    FMOD::Sound* sound = nullptr;
    FMOD_RESULT created =
        c.stream ? audio->system->createStream(blip.c_str(), FMOD_DEFAULT, nullptr, &sound)
                 : audio->system->createSound(blip.c_str(), FMOD_DEFAULT, nullptr, &sound);
    ASSERT_EQ(created, FMOD_OK);
    FMOD::Channel* channel = nullptr;
    ASSERT_EQ(audio->system->playSound(FMOD_CHANNEL_FREE, sound, false, &channel), FMOD_OK);
    audio->system->update();
    EXPECT_EQ(channel->setVolume(0.5f), FMOD_OK);
    WaitForOutput(fs::file_size(output), 150ms);
    audio->system->update();
    EXPECT_EQ(channel->setVolume(0.5f), FMOD_ERR_INVALID_HANDLE);
    EXPECT_EQ(channel->stop(), FMOD_ERR_INVALID_HANDLE);
    sound->release();
  }
}

TEST_F(MixerSoundTest, MissingDeviceFallsBackToTheSilentDriverAndSaysSoOnce) {
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  testing::internal::CaptureStderr();
  audio = std::make_unique<Audio>();
  RunStartupSoundSequence();
  audio->Update();
  std::string said = testing::internal::GetCapturedStderr();
  ASSERT_NE(audio->system, nullptr);
  EXPECT_EQ(audio->sounds.size(), 28u);
  EXPECT_NE(said.find("dummy"), std::string::npos) << said;
  EXPECT_EQ(said.find("dummy"), said.rfind("dummy")) << said;
  char driver[32] = "";
  SDL_strlcpy(driver, SDL_GetCurrentAudioDriver(), sizeof driver);
  EXPECT_STREQ(driver, "dummy");
}

// The loops of the game decode, in the decoders the game uses, to a last sample that leads into
// the first as smoothly as any two neighbours inside the loop: mp3 encoder delay and padding are
// gone and nothing clicks at the seam.
TEST(SoundContent, LoopsHaveNoClickAtTheirSeam) {
  std::vector<std::vector<float>> loops;  // first channel of each
  std::vector<std::string> names;
  for (const char* name : {"SpaceThemeLong.mp3", "SpaceTheme2.mp3", "theChords.wav"}) {
    SF_INFO info{};
    SNDFILE* file = sf_open(name, SFM_READ, &info);
    ASSERT_NE(file, nullptr) << name;
    std::vector<float> all(static_cast<size_t>(info.frames) * info.channels);
    all.resize(static_cast<size_t>(sf_readf_float(file, all.data(), info.frames)) * info.channels);
    sf_close(file);
    std::vector<float> first;
    for (size_t i = 0; i < all.size(); i += info.channels) first.push_back(all[i]);
    loops.push_back(first);
    names.push_back(name);
  }
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0);
  ASSERT_EQ(Mix_OpenAudio(44100, AUDIO_S16SYS, 1, 1024), 0);
  for (const char* name : {"twinkle.mp3", "slide.mp3", "chord1_slow.aiff", "chord1_fast.aiff",
                           "chord2_slow.aiff", "chord2_fast.aiff"}) {
    Mix_Chunk* chunk = Mix_LoadWAV(name);
    ASSERT_NE(chunk, nullptr) << name;
    const auto* pcm = reinterpret_cast<const int16_t*>(chunk->abuf);
    loops.emplace_back(pcm, pcm + chunk->alen / 2);
    for (float& s : loops.back()) s /= 32768.0f;
    names.push_back(name);
    Mix_FreeChunk(chunk);
  }
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  unsetenv("SDL_AUDIODRIVER");

  for (size_t k = 0; k < loops.size(); ++k) {
    SCOPED_TRACE(names[k]);
    const std::vector<float>& x = loops[k];
    ASSERT_GT(x.size(), 1000u);
    std::vector<float> steps;
    for (size_t i = 1; i < x.size(); ++i) steps.push_back(std::abs(x[i] - x[i - 1]));
    std::nth_element(steps.begin(), steps.begin() + steps.size() * 999 / 1000, steps.end());
    float ordinary = steps[steps.size() * 999 / 1000];
    EXPECT_LE(std::abs(x.front() - x.back()), ordinary);
  }
}

}  // namespace
