// The command line of the real `updagent` (and of the test program where a key is needed).
#include <stdlib.h>

#include "platform/svc/eventlog.h"
#include "program_fixture.h"

namespace updagent {
namespace {

namespace svc = platform::svc;

std::string Usage(const std::string& message, const std::string& program = UPDAGENT_PATH) {
  return message + "\n\nusage: " + program +
         " <command>\n       where <command> is one of\n       install, remove, start, stop, restart\n";
}

using ProgramTest = ProgramFixture;

// What the shared start-up code prints before `entry` runs.
const std::string kBanner = std::string(UPDAGENT_PATH) + "\nStarting launcher";

TEST_F(ProgramTest, NoArgumentEndsAtOnceWithoutUsage) {
  svc::testing::ProgramResult result = Run({UPDAGENT_PATH});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out, kBanner);
  EXPECT_EQ(result.err, "");
}

TEST_F(ProgramTest, EmptyOrUnknownWordPrintsTheUsageAndExits2) {
  struct Case {
    std::string word, message;
  } cases[] = {{"", "no command specified"},
               {"bogus", "invalid command bogus"},
               {"BoGuS", "invalid command bogus"},
               {"start now", "invalid command start now"}};
  for (const Case& c : cases) {
    svc::testing::ProgramResult result = Run({UPDAGENT_PATH, c.word});
    EXPECT_EQ(result.exitCode, 2) << c.word;
    EXPECT_EQ(result.err, Usage(c.message)) << c.word;
    EXPECT_EQ(result.out, kBanner) << c.word;
  }
  EXPECT_FALSE(std::filesystem::exists(root / "services" / "tesvc"));
}

TEST_F(ProgramTest, WordsInCapitalsAreAccepted) {
  ASSERT_EQ(Run({UPDAGENT_PATH, "INSTALL"}).exitCode, 0);
  EXPECT_TRUE(Manager().OpenService("tesvc").ok());
  ASSERT_EQ(Run({UPDAGENT_PATH, "Remove"}).exitCode, 0);
  EXPECT_EQ(Manager().OpenService("tesvc").error().Code(), 1060u);
}

TEST_F(ProgramTest, FailedCommandsEndWithTheFatalLine) {
  svc::testing::ProgramResult absent = Run({UPDAGENT_PATH, "remove"});
  EXPECT_EQ(absent.exitCode, 1);
  EXPECT_TRUE(IsFatalLine(absent.err, "failed to remove tesvc: service tesvc is not installed")) << absent.err;

  ASSERT_EQ(Run({UPDAGENT_PATH, "install"}).exitCode, 0);
  std::string record = svc::testing::ReadFile(root / "services" / "tesvc" / "record");
  svc::testing::ProgramResult again = Run({UPDAGENT_PATH, "install"});
  EXPECT_EQ(again.exitCode, 1);
  EXPECT_TRUE(IsFatalLine(again.err, "failed to install tesvc: service tesvc already exists")) << again.err;
  EXPECT_EQ(svc::testing::ReadFile(root / "services" / "tesvc" / "record"), record);

  svc::testing::ProgramResult stop = Run({UPDAGENT_PATH, "stop"});
  EXPECT_EQ(stop.exitCode, 1);
  EXPECT_TRUE(IsFatalLine(stop.err, "failed to stop tesvc: could not send control=1: The service has not been started."))
      << stop.err;
}

// The README's commands as written, from the clone's top: a relative
// SCM_ROOT and a relative program path. The folder is taken from the
// caller's working folder, though the program then changes into its own;
// nothing is made below the program's folder.
TEST_F(ProgramTest, ARelativeServiceManagerFolderIsTakenFromTheCallersWorkingFolder) {
  const std::filesystem::path relative = "build/station/scm";
  const std::filesystem::path program = "build/station/client/bin/updagent";
  std::filesystem::create_directories((dir.path() / program).parent_path());
  std::filesystem::create_symlink(UPDAGENT_PATH, dir.path() / program);
  auto runHere = [&](const char* command) {
    return svc::testing::RunProgram({program.string(), command}, {{"SCM_ROOT=" + relative.string()}, dir.path()});
  };
  svc::testing::ProgramResult install = runHere("install");
  ASSERT_EQ(install.exitCode, 0) << install.err;
  EXPECT_TRUE(std::filesystem::exists(dir.path() / relative / "services" / "tesvc" / "record"));
  svc::testing::ProgramResult stop = runHere("stop");
  EXPECT_TRUE(
      IsFatalLine(stop.err, "failed to stop tesvc: could not send control=1: The service has not been started."))
      << stop.err;
  svc::testing::ProgramResult remove = runHere("remove");
  EXPECT_EQ(remove.exitCode, 0) << remove.err;
  EXPECT_FALSE(std::filesystem::exists(dir.path() / relative / "services" / "tesvc"));
  EXPECT_FALSE(std::filesystem::exists((dir.path() / program).parent_path() / "build"));
}

TEST_F(ProgramTest, BadCiphertextLengthsEndWithTheDecryptingError) {
  struct Case {
    std::string bytes, message;
  } cases[] = {{"17", "Byte array length must be a multiple of 16."},
               {"8", "Bytes to decrypt is too small - minimum 32 bytes needed."}};
  for (const Case& c : cases) {
    svc::testing::ProgramResult result = Run({TEST_PROGRAM_PATH, "install"}, {"TEST_KEY_CIPHERTEXT_BYTES=" + c.bytes});
    EXPECT_EQ(result.exitCode, 1) << c.bytes;
    EXPECT_TRUE(IsFatalLine(result.err, "Error in decrypting distribution key " + c.message)) << result.err;
  }
  EXPECT_FALSE(std::filesystem::exists(root / "services" / "tesvc"));
  // An empty word is refused before the key is looked at.
  svc::testing::ProgramResult empty = Run({TEST_PROGRAM_PATH, ""}, {"TEST_KEY_CIPHERTEXT_BYTES=8"});
  EXPECT_EQ(empty.exitCode, 2);
  EXPECT_EQ(empty.err, Usage("no command specified", TEST_PROGRAM_PATH));
}

TEST_F(ProgramTest, WorkingDirectoryBecomesTheProgramsFolderOnlyForAFullPath) {
  std::filesystem::path programFolder = std::filesystem::path(TEST_PROGRAM_PATH).parent_path();
  svc::testing::ProgramResult full = Run({TEST_PROGRAM_PATH, "daemon"}, {"TEST_PRINT_CWD=1"}, dir.path());
  EXPECT_EQ(full.exitCode, 0);
  ASSERT_FALSE(full.out.empty());
  EXPECT_TRUE(std::filesystem::equivalent(full.out.substr(0, full.out.size() - 1), programFolder)) << full.out;

  // posix_spawnp searches this process's PATH for a bare name.
  ::setenv("PATH", (programFolder.string() + ":" + ::getenv("PATH")).c_str(), 1);
  svc::testing::ProgramResult bare = Run({"updagent_test_program", "daemon"}, {"TEST_PRINT_CWD=1"}, dir.path());
  EXPECT_EQ(bare.exitCode, 0);
  EXPECT_EQ(bare.out, dir.path().string() + "\n");
}

TEST_F(ProgramTest, DaemonFromAConsoleWritesTheFailureEventAndExits0) {
  svc::testing::ProgramResult result = Run({UPDAGENT_PATH, "daemon"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
  std::vector<svc::Event> events = Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].type, svc::kEventInformation);
  EXPECT_EQ(events[0].message, "starting tesvc service");
  EXPECT_EQ(events[1].type, svc::kEventError);
  EXPECT_EQ(events[1].eventId, 1u);
  EXPECT_EQ(events[1].message, "tesvc service failed: The service process could not connect to the service controller.");
}

}  // namespace
}  // namespace updagent
