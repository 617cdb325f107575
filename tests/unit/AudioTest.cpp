// Audio over the silent sound backend: the start-up sequence, what is remembered under a name,
// stale channels, and a game without sound files or without an output.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/Audio.h"
#include "platform/sound/SoundBackend.h"
#include "platform/sound/silent/SilentSound.h"

namespace {

using Kind = SilentSoundEvent::Kind;

// Each test gets its own Audio on the silent backend. The static Audio calls work on the current
// object through gAudio, and the tests read the effects back from the backend's log of loads and
// events and its list of playing channels.
class AudioTest : public testing::Test {
 protected:
  // The backend and its output switch outlive a test, so both are set again here, before the Audio
  // that will run on them is made.
  void SetUp() override {
    UseSilentSound();
    SilentSoundSetOutputAvailable(true);
    audio = std::make_unique<Audio>();
  }
  // A test may already have destroyed its Audio; resetting an empty pointer does nothing.
  void TearDown() override { audio.reset(); }

  const std::vector<SilentSoundEvent>& Events() const { return SilentSoundLog().events; }

  // The channel the silent system plays a name on, or -1.
  static int ChannelOf(const std::string& name) {
    // With several channels on one name this gives the first listed, so the tests of overlapping
    // plays read the list themselves.
    for (const SilentChannel& c : SilentSoundPlaying())
      if (c.name == name) return c.channel;
    return -1;
  }

  // Gives -1 when nothing plays on the channel, which matches neither 0.0f nor 1.0f, so a check
  // for a silent track cannot pass on a missing one.
  static float VolumeOn(int channel) {
    for (const SilentChannel& c : SilentSoundPlaying())
      if (c.channel == channel) return c.volume;
    return -1;
  }

  std::unique_ptr<Audio> audio;
};

TEST_F(AudioTest, StartupLoadsEveryFileInOrderAndStartsTheMusic) {
  struct Load {
    const char* name;
    FMOD_MODE mode;
    bool stream;
  };
  // Looping alone does not mark a stream: slide.mp3 loops too but is loaded whole, so the stream
  // flag is compared on its own.
  const FMOD_MODE stream = FMOD_LOOP_NORMAL | FMOD_2D | FMOD_HARDWARE;
  // Row i is compared with load i, so a sound added to the start-up needs a row at the same
  // position. StarFinish is there twice because the extension is part of the name.
  const Load expected[] = {
      {"play.wav", FMOD_DEFAULT, false},
      {"controls.wav", FMOD_DEFAULT, false},
      {"SpaceThemeLong.mp3", stream, true},
      {"SpaceTheme2.mp3", stream, true},
      {"theChords.wav", stream, true},
      {"StarFinish.aif", FMOD_DEFAULT, false},
      {"StarFinish.mp3", FMOD_DEFAULT, false},
      {"StarDropSlide.mp3", FMOD_DEFAULT, false},
      {"StarDropFlam.mp3", FMOD_DEFAULT, false},
      {"StarHit2Sharp.aif", FMOD_DEFAULT, false},
      {"StarHit2Dull.aif", FMOD_DEFAULT, false},
      {"credits.wav", FMOD_DEFAULT, false},
      {"explode.wav", FMOD_DEFAULT, false},
      {"fullscreen.wav", FMOD_DEFAULT, false},
      {"quit.wav", FMOD_DEFAULT, false},
      {"StarHit1Fast.aif", FMOD_DEFAULT, false},
      {"StarHit4.aif", FMOD_DEFAULT, false},
      {"StarHit3.aif", FMOD_DEFAULT, false},
      {"StarHit5.aif", FMOD_DEFAULT, false},
      {"slide.mp3", FMOD_LOOP_NORMAL, false},
      {"vibrato.mp3", FMOD_DEFAULT, false},
      {"chord1_slow.aiff", FMOD_LOOP_NORMAL, false},
      {"chord1_fast.aiff", FMOD_LOOP_NORMAL, false},
      {"chord2_slow.aiff", FMOD_LOOP_NORMAL, false},
      {"chord2_fast.aiff", FMOD_LOOP_NORMAL, false},
      {"twinkle.mp3", FMOD_LOOP_NORMAL, false},
      {"chord3.aiff", FMOD_DEFAULT, false},
      {"chord4.aiff", FMOD_DEFAULT, false},
  };

  RunStartupSoundSequence();

  EXPECT_EQ(SilentSoundLog().maxChannels, 1000);
  const auto& loads = SilentSoundLog().loads;
  // This has to stop the test on a mismatch: the loop runs to loads.size() and would read past the
  // end of the table if there were more loads than rows.
  ASSERT_EQ(loads.size(), std::size(expected));
  for (size_t i = 0; i < loads.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(loads[i].name, expected[i].name);
    EXPECT_EQ(loads[i].mode, expected[i].mode);
    EXPECT_EQ(loads[i].stream, expected[i].stream);
    EXPECT_NE(Audio::FindSound(expected[i].name), nullptr);
  }
  // The loop found each name; an equal count adds that nothing else is remembered.
  EXPECT_EQ(audio->sounds.size(), std::size(expected));

  // The two tracks start right after the streams are loaded, before the next load.
  ASSERT_EQ(Events().size(), 3u);
  EXPECT_EQ(Events()[0].kind, Kind::Play);
  EXPECT_EQ(Events()[0].name, "SpaceThemeLong.mp3");
  EXPECT_EQ(Events()[1].kind, Kind::Play);
  EXPECT_EQ(Events()[1].name, "theChords.wav");
  EXPECT_EQ(Events()[2].kind, Kind::Volume);
  EXPECT_EQ(Events()[2].name, "theChords.wav");
  EXPECT_EQ(Events()[2].volume, 0.0f);

  // No volume event was logged for this track, so 1.0 is the volume a play starts with.
  EXPECT_EQ(VolumeOn(ChannelOf("SpaceThemeLong.mp3")), 1.0f);
  EXPECT_EQ(VolumeOn(ChannelOf("theChords.wav")), 0.0f);
  EXPECT_EQ(audio->channels.size(), 2u);
  EXPECT_EQ(audio->result, FMOD_OK);

  // Raising the silent chord layer later changes that same channel, without a restart.
  int chords = ChannelOf("theChords.wav");
  Audio::SetVolume("theChords.wav", 0.6f);
  EXPECT_EQ(ChannelOf("theChords.wav"), chords);
  EXPECT_FLOAT_EQ(VolumeOn(chords), 0.6f);
  // The three start-up events plus one volume change; a restart would have added a play event as
  // well.
  EXPECT_EQ(Events().size(), 4u);
}

// A remembered channel goes stale when it is stopped or its one-shot sound has ended; when a later
// sound then plays on the same channel, the stale entry never reaches it.
TEST_F(AudioTest, StaleChannelNeverTouchesALaterSound) {
  // The ways to end a sound are plain function pointers, so their lambdas capture nothing and
  // reach the object through the static calls or gAudio.
  struct Case {
    const char* how;
    const char* tracked;
    bool looping;
    void (*endIt)(const char* name);
  };
  const Case cases[] = {
      {"stopped", "twinkle.mp3", true, [](const char* name) { Audio::Stop(name); }},
      {"ended", "chord4.aiff", false, [](const char*) { gAudio->Update(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    // The old object must go first. Assigning directly would build the new Audio before destroying
    // the old one, whose shutdown leaves gAudio null.
    audio.reset();
    audio = std::make_unique<Audio>();
    if (c.looping) {
      Audio::LoadLoopingSound(c.tracked);
    } else {
      Audio::LoadSound(c.tracked);
    }
    Audio::LoadLoopingSound("slide.mp3");

    Audio::PlayTracked(c.tracked);
    int channel = ChannelOf(c.tracked);
    ASSERT_GE(channel, 0);
    c.endIt(c.tracked);
    ASSERT_EQ(ChannelOf(c.tracked), -1);
    EXPECT_NE(Audio::FindChannel(c.tracked), nullptr);  // the entry stays

    Audio::Play("slide.mp3");
    // The case depends on the freed channel being handed out again. If slide.mp3 got another
    // channel, the checks below would pass without testing anything.
    ASSERT_EQ(ChannelOf("slide.mp3"), channel);
    size_t events = Events().size();

    Audio::SetVolume(c.tracked, 0.25f);
    // The channel number is in use again, but the remembered handle belongs to the ended play, so
    // the call is refused and the error is kept in result.
    EXPECT_EQ(audio->result, FMOD_ERR_INVALID_HANDLE);
    Audio::Stop(c.tracked);
    EXPECT_EQ(ChannelOf("slide.mp3"), channel);
    // Still the starting volume, not the 0.25 asked for through the stale entry.
    EXPECT_EQ(VolumeOn(channel), 1.0f);
    EXPECT_EQ(Events().size(), events);
  }
}

TEST_F(AudioTest, NamesNotLoadedOrNeverStartedTrackedHaveNoEffect) {
  RunStartupSoundSequence();
  const size_t events = Events().size();
  // A refused call on a channel would change result, as a stale handle does, so comparing it at
  // the end shows that these calls never got that far.
  const FMOD_RESULT result = audio->result;

  // Each differs from a loaded sound only in its extension.
  for (const char* name : {"StarDropSlide.aif", "StarDropFlam.aif", "StarHit4.mp3", "twinkle.wav",
                           "theChords.mp3", "SpaceThemeLong.wav"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Audio::FindSound(name), nullptr);
    Audio::Play(name);
    Audio::PlayTracked(name);
    Audio::Stop(name);
    Audio::SetVolume(name, 0.5f);
    EXPECT_EQ(Audio::FindChannel(name), nullptr);
  }
  // Loaded, but never started with a tracked play: stopping them, frame after frame, does nothing.
  for (int frame = 0; frame < 3; ++frame) {
    for (const char* name : {"slide.mp3", "chord1_slow.aiff", "chord1_fast.aiff",
                             "chord2_slow.aiff", "chord2_fast.aiff"})
      Audio::Stop(name);
    audio->Update();
  }
  EXPECT_EQ(Events().size(), events);
  EXPECT_EQ(audio->result, result);
  // Still just the two start-up tracks: a tracked play of an unknown name adds no empty entry.
  EXPECT_EQ(audio->channels.size(), 2u);
  EXPECT_GE(ChannelOf("SpaceThemeLong.mp3"), 0);
}

// There is one remembered channel per name, so a second tracked play overwrites the first. The
// sound loops, so the first start cannot end by itself, and a caller that wants it silent must
// stop it before playing again.
TEST_F(AudioTest, TrackedPlayReplacesTheRememberedChannelWithoutStoppingIt) {
  Audio::LoadLoopingSound("twinkle.mp3");
  Audio::PlayTracked("twinkle.mp3");
  FMOD::Channel* first = Audio::FindChannel("twinkle.mp3");
  Audio::PlayTracked("twinkle.mp3");
  FMOD::Channel* second = Audio::FindChannel("twinkle.mp3");
  EXPECT_NE(first, second);
  ASSERT_EQ(SilentSoundPlaying().size(), 2u);

  Audio::Stop("twinkle.mp3");
  std::vector<SilentChannel> playing = SilentSoundPlaying();
  ASSERT_EQ(playing.size(), 1u);  // the first start plays on, out of reach of Audio
  EXPECT_EQ(playing[0].name, "twinkle.mp3");
  EXPECT_EQ(Events().back().kind, Kind::Stop);
}

// With no entry under the name, Stop and SetVolume cannot reach these plays; they last until the
// update that ends them.
TEST_F(AudioTest, PlainPlaysOverlapAndAreNotRemembered) {
  Audio::LoadSound("StarHit3.aif");
  Audio::Play("StarHit3.aif");
  Audio::Play("StarHit3.aif");
  std::vector<SilentChannel> playing = SilentSoundPlaying();
  ASSERT_EQ(playing.size(), 2u);
  EXPECT_NE(playing[0].channel, playing[1].channel);
  EXPECT_EQ(Audio::FindChannel("StarHit3.aif"), nullptr);
  audio->Update();  // one-shots end
  EXPECT_TRUE(SilentSoundPlaying().empty());
}

// However sound is lost, the game's calls all go on and do nothing.
TEST_F(AudioTest, AGameWithoutSoundStillRuns) {
  struct Case {
    const char* what;
    void (*arrange)();
    void (*undo)();
  };
  // Static so that the captureless lambdas can use it, and assigned separately so that a repeated
  // run of the test takes the directory afresh.
  static std::filesystem::path data;
  data = std::filesystem::current_path();
  const Case cases[] = {
      {"every file missing",
       [] {
         auto empty = std::filesystem::temp_directory_path() / "tessivane-no-sounds";
         std::filesystem::create_directories(empty);
         std::filesystem::current_path(empty);
       },
       [] { std::filesystem::current_path(data); }},
      {"no output", [] { SilentSoundSetOutputAvailable(false); },
       [] { SilentSoundSetOutputAvailable(true); }},
      {"no backend", [] { SelectSoundBackend(nullptr); }, [] { UseSilentSound(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The old Audio is shut down before sound is taken away, and the new one is made afterwards,
    // so it meets the loss from its construction on.
    audio.reset();
    c.arrange();
    audio = std::make_unique<Audio>();
    EXPECT_EQ(gAudio, audio.get());
    RunStartupSoundSequence();
    // The second pass repeats the calls after a stop and an update have already run without sound.
    for (int frame = 0; frame < 2; ++frame) {
      Audio::Play("StarFinish.mp3");
      Audio::PlayTracked("twinkle.mp3");
      Audio::SetVolume("theChords.wav", 0.5f);
      Audio::Stop("twinkle.mp3");
      Audio::Stop("SpaceThemeLong.mp3");
      Audio::PlayTracked("SpaceTheme2.mp3");
      audio->Update();
    }
    // A failed load leaves no entry at all, so later plays find no name, and no channel is
    // remembered either.
    EXPECT_TRUE(audio->sounds.empty());
    EXPECT_TRUE(audio->channels.empty());
    EXPECT_TRUE(SilentSoundPlaying().empty());
    // Destroyed before the undo, so that shutting down without sound is tested too.
    audio.reset();
    EXPECT_EQ(gAudio, nullptr);
    c.undo();
  }
  // Sound files are found relative to the working directory, so a directory left changed would
  // make later tests lose theirs.
  EXPECT_EQ(std::filesystem::current_path(), data);
}

TEST_F(AudioTest, ShutDownReleasesEverythingAndLaterCallsDoNothing) {
  RunStartupSoundSequence();
  // Something must be playing first, or the empty list after the shutdown would prove nothing.
  ASSERT_FALSE(SilentSoundPlaying().empty());
  audio.reset();
  EXPECT_EQ(gAudio, nullptr);
  EXPECT_TRUE(SilentSoundPlaying().empty());  // the system is gone
  // With gAudio null the static calls must return quietly, and a lookup gives null even for a name
  // that was loaded before.
  Audio::Play("StarHit4.aif");
  Audio::Stop("SpaceThemeLong.mp3");
  EXPECT_EQ(Audio::FindSound("StarHit4.aif"), nullptr);
}

}  // namespace
