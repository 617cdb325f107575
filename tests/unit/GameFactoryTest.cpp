// The object-file reader: keywords, their parameters, and how bad input ends or skips.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/GameFactory.h"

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
