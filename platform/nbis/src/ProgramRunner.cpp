/*
 * Runs an external program on input files in a fresh working folder and hands back its exit
 * status, output and errors. RunProgram first checks folder and program, writes the inputs, forks,
 * reads both pipes until they close and then waits for the exit, with one deadline over reading
 * and waiting. While the child runs, the helpers report trouble as a text instead of throwing, so
 * that RunProgram can kill the process group and reap the child before it throws NbisError. A
 * nonzero exit status is no error here; it goes back to the caller.
 */
#include "platform/nbis/ProgramRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>
#include <utility>

namespace platform::nbis {

namespace {

namespace fs = std::filesystem;

std::string NotAvailable(const std::string& program, const std::string& why) {
  return program + " is not available: " + why + " (" + kFolderVariable +
         " names the folder of NBIS's installed programs)";
}

}  // namespace

// Gives the first obstacle found, from the setting inwards to the program file, or an empty text
// when the program can be run. RunProgram throws the text.
std::string ProgramProblem(const std::optional<fs::path>& folder, const std::string& program) {
  if (!folder) return NotAvailable(program, std::string(kFolderVariable) + " is not set");
  if (!folder->is_absolute()) return NotAvailable(program, "the folder '" + folder->string() + "' is not an absolute path");
  struct stat info {};
  if (::stat(folder->c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    return NotAvailable(program, "the folder '" + folder->string() + "' does not exist");
  if ((info.st_mode & S_IWOTH) != 0) return NotAvailable(program, "the folder '" + folder->string() + "' is writable by anyone");
  const fs::path path = *folder / program;
  // From here `info` describes the program. The regular-file test is needed because X_OK also
  // holds for a folder one may enter.
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || ::access(path.c_str(), X_OK) != 0)
    return NotAvailable(program, "no executable '" + path.string() + "'");
  if ((info.st_mode & S_IWOTH) != 0) return NotAvailable(program, "'" + path.string() + "' is writable by anyone");
  return "";
}

namespace {

// A folder of mode 0700 under the system's temporary folder, removed with the object.
class PrivateFolder {
 public:
  explicit PrivateFolder(const std::string& program) {
    std::string pattern = (fs::temp_directory_path() / ("nbis-" + program + "-XXXXXX")).string();
    // mkdtemp writes the real name over the X's, hence the writable string, read back only after
    // success.
    if (::mkdtemp(pattern.data()) == nullptr)
      throw NbisError(program + ": cannot make a working folder: " + std::strerror(errno));
    path_ = pattern;
  }
  ~PrivateFolder() {
    // With an error_code remove_all reports failure without a filesystem exception, which must not
    // leave a destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  // A copy would remove the folder while the other object still uses it.
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void WriteInput(const fs::path& file, const std::vector<std::uint8_t>& bytes, const std::string& program) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // The flush brings late write errors to light, and a file that could not be opened fails here
  // too.
  if (!out.flush()) throw NbisError(program + ": cannot write its input '" + file.string() + "'");
}

// An end of -1 is closed already, so StartChild can close the write ends early and the destructor
// skips them.
struct Pipe {
  int read = -1, write = -1;
  Pipe() {
    int ends[2];
    // O_CLOEXEC closes these descriptors at execve; the copies dup2 makes as 1 and 2 lack the flag
    // and stay open for the program.
    if (::pipe2(ends, O_CLOEXEC) != 0) throw NbisError(std::string("cannot make a pipe: ") + std::strerror(errno));
    read = ends[0];
    write = ends[1];
  }
  ~Pipe() { CloseBoth(); }
  void CloseBoth() {
    for (int* end : {&read, &write})
      if (*end >= 0) ::close(std::exchange(*end, -1));
  }
};

std::string Describe(const ProgramCall& call) {
  std::string text = call.program;
  for (const std::string& argument : call.arguments) text += " " + argument;
  return text;
}

}  // namespace

// The configured folder wins over the variable, and an empty value counts as unset in both.
// Whether the folder is usable is left to ProgramProblem.
std::optional<fs::path> ProgramFolder(const std::string& configured) {
  if (!configured.empty()) return fs::path(configured);
  const char* folder = std::getenv(kFolderVariable);
  if (folder == nullptr || *folder == '\0') return std::nullopt;
  return fs::path(folder);
}

namespace {

void WriteInputs(const fs::path& folder, const ProgramCall& call) {
  for (const auto& [name, bytes] : call.inputFiles) {
    // Only a single path component passes: "slap.wsq" does, "../escape" would leave the working
    // folder.
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
      throw NbisError(call.program + ": the input name '" + name + "' is not a plain file name");
    WriteInput(folder / name, bytes, call.program);
  }
}

// Starts the program in its own process group in the working folder, its
// input /dev/null, its output and errors into the pipes.
pid_t StartChild(const fs::path& program, const ProgramCall& call, const fs::path& work, Pipe& out, Pipe& err) {
  // Everything the child needs is made before the fork: after it only
  // async-signal-safe calls.
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), call.arguments.begin(), call.arguments.end());
  std::vector<char*> argv;
  // The pointers reach into `words`, which must not grow any more: a reallocation could leave them
  // dangling.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // This is the program's whole environment, so it inherits no PATH; the C locale keeps the
  // decimal point in printed numbers.
  std::string locale = "LC_ALL=C";
  char* envp[] = {locale.data(), nullptr};
  const std::string workPath = work.string();
  const pid_t child = ::fork();
  if (child < 0) throw NbisError(call.program + ": cannot start: " + std::strerror(errno));
  if (child == 0) {
    ::setpgid(0, 0);
    const int nothing = ::open("/dev/null", O_RDONLY);
    // Any failed step ends the child with 127, as a failed execve does, and the caller sees that
    // as an ordinary exit status. _exit skips the exit handlers and stream buffers copied from the
    // parent.
    if (nothing < 0 || ::dup2(nothing, 0) < 0 || ::dup2(out.write, 1) < 0 || ::dup2(err.write, 2) < 0 ||
        ::chdir(workPath.c_str()) != 0)
      ::_exit(127);
    ::execve(argv[0], argv.data(), envp);
    ::_exit(127);
  }
  ::setpgid(child, child);  // also from here: the kill below must reach the group
  ::close(std::exchange(out.write, -1));
  ::close(std::exchange(err.write, -1));
  // With the parent's write ends closed, the pipes can report end of file once the program's side
  // closes them.
  return child;
}

std::string KilledText(const ProgramCall& call, const RunLimits& limits) {
  return call.program + " was killed after " + std::to_string(limits.time.count()) + " ms without finishing";
}

// Reads the program's output and errors until both close; a failure text
// when the deadline passes or the output grows past its limit.
std::string CollectOutput(const ProgramCall& call, const RunLimits& limits, std::chrono::steady_clock::time_point deadline,
                          Pipe& out, Pipe& err, ProgramRun& run) {
  std::string failure;
  // `ends` and `sinks` share their index: 0 is output, 1 is errors.
  pollfd ends[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
  std::string* sinks[2] = {&run.output, &run.errors};
  int open = 2;
  while (open > 0 && failure.empty()) {
    // Cut to whole milliseconds, so less than 1 ms left counts as passed.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      failure = KilledText(call, limits);
      break;
    }
    const int ready = ::poll(ends, 2, int(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR) {
      failure = call.program + ": waiting for its output failed: " + std::strerror(errno);
      break;
    }
    for (int k = 0; k < 2; ++k) {
      // A hangup is read too: bytes may still wait in the pipe, and only a read of 0 marks its
      // end.
      if (ends[k].fd < 0 || (ends[k].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(ends[k].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[k]->append(buffer, std::size_t(n));
        // Both texts count together, after the append: with a limit of 4096, exactly 4096 bytes
        // pass and one more fails.
        if (run.output.size() + run.errors.size() > limits.outputBytes) {
          failure = call.program + " printed more than " + std::to_string(limits.outputBytes) + " bytes";
          break;
        }
      } else if (n == 0 || errno != EINTR) {
        // poll skips negative descriptors; the Pipe still owns the real one and closes it.
        ends[k].fd = -1;
        --open;
      }
    }
  }
  return failure;
}

// Its output closed, the program still has until the deadline to end.
std::string AwaitExit(pid_t child, const ProgramCall& call, const RunLimits& limits,
                      std::chrono::steady_clock::time_point deadline, int& status) {
  // waitpid has no timeout, so it is asked without blocking every 5 ms. Asking before looking at
  // the clock lets a program that has just ended count as finished.
  while (true) {
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child || (done < 0 && errno != EINTR)) return "";
    if (std::chrono::steady_clock::now() >= deadline) return KilledText(call, limits);
    ::usleep(5000);
  }
}

}  // namespace

ProgramRun RunProgram(const std::optional<fs::path>& folder, const ProgramCall& call, const RunLimits& limits) {
  if (const std::string problem = ProgramProblem(folder, call.program); !problem.empty()) throw NbisError(problem);
  const fs::path program = *folder / call.program;
  // Declared before the pipes and the child, so the folder is removed last, on return and on throw
  // alike.
  PrivateFolder work(call.program);
  WriteInputs(work.path(), call);

  Pipe out, err;
  const pid_t child = StartChild(program, call, work.path(), out, err);
  ProgramRun run;
  // Writing the inputs does not count against the time limit.
  const auto deadline = std::chrono::steady_clock::now() + limits.time;
  std::string failure = CollectOutput(call, limits, deadline, out, err, run);
  int status = 0;
  if (failure.empty()) failure = AwaitExit(child, call, limits, deadline, status);
  // The negative pid addresses the whole group, so processes the program started in it are killed
  // as well.
  if (!failure.empty()) {
    ::kill(-child, SIGKILL);
    // SIGKILL cannot be caught, so this wait may block; it leaves no zombie behind.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    throw NbisError(failure + " (" + Describe(call) + ")");
  }
  // Must come before WEXITSTATUS, which has a meaning only after a normal exit.
  if (WIFSIGNALED(status))
    throw NbisError(call.program + " died of signal " + std::to_string(WTERMSIG(status)) + " (" + Describe(call) +
                    ")" + (run.errors.empty() ? "" : ": " + run.errors));
  // Only the low 8 bits survive: a program that exits with -2 shows 254 here.
  run.exitStatus = WEXITSTATUS(status);
  return run;
}

}  // namespace platform::nbis
