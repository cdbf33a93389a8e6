#include "subprocess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "platform/testsupport.h"

extern char** environ;

namespace launcher::testing {

namespace {

std::vector<std::string> mergedEnvironment(const std::vector<std::string>& extra) {
  std::vector<std::string> merged;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string text(*entry);
    std::string name = text.substr(0, text.find('='));
    bool replaced = false;
    for (const std::string& added : extra) replaced = replaced || added.substr(0, added.find('=')) == name;
    if (!replaced) merged.push_back(text);
  }
  merged.insert(merged.end(), extra.begin(), extra.end());
  return merged;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> result;
  for (std::string& text : texts) result.push_back(text.data());
  result.push_back(nullptr);
  return result;
}

}  // namespace

RunResult run(const RunRequest& request) {
  const platform::testsupport::TempDir captures;
  std::filesystem::path outPath = captures.path() / "out", errPath = captures.path() / "err";

  std::vector<std::string> args{request.argv0.empty() ? request.program.string() : request.argv0};
  args.insert(args.end(), request.arguments.begin(), request.arguments.end());
  std::vector<std::string> env = mergedEnvironment(request.environment);
  std::vector<char*> argv = pointers(args), envp = pointers(env);

  pid_t child = fork();
  if (child == 0) {
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    if (!request.workingDirectory.empty() && chdir(request.workingDirectory.c_str()) != 0) _exit(126);
    execve(request.program.c_str(), argv.data(), envp.data());
    _exit(127);
  }

  RunResult result;
  auto deadline = std::chrono::steady_clock::now() + request.timeout;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      result.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!result.timedOut && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
  result.out = platform::testsupport::readFile(outPath);
  result.err = platform::testsupport::readFile(errPath);
  return result;
}

}  // namespace launcher::testing
