/*
 * Tests the process-wide configuration: where its file is looked for, how plain and enciphered
 * text are read, how values are looked up and converted, and which logs and reports follow from
 * reading it. The fixture points the common folder at a temporary directory, a test writes the
 * file there, and the first getter that needs a value reads it. Later getters use what was read,
 * so the environment and the file must be in place before that call. Because the instance, the
 * debug level and the log channels are static, they are reset before and after each test, and also
 * within a test that needs a second read.
 */
#include "core/CorvanaInformation.h"
#include "platform/ipp/types.h"

#include "ConfigurationKey.h"
#include "TestSupport.h"
#include "core/Blowfish.h"
#include "core/Exception.h"
#include "core/IniFile.h"
#include "core/Notification.h"
#include "core/PerfCount.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <atomic>
#include <thread>
#include <unistd.h>
#include <xmmintrin.h>

namespace kqutl {

// Starts every test with a configuration that was never created.
class CorvanaInformationInspector {
public:
  // Deletes the instance while nothing guards its users, so it may run only when no other thread
  // still works with the configuration.
  static void reset() {
    // The exchange empties the shared pointer before the object goes, so the next call finds no
    // instance and builds a new one.
    delete CorvanaInformationSingleton::instancePtrS.exchange(nullptr);
    CorvanaInformation::fiImpPtrS = nullptr;
    // The level is static and would outlive the instance, carrying one test's setting into the
    // next.
    CorvanaInformation::debugLevelS = 0;
    // The channels are global as well: without this a later test would find the previous test's
    // log files and devices still attached.
    for (kqntc::Notification* channel : {&kqntc::error, &kqntc::warning, &kqntc::info, &kqntc::debug, &kqntc::log}) {
      channel->stopProtocol();
      channel->setDevice(nullptr);
    }
  }
};

namespace {

namespace fs = std::filesystem;
using coretest::readFile;
using coretest::TempDir;
using coretest::writeFile;
using Info = CorvanaInformation;

// Builds a file whose values each probe one conversion: "42abc" must give 42, " true " is read
// without its blanks, "TRUE" is refused, $CORE2_HOME is replaced and the backslash in folder
// becomes a slash. The opening "#ini" is what marks the text as plain; without it the reader takes
// the content for enciphered.
std::string configText(const std::string& logPathA, int debugLevelA, const char* writeInitialErrorA) {
  return "#ini written by the test\n"
         "[LOGGING]\n"
         "logPath=" + logPathA + "\n"
         "debugLevel=" + std::to_string(debugLevelA) + "\n"
         "writeInitialError=" + writeInitialErrorA + "\n"
         "[VALUES]\n"
         "count=42abc\n"
         "ratio=0.25\n"
         "on= true \n"
         "shout=TRUE\n"
         "home=$CORE2_HOME\n"
         "folder=$CORE2_HOME/sub\\data\n"
         "list=1, 2,3\n"
         "floats=0.5,1.5\n"
         "empty=\n";
}

// Uses configurationKey(), which has to be the key the reader deciphers with, or the enciphered
// files could not give the plain file's answers.
std::string enciphered(const std::string& plainA) {
  kqcry::Blowfish cipher(configurationKey());
  cipher.encrypt(plainA);
  return cipher.output();
}

// Gives a test a fresh configuration, a common folder of its own and a known $CORE2_HOME. Tests
// that need other variables set them after SetUp, before the first call into the configuration.
class CorvanaInformationTest : public testing::Test {
protected:
  void SetUp() override {
    CorvanaInformationInspector::reset();
    ::setenv("WTRN_COMMON_DIR", dir.path("common").c_str(), 1);
    ::unsetenv("WTRN_CORVANA_DEBUG_LEVEL");
    ::setenv("CORE2_HOME", "/home/tester", 1);
    // Creates the folder but no file, so a test that writes none meets the missing file.
    fs::create_directories(configDir());
  }
  void TearDown() override {
    // Runs while dir still exists, since members are destroyed after TearDown, so the log files
    // inside it are closed first.
    CorvanaInformationInspector::reset();
    ::unsetenv("WTRN_COMMON_DIR");
  }
  std::string configDir() const { return dir.path("common/config/6_0/"); }
  std::string configFile() const { return configDir() + "Corvana.dat"; }
  void writeConfig(const std::string& contentA) const { writeFile(configFile(), contentA); }

  // Turns a failure into "code message" so that both can be compared at once. The tests match just
  // the beginning, with rfind(..., 0), because the message goes on with a source path and line. A
  // plain function pointer is taken, so the lambdas passed in cannot capture. An exception without
  // a code shows as 4294967295, the unsigned form of all bits set.
  static std::string failureOf(void (*callA)()) {
    try {
      callA();
    } catch (const kqxcp::Exception& e) {
      return std::to_string(e.errorCode()) + " " + e.getMessage();
    }
    return "no exception";
  }

  TempDir dir;
};

TEST_F(CorvanaInformationTest, FoldersAndCustomKeys) {
  ::setenv("WTRN_COMMON_DIR", "C:/wt", 1);
  // The missing slash is added, so callers can append a file name directly.
  EXPECT_EQ(Info::corvanaCommonDir(), "C:/wt/");
  EXPECT_EQ(Info::corvanaConfigDir(), "C:/wt/config/6_0/");
  EXPECT_EQ(Info::corvanaConfigFile(), "C:/wt/config/6_0/Corvana.dat");
  EXPECT_EQ(Info::customInitKey(), Info::noInitKey);
  // The key goes between "Corvana" and ".dat", and with a null second argument the common folder
  // stays as it is.
  Info::setCustomInitKey("X", nullptr);
  EXPECT_EQ(Info::corvanaConfigFile(), "C:/wt/config/6_0/CorvanaX.dat");
  EXPECT_EQ(Info::customInitKey(), Info::otherInitKey);
  // Repeating the same key, or passing null for none, is accepted after a key is set; a different
  // key such as "Y" throws.
  Info::setCustomInitKey("X", nullptr);
  Info::setCustomInitKey(nullptr, nullptr);
  const std::string second = failureOf([] { Info::setCustomInitKey("Y", nullptr); });
  EXPECT_EQ(second.rfind("11003 Initialization Exception File not found: custom init key already set.\nin "
                         "kqutl::CorvanaInformationSingleton::setCustomInitKey[6_0] @ ",
                         0),
            0u)
      << second;
  EXPECT_EQ(Info::currentProcessId(), unsigned(::getpid()));

  // A key can be set once per instance, so trying another one needs a new instance.
  CorvanaInformationInspector::reset();
  // The second argument takes the place of WTRN_COMMON_DIR, and "4_0_0" is recognised as a key of
  // its own where "X" counted as otherInitKey.
  Info::setCustomInitKey("4_0_0", dir.path("other").c_str());
  EXPECT_EQ(Info::customInitKey(), Info::initKey4_0_0);
  EXPECT_EQ(Info::corvanaConfigFile(), dir.path("other") + "/config/6_0/Corvana4_0_0.dat");
}

TEST_F(CorvanaInformationTest, MissingCommonFolderAndFile) {
  ::unsetenv("WTRN_COMMON_DIR");
  // The failure arises while the instance is being built. No half-built instance stays behind:
  // once the variable is set, the next call gets as far as looking for the file.
  EXPECT_EQ(failureOf([] { Info::corvanaConfigDir(); })
                .rfind("11000 Environment variable 'WTRN_COMMON_DIR' not found.\nin "
                       "kqutl::CorvanaInformationSingleton::CorvanaInformationSingleton[6_0] @ ",
                       0),
            0u);
  ::setenv("WTRN_COMMON_DIR", dir.path("common").c_str(), 1);
  // The message names the full path that was tried, which is the first thing to check when a
  // set-up fails.
  const std::string missing = failureOf([] { Info::getIntFromConfigFile("VALUES", "count"); });
  EXPECT_EQ(missing.rfind("11003 Initialization Exception File not found: not found [" + configFile() +
                              "]\nin kqutl::CorvanaInformationSingleton::readConfigFile[6_0] @ ",
                          0),
            0u)
      << missing;
  writeConfig("123456789");  // not plain, and no whole number of cipher blocks
  // A file that is there is not "not found": the failure says why it does not read.
  EXPECT_EQ(failureOf([] { Info::iniFile(); })
                .rfind("11003 Initialization Exception File not readable: [" + configFile() +
                           "] is neither INI text (opening with \"#ini\") nor enciphered (its 9 bytes are no whole "
                           "number of 8-byte cipher blocks)",
                       0),
            0u);
  // Returns the reason as text instead of throwing, for a folder passed in, and leaves out the
  // file name that the exception adds.
  EXPECT_EQ(Info::configurationProblem(dir.path("common")),
            "is neither INI text (opening with \"#ini\") nor enciphered (its 9 bytes are no whole number of 8-byte "
            "cipher blocks)");
  // A failed read leaves the file unread: the next getter tries again.
  writeConfig(configText(dir.path("logs"), 0, "false"));
  EXPECT_EQ(Info::getIntFromConfigFile("VALUES", "count"), 42);
  // Once the file is read a new key would come too late to choose it, so this throws, without a
  // code of its own. A null key asks for nothing and still passes.
  EXPECT_EQ(failureOf([] { Info::setCustomInitKey("late", nullptr); })
                .rfind("4294967295 Initialization Exception File not found: custom init can not be set because "
                       "corvana iniFile already read.",
                       0),
            0u);
  Info::setCustomInitKey(nullptr, nullptr);
  EXPECT_EQ(Info::customInitKey(), Info::noInitKey);
}

// One reading of the test file, held as a value so that two readings can be compared whole. The
// defaulted comparison goes member by member and compares floats exactly, which is right here
// because both sides parse the same text.
struct Answers {
  int count;
  float ratio;
  bool on;
  std::string home, folder, rawFolder;
  std::vector<unsigned> list;
  std::vector<float> floats;
  bool operator==(const Answers&) const = default;
};

// The first call reads the file. The raw folder text comes straight from the INI object, past the
// replacement of variables and backslashes, so it shows what was deciphered, while folder shows
// what callers get. The values are listed in the order of the members.
Answers answers() {
  std::string raw;
  Info::iniFile().getStdString("VALUES", "folder", raw);
  return {Info::getIntFromConfigFile("VALUES", "count"),         Info::getFloatFromConfigFile("VALUES", "ratio"),
          Info::getBoolFromConfigFile("VALUES", "on"),           Info::getStringFromConfigFile("VALUES", "home"),
          Info::getStdStringFromConfigFile("VALUES", "folder"),  raw,
          Info::getUintVectorFromConfigFile("VALUES", "list"),   Info::getFloatVectorFromConfigFile("VALUES", "floats")};
}

TEST_F(CorvanaInformationTest, PlainAndEncipheredFilesGiveTheSameAnswers) {
  const std::string text = configText(dir.path("logs"), 0, "false");
  writeConfig(text);
  const Answers plain = answers();
  EXPECT_EQ(plain.count, 42);
  // 0.25, like 0.5 and 1.5 below, has an exact binary form, so comparing without a tolerance is
  // sound.
  EXPECT_EQ(plain.ratio, 0.25f);
  EXPECT_TRUE(plain.on);
  EXPECT_EQ(plain.home, "/home/tester");
  EXPECT_EQ(plain.folder, "/home/tester/sub/data");
  EXPECT_EQ(plain.list, (std::vector<unsigned>{1, 2, 3}));
  EXPECT_EQ(plain.floats, (std::vector<float>{0.5f, 1.5f}));

  // Without a reset the second round would be answered from the plain file already read.
  CorvanaInformationInspector::reset();
  const std::string cipher = enciphered(text);
  // Cipher text that happened to begin with "#ini" would be taken for plain, and the comparison
  // would prove nothing.
  ASSERT_NE(cipher.compare(0, 4, "#ini"), 0);
  writeConfig(cipher);
  EXPECT_EQ(answers(), plain);

  // A plain text of whole blocks has no padding: nothing of it is cut.
  CorvanaInformationInspector::reset();
  std::string whole = text;
  // Rounds the length up to a multiple of 8: 203 bytes would become (203 + 7) / 8 * 8 = 208, and
  // 208 would stay 208. The text ends with a newline, so the filler lands on a line of its own and
  // touches no value.
  whole.resize((whole.size() + 7) / 8 * 8, '#');
  writeConfig(enciphered(whole));
  EXPECT_EQ(answers(), plain);
}

// A relative path in the file is taken from WTRN_COMMON_DIR, wherever the
// process works; the logs follow it too.
TEST_F(CorvanaInformationTest, RelativePathsAreTakenFromTheCommonFolder) {
  writeConfig("#ini\n[LOGGING]\nlogPath=logs/framework\ndebugLevel=1\nwriteInitialError=true\n[PATHS]\n"
              "relative=config/6_0/multipass.xml\nabsolute=/opt/station/storage.xml\nempty=\n"
              "variable=$CORE2_HOME/x.xml\n");
  const fs::path elsewhere = dir.path("elsewhere");
  fs::create_directories(elsewhere);
  const fs::path before = fs::current_path();
  // Moves to a folder where a path resolved against the working directory would visibly go wrong.
  // The working directory belongs to the whole process, so it is kept in before and restored
  // below.
  fs::current_path(elsewhere);
  const std::string common = dir.path("common") + "/";
  const struct {
    const char* key;
    std::string path;
  } cases[] = {{"relative", common + "config/6_0/multipass.xml"},
               {"absolute", "/opt/station/storage.xml"},
               {"empty", ""},
               {"variable", "/home/tester/x.xml"}};
  // An empty value comes back empty and is not turned into the common folder, and a path made
  // absolute by its variable is left alone.
  for (const auto& c : cases) EXPECT_EQ(Info::getStdStringFromConfigFile("PATHS", c.key), c.path) << c.key;
  EXPECT_EQ(Info::anchoredPath("scripts/a.xml"), common + "scripts/a.xml");
  EXPECT_EQ(Info::anchoredPath("/a.xml"), "/a.xml");
  EXPECT_EQ(Info::commonDirInUse(), common);
  // Written while the process still stands in elsewhere, after the getters have read the file and
  // set up the logs, so a log path taken from the working directory would create elsewhere/logs.
  kqntc::error << "written" << kqntc::notify;
  fs::current_path(before);
  EXPECT_TRUE(fs::exists(common + "logs/framework/Corvana_" + std::to_string(::getpid()) + "_error.log"));
  EXPECT_FALSE(fs::exists(elsewhere / "logs"));
}

TEST_F(CorvanaInformationTest, LookupErrors) {
  writeConfig(configText(dir.path("logs"), 0, "false"));
  const std::string key = failureOf([] { Info::getIntFromConfigFile("VALUES", "nothing"); });
  EXPECT_EQ(key.rfind("11002 Initialization Exception Key not found: [VALUES, nothing]\nin "
                      "kqutl::CorvanaInformationSingleton::getValueFromConfigFile[6_0] @ ",
                      0),
            0u)
      << key;
  // A missing block is reported like a missing key, with code 11002 and both names; the function
  // named in the text depends on the getter that was called.
  EXPECT_EQ(failureOf([] { Info::getStdStringFromConfigFile("NOBLOCK", "x"); })
                .rfind("11002 Initialization Exception Key not found: [NOBLOCK, x]\nin "
                       "kqutl::CorvanaInformationSingleton::getStdStringFromConfigFile[6_0] @ ",
                       0),
            0u);
  // Boolean values are case-sensitive, and the refused value is quoted in the message.
  const std::string shout = failureOf([] { Info::getBoolFromConfigFile("VALUES", "shout"); });
  EXPECT_EQ(shout.rfind("11003 Initialization Exception File not found: [VALUES] shout value must be 'true' or "
                        "'false'.  (TRUE) \nin kqutl::CorvanaInformationSingleton::getBoolFromConfigFile[6_0] @ ",
                        0),
            0u)
      << shout;
  // This getter refuses an empty value, whereas getStdStringFromConfigFile returns it as it is.
  EXPECT_EQ(failureOf([] { Info::getStringFromConfigFile("VALUES", "empty"); })
                .rfind("4294967295 StringUtils::checkEnvironment(...) : empty string", 0),
            0u);
}

TEST_F(CorvanaInformationTest, DebugLevelFromTheEnvironmentAndTheFile) {
  ::setenv("WTRN_CORVANA_DEBUG_LEVEL", "3", 1);
  // The file asks for 150, but the level from the environment wins and gives 3.
  writeConfig(configText(dir.path("logs"), 150, "false"));
  Info::iniFile();
  EXPECT_EQ(Info::debugLevelS.load(), 3u);
  CorvanaInformationInspector::reset();
  ::unsetenv("WTRN_CORVANA_DEBUG_LEVEL");
  // With the variable gone the file decides, and a negative level ends up as 0. At level 0 without
  // an initial error, no device is attached to the error channel.
  writeConfig(configText(dir.path("logs"), -1, "false"));
  Info::iniFile();
  EXPECT_EQ(Info::debugLevelS.load(), 0u);
  EXPECT_EQ(kqntc::error.deviceType(), kqntc::noDevice);
}

TEST_F(CorvanaInformationTest, DebugLevelTwoOpensTheThreeLogFiles) {
  writeConfig(configText(dir.path("logs/deep"), 2, "true"));
  // The text report shows flush-to-zero, then denormals-are-zero switched
  // on, and gives the reading thread its own state back.
  const unsigned modes = _mm_getcsr();
  // 0x1F80 is the register's usual start value with its exceptions masked, and 0x4000 selects
  // rounding up. An unusual mode is chosen so that getting the thread's own state back can be told
  // from getting the default back.
  constexpr unsigned roundingUpC = 0x1F80u | 0x4000u;
  _mm_setcsr(roundingUpC);
  Info::iniFile();
  const unsigned after = _mm_getcsr();
  // Puts the usual rounding back before the checks, so that nothing after this runs in the odd
  // mode.
  _mm_setcsr(modes);
  EXPECT_EQ(after & ~0x3Fu, roundingUpC);  // status flags aside
  EXPECT_EQ(Info::debugLevelS.load(), 2u);
  // The process number is part of the names, so processes sharing a log folder write to separate
  // files.
  const std::string base = dir.path("logs/deep/Corvana_") + std::to_string(::getpid());
  EXPECT_EQ(std::string(kqntc::error.protocolFilename()), base + "_error.log");
  EXPECT_EQ(std::string(kqntc::log.protocolFilename()), base + ".log");
  EXPECT_EQ(std::string(kqntc::debug.protocolFilename()), base + "_debug.log");
  // All five channels show on standard error, although only three of them have a file.
  for (kqntc::Notification* channel : {&kqntc::error, &kqntc::warning, &kqntc::info, &kqntc::debug, &kqntc::log}) {
    EXPECT_EQ(channel->deviceType(), kqntc::stdErrDevice);
  }
  kqntc::log << "a log record" << kqntc::notify;
  EXPECT_NE(readFile(base + "_error.log").find("Start error log..."), std::string::npos);
  EXPECT_NE(readFile(base + ".log").find("a log record"), std::string::npos);
  const std::string debugLog = readFile(base + "_debug.log");
  EXPECT_NE(debugLog.find("loggingFile : '" + base + ".log'"), std::string::npos) << debugLog;
  EXPECT_NE(debugLog.find("debugLevel  : '2'"), std::string::npos);
  EXPECT_NE(debugLog.find("CvaCore G8.7.2 Rev 19045"), std::string::npos);
  // Asks the library itself for its names and versions, so the expected lines follow whichever
  // build is linked.
  const platform::ipp::LibraryVersion image = platform::ipp::Version(platform::ipp::Domain::kImage);
  const platform::ipp::LibraryVersion signal = platform::ipp::Version(platform::ipp::Domain::kSignal);
  // The fragments include the line breaks and headings around them, so they pin the order and
  // spacing of the report as well as its values.
  for (const std::string& line : std::vector<std::string>{"\r\nHeadURL: ", "\r\nCOMPUTERNAME: ", "\r\nCPU frequency: ", "\r\ncompiled:\t",
                                 "------------------------\r\n\r\n\r\nIPP version: " + std::string(image.name) + " " +
                                     image.version + " " + image.buildDate + "\r\nIPP version: ",
                                 "\r\nIPP version: " + std::string(signal.name) + " " + signal.version + " " +
                                     signal.buildDate + "\r\n\r\nCOMPUTERNAME: ",
                                 "\r\nippCoreGetCpuType: (37) Intel Core i7 processor (37)\r\n\r\nippGetCpuFreqMhz: ",
                                 "\r\nippSetFlushToZero: \r\nFPU control word:  ", "\r\nhasSSE42:  1\r\n",
                                 "\r\nWTRN_COMMON_DIR  : " + dir.path("common") + "\r\n",
                                 "\r\nMain Config File : " + configFile() + "\r\n------------------------\r\n"}) {
    EXPECT_NE(debugLog.find(line), std::string::npos) << line << "\n" << debugLog;
  }
  std::vector<unsigned> shown;
  const std::string registerC = "SSE2 Control/Status Register (MXCSR): ";
  // Collects the register values in the order the report prints them, as decimal numbers, and
  // masks the six status flags because ordinary arithmetic may set them in between. The expected
  // sequence is 0x5F80 as found, 0xDF80 with flush-to-zero, then 0xDFC0 with denormals-are-zero as
  // well.
  for (std::size_t at = debugLog.find(registerC); at != std::string::npos; at = debugLog.find(registerC, at + 1))
    shown.push_back(unsigned(std::stoul(debugLog.substr(at + registerC.size()))) & ~0x3Fu);
  EXPECT_EQ(shown, (std::vector<unsigned>{roundingUpC, roundingUpC | 0x8000u, roundingUpC | 0x8040u})) << debugLog;
}

TEST_F(CorvanaInformationTest, ThreadsReadingFirstReadTheFileOnce) {
  writeConfig(configText(dir.path("logs"), 0, "true"));
  // Started by the test before the first read, so the initial error record has a file to go to
  // even at debug level 0.
  kqntc::error.startProtocol(dir.path("error.log"));
  std::vector<std::thread> threads;
  std::atomic<int> right{0};
  for (int i = 0; i < 8; ++i) {
    // Adds one for a right answer, so 8 means that no thread saw a half-read file.
    threads.emplace_back([&right] { right += Info::getIntFromConfigFile("VALUES", "count") == 42 ? 1 : 0; });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(right.load(), 8);
  const std::string log = readFile(dir.path("error.log"));
  // Equal first and last positions mean at most one record. They would also be equal if there were
  // none, which the next check rules out.
  EXPECT_EQ(log.find("Start error log..."), log.rfind("Start error log...")) << log;
  EXPECT_NE(log.find("Start error log..."), std::string::npos);
}

// Threads whose first framework call reads the file while others already
// test the debug level and time their work (run it under ThreadSanitizer).
TEST_F(CorvanaInformationTest, FirstUseOnEightThreadsSetsOneLevelAndOneClock) {
  writeConfig(configText(dir.path("logs"), 1, "false"));
  // Puts the frequency back to its unset state, so that the threads meet its first determination
  // too and not a value left by an earlier test.
  PerfCount::frequencyM = -1;
  std::atomic<int> ready{0}, right{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      // Counts the thread in, then waits until all eight have arrived, so that their first calls
      // really overlap instead of following each other.
      ++ready;
      while (ready.load() < 8) std::this_thread::yield();
      PerfCount watch;
      watch.restart();
      // Even threads look at the level while others may be reading the file, so they may see 0 or
      // 1 but nothing else. Odd threads skip that look.
      const KQuint32 early = i % 2 == 0 ? Info::debugLevelS.load() : 0u;  // before or after the file is read
      const bool read = Info::getIntFromConfigFile("VALUES", "count") == 42;
      // After its own getter has returned, a thread must see the level from the file, whichever
      // thread did the reading.
      right += read && early <= 1u && Info::debugLevelS == 1u && watch.elapsedSec() >= 0.0 ? 1 : 0;
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(right.load(), 8);
  EXPECT_GT(PerfCount::frequencyM.load(), 0);
}

TEST_F(CorvanaInformationTest, SettingsReportInXml) {
  // No configuration file is written in this test, so the report has to work without one.
  const std::string xml = Info::getSettings(true);
  EXPECT_EQ(xml.rfind("\t<corvanaVersion>CvaCore G8.7.2 Rev 19045</corvanaVersion>\n\t<compiledDate>", 0), 0u) << xml;
  EXPECT_NE(xml.find("\n<version>"), std::string::npos);
  EXPECT_NE(xml.find("\n\t<os>Linux</os>\n"), std::string::npos);
  EXPECT_NE(xml.find("\n\t<cpuName>Intel Core i7 processor (37)</cpuName>\n"), std::string::npos) << xml;
  EXPECT_NE(xml.find("\n\t<cpuFlags>\n\thasMMX( 1 ),\n\thasSSE2( 1 ),\n\thasSSE3( 1 ),\n\thasPOPCNT( 1 ),\n"
                     "\thasSSE41( 1 ),\n\thasSSE42( 1 ) \n\t</cpuFlags>\n"),
            std::string::npos)
      << xml;
  // Well-formed once given a root.
  writeFile(dir.path("settings.xml"), "<r>\n" + xml + "</r>\n");
  std::string output;
  // Needs xmllint on the search path. Its error output is joined to the normal output, so a
  // failure shows what it objected to.
  EXPECT_EQ(coretest::run("xmllint --noout '" + dir.path("settings.xml") + "' 2>&1", &output), 0) << output;
}

}  // namespace
}  // namespace kqutl
