// Every level is winnable and is a puzzle: the recorded solution of each level, replayed by the
// level tool as mouse input on the null backends, completes the level within the time stated on
// its first line; and the level left alone for that time is never won.
//
// Each solution file starts with "# level N (name): completes within S s." The tool runs as a
// subprocess from the content folder, as a designer runs it.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "game/Levels.h"

namespace {

struct Row {
  int level;
  std::string solution;  // file name under tests/levels/, without ".txt"
};

// One row per level of the game's level table; a level's solution is named after its level file
// ("Levels\\normal5_level.txt" is solved by "normal5"), so levels 4 and 5, which share a file,
// share a solution, as do 10 and 11.
std::vector<Row> Rows() {
  std::vector<Row> rows;
  for (int level = 0; level <= kLastLevelIndex; ++level) {
    std::string file = LevelAt(level)->file;
    file = file.substr(file.rfind('\\') + 1);
    rows.push_back({level, file.substr(0, file.rfind("_level.txt"))});
  }
  return rows;
}

void PrintTo(const Row& row, std::ostream* out) {
  *out << "level " << row.level << " (" << row.solution << ")";
}

struct ToolRun {
  int status = -1;
  std::string output;
};

ToolRun RunTool(const std::string& arguments) {
  ToolRun run;
  const std::string command = std::string("\"") + LEVEL_TOOL + "\" " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[256];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) run.output += buffer;
  int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::string SolutionPath(const Row& row) {
  return std::string(TESSIVANE_SOURCE_DIR) + "/tests/levels/" + row.solution + ".txt";
}

// The level index and the time limit that the solution's first line states; false without them.
bool ReadHeader(const Row& row, int* level, double* seconds) {
  std::ifstream file(SolutionPath(row));
  std::string first;
  std::getline(file, first);
  std::smatch match;
  if (!std::regex_search(first, match,
                         std::regex(R"(^# level (\d+) \((\w+)\): completes within (\d+) s)")))
    return false;
  *level = std::stoi(match[1]);
  *seconds = std::stod(match[3]);
  return match[2] == row.solution;
}

class RecordedSolution : public ::testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    int stated = -1;
    ASSERT_TRUE(ReadHeader(GetParam(), &stated, &limit_))
        << SolutionPath(GetParam()) << " lacks its \"# level N (name): completes within S s\" line";
    // A pair's solution names the first level of the pair.
    int level = GetParam().level;
    EXPECT_TRUE(stated == level || (stated == level - 1 && (level == 5 || level == 11)))
        << "the solution states level " << stated;
  }
  double limit_ = 0;
};

TEST_P(RecordedSolution, TheRecordedSolutionCompletesTheLevelInTime) {
  const Row& row = GetParam();
  ToolRun run = RunTool(std::to_string(row.level) + " \"" + SolutionPath(row) + "\" --seconds " +
                        std::to_string(limit_));
  std::smatch match;
  ASSERT_TRUE(std::regex_search(run.output, match, std::regex(R"(completed at ([\d.]+))")))
      << "level " << row.level << " not completed within " << limit_ << " s:\n"
      << run.output;
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_LE(std::stod(match[1]), limit_);
  EXPECT_NE(run.output.find("won at"), std::string::npos) << run.output;
}

TEST_P(RecordedSolution, LeftAloneTheLevelIsNotWonInThatTime) {
  const Row& row = GetParam();
  ToolRun run = RunTool(std::to_string(row.level) + " --seconds " + std::to_string(limit_));
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_EQ(run.output.find("won at"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("not won within"), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(Levels, RecordedSolution, ::testing::ValuesIn(Rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return "Level" + std::to_string(info.param.level) + "_" +
                                  info.param.solution;
                         });

}  // namespace
