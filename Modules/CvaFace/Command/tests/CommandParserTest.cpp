// The script parser: trees from plain and enciphered scripts, sections,
// entities, the engine table, and every way a parse fails.
#include "Command/CommandData.h"
#include "Command/CommandParser.h"
#include "Command/CommandStruct.h"
#include "Command/EngineServices.h"
#include "CommandTestSupport.h"
#include "Command/ScriptKey.h"

#include "core/Blowfish.h"
#include "core/Exception.h"

#include <gtest/gtest.h>

#include <regex>
#include <unistd.h>

namespace kqcmd::testing {
namespace {

// Going through unsigned char keeps bytes from 0x80 up from turning into negative table indexes:
// 0xEF gives 14 and 15, so "ef". The digits are lowercase because the result is compared with what
// Python's hex() prints.
std::string hexOf(const std::string& bytesA) {
  static const char* digitsC = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : bytesA) {
    hex += digitsC[c >> 4];
    hex += digitsC[c & 15];
  }
  return hex;
}

// Returns the message of the exception the parse must throw. A parse that succeeds is recorded as
// a failure without ending the test, and the empty string returned then fails the caller's own
// text checks too.
std::string parseFailure(CommandParser& parserA, const std::string& pathA) {
  try {
    parserA.parseXmlFile(pathA);
  } catch (const kqxcp::Exception& e) {
    EXPECT_EQ(e.errorCode(), 0xFFFFFFFFu);
    return e.getMessage();
  }
  ADD_FAILURE() << "parse of " << pathA << " did not fail";
  return std::string();
}

// A script of every control form: sections, nesting, an entity, if, choose.
const char* const scriptC =
    "<?xml version=\"1.0\"?>\n"
    "<!DOCTYPE script [ <!ENTITY part SYSTEM \"parts/part.ent\"> ]>\n"
    "<script>\n"
    "  <externalParameters limit=\"2\"/>\n"
    "  <main>\n"
    "    <createValue id=\"m1\" value=\"3\"/>\n"
    "    <group><createValue id=\"m2\"/></group>\n"
    "    &part;\n"
    "    <if condition=\"#m1 &gt; @limit\"><createValue id=\"big\"/></if>\n"
    "    <choose>\n"
    "      <when test=\"#m1 &lt; 1\"><createValue id=\"w1\"/></when>\n"
    "      <when test=\"#m1 == 3\"><createValue id=\"w2\"/></when>\n"
    "      <otherwise><createValue id=\"o\"/></otherwise>\n"
    "    </choose>\n"
    "  </main>\n"
    "  <main><createValue id=\"second\"/></main>\n"
    "  <startEngine><createValue id=\"start\"/></startEngine>\n"
    "</script>\n";
// The entity file holds a bare element without a root of its own, because its content is put in
// place of the reference inside main.
const char* const partC = "<createValue id=\"fromEntity\"/>\n";
// The order a run of the first main must leave: m1 is 3 and the limit 2, so the if runs "big"; 3 <
// 1 is false and 3 == 3 true, so choose runs "w2" and skips "o". The mark from the entity comes
// between "m2" and "big", where the reference stands.
const char* const runTraceC = "m1;m2;fromEntity;big;w2;";

class CommandParserTest : public ::testing::Test {
protected:
  // The scripts use the tag of the mark command, so its factory has to be registered before a test
  // parses anything.
  void SetUp() override { registerMarkCommand(); }
  TempDir dirM;
};

TEST_F(CommandParserTest, PlainScriptBuildsSectionsAndRunsThem) {
  const std::string path = dirM.write("script.xml", scriptC);
  dirM.write("parts/part.ent", partC);
  // The tests use different ids because parsers of one id share a registry while one of them
  // lives, and with it the trace buffer.
  CommandParser parser(901);
  parser.parseXmlFile(path);
  // One entry on the stack is the root itself. Together with depth 0 it shows that every element
  // opened by the parse was closed again.
  EXPECT_EQ(parser.state()->elementStack.size(), 1u);
  EXPECT_EQ(parser.state()->depth, 0);
  EXPECT_EQ(parser.getXmlFile(), scriptC);
  // The root's single child is the script element. Its four children are externalParameters, the
  // two main sections and startEngine; group, if and choose lie deeper, below main.
  ASSERT_EQ(parser.state()->root()->children().size(), 1u);
  EXPECT_EQ(parser.state()->root()->children()[0]->children().size(), 4u) << "both sections named main stay";
  // This runs the startEngine section alone. The trace buffer is not cleared between runs, so the
  // check after main expects "start;" in front of main's marks.
  parser.startUpEngine();
  EXPECT_EQ(trace(*parser.getData()), "start;");
  EXPECT_TRUE(parser.executeTag("main", true));
  EXPECT_EQ(trace(*parser.getData()), std::string("start;") + runTraceC) << "only the first main runs";
  // The second argument decides what a missing section means: false gives a plain false, true
  // makes it an exception.
  EXPECT_FALSE(parser.executeTag("absent", false));
  try {
    parser.executeTag("absent", true);
    ADD_FAILURE();
  } catch (const kqxcp::Exception& e) {
    // rfind with position 0 can match at the very start and nowhere else, so a result of 0 means
    // the message begins with this text.
    EXPECT_EQ(std::string(e.getMessage()).rfind("tag with name : absent not specified.", 0), 0u);
  }
}

TEST_F(CommandParserTest, EncipheredScriptMatchesPythonBlowfishAndRunsTheSame) {
  if (!pythonHas("cryptography")) GTEST_SKIP() << "python3-cryptography is not installed";
  dirM.write("parts/part.ent", partC);
  const std::string plain = dirM.write("script.xml", scriptC);
  // The cipher is written beside the input under the same name with the ending .dat; nothing is
  // returned, so the test reads that file.
  CommandParser::encrypt(plain);
  const std::string cipher = readFile(dirM.file("script.dat"));
  EXPECT_EQ(cipher.size() % 8, 0u);
  // Python enciphers the same text with the same key as an outside reference. Both travel as hex
  // so that one space can part them whatever bytes they hold. The zero padding fills the last
  // block: for 13 bytes, -13 % 8 adds 3, and for a multiple of 8 it adds none.
  const std::string python =
      "import sys, warnings\n"
      "warnings.simplefilter('ignore')\n"
      "from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes\n"
      "key, text = sys.stdin.read().split(' ')\n"
      "data = bytes.fromhex(text)\n"
      "data += b'\\0' * (-len(data) % 8)\n"
      "e = Cipher(algorithms.Blowfish(bytes.fromhex(key)), modes.ECB()).encryptor()\n"
      "print((e.update(data) + e.finalize()).hex(), end='')\n";
  EXPECT_EQ(runPython(python, hexOf(scriptKey()) + " " + hexOf(scriptC)), hexOf(cipher));

  CommandParser parser(902);
  parser.parseXmlFile(dirM.file("script.dat"));
  EXPECT_EQ(parser.getXmlFile(), scriptC) << "padding cut at the first zero of the last block";
  parser.executeMain();
  EXPECT_EQ(trace(*parser.getData()), runTraceC);
}

TEST_F(CommandParserTest, EncryptReadsCrLfAsLfAndWritesNothingForBadPaths) {
  std::string crlf = scriptC;
  // Inserting the carriage return at the newline's position pushes the newline to at + 1. The
  // search must go on from at + 2, since from at + 1 it would find the same newline again and
  // never end.
  for (std::size_t at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2)) crlf.insert(at, "\r");
  CommandParser::encrypt(dirM.write("lf.xml", scriptC));
  CommandParser::encrypt(dirM.write("crlf.xml", crlf));
  EXPECT_EQ(readFile(dirM.file("crlf.dat")), readFile(dirM.file("lf.dat")));

  // The input has to be read before the output is created, or a failed call would leave an empty
  // missing.dat behind.
  EXPECT_THROW(CommandParser::encrypt(dirM.file("missing.xml")), kqxcp::Exception);
  EXPECT_FALSE(std::filesystem::exists(dirM.file("missing.dat")));
  // The one dot in this name belongs to the folder, not to the file. Cutting the path at its last
  // dot would write to a file named after "dir" outside the folder, so such a path must be
  // refused. The single entry counted below is the script itself.
  const std::string noDot = dirM.write("dir.v2/script", scriptC);
  EXPECT_THROW(CommandParser::encrypt(noDot), kqxcp::Exception);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dirM.file("dir.v2")), {}), 1)
      << "nothing written beside it";
}

// One broken script with a piece of text its failure message must contain. The expected text may
// stand anywhere in the message; the start of the message is checked separately.
struct FailureCase {
  const char* name;
  std::string script;  // written as script.xml; empty: no file at all
  std::string expected;
};

TEST_F(CommandParserTest, FailuresReportTheirCauseAndLeaveNoTree) {
  // The element in this entity is left open, so the parse error arises inside the entity and must
  // be reported with the entity's file name.
  dirM.write("bad.ent", "<createValue id=\"x\">");
  // A chain of entities, each including the next, deeper than the bound.
  std::string chain = "<!DOCTYPE a [";
  // e0.ent refers to e1, e1.ent to e2 and so on up to e19.ent, which names the undeclared e20. The
  // bound of 16 stops the parse before that last reference is reached, so the nesting error is the
  // one reported.
  for (int i = 0; i < 20; ++i) {
    chain += "<!ENTITY e" + std::to_string(i) + " SYSTEM \"e" + std::to_string(i) + ".ent\">";
    dirM.write("e" + std::to_string(i) + ".ent", "&e" + std::to_string(i + 1) + ";");
  }
  chain += "]>";
  const std::string head = "<?xml version=\"1.0\"?>\n";
  const FailureCase cases[] = {
      {"missing file", "", "cannot open file : "},
      {"XML error", head + "<a><b></a>", "XML_STATUS_ERROR: mismatched tag at line 2 at Column 8"},
      {"unclosed script", head + "<a><main><createValue id=\"x\"/>", "XML_STATUS_ERROR: no element found at line 2"},
      {"short file", "<?xml", "XML_STATUS_ERROR: "},
      {"byte order mark", "\xEF\xBB\xBF" + head + "<a/>", "string to decrypt is NOT a multiple of 8! Decryption aborted!"},
      {"init errors, all of them",
       head + "<a><memory logFile=\"" + dirM.file("x.log") + "\"/><when bogus=\"1\" test=\"1 =? 2\"/></a>",
       "MemoryCmd::init(...)\n\terror message    :\n\tParameter 'comment' not specified.\n"
       "When::init(...)\n\terror message    :\n\tunknown parameter: bogus\n\tinvalid operator specified.\n"},
      {"entity not found", head + "<!DOCTYPE a [<!ENTITY e SYSTEM \"none.ent\">]><a>&e;</a>",
       "cannot open external file : "},
      {"XML error in entity", head + "<!DOCTYPE a [<!ENTITY e SYSTEM \"bad.ent\">]><a>&e;</a>",
       "bad.ent XML_STATUS_ERROR: "},
      {"entity nesting", head + chain + "<a>&e0;</a>",
       "external entities nested deeper than 16"},
      {"child of a plain command",
       head + "<a><main><memory comment=\"c\" logFile=\"" + dirM.file("m.log") + "\"><b/></memory></main></a>",
       "Command 'memory' allows no childs : "},
      {"standard exception in init", head + "<a><main><createValue initFail=\"1\"/></main></a>",
       "unknown exc caught."},
      {"script too large", "", "script file too large (more than 67108864 bytes) : "},
      {"parameter redefined", head + "<a><externalParameters p=\"1\"/><externalParameters p=\"2\"/></a>",
       "External parameter: \"p\" already defined with different value."},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    ChannelRecorder errors(kqntc::error);
    // An empty script text stands for a file that does not exist. The case of the large file also
    // starts this way and gets its real path just below.
    std::string path = c.script.empty() ? dirM.file("absent.xml") : dirM.write("script.xml", c.script);
    // 64 << 20 is 67108864, the largest size allowed, so one byte more is the smallest file that
    // must be refused.
    if (std::string(c.name) == "script too large") {
      path = dirM.write("large.xml", "<?xml version=\"1.0\"?>");
      std::filesystem::resize_file(path, (64u << 20) + 1);  // sparse: nothing is written
    }
    CommandParser parser(903);
    const std::string text = parseFailure(parser, path);
    // The mark command's initFail throws a std::runtime_error, which is no kqxcp::Exception. The
    // parser reports it under a different opening text and without the cause.
    const bool foreign = c.expected == "unknown exc caught.";
    EXPECT_EQ(text.rfind(foreign ? "unknown exc caught." : "kqxcp caught: ", 0), 0u) << text;
    EXPECT_NE(text.find(c.expected), std::string::npos) << text;
    // The place in the message includes the revision string, so changing that string in the parser
    // breaks every case here.
    EXPECT_NE(text.find("in kqcmd::CommandParser::parseXmlFile[$Revision: 1.75 $]"), std::string::npos) << text;
    // Several cases break off with elements still open. The stack must be back to the root alone
    // even then, or the next parse would hang its tree below a leftover element.
    EXPECT_EQ(parser.state()->elementStack.size(), 1u);
    EXPECT_TRUE(parser.state()->root()->children().empty()) << "a failed parse's tree is freed";
    EXPECT_FALSE(parser.executeTag("main", false));
  }
}

TEST_F(CommandParserTest, FailedParseWithOpenElementsReportsTheStackOnce) {
  // The recorder is made before the parser and so outlives it; what the parser may still report
  // while being destroyed reaches a live device.
  ChannelRecorder errors(kqntc::error);
  const std::string path =
      dirM.write("script.xml", "<?xml version=\"1.0\"?>\n<a><main><memory comment=\"c\" logFile=\"" +
                                           dirM.file("m.log") + "\"><b/>");
  CommandParser parser(904);
  parseFailure(parser, path);
  // Four entries are open when the child is refused: the root, a, main and memory. The refused b
  // adds none.
  EXPECT_EQ(errors.count("commandStruct::reset() unexpected stack size : maybe your xml file is not well formed 4"),
            1u);
}

TEST_F(CommandParserTest, EmptyFileFailsAndErrorsOfAnEarlierParseAreNotRepeated) {
  // One parser serves all three parses, because the test is about what a failed parse leaves
  // behind for the next one.
  CommandParser parser(905);
  // An empty file counts as a plain script without elements and not as a cipher of length zero,
  // hence the XML error at the very first position.
  const std::string empty = parseFailure(parser, dirM.write("empty.xml", ""));
  EXPECT_NE(empty.find("XML_STATUS_ERROR: no element found at line 1 at Column 0"), std::string::npos) << empty;

  parseFailure(parser, dirM.write("bad.xml", "<?xml version=\"1.0\"?><a><choose x=\"1\"/></a>"));
  // The error stays countable after the failed parse and is dropped when the next parse begins,
  // not when the failure is reported.
  EXPECT_EQ(parser.getData()->nErrors(), 1u);
  parser.parseXmlFile(dirM.write("good.xml", "<?xml version=\"1.0\"?><a><main><createValue id=\"ok\"/></main></a>"));
  EXPECT_EQ(parser.getData()->nErrors(), 0u);
  parser.executeMain();
  EXPECT_EQ(trace(*parser.getData()), "ok;");
}

TEST_F(CommandParserTest, EntityOfAScriptWithoutFolderIsReadFromTheWorkingFolder) {
  dirM.write("part.ent", partC);
  dirM.write("script.xml",
             "<?xml version=\"1.0\"?><!DOCTYPE s [<!ENTITY p SYSTEM \"part.ent\">]><s><main>&p;</main></s>");
  // The working folder belongs to the whole process. It is put back on success and on an exception
  // alike, since other tests would otherwise run in a folder that this test deletes at its end.
  const std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(dirM.path());
  CommandParser parser(906);
  try {
    parser.parseXmlFile("script.xml");
  } catch (...) {
    std::filesystem::current_path(old);
    throw;
  }
  std::filesystem::current_path(old);
  // The run comes after the folder is restored, so it also shows that the entity was read during
  // the parse and is not looked up again.
  parser.executeMain();
  EXPECT_EQ(trace(*parser.getData()), "fromEntity;");
}

TEST_F(CommandParserTest, ParsersOfOneIdShareARegistryWhileOneLives) {
  // Held by pointer so that the test can end the two parsers one at a time.
  auto first = std::make_unique<CommandParser>(907);
  auto second = std::make_unique<CommandParser>(907);
  CommandParser other(908);
  EXPECT_EQ(first->getData(), second->getData());
  EXPECT_NE(first->getData(), other.getData());
  first->getData()->addFloat("kept", 1.0);
  // The second parser still holds the registry, so the value must survive the end of the parser
  // through which it was stored.
  first.reset();
  EXPECT_FLOAT_EQ(second->getData()->getFloatById("kept"), 1.0f);
  second.reset();
  CommandParser fresh(907);
  EXPECT_THROW(fresh.getData()->getFloatById("kept"), kqxcp::Exception) << "the last parser took the registry along";
}

TEST_F(CommandParserTest, NullTagIsRefusedOnTheErrorChannel) {
  ChannelRecorder errors(kqntc::error);
  CommandData data;
  try {
    CommandParser::createCommand(nullptr, &data);
    ADD_FAILURE();
  } catch (const kqxcp::Exception& e) {
    EXPECT_EQ(std::string(e.getMessage()).rfind("tag name is null!\nin kqcmd::CommandParser::createCommand", 0), 0u);
  }
  // The channel gets the bare text, while the exception adds the place after a line break.
  EXPECT_EQ(errors.messages(), std::vector<std::string>{"tag name is null!"});
}

// Broken scripts: our parse reports what pyexpat reports for the same bytes.
TEST_F(CommandParserTest, BrokenScriptsFailWithPyexpatsTextLineAndColumn) {
  if (!pythonHas("pyexpat")) GTEST_SKIP() << "python3 with pyexpat is not installed";
  const std::string head = "<?xml version=\"1.0\"?>";
  // The XML header in front keeps every script here from being taken for a cipher. They break in
  // different ways: missing, crossed or surplus tags, bad attributes, undefined and self-referring
  // entities, control and non-UTF-8 bytes, and CR LF line ends.
  const std::vector<std::string> scripts = {
      head,
      head + "\n<a>",
      head + "\n<a><b></a>",
      head + "\n<a>\n<b x=\"1\" x=\"2\"/></a>",
      head + "<a></a><b/>",
      head + "<a x=1/>",
      head + "<a>&undefined;</a>",
      head + "<a><</a>",
      head + "\n\n<a>\n  <b>\n</a>",
      head + "<a>\x01</a>",
      head + "<a>\n<b>\n</b>\n</c>",
      head + "<a><![CDATA[x</a>",
      head + "<a><!-- x </a>",
      head + "<a>\xff\xfe</a>",
      head + "<a b=\"<\"/>",
      head + "<!DOCTYPE a [<!ENTITY e \"&e;\">]><a>&e;</a>",
      head + "<a><?xml version=\"1.0\"?></a>",
      head + "<1a/>",
      head + "<a>text</a",
      head + "\r\n<a>\r\n<b>\r\n</a>",
  };
  std::string input;
  // Hex keeps the line breaks and odd bytes inside a script from splitting the input. Each script
  // fills one line, so the answers come back in the same order.
  for (const std::string& s : scripts) input += hexOf(s) + "\n";
  const std::string python =
      "import sys, pyexpat\n"
      "for line in sys.stdin.read().split():\n"
      "    p = pyexpat.ParserCreate()\n"
      "    p.SetParamEntityParsing(pyexpat.XML_PARAM_ENTITY_PARSING_ALWAYS)\n"
      "    try:\n"
      "        p.Parse(bytes.fromhex(line), True)\n"
      "        print('ok')\n"
      "    except pyexpat.ExpatError as e:\n"
      "        print('%s|%d|%d' % (pyexpat.ErrorString(e.code), e.lineno, e.offset))\n";
  // Python prints one line per script, read in step with the loop below. An "ok" can match none of
  // our results, so a script that pyexpat accepts would show up as a difference.
  std::istringstream expected(runPython(python, input));
  const std::regex ours("XML_STATUS_ERROR: (.*) at line (\\d+) at Column (\\d+)");
  for (const std::string& script : scripts) {
    std::string want;
    std::getline(expected, want);
    CommandParser parser(909);
    const std::string text = parseFailure(parser, dirM.write("broken.xml", script));
    std::smatch m;
    // This has to be an ASSERT: without a match the groups used next hold nothing to compare.
    ASSERT_TRUE(std::regex_search(text, m, ours)) << text;
    EXPECT_EQ(m[1].str() + "|" + m[2].str() + "|" + m[3].str(), want) << hexOf(script);
  }
}

}  // namespace
}  // namespace kqcmd::testing

namespace kqcmd::testing {
namespace {

TEST(CommandParserEngines, ParserWithoutRegistryFailsInGetDataAndParse) {
  MatcherSupport failing;
  // The matcher factory throws while the parser builds its registry. The constructor must swallow
  // that, so the loss shows first when the registry is asked for.
  failing.make = []() -> Owned<kqegm::EGMatch> { throw kqxcp::Exception("no matcher", "f", 1, "make", "", 0); };
  registerMatcherSupport(failing);
  CommandParser parser(999);
  // The default support is put back at once, before any check, so that the later parser and other
  // tests do not meet the throwing factory.
  registerMatcherSupport(MatcherSupport{});
  EXPECT_EQ(thrownText([&] { parser.getData(); }, true), "CommandData does not exist for key 999");
  TempDir dir;
  EXPECT_EQ(thrownText([&] { parser.parseXmlFile(dir.write("s.xml", "<?xml version=\"1.0\"?><s/>")); }, true),
            "kqxcp caught: CommandData does not exist for key 999");
  // The first parser of this id still lives here, so a failed attempt must not block the id for
  // those that follow.
  CommandParser later(999);
  EXPECT_NO_THROW(later.getData()) << "a later parser of the id makes the registry";
}

}  // namespace
}  // namespace kqcmd::testing
