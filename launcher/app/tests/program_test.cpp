// Runs the real launcher program in child processes against a throw-away
// installation with the system's JDK and the stand-in Java applications.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>

#include <sys/stat.h>

#include "launcher_fixture.h"
#include "platform/svc/manager.h"

namespace launcher::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kUsage = "usage:\nlauncher <app>\n    app can be arvo, arvadm, updagent, zorviks.\n";
constexpr int kExitMinusOne = 255;

std::string startBanner(const Installation& installation) {
  return installation.program().string() + "\nStarting launcher";
}

TEST(LauncherDispatch, KeysAfterTheLastDashStartTheEnrolmentClient) {
  for (std::string argument : {"-arvo", "--arvo", "x-arvo", "arvo"}) {
    SCOPED_TRACE(argument);
    Installation installation;
    RunResult result = installation.launch({argument});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out.rfind(startBanner(installation), 0), 0u) << result.out.substr(0, 200);
    EXPECT_EQ(standinValues(result.out, "main"), std::vector<std::string>{"EnrolMain args=null"}) << result.err;
    std::string log = installation.logText();
    EXPECT_THAT(log, HasSubstr(" INFO launcherwindows - using launcher executable for startup\r\n\n"));
    EXPECT_THAT(log, HasSubstr(" INFO launcherwindows - Entry:: " + argument + "\n\r\n\n"));
    EXPECT_THAT(log, HasSubstr(" INFO launcherwindows::init - Start java application arvo\r\n\n"));
  }
}

TEST(LauncherDispatch, ArvadmStartsTheAdministrationTool) {
  Installation installation;
  RunResult result = installation.launch({"-arvadm"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(standinValues(result.out, "main"), std::vector<std::string>{"EnrolAdminMain args=null"});
  EXPECT_THAT(installation.logText(), HasSubstr(" - Start java application arvadm\r\n\n"));
}

TEST(LauncherDispatch, OtherKeysPrintTheUsageTextWithoutJava) {
  for (std::string argument : {"-arvo-", "-ARVO", "-pxm", "", "Arvo", "-zorvik"}) {
    SCOPED_TRACE(argument);
    Installation installation;
    RunResult result = installation.launch({argument});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, startBanner(installation) + kUsage);
    std::string log = installation.logText();
    EXPECT_THAT(log, HasSubstr(" - Entry:: " + argument + "\n\r\n\n"));
    EXPECT_THAT(log, Not(HasSubstr("Start java application")));
  }
}

TEST(LauncherDispatch, NoArgumentLeavesTheLogAlone) {
  Installation installation;
  RunResult result = installation.launch({});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, startBanner(installation));
  EXPECT_FALSE(std::filesystem::exists(installation.logFile()));

  installation.launch({"-pxm"});
  std::string previous = installation.logText();
  ASSERT_FALSE(previous.empty());
  installation.launch({});
  EXPECT_EQ(installation.logText(), previous);
}

TEST(LauncherDispatch, ZorviksByArgumentPassesTheThirdElementOnlyWhenItIsTheLast) {
  Installation installation;
  // "install extra" passes an empty command, which the service commands answer with usage.
  RunResult result = installation.launch({"-zorviks", "install", "extra"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, startBanner(installation) + kUsage);
  RunResult bogus = installation.launch({"-zorviks", "Install"});
  EXPECT_EQ(bogus.exitCode, 0);
  EXPECT_EQ(bogus.out, startBanner(installation) + kUsage);
  EXPECT_THAT(installation.logText(), Not(HasSubstr("ERROR")));
}

// A folder beside the installation with stand-in jars of its own under the
// class path's names.
std::filesystem::path folderWithItsOwnStandins(const Installation& installation) {
  std::filesystem::path folder = installation.root().parent_path() / "elsewhere";
  std::filesystem::create_directories(folder / "lib");
  std::filesystem::copy_file(LAUNCHER_KEYPROVIDER_JAR, folder / "lib/PublicKeys.jar");
  std::filesystem::copy_file(LAUNCHER_APPS_JAR, folder / "lib/CorvanaSDK.jar");
  return folder;
}

TEST(LauncherDispatch, ZorviksInTheProgramPathRunsTheServiceCommandsFromTheInstallation) {
  InstallationOptions options;
  options.programName = "zorviks";
  Installation installation(options);
  std::filesystem::path elsewhere = installation.root().parent_path() / "elsewhere";
  std::filesystem::create_directories(elsewhere);

  // The first argument is the command, whatever it looks like.
  RunResult usage = installation.launch({"-arvo"}, {}, elsewhere);
  EXPECT_EQ(usage.exitCode, 0);
  EXPECT_EQ(usage.out, startBanner(installation) + kUsage);
  EXPECT_THAT(installation.logText(), HasSubstr(" INFO launcherwindows - starting zorviks windows service\r\n\n"));
  EXPECT_THAT(installation.logText(), Not(HasSubstr("Entry::")));

  // daemon runs the Java service in the foreground, in the installation folder.
  RunResult daemon = installation.launch({"daemon"}, {"STANDIN_SERVICE_RETURNS=1"}, elsewhere);
  EXPECT_EQ(daemon.exitCode, 0) << daemon.err;
  EXPECT_EQ(standinValues(daemon.out, "main"), std::vector<std::string>{"ServiceMain args=null"});
  EXPECT_EQ(standinValues(daemon.out, "cwd"), std::vector<std::string>{installation.root().string()});
  EXPECT_TRUE(std::filesystem::exists(installation.root() / "zorviks-standin.txt"));
  EXPECT_FALSE(std::filesystem::exists(elsewhere / "zorviks-standin.txt"));
}

TEST(LauncherDispatch, ZorviksByArgumentKeepsTheCurrentDirectory) {
  Installation installation;
  std::filesystem::path elsewhere = folderWithItsOwnStandins(installation);
  RunResult daemon = installation.launch({"-zorviks", "daemon"}, {"STANDIN_SERVICE_RETURNS=1"}, elsewhere);
  EXPECT_EQ(daemon.exitCode, 0) << daemon.err;
  EXPECT_EQ(standinValues(daemon.out, "main"), std::vector<std::string>{"ServiceMain args=null"});
  EXPECT_EQ(standinValues(daemon.out, "cwd"), std::vector<std::string>{elsewhere.string()});
  EXPECT_THAT(installation.logText(), HasSubstr(" - Start java application zorviks\r\n\n"));
}

TEST(LauncherDispatch, UpdagentInTheProgramNameRunsTheLibraryModeWhateverTheArgument) {
  InstallationOptions options;
  options.programName = "updagent-launcher";
  Installation installation(options);
  installation.addFile(LAUNCHER_TELVASVC_STANDIN, "bin/libtelvasvc.so");
  RunResult result = installation.launch({"-arvo", "ignored"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_THAT(result.out, HasSubstr("TELVASVC command=[-arvo] length=5 address=valid\n"));
  EXPECT_THAT(result.out, Not(HasSubstr("STANDIN")));
  std::string log = installation.logText();
  EXPECT_THAT(log, HasSubstr(" INFO launcherwindows - starting updagent\r\n\n"));
  EXPECT_THAT(log, HasSubstr(" INFO launcherwindows::init - Start go service updagent\r\n\n"));
}

// The folders above the program choose nothing: a launcher installed under a
// folder named like a mode still follows its first argument.
TEST(LauncherDispatch, FolderNamesDoNotChooseTheMode) {
  for (std::string folder : {"zorviks-site", "updagent-x"}) {
    SCOPED_TRACE(folder);
    InstallationOptions options;
    options.folderName = folder;
    Installation installation(options);
    installation.addFile(LAUNCHER_TELVASVC_STANDIN, "bin/libtelvasvc.so");
    RunResult arvo = installation.launch({"-arvo"});
    EXPECT_EQ(arvo.exitCode, 0) << arvo.err;
    EXPECT_EQ(standinValues(arvo.out, "main"), std::vector<std::string>{"EnrolMain args=null"});
    EXPECT_THAT(arvo.out, Not(HasSubstr("TELVASVC")));
    EXPECT_THAT(installation.logText(), HasSubstr(" - Entry:: -arvo\n\r\n\n"));

    std::filesystem::path scm = installation.root().parent_path() / "scm";
    RunResult install = installation.launch({"-zorviks", "install"}, {"SCM_ROOT=" + scm.string()});
    EXPECT_EQ(install.exitCode, 0) << install.out << installation.logText();
    EXPECT_THAT(install.out, Not(HasSubstr("usage")));
    auto config = platform::svc::Manager::Connect(scm)->OpenService("zorviks");
    ASSERT_TRUE(config.ok());
    EXPECT_EQ(config->commandLine, installation.program().string() + " -zorviks start");
  }
}

// True when `stamp` has the form 2024-02-29T13:04:05.123456789+02:00.
bool isLogTimestamp(std::string_view stamp) {
  constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd.ddddddddd+dd:dd";
  if (stamp.size() != kShape.size()) return false;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    bool fits = kShape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(stamp[i])) != 0
                : kShape[i] == '+' ? stamp[i] == '+' || stamp[i] == '-'
                                   : stamp[i] == kShape[i];
    if (!fits) return false;
  }
  return true;
}

TEST(LauncherLog, RecordsFollowThePatternAndEachRunStartsAFreshFile) {
  Installation installation;
  installation.launch({"-pxm"});
  installation.launch({"-arvo-"});
  std::string log = installation.logText();
  EXPECT_THAT(log, Not(HasSubstr("Entry:: -pxm")));
  ASSERT_TRUE(log.ends_with("\r\n\n"));
  std::vector<std::string> records;
  for (std::size_t start = 0; start < log.size();) {
    std::size_t end = log.find("\r\n\n", start);
    records.push_back(log.substr(start, end - start));
    start = end + 3;
  }
  ASSERT_EQ(records.size(), 2u) << log;  // the Entry line holds its own line feed inside the message
  EXPECT_EQ(records[0].substr(35), " INFO launcherwindows - using launcher executable for startup");
  EXPECT_EQ(records[1].substr(35), " INFO launcherwindows - Entry:: -arvo-\n");
  for (const std::string& record : records) EXPECT_TRUE(isLogTimestamp(record.substr(0, 35))) << record;
}

TEST(LauncherLog, UnwritableLogFolderStillRunsTheCommand) {
  Installation installation;
  { std::ofstream blocker(installation.root() / "launcher-logs"); }
  RunResult result = installation.launch({"-pxm"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, startBanner(installation) + kUsage);
  EXPECT_THAT(result.err, HasSubstr("cannot open the log file"));
  EXPECT_THAT(result.err, HasSubstr(" INFO launcherwindows - Entry:: -pxm"));

  // A failing application then leaves its trace on standard error.
  RunResult failing = installation.launch({"-arvo"}, {"STANDIN_END=error"});
  EXPECT_EQ(failing.exitCode, kExitMinusOne);
  EXPECT_THAT(failing.err, HasSubstr("launcher: cannot open the log file " + installation.logFile().string() +
                                     ": Not a directory; logging to standard error\n"));
  EXPECT_THAT(failing.err, HasSubstr(" ERROR launcherwindows::init - the main method of org/orvane/tq/EnrolMain ended "
                                     "by an exception: java.lang.Error: stand-in error\n\tat "));
  EXPECT_THAT(failing.err, HasSubstr("launcher: -arvo failed: the Java application arvo ended by an exception: "
                                     "java.lang.Error: stand-in error\n"));
}

std::string single(const std::string& output, const std::string& name) {
  std::vector<std::string> values = standinValues(output, name);
  EXPECT_EQ(values.size(), 1u) << name;
  return values.empty() ? std::string() : values.front();
}

TEST(JavaStart, ClassPathAndOptionsReachTheVirtualMachine) {
  Installation installation;
  RunResult result = installation.launch({"-arvo"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(single(result.out, "classpath.count"), "225");
  const std::string root = installation.root().string();
  EXPECT_EQ(single(result.out, "classpath.first"), root + "/lib/CorvanaSDK.jar");
  EXPECT_EQ(single(result.out, "classpath.last"), root + "/lib/zip4j-1.3.2.jar");
  EXPECT_EQ(single(result.out, "library.path"), root + "/bin");
  std::vector<std::string> vmArguments = standinValues(result.out, "vmarg");
  EXPECT_THAT(vmArguments, ::testing::Contains("-XX:HeapDumpPath=" + root + "/dump/java_pid<pid>.hprof"));
  EXPECT_THAT(vmArguments, ::testing::Contains("-Xmx365m"));
  EXPECT_THAT(vmArguments, Not(::testing::Contains(::testing::StartsWith("-Djava.ext.dirs"))));
  EXPECT_THAT(installation.logText(),
              HasSubstr(" WARN launcherwindows::init - option -Djava.ext.dirs=.\\jre\\lib\\ext;.\\ext; is refused by "
                        "this Java runtime and is left out\r\n\n"));
  EXPECT_EQ(installation.traceText(),
            "Initializing Java in CPP :  " + (installation.root() / "jre/lib/server/libjvm.so").string() +
                "\ninitialized all java optionsbefore initializing handle with dlopenLoaded JVM from " +
                (installation.root() / "jre/lib/server/libjvm.so").string() +
                "\nafter dlopen\nafter dlsym\nafter createjavavm\nLaunched JVM\nbefore findclass\nafter findclass\n"
                "  RegisterNatives\n  Initialized Main Method\n");
}

// A Java start that fails is an error of the launcher, with its reason in the
// log and the trace.
TEST(JavaStart, MissingRuntimeIsAnErrorWithItsReason) {
  InstallationOptions options;
  options.jre = false;
  Installation installation(options);
  RunResult result = installation.launch({"-arvo"});
  EXPECT_EQ(result.exitCode, kExitMinusOne);
  std::string jvm = (installation.root() / "jre/lib/server/libjvm.so").string();
  std::string reason = "Unable to load JVM at " + jvm + " (" + jvm + ": cannot open shared object file: No such file or directory)";
  EXPECT_THAT(installation.traceText(), HasSubstr("with dlopen" + reason + ", exiting\nJVM not initialized. exiting!\n"));
  std::string log = installation.logText();
  EXPECT_THAT(log, HasSubstr("Start java application arvo"));
  EXPECT_THAT(log, HasSubstr(" ERROR launcherwindows - error while starting up -arvo\r\n\n"));
  EXPECT_THAT(log, HasSubstr(" ERROR launcherwindows - Application error: \"the Java application arvo did not start: " +
                             reason + "\"\r\n\n"));
}

TEST(JavaStart, RuntimeIsNeverTakenFromTheCurrentDirectory) {
  InstallationOptions options;
  options.jre = false;
  Installation installation(options);
  std::filesystem::path elsewhere = installation.root().parent_path() / "elsewhere";
  std::filesystem::create_directories(elsewhere / "launcher-logs");
  std::filesystem::create_directory_symlink(LAUNCHER_JDK_HOME, elsewhere / "jre");
  RunResult result = installation.launch({"-arvo"}, {}, elsewhere);
  EXPECT_EQ(result.exitCode, kExitMinusOne);
  EXPECT_THAT(installation.traceText(), HasSubstr("JVM not initialized. exiting!\n"));
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere / "launcher-logs"));
}

TEST(JavaStart, RefusedOptionFailsTheCreation) {
  Installation installation;
  RunResult result = installation.launch({"-arvo"}, {"JAVA_TOOL_OPTIONS=-XX:+NoSuchLauncherOption"});
  EXPECT_EQ(result.exitCode, kExitMinusOne);
  EXPECT_THAT(installation.logText(), ::testing::ContainsRegex("Application error: \"the Java application arvo did not "
                                                               "start: Unable to Launch JVM -[0-9]+\""));
  EXPECT_THAT(installation.traceText(), ::testing::ContainsRegex("after createjavavm\nUnable to Launch JVM -[0-9]+\n"
                                                                 "JVM not initialized. exiting!\n$"));
  EXPECT_THAT(result.out, Not(HasSubstr("STANDIN")));
}

TEST(JavaStart, MissingClassesAreTracedAfterTheMachineWasCreated) {
  struct Case {
    bool keyProviderJar;
    const char* trace;
  };
  for (const Case& c : {Case{false, "before findclass\nSorry - could not find class "
                                    "org/orvane/tq/security/impl/DistributionKeyProviderImpl\n"},
                        Case{true, "  RegisterNatives\nSorry - could not find class org/orvane/tq/EnrolMain\n"}}) {
    InstallationOptions options;
    options.appsJar = false;
    options.keyProviderJar = c.keyProviderJar;
    Installation installation(options);
    RunResult result = installation.launch({"-arvo"});
    EXPECT_EQ(result.exitCode, kExitMinusOne);
    EXPECT_TRUE(installation.traceText().ends_with(c.trace)) << installation.traceText();
    EXPECT_THAT(result.err, HasSubstr("java.lang.NoClassDefFoundError"));
    std::string trace = c.trace;
    std::string missing = trace.substr(trace.find("Sorry - ") + 8);
    missing.pop_back();  // the line feed
    EXPECT_THAT(installation.logText(),
                HasSubstr(" ERROR launcherwindows - Application error: \"the Java application arvo did not start: " +
                          missing + "\"\r\n\n"));
  }
}

TEST(JavaStart, WithoutALogFolderInTheCurrentDirectoryThereIsNoTrace) {
  Installation installation;
  std::filesystem::path elsewhere = folderWithItsOwnStandins(installation);
  RunResult result = installation.launch({"-arvo"}, {}, elsewhere);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(single(result.out, "main"), "EnrolMain args=null");
  EXPECT_FALSE(std::filesystem::exists(elsewhere / "launcher-logs"));
}

// Classes in the folder the launcher is started from never get the key
// natives: the class path is the installation's.
TEST(JavaStart, ClassesOfTheCurrentDirectoryAreNeverLoaded) {
  InstallationOptions options;
  options.appsJar = false;
  Installation installation(options);
  std::filesystem::path elsewhere = folderWithItsOwnStandins(installation);
  RunResult result = installation.launch({"-arvo"}, {"STANDIN_KEYS=1"}, elsewhere);
  EXPECT_EQ(result.exitCode, kExitMinusOne);
  EXPECT_THAT(result.out, Not(HasSubstr("STANDIN")));
  EXPECT_THAT(installation.logText(), HasSubstr("did not start: could not find class org/orvane/tq/EnrolMain"));
}

// Runs the key checks of the enrolment client stand-in.
RunResult keyChecks(const Installation& installation) { return installation.launch({"-arvo"}, {"STANDIN_KEYS=1"}); }

TEST(KeyNatives, EncryptAndDecryptFromJava) {
  Installation installation;
  RunResult result = keyChecks(installation);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(single(result.out, "encrypt32.length"), "32");
  EXPECT_EQ(single(result.out, "encrypt32.differs"), "true");
  EXPECT_EQ(single(result.out, "roundtrip32"), "true");
  EXPECT_EQ(single(result.out, "encrypt20"), "null");
  EXPECT_THAT(result.out, HasSubstr("  encrypt in cpp\n    Error - plaintext length (20) is not a multiple of 16\n"));
  EXPECT_EQ(single(result.out, "decrypt5.length"), "5");
  EXPECT_EQ(single(result.out, "encrypt0.length"), "0");
  EXPECT_EQ(single(result.out, "key.stable"), "true");
  EXPECT_THAT(result.out, HasSubstr("getting encrypted distribution key in cpp\n"));
}

TEST(KeyNatives, BuffersThatAreNotDirectOrTooShortRaiseAndTheMachineSurvives) {
  Installation installation;
  RunResult result = keyChecks(installation);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(single(result.out, "heapData"), "java.lang.IllegalArgumentException");
  EXPECT_EQ(single(result.out, "heapIv"), "java.lang.IllegalArgumentException");
  EXPECT_EQ(single(result.out, "shortIv"), "java.lang.IllegalArgumentException");
  EXPECT_EQ(single(result.out, "alive"), "true");
}

TEST(KeyNatives, DistributionKeyIsTheSameInEveryProcessAndOpensLikeTheLibraryModeDoes) {
  Installation installation;
  RunResult first = keyChecks(installation);
  RunResult second = keyChecks(installation);
  std::string key = single(first.out, "key");
  EXPECT_EQ(key.size(), 96u);
  EXPECT_EQ(single(second.out, "key"), key);

  installation.addFile(LAUNCHER_TELVASVC_STANDIN, "bin/libtelvasvc.so");
  RunResult library = installation.launch({"-updagent", "daemon"});
  EXPECT_THAT(library.out, HasSubstr("TELVASVC distributionKey=" + single(first.out, "distributionKey") + "\n"));
}

// The bytes of a key file: hexadecimal digits, blanks and line ends ignored.
std::vector<std::uint8_t> keyFileBytes(const std::filesystem::path& path) {
  std::string digits;
  for (char c : readText(path)) {
    if (std::isxdigit(static_cast<unsigned char>(c))) digits += c;
  }
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

std::string hex(const std::vector<std::uint8_t>& bytes) {
  static const char* kDigits = "0123456789abcdef";
  std::string text;
  for (std::uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

std::vector<std::uint8_t> sequence(std::size_t length, int first) {
  std::vector<std::uint8_t> bytes(length);
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(first + static_cast<int>(i));
  return bytes;
}

// OpenSSL's AES-256-CFB128, the reference for the built-in cipher.
std::vector<std::uint8_t> opensslCfb(const std::vector<std::uint8_t>& key, const std::vector<std::uint8_t>& iv,
                                     const std::vector<std::uint8_t>& input, bool encrypt) {
  std::vector<std::uint8_t> output(input.size());
  EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
  int written = 0;
  EXPECT_EQ(EVP_CipherInit_ex(context, EVP_aes_256_cfb128(), nullptr, key.data(), iv.data(), encrypt ? 1 : 0), 1);
  EXPECT_EQ(EVP_CipherUpdate(context, output.data(), &written, input.data(), static_cast<int>(input.size())), 1);
  EVP_CIPHER_CTX_free(context);
  return output;
}

TEST(KeyNatives, NativesGiveOpenSslsAesCfbUnderTheBuiltInKeyAndOpenTheDistributionKey) {
  std::vector<std::uint8_t> wrappingKey = keyFileBytes(LAUNCHER_WRAPPING_KEY_FILE);
  std::vector<std::uint8_t> distributionKey = keyFileBytes(LAUNCHER_DISTRIBUTION_KEY_FILE);
  ASSERT_EQ(wrappingKey.size(), 32u);
  ASSERT_EQ(distributionKey.size(), 32u);
  Installation installation;
  RunResult result = keyChecks(installation);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::vector<std::uint8_t> iv = sequence(16, 100);
  EXPECT_EQ(single(result.out, "encrypt32"), hex(opensslCfb(wrappingKey, iv, sequence(32, 0), true)));
  EXPECT_EQ(single(result.out, "decrypt5"), hex(opensslCfb(wrappingKey, iv, sequence(5, 0), false)));
  EXPECT_EQ(single(result.out, "distributionKey"), hex(distributionKey));
}

TEST(LibraryMode, EntryPointGetsTheCommandBytesAndLength) {
  Installation installation;
  installation.addFile(LAUNCHER_TELVASVC_STANDIN, "bin/libtelvasvc.so");
  struct Case {
    std::vector<std::string> arguments;
    std::string expected;
  };
  for (const Case& c : {Case{{"-updagent", "install"}, "TELVASVC command=[install] length=7 address=valid\n"},
                        Case{{"-updagent"}, "TELVASVC command=[] length=0 address=valid\n"},
                        Case{{"-updagent", "install", "extra"}, "TELVASVC command=[] length=0 address=valid\n"},
                        Case{{"updagent", "r\xc3\xa9start"}, "TELVASVC command=[r\xc3\xa9start] length=8 address=valid\n"}}) {
    RunResult result = installation.launch(c.arguments);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_THAT(result.out, HasSubstr(c.expected));
    EXPECT_THAT(installation.logText(), HasSubstr(" INFO launcherwindows::init - Start go service updagent\r\n\n"));
  }
}

// A library that cannot be used (absent, not a library, without the entry point)
// fails the run, by argument and by program name: exit code -1, the cause with its
// Windows number in the log and on standard error.
TEST(LibraryMode, UnusableLibraryFailsTheRunWithItsCause) {
  struct Library {
    const char* what;
    std::function<void(const Installation&)> place;
    const char* cause;  // a pattern of the logged cause
  } libraries[] = {
      {"absent", [](const Installation&) {}, "[^\r]*libtelvasvc.so[^\r]* \\(os error 126\\)"},
      {"not a library",
       [](const Installation& installation) {
         std::string garbage;
         for (int line = 0; line < 100; ++line) garbage += "not a shared library\n";
         platform::testsupport::writeFile(installation.bin() / "libtelvasvc.so", garbage);
       },
       "[^\r]*libtelvasvc.so: invalid ELF header \\(os error 126\\)"},
      {"without the entry point",
       [](const Installation& installation) { installation.addFile(LAUNCHER_TELVASVC_NOENTRY, "bin/libtelvasvc.so"); },
       "[^\r]*windowsEntry[^\r]* \\(os error 127\\)"},
  };
  struct Mode {
    const char* programName;
    std::vector<std::string> arguments;
    const char* errorLine;
  } modes[] = {
      {"launcher", {"-updagent", "install"}, " ERROR launcherwindows - error while starting up -updagent\r\n\n"},
      {"updagent", {"install"}, " ERROR launcherwindows - Application error : the update service's library cannot "
                                "be used: "},
  };
  for (const Library& library : libraries) {
    for (const Mode& mode : modes) {
      SCOPED_TRACE(std::string(library.what) + ", " + mode.programName);
      InstallationOptions options;
      options.programName = mode.programName;
      Installation installation(options);
      library.place(installation);
      RunResult result = installation.launch(mode.arguments);
      EXPECT_EQ(result.exitCode, kExitMinusOne);
      EXPECT_THAT(result.out, Not(HasSubstr("TELVASVC")));
      const std::string log = installation.logText();
      EXPECT_THAT(log, ::testing::ContainsRegex(" ERROR launcherwindows::init - Application error: " +
                                                std::string(library.cause) + "\r\n\n"));
      EXPECT_THAT(log, HasSubstr(mode.errorLine)) << log;
      EXPECT_THAT(result.err, ::testing::ContainsRegex("launcher: [a-z-]+ failed: the update service's library "
                                                       "cannot be used: " +
                                                       std::string(library.cause) + "\n"));
    }
  }
}

TEST(LibraryMode, LibraryIsTakenOnlyFromTheProgramsFolder) {
  Installation installation;
  installation.addFile(LAUNCHER_TELVASVC_STANDIN, "libtelvasvc.so");  // in the current directory
  RunResult result = installation.launch({"-updagent", "install"},
                                         {"LD_LIBRARY_PATH=" + installation.root().string()});
  EXPECT_EQ(result.exitCode, kExitMinusOne);
  EXPECT_THAT(result.out, Not(HasSubstr("TELVASVC")));
  EXPECT_THAT(installation.logText(), HasSubstr("(os error 126)"));
}

// Every file below `folder`, with its bytes, and what each link points to.
std::map<std::string, std::string> snapshot(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().lexically_relative(folder).string();
    if (entry.is_symlink()) {
      files[name] = "-> " + std::filesystem::read_symlink(entry.path()).string();
    } else if (entry.is_regular_file()) {
      files[name] = readText(entry.path());
    } else {
      files[name] = "(other)";
    }
  }
  return files;
}

// Started from a working folder that holds links named like the launcher's
// log and trace files and jars of its own, the launcher writes nothing through
// them: its log and trace land below the installation.
TEST(HostileWorkingFolder, NothingOutsideTheInstallationIsWritten) {
  Installation installation;
  const std::filesystem::path scratch = installation.root().parent_path();
  const std::filesystem::path outside = scratch / "outside";
  std::filesystem::create_directories(outside);
  platform::testsupport::writeFile(outside / "victim-log", "victim log\n");
  platform::testsupport::writeFile(outside / "victim-trace", "victim trace\n");
  std::filesystem::path linkedLogs = folderWithItsOwnStandins(installation);
  std::filesystem::create_directories(linkedLogs / "launcher-logs");
  std::filesystem::create_symlink(outside / "victim-log", linkedLogs / "launcher-logs/launcher.log");
  std::filesystem::create_symlink(outside / "victim-trace", linkedLogs / "launcher-logs/launcher-cpp.log");
  std::filesystem::path linkedFolder = scratch / "linked-folder";
  std::filesystem::create_directories(linkedFolder);
  std::filesystem::create_directory_symlink(outside, linkedFolder / "launcher-logs");

  const auto before = snapshot(outside);
  for (const std::filesystem::path& workingFolder : {linkedLogs, linkedFolder}) {
    for (std::string argument : {"-arvadm", "-arvo"}) {
      SCOPED_TRACE(workingFolder.filename().string() + " " + argument);
      std::filesystem::remove(installation.root() / "launcher-logs/launcher-cpp.log");
      RunResult result = installation.launch({argument}, {}, workingFolder);
      EXPECT_EQ(result.exitCode, 0) << result.err;
      EXPECT_EQ(standinValues(result.out, "main").size(), 1u);
      EXPECT_THAT(installation.traceText(), HasSubstr("Launched JVM\n"));
      EXPECT_THAT(installation.logText(), HasSubstr(" - Start java application " + argument.substr(1)));
      EXPECT_EQ(snapshot(outside), before);
    }
  }
  EXPECT_EQ(readText(outside / "victim-trace"), "victim trace\n");
}

// Inside the installation's log folder, a link, a second hard link or a FIFO
// under the trace file's name is neither written through nor waited on: the
// application starts without the trace.
TEST(HostileWorkingFolder, TraceNameTakenInTheInstallationIsLeftAlone) {
  struct Case {
    const char* what;
    std::function<void(const std::filesystem::path& trace, const std::filesystem::path& victim)> place;
    const char* reason;
  } cases[] = {
      {"symbolic link", [](auto& trace, auto& victim) { std::filesystem::create_symlink(victim, trace); },
       "it is a symbolic link"},
      {"hard link", [](auto& trace, auto& victim) { std::filesystem::create_hard_link(victim, trace); },
       "it has another hard link"},
      {"FIFO", [](auto& trace, auto&) { ASSERT_EQ(::mkfifo(trace.c_str(), 0644), 0); }, "it is not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Installation installation;
    const std::filesystem::path victim = installation.root().parent_path() / "victim";
    platform::testsupport::writeFile(victim, "victim\n");
    std::filesystem::create_directories(installation.root() / "launcher-logs");
    c.place(installation.root() / "launcher-logs/launcher-cpp.log", victim);
    RunResult result = installation.launch({"-arvadm"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(standinValues(result.out, "main"), std::vector<std::string>{"EnrolAdminMain args=null"});
    EXPECT_EQ(readText(victim), "victim\n");
    EXPECT_THAT(installation.logText(),
                HasSubstr(" WARN launcherwindows::init - the Java start's trace " +
                          (installation.root() / "launcher-logs/launcher-cpp.log").string() + " cannot be written (" +
                          c.reason + "); the start runs without it\r\n\n"));
  }
}

// A Java start that fails is a failed run in every console mode: exit code
// -1 and ERROR lines in the log.
TEST(FailedJavaStart, EveryConsoleModeExitsWithAnError) {
  struct Mode {
    const char* programName;
    std::vector<std::string> arguments;
    const char* errorLine;
  } modes[] = {
      {"launcher", {"-arvadm"}, " ERROR launcherwindows - error while starting up -arvadm\r\n\n"},
      {"launcher", {"-arvo"}, " ERROR launcherwindows - error while starting up -arvo\r\n\n"},
      {"launcher", {"-zorviks", "daemon"}, " ERROR launcherwindows - Error while starting zorviks "},
      {"zorviks", {"daemon"}, " ERROR launcherwindows - Application error : "},
  };
  for (JavaStartFault fault : kJavaStartFaults) {
    for (const Mode& mode : modes) {
      SCOPED_TRACE(std::string(nameOf(fault)) + ": " + mode.programName + " " + mode.arguments.front());
      InstallationOptions options;
      options.programName = mode.programName;
      std::unique_ptr<Installation> installation = faultyInstallation(fault, options);
      RunResult result = installation->launch(mode.arguments, {"STANDIN_SERVICE_RETURNS=1"});
      EXPECT_EQ(result.exitCode, kExitMinusOne) << result.out << result.err;
      EXPECT_THAT(result.out, Not(HasSubstr("STANDIN main=")));
      const std::string log = installation->logText();
      EXPECT_THAT(log, HasSubstr(mode.errorLine)) << log;
      EXPECT_THAT(log, HasSubstr("did not start: "));
    }
  }
}

constexpr std::size_t kJavaFramesLogged = 5;  // the top frames of an escaped exception

// Ways a stand-in's main ends by an exception (STANDIN_END), with what the log
// must show of it: "<class>: <message>" and a frame.
struct EscapedException {
  const char* ending;
  const char* summary;
  const char* frame;
};
constexpr EscapedException kEscapedExceptions[] = {
    {"exception", "java.lang.IllegalStateException: stand-in failure\\nsecond line",
     "\tat org.orvane.standin.Ending.endAsAsked(Ending.java:"},
    {"error", "java.lang.Error: stand-in error", "\tat org.orvane.standin.Ending.endAsAsked(Ending.java:"},
    {"heap", "java.lang.OutOfMemoryError: Java heap space", "\tat org.orvane.standin.Ending.endAsAsked(Ending.java:"},
    {"stack", "java.lang.StackOverflowError", "\tat org.orvane.standin.Ending.recurse(Ending.java:"},
    {"library", "java.lang.UnsatisfiedLinkError: no standin-missing in java.library.path",
     "\tat java.base/java.lang.System.loadLibrary("},
};

// The log record that holds `text`, without its time stamp's line ends.
std::string recordWith(const std::string& log, const std::string& text) {
  std::size_t at = log.find(text);
  if (at == std::string::npos) return {};
  std::size_t start = log.rfind("\r\n\n", at);
  start = start == std::string::npos ? 0 : start + 3;
  return log.substr(start, log.find("\r\n\n", at) - start);
}

std::size_t countOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// An exception that escapes the application's main (an Error, a full heap, an
// overflowed stack, a native library that cannot be loaded) fails the run: exit
// code -1, the exception with its top frames at ERROR, no line of it split into
// records of its own.
TEST(JavaApplicationFailure, AnEscapedExceptionFailsTheRunWithItsFramesInTheLog) {
  Installation installation;
  for (const EscapedException& c : kEscapedExceptions) {
    SCOPED_TRACE(c.ending);
    RunResult result = installation.launch({"-arvo"}, {std::string("STANDIN_END=") + c.ending});
    EXPECT_EQ(result.exitCode, kExitMinusOne) << result.err.substr(0, 2000);
    EXPECT_EQ(single(result.out, "main"), "EnrolMain args=null");
    const std::string log = installation.logText();
    const std::string record = recordWith(log, " ERROR launcherwindows::init - the main method of "
                                               "org/orvane/tq/EnrolMain ended by an exception: " +
                                                   std::string(c.summary));
    ASSERT_FALSE(record.empty()) << log;
    EXPECT_THAT(record, HasSubstr(std::string("\n") + c.frame));
    EXPECT_GE(countOf(record, "\n\tat "), 1u);
    EXPECT_LE(countOf(record, "\n\tat "), kJavaFramesLogged) << record;
    EXPECT_THAT(log, HasSubstr(" ERROR launcherwindows - error while starting up -arvo\r\n\n"));
    EXPECT_THAT(log, HasSubstr(" ERROR launcherwindows - Application error: \"the Java application arvo ended by an "
                               "exception: "));
    EXPECT_THAT(log, Not(HasSubstr("\nsecond line")));
  }
  RunResult cause = installation.launch({"-arvo"}, {"STANDIN_END=exception"});
  EXPECT_THAT(recordWith(installation.logText(), "ended by an exception"),
              HasSubstr("\nCaused by: java.io.IOException: stand-in cause"));
}

// What an escaped exception says is bounded and stays in its one record: a huge
// message with line breaks, an exception whose description and stack trace throw
// and whose causes loop.
TEST(JavaApplicationFailure, HostileExceptionsAreLoggedBoundedInOneRecord) {
  Installation installation;
  RunResult huge = installation.launch({"-arvo"}, {"STANDIN_END=huge"});
  EXPECT_EQ(huge.exitCode, kExitMinusOne);
  std::string record = recordWith(installation.logText(), "ended by an exception: ");
  // 500 characters are kept of the description, the control characters escaped.
  const std::string start = "java.lang.IllegalStateException: forged\r\n\n";
  const std::size_t description = start.size() + (1u << 20);
  EXPECT_THAT(record, HasSubstr("java.lang.IllegalStateException: forged\\r\\n\\n" + std::string(500 - start.size(), 'x') +
                                "... (" + std::to_string(description - 500) + " more characters)\n\tat "));
  EXPECT_LT(record.size(), 4000u);
  EXPECT_LT(installation.logText().size(), 8000u);

  RunResult hostile = installation.launch({"-arvo"}, {"STANDIN_END=hostile"});
  EXPECT_EQ(hostile.exitCode, kExitMinusOne);
  const std::string log = installation.logText();
  record = recordWith(log, "ended by an exception: ");
  EXPECT_THAT(record, HasSubstr("ended by an exception: org.orvane.standin.Ending$HostileException\nCaused by: "));
  EXPECT_EQ(countOf(record, "\nCaused by: org.orvane.standin.Ending$HostileException"), 3u) << record;
  EXPECT_EQ(countOf(record, "\tat "), 0u);
  EXPECT_THAT(log, HasSubstr("Application error: \"the Java application arvo ended by an exception: "
                             "org.orvane.standin.Ending$HostileException\""));
}

// Every console mode that runs a Java application fails when its main throws.
TEST(JavaApplicationFailure, EveryConsoleModeExitsWithAnErrorWhenMainThrows) {
  struct Mode {
    const char* programName;
    std::vector<std::string> arguments;
    const char* mainClass;
    const char* errorLine;
  } modes[] = {
      {"launcher", {"-arvadm"}, "org/orvane/arvadm/EnrolAdminMain", " ERROR launcherwindows - error while starting up -arvadm\r\n\n"},
      {"launcher", {"-zorviks", "daemon"}, "org/orvane/zorvik/server/ServiceMain", " ERROR launcherwindows - Error while starting zorviks "},
      {"zorviks", {"daemon"}, "org/orvane/zorvik/server/ServiceMain", " ERROR launcherwindows - Application error : "},
  };
  for (const Mode& mode : modes) {
    SCOPED_TRACE(std::string(mode.programName) + " " + mode.arguments.front());
    InstallationOptions options;
    options.programName = mode.programName;
    Installation installation(options);
    RunResult result = installation.launch(mode.arguments, {"STANDIN_END=error"});
    EXPECT_EQ(result.exitCode, kExitMinusOne) << result.err.substr(0, 2000);
    const std::string log = installation.logText();
    EXPECT_THAT(log, HasSubstr(" ERROR launcherwindows::init - the main method of " + std::string(mode.mainClass) +
                               " ended by an exception: java.lang.Error: stand-in error\n\tat "));
    EXPECT_THAT(log, HasSubstr(mode.errorLine)) << log;
    EXPECT_THAT(log, HasSubstr("ended by an exception: java.lang.Error: stand-in error"));
  }
}

}  // namespace
}  // namespace launcher::testing
