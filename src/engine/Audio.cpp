/*
 * Keeps loaded sounds, and the last tracked channel of each name, in maps on one Audio object that
 * the static calls reach through gAudio. A name has to be loaded before it can be started, and
 * started through PlayTracked before Stop or SetVolume can find its channel. When there is no
 * output or a file fails to load, the lookups return null and later calls on that name do nothing,
 * so callers need no checks of their own.
 */
#include "engine/Audio.h"

#include <cstdio>

#include "platform/Path.h"

Audio* gAudio = nullptr;

namespace {

constexpr int kChannels = 1000;
// Load uses this mode for each stream whatever the file, so a stream repeats until it is stopped.
constexpr FMOD_MODE kStreamMode = FMOD_LOOP_NORMAL | FMOD_2D | FMOD_HARDWARE;

enum class Kind { Sample, LoopingSample, Stream };

// Loads through createSound or createStream; a sound is kept only when the engine accepted it.
void Load(const std::string& name, Kind kind) {
  if (gAudio == nullptr || gAudio->system == nullptr) return;
  FMOD::Sound* sound = nullptr;
  std::string path = GamePath(name);
  FMOD_RESULT result =
      kind == Kind::Stream
          ? gAudio->system->createStream(path.c_str(), kStreamMode, nullptr, &sound)
          : gAudio->system->createSound(
                path.c_str(), kind == Kind::LoopingSample ? FMOD_LOOP_NORMAL : FMOD_DEFAULT,
                nullptr, &sound);
  gAudio->result = result;
  if (result == FMOD_OK) {
    // The key is the name as the caller gave it, not the resolved path, so later calls have to
    // spell it the same way.
    gAudio->sounds[name] = sound;
  } else {
    std::fprintf(stderr, "Audio: cannot load \"%s\" (result %d); it stays silent\n", path.c_str(),
                 static_cast<int>(result));
  }
}

// Starts a loaded sound; the channel comes back only when the start succeeded.
FMOD::Channel* Start(const std::string& name, FMOD_CHANNELINDEX index) {
  FMOD::Sound* sound = Audio::FindSound(name);
  // This also covers a missing gAudio or system: without them Load adds nothing to the map, so the
  // dereferences below are not reached.
  if (sound == nullptr) return nullptr;
  FMOD::Channel* channel = nullptr;
  gAudio->result = gAudio->system->playSound(index, sound, false, &channel);
  return gAudio->result == FMOD_OK ? channel : nullptr;
}

}  // namespace

Audio::Audio() {
  result = FMOD_System_Create(&system);
  if (system != nullptr) {
    result = system->init(kChannels, FMOD_INIT_NORMAL, nullptr);
    if (result == FMOD_OK) {
      system->update();
    } else {
      // Without an output the engine is of no use: the game runs silent.
      std::fprintf(stderr, "Audio: no sound output (result %d); the game runs without sound\n",
                   static_cast<int>(result));
      system->release();
      // Null makes Update, Load and the destructor skip the system, which is already released.
      system = nullptr;
    }
  }
  // Set even when the system is null; the maps then stay empty and lookups simply fail.
  gAudio = this;
}

Audio::~Audio() {
  // Sounds are released first, while the system that created them still exists.
  for (auto& [name, sound] : sounds) sound->release();
  if (system != nullptr) system->release();
  system = nullptr;
  sounds.clear();
  channels.clear();
  if (gAudio == this) gAudio = nullptr;
}

void Audio::Update() {
  if (system != nullptr) system->update();
}

void Audio::LoadSound(const std::string& name) {
  Load(name, Kind::Sample);
}

void Audio::LoadLoopingSound(const std::string& name) {
  Load(name, Kind::LoopingSample);
}

void Audio::LoadStream(const std::string& name) {
  Load(name, Kind::Stream);
}

// The channel is not remembered, so Stop and SetVolume cannot reach a sound started here.
void Audio::Play(const std::string& name) {
  Start(name, FMOD_CHANNEL_FREE);
}

void Audio::PlayTracked(const std::string& name) {
  // No channel is offered for reuse, so the sound starts on a free one; the channel remembered
  // before is replaced, not stopped.
  if (FMOD::Channel* channel = Start(name, FMOD_CHANNEL_REUSE)) gAudio->channels[name] = channel;
}

void Audio::Stop(const std::string& name) {
  if (FMOD::Channel* channel = FindChannel(name)) channel->stop();
}

void Audio::SetVolume(const std::string& name, float volume) {
  if (FMOD::Channel* channel = FindChannel(name)) gAudio->result = channel->setVolume(volume);
}

FMOD::Sound* Audio::FindSound(const std::string& name) {
  if (gAudio == nullptr) return nullptr;
  auto found = gAudio->sounds.find(name);
  return found != gAudio->sounds.end() ? found->second : nullptr;
}

FMOD::Channel* Audio::FindChannel(const std::string& name) {
  if (gAudio == nullptr) return nullptr;
  auto found = gAudio->channels.find(name);
  return found != gAudio->channels.end() ? found->second : nullptr;
}

void RunStartupSoundSequence() {
  Audio::LoadSound("play.wav");
  Audio::LoadSound("controls.wav");
  Audio::LoadStream("SpaceThemeLong.mp3");
  Audio::LoadStream("SpaceTheme2.mp3");
  Audio::LoadStream("theChords.wav");
  Audio::PlayTracked("SpaceThemeLong.mp3");
  Audio::PlayTracked("theChords.wav");
  // Has to follow PlayTracked, which records the channel that SetVolume looks up. The stream keeps
  // looping at volume 0, so raising the volume later brings it in without a restart.
  Audio::SetVolume("theChords.wav", 0);
  Audio::LoadSound("StarFinish.aif");
  Audio::LoadSound("StarFinish.mp3");
  Audio::LoadSound("StarDropSlide.mp3");
  Audio::LoadSound("StarDropFlam.mp3");
  Audio::LoadSound("StarHit2Sharp.aif");
  Audio::LoadSound("StarHit2Dull.aif");
  Audio::LoadSound("credits.wav");
  Audio::LoadSound("explode.wav");
  Audio::LoadSound("fullscreen.wav");
  Audio::LoadSound("quit.wav");
  Audio::LoadSound("StarHit1Fast.aif");
  Audio::LoadSound("StarHit4.aif");
  Audio::LoadSound("StarHit3.aif");
  Audio::LoadSound("StarHit5.aif");
  // A looping sound repeats until stopped, so it has to be started with PlayTracked for Stop to
  // end it by name.
  Audio::LoadLoopingSound("slide.mp3");
  Audio::LoadSound("vibrato.mp3");
  Audio::LoadLoopingSound("chord1_slow.aiff");
  Audio::LoadLoopingSound("chord1_fast.aiff");
  Audio::LoadLoopingSound("chord2_slow.aiff");
  Audio::LoadLoopingSound("chord2_fast.aiff");
  Audio::LoadLoopingSound("twinkle.mp3");
  Audio::LoadSound("chord3.aiff");
  Audio::LoadSound("chord4.aiff");
}
