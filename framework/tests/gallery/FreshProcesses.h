// Runs a body in fresh child processes, one after another, so that what a
// process does on first use happens anew each time.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace gallerytest {

// Forks runsA children in turn, each exiting with bodyA(run); "" when all
// exited with 0, else what the first failed run came to. Children end with
// exit, not _exit: a sanitizer reports its findings in the exit status.
inline std::string firstFailedRun(unsigned runsA, const std::function<int(unsigned)>& bodyA) {
  for (unsigned run = 0; run < runsA; ++run) {
    const pid_t child = fork();
    if (child < 0) return "fork failed";
    if (child == 0) std::exit(bodyA(run));
    int status = 0;
    const std::string name = "run " + std::to_string(run);
    if (waitpid(child, &status, 0) != child) return name + ": waitpid failed";
    if (!WIFEXITED(status)) return name + " ended by signal " + std::to_string(WTERMSIG(status));
    if (WEXITSTATUS(status) != 0) return name + " exited with " + std::to_string(WEXITSTATUS(status));
  }
  return "";
}

}  // namespace gallerytest
