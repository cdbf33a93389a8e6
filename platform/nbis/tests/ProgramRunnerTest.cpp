/*
 * Runs shell scripts through RunProgram as if they were NBIS programs and checks what comes back:
 * words, folder and input as the script saw them, the message for each kind of failure, and the
 * choice of folder. Failure messages are compared by their beginnings or in full through
 * FailureOf, which turns a thrown NbisError into its text.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "StandIns.h"
#include "platform/nbis/ProgramRunner.h"

namespace {

using namespace platform::nbis;
using nbistest::FailureOf;
using nbistest::StandInFolder;

TEST(NbisProgramRunner, RunsTheProgramByPathInAPrivateFolderWithoutAShell) {
  StandInFolder bin;
  bin.Program("nfiq",
              "printf '%s|' \"$@\"; echo; pwd; stat -c %a .; wc -c < finger.raw; echo $PATH; ls ..| grep -c nbis-nfiq");
  // Pasted into a shell command line, this word would close its quote and run touch; it must come
  // back unchanged as one argument.
  const std::string tricky = "'; touch /tmp/nbis-runner-shell-$$; echo '";
  const ProgramRun run =
      RunProgram(bin.path(), {"nfiq", {"-v", tricky, "x y"}, {{"finger.raw", std::vector<std::uint8_t>(300, 7)}}});
  EXPECT_EQ(run.exitStatus, 0);
  std::istringstream lines(run.output);
  std::string arguments, folder, mode, size;
  // The reads follow the order in which the script prints.
  std::getline(lines, arguments);
  std::getline(lines, folder);
  std::getline(lines, mode);
  std::getline(lines, size);
  EXPECT_EQ(arguments, "-v|" + tricky + "|x y|");  // passed as words, no shell in between
  EXPECT_EQ(mode, "700");
  EXPECT_EQ(size, "300");
  EXPECT_NE(folder.find("nbis-nfiq-"), std::string::npos) << folder;
  EXPECT_FALSE(std::filesystem::exists(folder)) << "the working folder is removed";
}

TEST(NbisProgramRunner, FailuresSayWhatWasMissingOrWhatTheProgramDid) {
  StandInFolder bin;
  bin.Program("hangs", "sleep 30");
  // Closing both outputs ends CollectOutput at once, so the deadline strikes in AwaitExit; "hangs"
  // keeps them open and is stopped while its output is being read.
  bin.Program("hangs-silently", "exec >&- 2>&-; sleep 30");
  bin.Program("crashes", "kill -SEGV $$");
  bin.Program("chatters", "while :; do echo chatter; done");
  bin.Program("fails", "echo broken >&2; exit 254");
  bin.Program("not-executable", "exit 0");
  ::chmod((bin.path() / "not-executable").c_str(), 0644);
  // Short enough to keep the hanging cases quick; the 4096 bytes cover output and errors together.
  const RunLimits quick{std::chrono::milliseconds(400), 4096};
  const auto failure = [&](const std::optional<std::filesystem::path>& folder, const std::string& program) {
    return FailureOf([&] { std::ignore = RunProgram(folder, {program, {}, {}}, quick); });
  };
  struct Case {
    std::optional<std::filesystem::path> folder;
    std::string program, text;
  } cases[] = {
      {std::nullopt, "nfiq", "nfiq is not available: NBIS_BIN is not set (NBIS_BIN names the folder"},
      {std::filesystem::path("relative/bin"), "nfiq", "nfiq is not available: the folder 'relative/bin' is not an absolute"},
      {bin.path() / "none", "nfiq", "nfiq is not available: the folder '" + (bin.path() / "none").string() + "' does not"},
      {bin.path(), "nfseg", "nfseg is not available: no executable '" + (bin.path() / "nfseg").string() + "'"},
      {bin.path(), "not-executable", "not-executable is not available: no executable"},
      {bin.path(), "hangs", "hangs was killed after 400 ms without finishing (hangs)"},
      {bin.path(), "hangs-silently", "hangs-silently was killed after 400 ms"},
      {bin.path(), "crashes", "crashes died of signal 11 (crashes)"},
      {bin.path(), "chatters", "chatters printed more than 4096 bytes (chatters)"},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    const std::string text = failure(c.folder, c.program);
    // rfind from position 0 gives 0 only when the message starts with the expected text, so the
    // table can leave out endings.
    EXPECT_EQ(text.rfind(c.text, 0), 0u) << text;
    // Far below the scripts' 30 s sleep: a run that waited for the sleep to finish would fail
    // here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << c.program;
  }
  // A failing program is no failure of the run: its status and text come back.
  const ProgramRun failed = RunProgram(bin.path(), {"fails", {}, {}}, quick);
  // The runner hands on the raw status; SegmentWithNfseg is what turns 254 into 254 - 256 = -2.
  EXPECT_EQ(failed.exitStatus, 254);
  EXPECT_EQ(failed.errors, "broken\n");
  // A folder anyone may write to is not trusted.
  ::chmod(bin.path().c_str(), 0777);
  // The program itself is unchanged and ran a moment ago, so the refusal comes from the folder's
  // mode alone.
  EXPECT_EQ(failure(bin.path(), "fails").rfind("fails is not available: the folder '" + bin.path().string() +
                                               "' is writable by anyone", 0),
            0u);
  ::chmod(bin.path().c_str(), 0755);
  // Input names are plain file names inside the working folder.
  EXPECT_EQ(FailureOf([&] { std::ignore = RunProgram(bin.path(), {"fails", {}, {{"../escape", {1}}}}); }),
            "fails: the input name '../escape' is not a plain file name");
}

TEST(NbisProgramRunner, TheFolderComesFromTheSettingOrNbisBin) {
  {
    const nbistest::ScopedNbisFolder unset(nullptr);
    EXPECT_FALSE(ProgramFolder().has_value());
  }
  const nbistest::ScopedNbisFolder set("/opt/nbis/bin");
  EXPECT_EQ(ProgramFolder(), std::filesystem::path("/opt/nbis/bin"));
  // `set` is still alive here, so the argument is shown to win over a variable that names another
  // folder.
  EXPECT_EQ(ProgramFolder("/station/nbis"), std::filesystem::path("/station/nbis"));
}

}  // namespace
