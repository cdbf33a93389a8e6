// Facts about the machine: memory, processors, operating system and TPM.
// They are read afresh on every call from the files the kernel and the
// distribution provide (/proc/meminfo, /proc/cpuinfo,
// /sys/devices/system/cpu, /proc/sys/kernel, /etc/os-release,
// /sys/class/tpm) below a root folder, "/" by default, so that tests can
// hand in a folder of their own. A missing TPM is a valid answer.
// Safe for concurrent use: an object holds only its root folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform::sysinfo {

struct MemoryFacts {
  std::uint64_t totalBytes = 0;
  std::uint64_t availableBytes = 0;
};

struct ProcessorFacts {
  std::string vendor;      // "GenuineIntel"; empty when unknown
  std::string identifier;  // "Intel64 Family 6 Model 158 Stepping 10"; empty when unknown
  std::string name;        // "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz"; empty when unknown
  unsigned mhz = 0;        // nominal (highest) clock rate; 0 when unknown
};

struct OsFacts {
  std::string prettyName;  // os-release PRETTY_NAME, "Debian GNU/Linux 12 (bookworm)"
  std::string name;        // os-release NAME
  std::string versionId;   // os-release VERSION_ID
  std::string kernelName;  // "Linux"
  std::string kernelRelease;
  std::string kernelVersion;  // the kernel's build text, "#1 SMP PREEMPT_DYNAMIC Debian ..."
  std::string machine;        // "x86_64"
  std::string hostname;
};

struct TpmFacts {
  bool present = false;
  std::string version;       // "2" or "1.2"; empty when the device does not tell
  std::string manufacturer;  // empty when the device does not tell
};

class SystemFacts {
public:
  explicit SystemFacts(std::filesystem::path rootA = "/");

  // Empty when /proc/meminfo cannot be read.
  std::optional<MemoryFacts> memory() const;
  // One entry per logical processor, in the kernel's order.
  std::vector<ProcessorFacts> processors() const;
  // Empty when neither os-release nor the kernel facts can be read.
  std::optional<OsFacts> os() const;
  TpmFacts tpm() const;

private:
  std::filesystem::path rootM;
};

}  // namespace platform::sysinfo
