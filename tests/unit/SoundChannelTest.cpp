// The sound seam's channel rules, driven on the silent backend: which channel a play takes, when
// a handle goes stale, and what a system refuses.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/sound/SoundBackend.h"
#include "platform/sound/silent/SilentSound.h"
#include "platform/sound/sound.h"

namespace {

// The fixture creates a new sound system for every test but leaves init to the test, because one
// test needs to see the system before init and then with just two channels. Load and Play wrap
// calls that are expected to succeed and return the sound or channel handle. The tests then judge
// a handle by what stop or setVolume returns, and the channels by SilentSoundPlaying. Calls that
// should be refused go straight to the system, since the helpers expect FMOD_OK.
class SoundChannelTest : public testing::Test {
 protected:
  void SetUp() override {
    UseSilentSound();
    SilentSoundSetOutputAvailable(true);
    ASSERT_EQ(FMOD_System_Create(&system), FMOD_OK);
  }
  void TearDown() override {
    // GoogleTest runs TearDown even when the ASSERT in SetUp has failed, so the pointer may still
    // be null.
    if (system != nullptr) system->release();
  }

  FMOD::Sound* Load(const char* name, FMOD_MODE mode, bool stream = false) {
    FMOD::Sound* sound = nullptr;
    FMOD_RESULT result = stream ? system->createStream(name, mode, nullptr, &sound)
                                : system->createSound(name, mode, nullptr, &sound);
    // A GoogleTest ASSERT needs a function that returns void, so a failed load is reported here
    // and the helper still returns.
    EXPECT_EQ(result, FMOD_OK) << name;
    return sound;
  }

  FMOD::Channel* Play(FMOD::Sound* sound, FMOD_CHANNELINDEX index = FMOD_CHANNEL_FREE,
                      FMOD::Channel* offered = nullptr) {
    // playSound reads this variable as well as writing it: with FMOD_CHANNEL_REUSE it names the
    // channel to take over.
    FMOD::Channel* channel = offered;
    EXPECT_EQ(system->playSound(index, sound, false, &channel), FMOD_OK);
    return channel;
  }

  // Gives the channel of the first playing entry with this name, or -1 when there is none. With
  // the same sound on two channels, the order of the list decides.
  static int ChannelOf(const char* name) {
    for (const SilentChannel& c : SilentSoundPlaying())
      if (c.name == name) return c.channel;
    return -1;
  }

  FMOD::System* system = nullptr;
};

TEST_F(SoundChannelTest, ReuseTakesTheOfferedLiveChannelOrElseAFreeOne) {
  ASSERT_EQ(system->init(1000, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
  FMOD::Sound* twinkle = Load("twinkle.mp3", FMOD_LOOP_NORMAL);
  FMOD::Sound* slide = Load("slide.mp3", FMOD_LOOP_NORMAL);
  FMOD::Channel* first = Play(twinkle);
  FMOD::Channel* second = Play(twinkle);
  EXPECT_EQ(ChannelOf("twinkle.mp3"), 0);

  // Channel 1 changes from twinkle to slide, and with that the handle second goes stale, although
  // its channel is still playing.
  FMOD::Channel* reused = Play(slide, FMOD_CHANNEL_REUSE, second);
  EXPECT_EQ(ChannelOf("slide.mp3"), 1);
  EXPECT_EQ(second->setVolume(0.5f), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(reused->setVolume(0.5f), FMOD_OK);

  // A stale handle offered for reuse is as good as none: the lowest free channel is taken.
  ASSERT_EQ(first->stop(), FMOD_OK);
  FMOD::Channel* fresh = Play(twinkle, FMOD_CHANNEL_REUSE, second);
  EXPECT_EQ(ChannelOf("twinkle.mp3"), 0);
  // Channel 0 plays again, but under the new handle; the stopped one does not come back to life
  // with it.
  EXPECT_EQ(first->stop(), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(SilentSoundPlaying().size(), 2u);
  EXPECT_EQ(fresh->stop(), FMOD_OK);
}

// A stream has one decoder: playing it again restarts it, and a released sound leaves every
// channel it played on.
TEST_F(SoundChannelTest, StreamsPlayOnceAtATimeAndReleasedSoundsFallSilent) {
  ASSERT_EQ(system->init(1000, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
  FMOD::Sound* theme =
      Load("SpaceThemeLong.mp3", FMOD_LOOP_NORMAL | FMOD_2D | FMOD_HARDWARE, /*stream=*/true);
  FMOD::Sound* hit = Load("StarHit4.aif", FMOD_LOOP_NORMAL);
  FMOD::Channel* before = Play(theme);
  // Free channels are plentiful here, yet the count stays at one because the sound is a stream.
  FMOD::Channel* after = Play(theme);
  EXPECT_EQ(before->stop(), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(SilentSoundPlaying().size(), 1u);

  // A sound that is not a stream can hold two channels at once, so the release has two handles to
  // invalidate while the theme plays on.
  FMOD::Channel* a = Play(hit);
  FMOD::Channel* b = Play(hit);
  ASSERT_EQ(hit->release(), FMOD_OK);
  EXPECT_EQ(a->setVolume(1.0f), FMOD_ERR_INVALID_HANDLE);
  EXPECT_EQ(b->setVolume(1.0f), FMOD_ERR_INVALID_HANDLE);
  ASSERT_EQ(SilentSoundPlaying().size(), 1u);
  EXPECT_EQ(after->setVolume(1.0f), FMOD_OK);

  FMOD::Channel* none = nullptr;
  EXPECT_EQ(system->playSound(FMOD_CHANNEL_FREE, hit, false, &none), FMOD_ERR_INVALID_PARAM);
  EXPECT_EQ(none, nullptr);
}

TEST_F(SoundChannelTest, VolumeIsClampedToSilenceAndFull) {
  ASSERT_EQ(system->init(1000, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
  FMOD::Channel* channel = Play(Load("slide.mp3", FMOD_LOOP_NORMAL));
  struct Case {
    float asked, heard;
  };
  // NaN compares false with every number, so a clamp built from plain comparisons could let it
  // through; it has to come out as silence.
  for (Case c : {Case{0.3f, 0.3f}, Case{2.0f, 1.0f}, Case{-1.0f, 0.0f}, Case{NAN, 0.0f}}) {
    ASSERT_EQ(channel->setVolume(c.asked), FMOD_OK);
    EXPECT_EQ(SilentSoundPlaying()[0].volume, c.heard) << c.asked;
  }
}

TEST_F(SoundChannelTest, RefusesWhatItCannotServe) {
  FMOD::Sound* sound = nullptr;
  EXPECT_EQ(system->createSound("slide.mp3", FMOD_DEFAULT, nullptr, &sound),
            FMOD_ERR_UNINITIALIZED);
  EXPECT_EQ(system->update(), FMOD_ERR_UNINITIALIZED);
  // With two channels, two plays are enough to fill the system further down.
  ASSERT_EQ(system->init(2, FMOD_INIT_NORMAL, nullptr), FMOD_OK);
  EXPECT_EQ(system->init(2, FMOD_INIT_NORMAL, nullptr), FMOD_ERR_INITIALIZATION);
  EXPECT_EQ(system->createSound("nowhere.wav", FMOD_DEFAULT, nullptr, &sound),
            FMOD_ERR_FILE_NOTFOUND);
  EXPECT_EQ(sound, nullptr);

  FMOD::Sound* slide = Load("slide.mp3", FMOD_LOOP_NORMAL);
  FMOD::Channel* paused = nullptr;
  // A refused play must not use up a channel, as the two plays that follow need both.
  EXPECT_EQ(system->playSound(FMOD_CHANNEL_FREE, slide, true, &paused), FMOD_ERR_INVALID_PARAM);

  // Every channel busy: the play fails without a channel until one is free again.
  FMOD::Channel* first = Play(slide);
  Play(slide);
  FMOD::Channel* third = nullptr;
  EXPECT_EQ(system->playSound(FMOD_CHANNEL_FREE, slide, false, &third), FMOD_ERR_CHANNEL_ALLOC);
  EXPECT_EQ(third, nullptr);
  ASSERT_EQ(first->stop(), FMOD_OK);
  EXPECT_EQ(system->playSound(FMOD_CHANNEL_FREE, slide, false, &third), FMOD_OK);
}

}  // namespace
