#include "rd/BCmdLine.h"

#include "TextCatch.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace RD;

TEST(CmdLineTest, OptionsFlagsAndValues) {
  const char* argv[] = {"prog", "-a", "5", "-x", "-y", "3", "-a", "9", nullptr, "-s", "", "-f", "2.5junk", "-b"};
  const BCmdLine cmd(14, argv);
  EXPECT_STREQ(cmd.findValue("-a"), "5");  // first occurrence wins
  EXPECT_EQ(cmd.findValue("-b"), nullptr);
  EXPECT_TRUE(cmd.hasFlag("-b"));
  EXPECT_FALSE(cmd.hasFlag("prog"));
  EXPECT_FALSE(cmd.hasFlag(nullptr));
  EXPECT_EQ(cmd.getInt("-b", 7), 7);
  EXPECT_STREQ(cmd.findValue("-x"), "-y");
  EXPECT_EQ(cmd.getInt("-y", nullptr), 3);
  EXPECT_EQ(cmd.getFloat("-f", nullptr), 2.5f);
  EXPECT_EQ(cmd.getInt("-x", 4), 4);  // "-y" is no number
  EXPECT_EQ(cmd.getStringOr("-s", "dflt"), "dflt");
  EXPECT_EQ(cmd.getStringOr("-s"), "");
  EXPECT_EQ(cmd.getStringOr("-none"), "");
  EXPECT_EQ(cmd.getString("-a"), "5");
  EXPECT_EQ(cmd.getArg(0), "-a");
  EXPECT_EQ(cmd.getNofArgs(), 13);

  const BCmdLine alone(1, argv);
  EXPECT_FALSE(alone.hasFlag("-a"));
  const std::vector<std::pair<std::function<void()>, std::string>> failures = {
      {[&] { (void)cmd.getArgument("-b"); }, "Missing argument : -b \n"},
      {[&] { (void)cmd.getString("-none"); }, "Missing argument : -none \n"},
      {[&] { (void)cmd.getInt("-none", nullptr); }, "Missing flag : -none"},
      {[&] { (void)cmd.getFloat("-b", nullptr); }, "Missing flag : -b"},
      {[&] { (void)alone.getArg(0); }, "To few args in BCmdLine::getArg( int n)\n"},
      {[&] { (void)cmd.getArg(13); }, "To few args in BCmdLine::getArg( int n)\n"},
      {[&] { (void)cmd.getArg(-1); }, "Negative index -1 in BCmdLine::getArg( int n)\n"},
  };
  for (const auto& [call, text] : failures) EXPECT_EQ(thrownText(call), text);
}

TEST(CmdLineTest, NumberedOptionFamilies) {
  const char* ordered[] = {"prog", "-col1", "4", "-col-ordered", "-w2", "0.5", "-flag3"};
  EXPECT_EQ(getIntOptions(BCmdLine(4, ordered), "-col", 3, 0), (std::vector<int>{4, 5, 6}));
  EXPECT_EQ(getIntOptions(BCmdLine(3, ordered), "-col", 3, 0), (std::vector<int>{4, 0, 0}));
  EXPECT_EQ(getFloatOptions(BCmdLine(7, ordered), "-w", 2, 1.0f), (std::vector<float>{1.0f, 0.5f}));
  EXPECT_EQ(getFlagOptions(BCmdLine(7, ordered), "-flag", 3), (std::vector<bool>{false, false, true}));
}

// Bounded fuzz: random argv vectors with nulls, empty strings and option-like words.
TEST(CmdLineTest, RandomArgumentVectors) {
  std::mt19937 random(3);
  const std::vector<const char*> words = {"-a", "-b", "1", "x", "", "-col1", "-col-ordered", "2.5", nullptr, "-a"};
  for (int round = 0; round < 3000; ++round) {
    const int argc = static_cast<int>(random() % 8);
    std::vector<const char*> argv(static_cast<size_t>(argc) + 1, nullptr);
    for (int i = 0; i < argc; ++i) argv[i] = words[random() % words.size()];
    const BCmdLine cmd(argc, argv.data());
    (void)cmd.hasFlag("-a");
    (void)cmd.getStringOr("-b", "d");
    (void)cmd.getInt("-a", 0);
    (void)cmd.getFloat("-b", 0.0f);
    (void)getIntOptions(cmd, "-col", 3, 0);
    const int n = static_cast<int>(random() % 10) - 2;
    const std::string text = thrownText([&] { (void)cmd.getArg(n); });
    EXPECT_EQ(text.empty(), n >= 0 && n < argc - 1);
    (void)thrownText([&] { (void)cmd.getArgument("-a"); });
  }
}
