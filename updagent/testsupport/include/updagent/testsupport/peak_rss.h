// The peak resident memory of this process over a stretch of a test, for
// tests that bound what hostile peers make the service hold. Not copyable.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <fstream>
#include <string>
#include <thread>

namespace updagent::testsupport {

// A field of /proc/self/status in kB ("VmRSS:"), 0 when absent.
inline std::size_t StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stoul(line.substr(std::string(field).size()));
  }
  return 0;
}

// The peak resident size from now on: the kernel's high-water mark when it can
// be reset, else sampled.
class PeakRss {
 public:
  PeakRss() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    resetWorked_ = static_cast<bool>(clear);
    start_ = StatusKb("VmRSS:");
    sampler_ = std::jthread([this](std::stop_token stop) {
      while (!stop.stop_requested()) {
        sampled_ = std::max<std::size_t>(sampled_, StatusKb("VmRSS:"));
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  std::size_t StartMb() const { return start_ / 1024; }
  std::size_t PeakMb() {
    sampler_.request_stop();
    sampler_.join();
    return std::max<std::size_t>(sampled_, resetWorked_ ? StatusKb("VmHWM:") : 0) / 1024;
  }

 private:
  bool resetWorked_ = false;
  std::size_t start_ = 0;
  std::atomic<std::size_t> sampled_{0};
  std::jthread sampler_;
};

}  // namespace updagent::testsupport
