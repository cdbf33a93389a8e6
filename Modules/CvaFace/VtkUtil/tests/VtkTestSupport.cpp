#include "VtkTestSupport.h"

#include "CvaImage/IOImage.h"
#include "core/Exception.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace vtktest {

namespace {

// The private X server: started on first need, ended by its pid when the
// test program ends.
class PrivateXServer : public testing::Environment {
public:
  bool start(std::string& whyA) {
    int fds[2];
    if (pipe(fds) != 0) return whyA = "pipe failed", false;
    const pid_t pid = fork();
    if (pid < 0) return whyA = "fork failed", false;
    if (pid == 0) {
      close(fds[0]);
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      if (std::FILE* quiet = std::freopen("/dev/null", "w", stderr)) (void)quiet;
      const std::string fd = std::to_string(fds[1]);
      // Without -noreset the server resets whenever its last client leaves,
      // and a connection made meanwhile (the next window's) is refused.
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    pidM = pid;
    std::string number;
    pollfd waitFor{fds[0], POLLIN, 0};
    char c;
    while (poll(&waitFor, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
      stop();
      return whyA = "Xvfb did not start (is the xvfb package installed?)", false;
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    return true;
  }
  void stop() {
    if (pidM > 0) {
      kill(pidM, SIGTERM);
      waitpid(pidM, nullptr, 0);
      pidM = -1;
    }
  }
  void TearDown() override { stop(); }

private:
  pid_t pidM = -1;
};

PrivateXServer* serverS = nullptr;

// Mesa unloads its software driver before the leak check runs, so that the
// driver's own allocations cannot be told from ours: keep it loaded, and the
// sanitizer build's suppressions name it.
void keepGlDriverLoaded() {
#if defined(__SANITIZE_ADDRESS__)
  static void* driverS = dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
  (void)driverS;
#endif
}

bool displayOpens() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  XCloseDisplay(display);
  return true;
}

}  // namespace

bool ensureDisplay(std::string& whyA) {
  keepGlDriverLoaded();
  const char* display = std::getenv("DISPLAY");
  if (display != nullptr && *display != '\0') {
    if (displayOpens()) return true;
    whyA = std::string("DISPLAY=") + display + " does not open";
    return false;
  }
  if (serverS == nullptr) {
    serverS = new PrivateXServer;
    testing::AddGlobalTestEnvironment(serverS);
  }
  return serverS->start(whyA) && displayOpens();
}

std::string errorText(const std::function<void()>& actionA) {
  try {
    actionA();
  } catch (const kqxcp::Exception& e) {
    return e.getMessage() ? e.getMessage() : "";
  } catch (const std::exception& e) {
    return std::string("(std::exception) ") + e.what();
  }
  return "(nothing thrown)";
}

std::unique_ptr<wtimg::ByteImage> makeImage(unsigned widthA, unsigned heightA, unsigned channelsA,
                                            const std::function<int(unsigned, unsigned, unsigned)>& valueA) {
  auto image = std::make_unique<wtimg::ByteImage>(widthA, heightA, channelsA == 1 ? 0 : 1, 0, nullptr,
                                                  wtimg::unitNone, 0, 0);
  for (unsigned y = 0; y < heightA; ++y)
    for (unsigned x = 0; x < widthA; ++x)
      for (unsigned c = 0; c < channelsA; ++c) *image->data(x, y, c) = std::uint8_t(valueA(x, y, c));
  return image;
}

std::filesystem::path outputFolder() {
  const std::filesystem::path folder = VTKUTIL_OUTPUT_DIR;
  std::filesystem::create_directories(folder);
  return folder;
}

void writeRender(const wtimg::Image& imageA, const std::string& nameA) {
  wtimg::Image& image = const_cast<wtimg::Image&>(imageA);
  kqioi::IOImage(image).write((outputFolder() / (nameA + ".png")).string(), kqioi::IOImage::uicPngC, nullptr);
  kqioi::IOImage(image).write((outputFolder() / (nameA + (imageA.channels() == 1 ? ".pgm" : ".ppm"))).string(),
                              imageA.channels() == 1 ? kqioi::IOImage::uicPgmC : kqioi::IOImage::uicPpmC, nullptr);
}

bool runScript(const std::string& scriptA, const std::vector<std::string>& argumentsA, std::string& outputA,
               int& statusA) {
  const char* python = std::getenv("VTKUTIL_PYTHON");
  const std::string interpreter = python ? python : "/usr/bin/python3";
  if (access(interpreter.c_str(), X_OK) != 0) return outputA = interpreter + " is missing", false;
  std::string command = interpreter + " " + std::string(VTKUTIL_TESTS_DIR) + "/" + scriptA;
  for (const std::string& argument : argumentsA) command += " '" + argument + "'";
  command += " 2>&1";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return outputA = "popen failed", false;
  char buffer[512];
  outputA.clear();
  while (std::fgets(buffer, sizeof buffer, pipe)) outputA += buffer;
  statusA = pclose(pipe);
  return true;
}

bool runCheck(const std::vector<std::string>& argumentsA, std::string& outputA, int& statusA) {
  const char* python = std::getenv("VTKUTIL_PYTHON");
  const std::string interpreter = python ? python : "/usr/bin/python3";
  if (access(interpreter.c_str(), X_OK) != 0) return outputA = interpreter + " is missing", false;
  if (std::system((interpreter + " -c 'import numpy' 2>/dev/null").c_str()) != 0)
    return outputA = "numpy is missing", false;
  return runScript("check_renders.py", argumentsA, outputA, statusA);
}

}  // namespace vtktest
