// The shared `main`, run as a program with a probe `entry`.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

struct ProbeRun {
  std::string output;
  int exitCode = -1;
};

ProbeRun runProbe(const std::vector<std::string>& argumentsA) {
  std::vector<std::string> arguments;
  arguments.reserve(argumentsA.size() + 1);
  arguments.emplace_back(STARTUP_PROBE);
  arguments.insert(arguments.end(), argumentsA.begin(), argumentsA.end());
  std::vector<char*> argv;
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  int pipeEnds[2];
  if (::pipe(pipeEnds) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(pipeEnds[1], STDOUT_FILENO);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipeEnds[1]);
  ProbeRun run;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof(buffer))) > 0;) run.output.append(buffer, n);
  ::close(pipeEnds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

const std::string kBanner = std::string(STARTUP_PROBE) + "\nStarting launcher";

TEST(StartupMain, PrintsPathAndBannerThenPassesArgumentsAndCipherToEntry) {
  const ProbeRun run = runProbe({STATION_DISTRIBUTION_KEY_FILE_PATH, "7", "two words"});
  EXPECT_EQ(run.output, kBanner + "\nentry: [" STATION_DISTRIBUTION_KEY_FILE_PATH
                                  "] [7] [two words]\nkey opens\ncipher round-trips\n");
  EXPECT_EQ(run.exitCode, 7);
}

TEST(StartupMain, ReturnsEntrysResultAsExitCode) {
  EXPECT_EQ(runProbe({STATION_DISTRIBUTION_KEY_FILE_PATH, "-1"}).exitCode, 255);
  EXPECT_EQ(runProbe({STATION_DISTRIBUTION_KEY_FILE_PATH, "0"}).exitCode, 0);
}

TEST(StartupMain, WithoutArgumentsPrintsOnlyTheTwoLines) {
  const ProbeRun run = runProbe({});
  EXPECT_EQ(run.output, kBanner + "\nentry:\n");
  EXPECT_EQ(run.exitCode, 0);
}

}  // namespace
