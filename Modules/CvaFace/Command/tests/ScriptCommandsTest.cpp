// Parameters, break points, sections by name, timing, memory logs, file
// locations and the model-fitting creators.
#include "Command/CommandData.h"
#include "Command/CommandParser.h"
#include "Command/CommandStruct.h"
#include "Command/CreateObject.h"
#include "Command/IOObject.h"
#include "Command/ScriptCommands.h"
#include "Command/TimingCommands.h"
#include "CommandTestSupport.h"
#include "FakeKinds.h"

#include "CvaImage/ByteImage.h"
#include "core/CpuInfo.h"
#include "core/Exception.h"
#include "core/FilePath.h"
#include "core/Observable.h"

#include <gtest/gtest.h>

#include <regex>

namespace kqcmd::testing {
namespace {

// Counts notifications in a plain int, which is enough because the notification arrives on the
// thread that runs the break point.
class CountingObserver : public kqutl::Observer {
public:
  void update(kqutl::Observable*) override { ++updates; }
  int updates = 0;
};

// The second mark appears only if @v is already known as 4 when the condition in main is
// evaluated, so the trace shows both the definition and its use.
TEST(ScriptCommands, ExternalParametersAreDefinedWhileParsing) {
  TempDir dir;
  EXPECT_EQ(runScript(dir, "<externalParameters v=\"4\" w=\"5\"/>"
                           "<main><createValue id=\"x\" value=\"1\"/><if condition=\"@v == 4\"><createValue id=\"y\"/></if></main>"),
            "x;y;");
}

// One execute must reach three places: the observer, the log channel and standard error. The line
// on standard error ends with a newline, the logged message does not.
TEST(ScriptCommands, BreakPointNotifiesWritesAndContinues) {
  CommandData data;
  CountingObserver observer;
  data.addObserver(&observer);
  BreakPoint breakPoint(&data);
  Attributes attributes{{"message", "here"}, {"continue", "true"}, {"writeLog", "true"}};
  breakPoint.init(attributes.get());
  EXPECT_EQ(data.nErrors(), 0u);
  ChannelRecorder log(kqntc::log);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(breakPoint.execute(), 1.0f);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "breakPoint : here\n");
  EXPECT_EQ(observer.updates, 1);
  EXPECT_EQ(log.messages(), std::vector<std::string>{"breakPoint : here"});
  // The observer is destroyed before the registry, as it was declared later, so it has to be taken
  // off the list while both still exist.
  data.deleteObserver(&observer);

  // An unreadable truth value is reported and replaced by the default. That message ends without a
  // line break, so the next complaint follows on the same line.
  BreakPoint bad(&data);
  Attributes badAttributes{{"continue", "yes"}, {"colour", "red"}};
  bad.init(badAttributes.get());
  EXPECT_EQ(data.getErrorString(), "BreakPoint::init(...)\n\terror message    :\nerror parsing bool value string 'yes', "
                                   "using default (false).\tunknown parameter: colour\n");
}

// The script parses without trouble and fails when it is run. The failed run leaves no mark, which
// is why the trace further down holds just "o;" from the section that ExecuteCommand starts by
// name.
TEST(ScriptCommands, ExecuteTagAlwaysFailsAndExecuteCommandRunsASection) {
  TempDir dir;
  registerMarkCommand();
  const std::string path = dir.write(
      "s.xml", "<?xml version=\"1.0\"?><s><main><executeTag tag=\"other\"/></main>"
               "<other><createValue id=\"o\"/></other></s>");
  CommandParser parser(970);
  parser.parseXmlFile(path);
  EXPECT_NE(thrownText([&] { parser.executeMain(); }).find("ExecuteTag::execute(): call execute (parentNode)"),
            std::string::npos);
  ExecuteTag tag(parser.getData());
  EXPECT_EQ(thrownText([&] { tag.execute(&tag); }, true),
            "ExecuteTag::execute(parentNode) :: parent must be an imageLoop object");

  // Takes the parser's state besides the registry, since the sections are found there by their
  // name.
  ExecuteCommand run(parser.getData(), parser.state());
  Attributes attributes{{"tag", "other"}};
  run.init(attributes.get());
  EXPECT_EQ(run.execute(), 1.0f);
  EXPECT_EQ(trace(*parser.getData()), "o;");
  // A section name that does not exist is reported by execute, when the name is looked up.
  ExecuteCommand missing(parser.getData(), parser.state());
  Attributes none{{"tag", "nothing"}};
  missing.init(none.get());
  EXPECT_EQ(thrownText([&] { missing.execute(); }, true),
            "ExecuteCommand::execute(): tag with name : nothing not specified.");
}

// Reads the number that follows the mark and stops at the first character that does not belong to
// it. The mark must occur in the text.
double numberAfter(const std::string& textA, const std::string& markA) {
  return std::atof(textA.substr(textA.find(markA) + markA.size()).c_str());
}

// The recorder is declared outside the inner block because the summary is logged when the timer is
// destroyed: two messages exist inside the block and a third after it.
TEST(ScriptCommands, PerfCountLogsEachRunTheAverageAndASummary) {
  registerMarkCommand();
  CommandData data;
  ChannelRecorder log(kqntc::log);
  {
    PerfCount timer(&data);
    Attributes attributes{{"comment", "c"}, {"message", "label"}};
    timer.init(attributes.get());
    auto* child = new MarkCommand(&data);
    Attributes sleep{{"id", "s"}, {"sleepMs", "20"}};
    child->init(sleep.get());
    timer.addChild(child);
    timer.execute();
    timer.execute();
    EXPECT_EQ(timer.calls(), 2u);
    ASSERT_EQ(log.messages().size(), 2u);
    const double first = numberAfter(log.messages()[0], "label : ");
    const double second = numberAfter(log.messages()[1], "label : ");
    // The child sleeps for 20 ms; the limit sits 1 ms lower to allow for clock and rounding
    // differences. No upper limit is set, as a busy machine may take longer.
    EXPECT_GE(first, 0.019);
    // After one run the average equals that run, after two it is half their sum. The tolerance
    // covers the rounding of the printed figures.
    EXPECT_NEAR(numberAfter(log.messages()[0], ".. average : "), first, 1e-5);
    EXPECT_NEAR(numberAfter(log.messages()[1], ".. average : "), (first + second) / 2, 1e-5);
    EXPECT_TRUE(std::regex_match(log.messages()[1], std::regex("label : [0-9.e-]+ s \\.\\. average : [0-9.e-]+ s ")))
        << log.messages()[1];
  }
  ASSERT_EQ(log.messages().size(), 3u);
  EXPECT_TRUE(std::regex_match(log.messages()[2], std::regex("labelaverage Time : [0-9.e-]+ s -- Called 2 times\\.")))
      << log.messages()[2];
  { PerfCount idle(&data); }
  // A timer that never ran reports an average of 0 instead of dividing by its zero calls.
  EXPECT_EQ(log.messages()[3], "average Time : 0 s -- Called 0 times.");
}

TEST(ScriptCommands, MemoryWritesPlotScriptLogAndDataLines) {
  TempDir dir;
  CommandData data;
  data.addImage("img", new wtimg::ByteImage(2, 2, 1, 0, 1, nullptr, wtimg::unitNone, 0, 0), "in/face.png", nullptr, 0, 0);
  const std::string log = dir.file("mem.log");
  MemoryCmd memory(&data);
  Attributes attributes{{"comment", "step"}, {"logFile", log}, {"imageId", "img"}};
  memory.init(attributes.get());
  EXPECT_EQ(data.nErrors(), 0u);
  const std::string base = dir.file("mem");
  // Checked before the first execute, so the plot script is written by init. Its name and that of
  // the data file come from the log file with the extension replaced.
  EXPECT_EQ(readFile(base + ".gnu"),
            "set terminal png color\nset output \"" + base + ".png\"\nset xlabel \"time\"\n"
            "set ylabel \"memory in blocks\"\nset mxtics 4\nset mytics 4\nset grid xtics ytics mxtics mytics\n"
            "set title \"Memory monitoring (step)\"\nset nokey\nplot \"" + base + ".dat\" w l\n");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(memory.execute(), 1.0f);
  const std::string dataLines = readFile(base + ".dat");
  // The first column numbers the runs from 1. The second is the memory use, which differs between
  // runs, so just its form is checked.
  EXPECT_TRUE(std::regex_match(dataLines, std::regex("1 [0-9]+\n2 [0-9]+\n3 [0-9]+\n"))) << dataLines;
  EXPECT_TRUE(std::regex_search(readFile(log), std::regex("^step, face.png, [0-9]+\n"))) << readFile(log);

  ChannelRecorder errors(kqntc::error);
  MemoryCmd unknownImage(&data);
  Attributes unknown{{"comment", "u"}, {"logFile", dir.file("u.log")}, {"imageId", "none"}};
  unknownImage.init(unknown.get());
  // An unknown image does not fail the command: the cause goes to the error channel and execute
  // still returns 1. The comment is written before the lookup, so the log line stops after "u, ".
  EXPECT_EQ(unknownImage.execute(), 1.0f);
  EXPECT_EQ(errors.count("MemoryCmd::execute() : \n\nkqxcp::Exception caught!\n\n"), 1u);
  EXPECT_EQ(readFile(dir.file("u.log")), "u, ");

  MemoryCmd noFolder(&data);
  Attributes missing{{"comment", "m"}, {"logFile", dir.file("no/such/m.log")}};
  noFolder.init(missing.get());
  // A log file that cannot be opened gives the result 0 and one message on the error channel,
  // without an exception.
  EXPECT_EQ(noFolder.execute(), 0.0f);
  EXPECT_EQ(errors.count("Cannot open file for memory log" + dir.file("no/such/m.log")), 1u);

  MemoryCmd noComment(&data);
  Attributes onlyLog{{"logFile", dir.file("n.log")}, {"size", "1"}};
  noComment.init(onlyLog.get());
  // The whole collected text is compared, so this also shows that the three commands before it
  // added no complaint of their own during init.
  EXPECT_EQ(data.getErrorString(), "MemoryCmd::init(...)\n\terror message    :\n\tunknown parameter: size\n"
                                   "\tParameter 'comment' not specified.\n");
}

// The object only works out a file path for others, so init does the work, including making the
// folder, and calling execute is an error.
TEST(ScriptCommands, FileLocationObject) {
  TempDir dir;
  CommandData data;
  data.getResultPath()->setBasePath(dir.path().string());
  IOObject relative(&data);
  Attributes attributes{{"relativePath", "out/sub"}, {"filename", "m"}};
  relative.init(attributes.get());
  EXPECT_EQ(data.nErrors(), 0u);
  EXPECT_EQ(relative.filePath(), dir.path().string() + "/out/sub/m");
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("out/sub")));
  EXPECT_TRUE(relative.handlesAttribute("byImageId"));
  EXPECT_FALSE(relative.handlesAttribute("matrixId"));
  EXPECT_EQ(thrownText([&] { relative.execute(); }, true), "wrong usage: execute should not be called");

  auto* named = new wtimg::ByteImage(2, 2, 1, 0, 77, nullptr, wtimg::unitNone, 0, 0);
  data.addImage("named", named, "some/dir/face.v1.png", nullptr, 0, 0);
  data.addImage("bare", new wtimg::ByteImage(2, 2, 1, 0, 78, nullptr, wtimg::unitNone, 0, 0), nullptr, nullptr, 0, 0);
  IOObject byImage(&data);
  Attributes image{{"completePath", dir.file("c")}, {"byImageId", "named"}};
  byImage.init(image.get());
  // Only the last extension is cut, so face.v1.png gives face.v1. An image without a name gives
  // its id instead, as with 78 below.
  EXPECT_EQ(byImage.filePath(), dir.file("c") + "/face.v1");
  IOObject byId(&data);
  Attributes bare{{"completePath", dir.file("c")}, {"byImageId", "bare"}};
  byId.init(bare.get());
  EXPECT_EQ(byId.filePath(), dir.file("c") + "/78");

  IOObject both(&data);
  Attributes twice{{"completePath", dir.file("c")}, {"relativePath", "r"}};
  both.init(twice.get());
  EXPECT_EQ(data.getErrorString(), "SaveMatrix::init(...)\n\terror message    :\n\tspecify either completePath or "
                                   "relativePath.\n\tneither byImageId nor filenameM specified.\n");
}

// Model-fitting engines that fail to load on the n-th engine.
int failLoadAt = -1;
// Counts model loads over all engines since it was last reset; the load whose number, counted from
// 0, equals failLoadAt throws.
int loads = 0;

// Registers support for one engine type alone. The 3d command therefore finds none, which the test
// below relies on for its "not available" text.
void registerFakeFitting() {
  FittingSupport<wtilm::ILMatch> support;
  support.make = [] { return Owned<wtilm::ILMatch>(new wtilm::ILMatch); };
  support.loadModel = [](wtilm::ILMatch& engineA, const std::string& fileA) {
    if (loads++ == failLoadAt) throw kqxcp::Exception(("cannot read model " + fileA).c_str(), "f", 1, "load", "", 0);
    engineA.model = fileA;
  };
  registerFittingSupport(support);
}

// With 4 processors, requests from 1 to 5 are taken as they are. Zero, negative numbers and
// anything from 6 up fall back to 4, so a request that is too large is not cut to the limit of 5.
TEST(CreateIlmCmd, EngineCountFollowsTheRequestUpToOneMoreThanTheProcessors) {
  EXPECT_EQ(CreateFittingEngines::engineCount(0, 4), 4u);
  EXPECT_EQ(CreateFittingEngines::engineCount(-2, 4), 4u);
  EXPECT_EQ(CreateFittingEngines::engineCount(2, 4), 2u);
  EXPECT_EQ(CreateFittingEngines::engineCount(5, 4), 5u);
  EXPECT_EQ(CreateFittingEngines::engineCount(6, 4), 4u);
}

TEST(CreateIlmCmd, RegistersOneCompleteSetOrNone) {
  registerFakeFitting();
  CommandData data;
  CreateIlmCmd create(&data);
  Attributes attributes{{"id", "fit"}, {"modelFilename", "/models/m.ilm"}, {"maxNumOfThreads", "2"}};
  create.init(attributes.get());
  ASSERT_EQ(data.nErrors(), 0u);
  failLoadAt = -1;
  create.execute();
  // The second run replaces the first set under the same id. The live count of 2 rather than 4
  // shows that the earlier engines were freed.
  create.execute();
  EXPECT_EQ(data.getIlmCmdById("fit").size(), 2u);
  EXPECT_EQ(data.getIlmCmdById("fit")[1]->model, "/models/m.ilm");
  EXPECT_EQ(LiveCount::of("ilm"), 2);

  // The earlier runs have already counted loads, so the counter is reset. With the failure set to
  // 1, the first engine loads its model and the second throws, which leaves a partial set to clean
  // up.
  loads = 0;
  failLoadAt = 1;
  const std::string text = thrownText([&] { create.execute(); }, true);
  EXPECT_EQ(text.rfind("\nCreateIlmCmd::execute() : Load ILM Modelcannot read model /models/m.ilm", 0), 0u) << text;
  EXPECT_EQ(LiveCount::of("ilm"), 0) << "the partial set is freed and the old one was destroyed first";
  // After the failure the id is unknown: neither the old set nor the partial one can be fetched.
  EXPECT_THROW(data.getIlmCmdById("fit"), kqxcp::Exception);

  CreateIlm3dCmd create3d(&data);
  create3d.init(attributes.get());
  EXPECT_EQ(thrownText([&] { create3d.execute(); }, true),
            "\nCreateIlm3dCmd::execute() : Create ILMthe model-fitting engine is not available");

  CreateIlmCmd empty(&data);
  Attributes none{{"threads", "1"}};
  empty.init(none.get());
  EXPECT_EQ(data.getErrorString(), "CreateIlmCmd::init(...)\n\terror message    :\n\tunknown parameter: threads\n"
                                   "\tmodelFilename unspecified\tid unspecified");
}

}  // namespace
}  // namespace kqcmd::testing
