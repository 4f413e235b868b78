#include "tolvane/dispatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tolvane/fake_platform.h"
#include "tolvane/remembered_commands.h"
#include "tolvane/stateless_commands.h"

namespace tolvane {
namespace {

TEST(SetUpRunTest, DerivedValues) {
  struct Case {
    const char* module;
    std::vector<std::string> words;
    const char* list_file_path;
    const char* command_word;
    std::int32_t target_handle;
  };
  const Case cases[] = {
      {"C:\\Tools\\Tolvane.exe", {}, "", "", 0},
      {"C:\\Tools\\Tolvane.exe", {"MAX"}, "C:\\Tools\\HandleList.txt", "max", 0},
      {"C:\\Tools\\Tolvane.exe", {"Hide", "0x1A", "9"}, "C:\\Tools\\HandleList.txt", "hide", 26},
      {"C:\\Tools\\Tolvane.exe", {"max", "12abc"}, "C:\\Tools\\HandleList.txt", "max", 0},
      {"C:\\Tools\\Tolvane.exe", {"unhide", "ALL"}, "C:\\Tools\\HandleList.txt", "unhide", 0},
      {"Tolvane.exe", {"top", "-5"}, "HandleList.txt", "top", -5},
      {"D:Tolvane.exe", {"UnTop"}, "D:HandleList.txt", "untop", 0},
  };
  for (const Case& c : cases) {
    FakePlatform p;
    tolvane::Run run(p.Get());
    SetUpRun(run, c.module, c.words);
    EXPECT_EQ(run.ListFilePath, c.list_file_path) << c.module;
    EXPECT_EQ(run.CommandWord, c.command_word) << c.module;
    EXPECT_EQ(run.TargetHandle, c.target_handle) << c.module;
    EXPECT_EQ(run.WindowState, 0);
    EXPECT_EQ(run.Delay, 1000);
  }
}

TEST(SetUpRunTest, ArgumentsBeyondTheCountAreEmpty) {
  FakePlatform p;
  p.process.module_file_name = "C:\\Tools\\Tolvane.exe";
  tolvane::Run run = p.MakeRun({"Hide", "12", "3"});
  EXPECT_EQ(run.args.Count(), 3);
  EXPECT_EQ(run.args[0], "C:\\Tools\\Tolvane.exe");
  EXPECT_EQ(run.args[1], "Hide");  // the argument itself keeps its case
  EXPECT_EQ(run.args[3], "3");
  EXPECT_EQ(run.args[4], "");
  EXPECT_EQ(run.args[100], "");
  EXPECT_EQ(run.args[-1], "");
}

TEST(CommandTableTest, WordsAndHandlersInTheOrderOfComparison) {
  const Command expected[] = {
      {"max", MaxCommand},           {"min", MinCommand},           {"hide", HideCommand},
      {"unhide", UnhideCommand},     {"showonly", ShowOnlyCommand}, {"minall", MinAllCommand},
      {"unminall", UnMinAllCommand}, {"cas", CascadeCommand},       {"th", TileHorizontallyCommand},
      {"tv", TileVerticallyCommand}, {"top", TopCommand},           {"untop", UntopCommand},
  };
  ASSERT_EQ(std::size(kCommands), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_STREQ(kCommands[i].word, expected[i].word) << i;
    EXPECT_EQ(kCommands[i].handler, expected[i].handler) << i;
  }
}

std::vector<std::string> handled;

const Command kTestCommands[] = {
    {"min", [](Run&) { handled.push_back("min"); }},
    {"minall", [](Run&) { handled.push_back("minall"); }},
    {"top", [](Run&) { handled.push_back("top"); }},
    {"untop", [](Run&) { handled.push_back("untop"); }},
    {"max", [](Run&) { handled.push_back("max, first"); }},
    {"max", [](Run&) { handled.push_back("max, second"); }},
};

TEST(DispatchTest, ExactMatchFirstWinsElseUsage) {
  struct Case {
    std::vector<std::string> words;
    const char* handler;  // nullptr: the usage text
  };
  const Case cases[] = {
      {{"max", "1"}, "max, first"},
      {{"MAX", "1"}, "max, first"},
      {{"mAx"}, "max, first"},
      {{"min"}, "min"},
      {{"MinAll"}, "minall"},
      {{"top"}, "top"},
      {{"UNTOP"}, "untop"},
      {{}, nullptr},
      {{"maxx", "1"}, nullptr},
      {{"max ", "1"}, nullptr},
      {{" max"}, nullptr},
      {{"ma"}, nullptr},
      {{"mi"}, nullptr},
      {{"m\xC1x"}, nullptr},
      {{"ntop"}, nullptr},
  };
  for (const Case& c : cases) {
    const std::string word = c.words.empty() ? "(none)" : c.words[0];
    handled.clear();
    FakePlatform p;
    tolvane::Run run = p.MakeRun(c.words);
    Dispatch(run, kTestCommands, std::size(kTestCommands));
    if (c.handler) {
      EXPECT_EQ(handled, std::vector<std::string>{c.handler}) << word;
      EXPECT_EQ(p.StdoutText(), "") << word;
    } else {
      EXPECT_TRUE(handled.empty()) << word;
      EXPECT_EQ(p.StdoutText(), FakePlatform::UsageText()) << word;
    }
  }
}

TEST(DispatchTest, UnknownWordsPrintTheUsageText) {
  for (std::vector<std::string> words : std::vector<std::vector<std::string>>{
           {}, {"maxx", "123"}, {"max ", "123"}, {"help"}, {"/?"}}) {
    FakePlatform p;
    tolvane::Run run = p.MakeRun(words);
    Dispatch(run);
    EXPECT_EQ(p.StdoutText(), FakePlatform::UsageText()) << words.size();
    EXPECT_EQ(p.process.err.bytes, "");
  }
}

}  // namespace
}  // namespace tolvane
