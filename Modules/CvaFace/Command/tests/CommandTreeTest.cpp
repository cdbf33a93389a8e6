// The command base and the container command: running children, wrapping a
// child's failure once per enclosing section, and the limits on children.
#include "Command/Command.h"
#include "Command/CommandData.h"
#include "CommandTestSupport.h"

#include "core/Exception.h"

#include <gtest/gtest.h>

namespace kqcmd::testing {
namespace {

// Makes a command on the heap, meant for addChild, which takes ownership; a caller that does not
// hand it over must delete it. The attribute array ends with this function, so init has to copy
// its texts. An empty failA matches none of the failure kinds.
Command* mark(CommandData& dataA, const std::string& idA, const std::string& failA = "") {
  auto* command = new MarkCommand(&dataA);
  Attributes attributes{{"id", idA}, {"fail", failA}};
  command->init(attributes.get());
  command->setName(idA);
  return command;
}

// Runs a command that must fail and returns the message. Other exception kinds are not caught, so
// a tree that let a child's int or standard exception through unwrapped would fail the test.
std::string failureOf(Command& commandA) {
  try {
    commandA.execute();
  } catch (const kqxcp::Exception& e) {
    EXPECT_EQ(e.errorCode(), 0xFFFFFFFFu);
    return e.getMessage();
  }
  ADD_FAILURE() << "no exception";
  return std::string();
}

TEST(CommandTree, RunsChildrenInOrderAndReturnsOne) {
  CommandData data;
  CommandTree empty(&data);
  EXPECT_EQ(empty.execute(), 1.0f);
  CommandTree tree(&data);
  tree.addChild(mark(data, "a"));
  tree.addChild(mark(data, "b"));
  EXPECT_EQ(tree.execute(), 1.0f);
  EXPECT_EQ(trace(data), "a;b;");
  EXPECT_EQ(tree.type(), 5);
}

TEST(CommandTree, FailureNamesSectionPositionAndCauseByKind) {
  struct Case {
    std::string fail;
    std::string header;
    std::string detail;
  };
  // What follows the header depends on the kind caught: a kqxcp exception brings its text and
  // place, a standard one its text, an int its number, and an unknown one nothing.
  const Case cases[] = {
      {"kqxcp", "\nkqxcp::Exception caught in CommandTree :\n", "mark b failed\nin kqcmd::Mark[1] @ Mark.cpp(7)\n"},
      {"std", "\nstd::exception caught in CommandTree :\n", "mark b failed\n"},
      {"int", "\nint exception caught in CommandTree :\n", "ErrCode : 42\n"},
      {"other", "\nunknown exception caught in CommandTree :\n", ""},
  };
  for (const Case& c : cases) {
    CommandData data;
    CommandTree tree(&data);
    tree.setName("main");
    tree.addChild(mark(data, "a"));
    tree.addChild(mark(data, "b", c.fail));
    tree.addChild(mark(data, "c"));
    const std::string text = failureOf(tree);
    // The cut needs the full name of the wrapping method, because the first case's detail holds an
    // "\nin " of its own. "2/3 - b" counts from 1: the second of three children failed.
    EXPECT_EQ(text.substr(0, text.find("\nin kqcmd::CommandTree::executeChilds")),
              c.header + "Section : main\nCommand : 2/3 - b\n" + c.detail)
        << c.fail;
    EXPECT_EQ(trace(data), "a;b;") << "later children do not run";
    // The tree stays intact and runs again.
    EXPECT_THROW(tree.execute(), kqxcp::Exception);
  }
}

TEST(CommandTree, NestedSectionsWrapOncePerLevelInnermostLast) {
  CommandData data;
  CommandTree outer(&data);
  outer.setName("outer");
  // On the heap because outer deletes its children; inner must not be deleted here.
  auto* inner = new CommandTree(&data);
  inner->setName("inner");
  inner->addChild(mark(data, "x", "kqxcp"));
  outer.addChild(inner);
  const std::string text = failureOf(outer);
  const std::size_t outerHead = text.find("Section : outer\nCommand : 1/1 - inner\n");
  const std::size_t innerHead = text.find("Section : inner\nCommand : 1/1 - x\n");
  ASSERT_NE(outerHead, std::string::npos) << text;
  ASSERT_NE(innerHead, std::string::npos) << text;
  // Each level puts its own header in front of the child's message, so the outer section reads
  // first.
  EXPECT_LT(outerHead, innerHead);
  EXPECT_NE(text.find("mark x failed"), std::string::npos);
}

TEST(CommandTree, DebugLevelSevenAnnouncesEachChildBeforeItRuns) {
  CommandData data;
  CommandTree tree(&data);
  tree.addChild(mark(data, "a"));
  tree.addChild(mark(data, "b"));
  ChannelRecorder debug(kqntc::debug);
  {
    // Level 6 is the highest that stays silent. The braces end the scope and restore the level
    // before the next check.
    DebugLevel level(6);
    tree.execute();
  }
  EXPECT_TRUE(debug.messages().empty());
  {
    DebugLevel level(7);
    tree.execute();
  }
  EXPECT_EQ(debug.messages(), (std::vector<std::string>{"execute : a", "execute : b"}));
}

TEST(Command, ChildrenRefusedByPlainCommandsAndCopiesOnlyWithoutChildren) {
  CommandData data;
  std::unique_ptr<Command> plain(mark(data, "leaf"));
  Command* child = mark(data, "child");
  try {
    // A refused child stays with the caller, which is why it is deleted by hand below.
    plain->addChild(child);
    ADD_FAILURE();
  } catch (const kqxcp::Exception& e) {
    EXPECT_EQ(std::string(e.getMessage()).rfind("Command 'leaf' allows no childs : ", 0), 0u);
  }
  delete child;

  CommandTree tree(&data);
  tree.setName("t");
  EXPECT_THROW(tree.addChild(nullptr), kqxcp::Exception);
  // Copying works while the tree has no children and takes the name along; one child is enough to
  // make it throw.
  CommandTree copyOfEmpty(tree);
  EXPECT_EQ(copyOfEmpty.getName(), "t");
  tree.addChild(mark(data, "a"));
  EXPECT_THROW(CommandTree copy(tree), kqxcp::Exception) << "a copy would delete the children twice";
  // The cast selects the constructor that takes a Command pointer, which refuses every use by
  // throwing.
  EXPECT_THROW(CommandTree obsolete(static_cast<Command*>(&tree)), kqxcp::Exception);
}

}  // namespace
}  // namespace kqcmd::testing
