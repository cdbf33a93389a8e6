// if, when, choose and otherwise, run from scripts; the tag table.
#include "Command/CommandData.h"
#include "Command/CommandFactory.h"
#include "Command/CommandParser.h"
#include "Command/Conditionals.h"
#include "Command/CommandStruct.h"
#include "CommandTestSupport.h"

#include "core/Exception.h"

#include <gtest/gtest.h>

#include <cmath>

namespace kqcmd::testing {
namespace {

class ConditionalsTest : public ::testing::Test {
protected:
  std::string run(const std::string& bodyA) { return runScript(dirM, bodyA); }
  std::string failure(const std::string& bodyA) {
    return thrownText([&] { run(bodyA); });
  }
  TempDir dirM;
};

TEST_F(ConditionalsTest, ConditionComparesRegisteredValues) {
  const std::string values = "<createValue id=\"a\" value=\"2\"/><createValue id=\"b\" value=\"1\"/>";
  EXPECT_EQ(run("<main>" + values + "<if condition=\"#a &gt; #b\"><createValue id=\"yes\"/></if></main>"), "a;b;yes;");
  EXPECT_EQ(run("<main>" + values + "<if condition=\"#a &gt; #a\"><createValue id=\"yes\"/></if></main>"), "a;b;");
  EXPECT_EQ(run("<externalParameters n=\"3\"/><main>" + values +
                "<if condition=\"@n &gt;= 3\"><createValue id=\"yes\"/></if></main>"),
            "a;b;yes;");
}

TEST_F(ConditionalsTest, KeywordValuesTestTheFirstChildsResultOnce) {
  struct Case {
    std::string keywords;
    std::string firstResult;
    std::string trace;
  };
  const Case cases[] = {
      {"greater=\"0.5\"", "1", "first;rest;"},  {"greater=\"0.5\"", "0", "first;"},
      {"greater=\"1\" smaller=\"3\"", "2", "first;rest;"}, {"smaller=\"3\" greater=\"1\"", "1", "first;"},
      {"greater=\"1\" smaller=\"3\"", "3", "first;"},      {"equal=\"4\"", "4", "first;rest;"},
      {"smaller=\"0\"", "-1", "first;rest;"},              {"greater=\"1\" other=\"x\"", "2", "first;rest;"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run("<main><if " + c.keywords + "><createValue id=\"first\" result=\"" + c.firstResult +
                  "\"/><createValue id=\"rest\"/></if></main>"),
              c.trace)
        << c.keywords << " first " << c.firstResult;
  }
  EXPECT_EQ(run("<main><if greater=\"1\"/><createValue id=\"after\"/></main>"), "after;");
}

TEST_F(ConditionalsTest, BadTestsAreInitErrors) {
  EXPECT_NE(failure("<main><if condition=\"#a  &gt; 1\"/></main>").find("If::init(...) \n\t error message    :\ninvalid condition"),
            std::string::npos);
  EXPECT_NE(failure("<main><if condition=\"1 =&gt; 2\"/></main>").find("\tinvalid operator specified.\n"),
            std::string::npos);
  EXPECT_NE(failure("<main><if condition=\"1 &gt; 2\" greater=\"1\"/></main>")
                .find("\teither use keyword value (mode with 1 operand) or test (mode with 2 operands)\n"),
            std::string::npos);
  EXPECT_NE(failure("<main><when test=\"1 &gt;\"/></main>").find("When::init(...)\n\terror message    :\ninvalid test statement"),
            std::string::npos);
  EXPECT_NE(failure("<main><choose x=\"1\"/><otherwise y=\"2\"/></main>")
                .find("Choose::init(...) \n\t error message    :\n\tunknown parameter: x\nOtherwise::init(...) \n\t "
                      "error message    :\n\tunknown parameter: y\n"),
            std::string::npos);
}

TEST_F(ConditionalsTest, ChooseRunsTheFirstWhenThatHoldsElseOtherwise) {
  const std::string whens = "<createValue id=\"v\" value=\"2\"/><choose>"
                            "<when test=\"#v == 1\"><createValue id=\"w1\"/></when>"
                            "<when test=\"#v == 2\"><createValue id=\"w2\"/></when>"
                            "<when test=\"#v != 1\"><createValue id=\"w3\"/></when>";
  EXPECT_EQ(run("<main>" + whens + "<otherwise><createValue id=\"o\"/></otherwise></choose></main>"), "v;w2;");
  EXPECT_EQ(run("<main><createValue id=\"v\" value=\"5\"/><choose><when test=\"#v == 1\"><createValue id=\"w\"/>"
                "</when><otherwise><createValue id=\"o\"/></otherwise></choose></main>"),
            "v;o;");
  EXPECT_EQ(run("<main><choose/><createValue id=\"after\"/></main>"), "after;");
}

TEST_F(ConditionalsTest, ChooseRefusesChildrenOfOtherKinds) {
  EXPECT_NE(failure("<main><choose><when test=\"1 == 1\"/><if greater=\"1\"/><otherwise/></choose></main>")
                .find("Child 1 is not a When command"),
            std::string::npos);
  EXPECT_NE(failure("<main><choose><when test=\"1 == 2\"/><when test=\"1 == 2\"/><if greater=\"1\"/></choose></main>")
                .find("Child 2 is not a When or a Otherwise command"),
            std::string::npos);
}

TEST_F(ConditionalsTest, RunTimeFailuresAreWrappedByEachForm) {
  ChannelRecorder errors(kqntc::error);
  const std::string when = failure("<main><choose><when test=\"@missing == 1\"/></choose></main>");
  EXPECT_NE(when.find("\n When::execute() : kqxcp exc caught:CommandData::checkEnvironment(...)\nExternal parameter "
                      "not found : missing"),
            std::string::npos)
      << when;
  EXPECT_NE(when.find("\t Couldn't convert left part of condition to float value"), std::string::npos);
  EXPECT_EQ(errors.count("\nkqxcp::Exception caught :\n"), 1u) << "choose writes what it passes on";

  const std::string right = failure("<main><if condition=\"1 == #none\"/></main>");
  EXPECT_NE(right.find("kqxcp exc caught:"), std::string::npos);
  EXPECT_NE(right.find("\t Couldn't convert right part of condition to float value"), std::string::npos);

  const std::string otherwise = failure("<main><choose><otherwise><createValue id=\"x\" fail=\"int\"/></otherwise></choose></main>");
  EXPECT_NE(otherwise.find("\n Otherwise::execute() : \nint exception caught in CommandTree :\n"), std::string::npos)
      << otherwise;
}

TEST_F(ConditionalsTest, WhenWithoutTestIsFalseAndWarnsEachRun) {
  CommandData data;
  When when(&data);
  Attributes none{};
  when.init(none.get());
  ChannelRecorder warnings(kqntc::warning);
  EXPECT_EQ(when.execute(), 0.0f);
  EXPECT_EQ(when.execute(), 0.0f);
  EXPECT_EQ(warnings.count("invalid test condition"), 2u);
}

TEST_F(ConditionalsTest, NotANumberFailsEveryComparisonButNotEqual) {
  CommandData data;
  When when(&data);
  const float nan = std::nanf("");
  for (int mode = 0; mode <= 5; ++mode) EXPECT_EQ(when.testOperands(nan, 1.0f, mode), mode == 5) << mode;
  If test(&data);
  EXPECT_EQ(test.type(), 7);
}

TEST(TagTable, EveryTagMakesItsClassAPlaceholderOrAContainer) {
  const std::vector<std::string> tags = knownCommandTags();
  EXPECT_EQ(tags.size(), 143u);
  CommandData data;
  std::set<std::string> built = {"breakPoint", "choose",    "executeTag", "externalParameters", "if",
                                 "memory",     "otherwise", "perfCount",  "when",               "createIlmCmd",
                                 "createIlm3dCmd", "createImage", "createImageFromFile",
                                 "createFeatureArray"};
  // Saving, destroying and setting commands.
  built.insert({"destroyDepthImage", "destroyDepthModel", "destroyDerotation", "destroyEyeFinder",
                "destroyFacialFeaturePoints", "destroyFeatureImage", "destroyGraph", "destroyImage",
                "destroyMatchConstraint", "destroyRenderer", "destroyRoi", "destroySubspaceTrafo", "destroyTransform",
                "saveFacialFeaturePoints", "saveImage", "saveRoi", "setFacialFeaturePoints", "setRoi", "createResultPath",
                "createRoi", "setFaceDataToRoiFactor"});
  const std::set<std::string> containers = {"createWindow", "deactivateDebugCommands", "destroyWindow",
                                            "perform",      "saveWindow",              "showWindow"};
  std::size_t placeholders = 0;
  for (const std::string& tag : tags) {
    if (tag == "deactivateDebugCommands" || tag == "breakPoint" || tag == markTagC) continue;
    std::unique_ptr<Command> command(CommandParser::createCommand(tag.c_str(), &data));
    ASSERT_NE(command, nullptr);
    const bool isContainer = typeid(*command) == typeid(CommandTree);
    if (containers.count(tag) != 0) {
      EXPECT_TRUE(isContainer) << tag;
    } else if (built.count(tag) != 0) {
      EXPECT_FALSE(isContainer) << tag;
      EXPECT_TRUE(commandAvailable(tag)) << tag;
    } else {
      ++placeholders;
      EXPECT_FALSE(commandAvailable(tag)) << tag;
      EXPECT_EQ(thrownText([&] { command->execute(); }, true), "command '" + tag + "' is not available");
    }
  }
  EXPECT_EQ(placeholders, 143u - containers.size() - built.size() - 1u) << "all but the test tag";
  std::unique_ptr<Command> fill(CommandParser::createCommand("fillHolese", &data));
  EXPECT_EQ(thrownText([&] { fill->execute(); }, true), "command 'fillHolese' is not available");
  EXPECT_THROW(registerCommandFactory("fillHoles", nullptr), std::invalid_argument);
}

TEST(TagTable, UnknownTagsAreContainersAndWarnAboveLevelFour) {
  CommandData data;
  ChannelRecorder warnings(kqntc::warning);
  {
    DebugLevel level(4);
    std::unique_ptr<Command>(CommandParser::createCommand("main", &data));
  }
  EXPECT_TRUE(warnings.messages().empty());
  DebugLevel level(5);
  for (const char* tag : {"main", "fillHoles", "If"}) {
    std::unique_ptr<Command> command(CommandParser::createCommand(tag, &data));
    EXPECT_EQ(typeid(*command), typeid(CommandTree)) << tag;
  }
  EXPECT_EQ(warnings.messages(), (std::vector<std::string>{"Unknown XML Tag : main", "Unknown XML Tag : fillHoles",
                                                           "Unknown XML Tag : If"}));
}

TEST(TagTable, DeactivatingDebugCommandsHoldsForTheRestOfTheProcess) {
  // In a process of its own: the switch is never cleared.
  EXPECT_EXIT(
      {
        TempDir dir;
        registerMarkCommand();
        ChannelRecorder warnings(kqntc::warning);
        const std::string path = dir.write(
            "d.xml",
            "<?xml version=\"1.0\"?><s><main><breakPoint continue=\"true\"/><deactivateDebugCommands/>"
            "<breakPoint continue=\"true\"/></main></s>");
        CommandParser parser(960);
        parser.parseXmlFile(path);
        const std::vector<Command*>& main = parser.state()->sections.at("main")->children();
        const bool firstIsBreakPoint = typeid(*main[0]) != typeid(CommandTree);
        const bool lastIsContainer = typeid(*main[2]) == typeid(CommandTree);
        CommandData data;
        std::unique_ptr<Command> later(CommandParser::createCommand("breakPoint", &data));
        const bool laterIsContainer = typeid(*later) == typeid(CommandTree);
        std::exit(firstIsBreakPoint && lastIsContainer && laterIsContainer &&
                          warnings.count("command 'breakPoint' is deactivated") == 2 &&
                          CommandParser::debugCommandsDeactivated()
                      ? 0
                      : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kqcmd::testing
