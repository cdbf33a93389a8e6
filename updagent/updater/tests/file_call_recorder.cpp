#include "file_call_recorder.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <mutex>

namespace updagent::updater::testing {
namespace {

std::mutex gMutex;
bool gRecording = false;
std::vector<std::string> gCalls;
int gCallsBeforeExit = 0;  // 0: never

void Record(const std::string& call) {
  std::lock_guard lock(gMutex);
  if (gRecording) gCalls.push_back(call);
}

// Called before each interposed call.
void ExitIfDue() {
  std::lock_guard lock(gMutex);
  if (gCallsBeforeExit > 0 && --gCallsBeforeExit == 0) _exit(9);
}

std::string PathOf(int fd) {
  char path[PATH_MAX];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  ssize_t n = ::readlink(link.c_str(), path, sizeof path - 1);
  return n < 0 ? "fd " + std::to_string(fd) : std::string(path, static_cast<std::size_t>(n));
}

}  // namespace

void StartRecordingFileCalls() {
  std::lock_guard lock(gMutex);
  gCalls.clear();
  gRecording = true;
}

std::vector<std::string> StopRecordingFileCalls() {
  std::lock_guard lock(gMutex);
  gRecording = false;
  return std::move(gCalls);
}

void ExitBeforeFileCall(int n) {
  std::lock_guard lock(gMutex);
  gCallsBeforeExit = n;
}

}  // namespace updagent::updater::testing

extern "C" int fsync(int fd) {
  using Fn = int (*)(int);
  static Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "fsync"));
  updagent::updater::testing::ExitIfDue();
  updagent::updater::testing::Record("fsync " + updagent::updater::testing::PathOf(fd));
  return real(fd);
}

extern "C" int rename(const char* from, const char* to) noexcept {
  using Fn = int (*)(const char*, const char*);
  static Fn real = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "rename"));
  updagent::updater::testing::ExitIfDue();
  int result = real(from, to);
  if (result == 0) updagent::updater::testing::Record(std::string("rename ") + from + " " + to);
  return result;
}
