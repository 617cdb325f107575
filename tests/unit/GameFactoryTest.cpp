// The object-file reader: keywords, their parameters, and how bad input ends or skips.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "OutputLines.h"
#include "engine/GameFactory.h"
#include "platform/ContentFile.h"

namespace {

std::vector<std::string> gEvents;

// Reads two numbers; logs its creation, initialisation and destruction.
class Pair : public SystemComponent {
 public:
  Pair() { gEvents.push_back("make"); }
  ~Pair() override { gEvents.push_back("destroy " + Text()); }
  void Initialize() override { gEvents.push_back("init " + Text()); }
  void Serialize(std::istream& in) override { in >> a >> b; }
  std::string Text() const {
    std::ostringstream out;
    out << a << "," << b;
    return out.str();
  }
  float a = -1, b = -1;
};

// Reads one word.
class Name : public SystemComponent {
 public:
  void Serialize(std::istream& in) override { in >> word; }
  std::string word = "unread";
};

class GameFactoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gEvents.clear();
    GameFactory::RegisterCreator("Pair", &pairCreator);
    GameFactory::RegisterCreator("Name", &nameCreator);
    GameFactory::RegisterCreator("WorldCoord", &worldCoordCreator);
  }
  void TearDown() override { gGameFactory = nullptr; }  // no later test reaches these factories

  // Every component of the object, as keyword=parameters.
  static std::map<std::string, std::string> Describe(const GameObject& object) {
    std::map<std::string, std::string> out;
    for (auto& [keyword, component] : object.components) {
      if (auto* pair = dynamic_cast<Pair*>(component)) out[keyword] = pair->Text();
      if (auto* name = dynamic_cast<Name*>(component)) out[keyword] = name->word;
      if (auto* coord = dynamic_cast<WorldCoord*>(component)) {
        std::ostringstream text;
        for (auto& group : coord->values)
          for (float v : group) text << v << " ";
        out[keyword] = text.str();
      }
    }
    return out;
  }

  GameFactory factory;
  TemplatedCreator<Pair> pairCreator;
  TemplatedCreator<Name> nameCreator;
  TemplatedCreator<WorldCoord> worldCoordCreator;
};

TEST_F(GameFactoryTest, ReaderFollowsTheWordRules) {
  struct Case {
    const char* what;
    const char* text;
    std::map<std::string, std::string> components;
  };
  const Case cases[] = {
      {"empty file", "", {}},
      {"one keyword", "Pair 1 2", {{"Pair", "1,2"}}},
      {"words that are no keyword are skipped", "junk Pair 1 2 more, junk", {{"Pair", "1,2"}}},
      {"case matters", "pair 1 2 PAIR 3 4", {}},
      {"a glued comma makes no keyword", "Pair, 1 2", {}},
      {"tabs and line ends separate words", "\tName\n\n  star\r\n", {{"Name", "star"}}},
      {"trailing whitespace adds nothing", "Pair 1 2\n\n   \t", {{"Pair", "1,2"}}},
      {"last word a keyword: stored, reads nothing", "Name", {{"Name", "unread"}}},
      {"a failed number ends the file", "Pair 1 x Name later", {{"Pair", "1,0"}}},
      {"parameters read before the failure stay",
       "Name first Pair 5 oops Name second",
       {{"Name", "first"}, {"Pair", "5,0"}}},
      {"WorldCoord takes exactly nine numbers",
       "WorldCoord 1 2 3 4 5 6 7 8 9 Pair 10 11",
       {{"WorldCoord", "1 2 3 4 5 6 7 8 9 "}, {"Pair", "10,11"}}},
      {"a keyword twice keeps the later one", "Pair 1 2 Pair 3 4", {{"Pair", "3,4"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameObject object;
    std::istringstream in(c.text);
    GameFactory::ReadComponents(in, &object);
    EXPECT_EQ(Describe(object), c.components);
  }
}

TEST_F(GameFactoryTest, TrailingWhitespaceNeverRepeatsAComponent) {
  GameObject object;
  std::istringstream in("Pair 1 2\n");
  GameFactory::ReadComponents(in, &object);
  EXPECT_EQ(gEvents, std::vector<std::string>{"make"});
}

TEST_F(GameFactoryTest, KeywordTwiceDestroysTheEarlierComponentAtOnce) {
  {
    GameObject object;
    std::istringstream in("Pair 1 2 Pair 3 4");
    GameFactory::ReadComponents(in, &object);
    EXPECT_EQ(gEvents, (std::vector<std::string>{"make", "make", "destroy 1,2"}));
  }
  EXPECT_EQ(gEvents.back(), "destroy 3,4");
  EXPECT_EQ(gEvents.size(), 4u);
}

// Components initialise in keyword order, whatever their order in the file: upper-case letters
// sort first, so "PStarSky" precedes "Planet", and "Emitter" precedes both.
TEST_F(GameFactoryTest, InitialisationFollowsKeywordOrder) {
  GameFactory::RegisterCreator("Planet", &pairCreator);
  GameFactory::RegisterCreator("PStarSky", &pairCreator);
  GameFactory::RegisterCreator("Emitter", &pairCreator);
  GameObject object;
  std::istringstream in("Planet 1 1 PStarSky 2 2 Emitter 3 3");
  GameFactory::ReadComponents(in, &object);
  gEvents.clear();
  object.Initialize();
  EXPECT_EQ(gEvents, (std::vector<std::string>{"init 3,3", "init 2,2", "init 1,1"}));
  for (auto& [keyword, component] : object.components) EXPECT_EQ(component->owner, &object);
}

TEST_F(GameFactoryTest, RegisteringAgainReplacesTheCreator) {
  GameFactory::RegisterCreator("Pair", &nameCreator);
  GameObject object;
  std::istringstream in("Pair word");
  GameFactory::ReadComponents(in, &object);
  EXPECT_EQ(Describe(object), (std::map<std::string, std::string>{{"Pair", "word"}}));
}

TEST_F(GameFactoryTest, BuildObjectReadsWindowsPathsAndMissingFilesGiveEmptyObjects) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("tessivane-factory-" + std::to_string(getpid()));
  fs::create_directories(dir / "Levels");
  std::ofstream(dir / "Levels" / "thing.txt") << "Name moon\nPair 4 5\n";

  GameObject* built = GameFactory::BuildObject(dir.string() + "\\Levels\\thing.txt");
  EXPECT_EQ(Describe(*built),
            (std::map<std::string, std::string>{{"Name", "moon"}, {"Pair", "4,5"}}));
  delete built;

  GameObject* missing = GameFactory::BuildObject(dir.string() + "\\Levels\\none.txt");
  EXPECT_TRUE(missing->components.empty());
  missing->Initialize();
  delete missing;
  fs::remove_all(dir);
}

// Object files the game cannot read as they stand: each is built twice and says so on standard
// error once, in one line naming the file; what can be read of it is read.
TEST_F(GameFactoryTest, FilesThatCannotBeReadAsTheyStandAreSaidOnceAndReadAsFarAsTheyGo) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("tessivane-content-" + std::to_string(getpid()));
  fs::create_directories(dir / "folder");
  const std::string longWord(kMaxContentWord + 1, 'x');
  const std::string longestWord(kMaxContentWord, 'y');
  std::string manyLongestWords;
  for (int i = 0; i < 40; ++i) manyLongestWords += longestWord + (i % 2 ? "\n" : " \t ");
  struct Case {
    const char* what;
    const char* file;
    bool written;  // false: the path names no file or a folder
    std::string text;
    std::map<std::string, std::string> components;
    const char* message;  // what the one line says, or null for no line
  };
  const Case cases[] = {
      {"a missing file", "none.txt", false, "", {}, "cannot open it"},
      {"a folder", "folder", false, "", {}, "a folder, not a file"},
      {"a byte-order mark before the first keyword",
       "mark.txt",
       true,
       "\xEF\xBB\xBFPair 1 2",
       {{"Pair", "1,2"}},
       nullptr},
      {"a word over the limit ends the file before it",
       "long.txt",
       true,
       "Pair 1 2 Name " + longWord + " Name later",
       {{"Pair", "1,2"}, {"Name", "unread"}},
       "a word longer than 4096 bytes"},
      {"a word over the limit as the last word",
       "long_last.txt",
       true,
       "Name first Pair 3 " + longWord,
       {{"Name", "first"}, {"Pair", "3,-1"}},
       "a word longer than 4096 bytes"},
      {"a word at the limit is read",
       "longest.txt",
       true,
       "Name " + longestWord + " Pair 5 6",
       {{"Name", longestWord}, {"Pair", "5,6"}},
       nullptr},
      {"a file of many reads, words at the limit across them",
       "large.txt",
       true,
       manyLongestWords + "Pair 7 8 Name " + longestWord,
       {{"Pair", "7,8"}, {"Name", longestWord}},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path path = dir / c.file;
    if (c.written) std::ofstream(path, std::ios::binary) << c.text;
    testing::internal::CaptureStderr();
    for (int build = 0; build < 2; ++build) {
      GameObject* object = GameFactory::BuildObject(path.string());
      EXPECT_EQ(Describe(*object), c.components);
      delete object;
    }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(LinesWith(said, path.string()), c.message != nullptr ? 1 : 0) << said;
    if (c.message != nullptr) {
      EXPECT_EQ(LinesWith(said, c.message), 1) << said;
    }
  }
  fs::remove_all(dir);
}

// The zero device never ends and holds no whitespace: read as a file it would grow one word
// until memory runs out. It is refused before anything is read. The builds run in a child process
// under a watchdog and a memory limit, so that a reader that does read it fails the test instead
// of the machine; the child exits 0 when both objects are empty and one line named the device.
[[noreturn]] void BuildTheZeroDeviceTwice() {
  alarm(20);
#if !defined(__SANITIZE_ADDRESS__)
  const rlimit room = {rlim_t{4} << 30, rlim_t{4} << 30};
  setrlimit(RLIMIT_AS, &room);
#endif
  // What the builds say goes to a file first, to be counted.
  FILE* said = std::tmpfile();
  int realStderr = dup(STDERR_FILENO);
  dup2(fileno(said), STDERR_FILENO);
  GameObject* first = GameFactory::BuildObject("/dev/zero");
  GameObject* second = GameFactory::BuildObject("/dev/zero");
  std::fflush(stderr);
  dup2(realStderr, STDERR_FILENO);
  std::string text(static_cast<size_t>(std::ftell(said)), '\0');
  std::rewind(said);
  text.resize(std::fread(text.data(), 1, text.size(), said));
  std::fputs(text.c_str(), stderr);
  bool empty = first->components.empty() && second->components.empty();
  std::exit(empty && LinesWith(text, "/dev/zero") == 1 ? 0 : 1);
}

TEST_F(GameFactoryTest, ADeviceReadsAsNothingAndIsSaidOnce) {
  EXPECT_EXIT(BuildTheZeroDeviceTwice(), testing::ExitedWithCode(0),
              "Object file \"/dev/zero\": not a regular file");
}

TEST_F(GameFactoryTest, DestroyingTheFactoryLeavesTheCreators) {
  {
    GameFactory another;
    GameFactory::RegisterCreator("Pair", &pairCreator);
  }
  // The creator is still usable: it was not destroyed with the factory's registry.
  SystemComponent* made = pairCreator.Create();
  EXPECT_NE(dynamic_cast<Pair*>(made), nullptr);
  delete made;
}

}  // namespace
