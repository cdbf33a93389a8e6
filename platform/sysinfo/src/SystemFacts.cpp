#include "platform/sysinfo.h"

#include "FactFiles.h"

#include <sys/utsname.h>

#include <cstdlib>
#include <string>

namespace platform::sysinfo {

namespace {

std::uint64_t kibibytes(const std::map<std::string, std::string>& valuesA, const std::string& nameA) {
  const auto it = valuesA.find(nameA);
  return it == valuesA.end() ? 0 : std::strtoull(it->second.c_str(), nullptr, 10) * 1024;
}

std::string valueOf(const std::map<std::string, std::string>& valuesA, const std::string& nameA) {
  const auto it = valuesA.find(nameA);
  return it == valuesA.end() ? std::string() : it->second;
}

// The form Windows gives a processor: "Intel64 Family 6 Model 158 Stepping 10".
std::string identifierOf(const std::map<std::string, std::string>& cpuA) {
  const std::string vendor = valueOf(cpuA, "vendor_id");
  const std::string family = valueOf(cpuA, "cpu family");
  if (family.empty()) return {};
  const std::string architecture = vendor == "GenuineIntel" ? "Intel64" : vendor == "AuthenticAMD" ? "AMD64" : vendor;
  return architecture + " Family " + family + " Model " + valueOf(cpuA, "model") + " Stepping " +
         valueOf(cpuA, "stepping");
}

}  // namespace

SystemFacts::SystemFacts(std::filesystem::path rootA) : rootM(std::move(rootA)) {}

std::optional<MemoryFacts> SystemFacts::memory() const {
  const auto text = readText(rootM / "proc/meminfo");
  if (!text) return std::nullopt;
  const auto blocks = readColonBlocks(*text);
  if (blocks.empty()) return std::nullopt;
  return MemoryFacts{kibibytes(blocks[0], "MemTotal"), kibibytes(blocks[0], "MemAvailable")};
}

std::vector<ProcessorFacts> SystemFacts::processors() const {
  std::vector<ProcessorFacts> result;
  const auto text = readText(rootM / "proc/cpuinfo");
  if (!text) return result;
  for (const auto& cpu : readColonBlocks(*text)) {
    if (cpu.find("processor") == cpu.end()) continue;
    ProcessorFacts facts;
    facts.vendor = valueOf(cpu, "vendor_id");
    facts.identifier = identifierOf(cpu);
    facts.name = valueOf(cpu, "model name");
    const std::string number = valueOf(cpu, "processor");
    const std::string maxKHz =
        readLine(rootM / "sys/devices/system/cpu" / ("cpu" + number) / "cpufreq/cpuinfo_max_freq");
    facts.mhz = !maxKHz.empty() ? unsigned(std::strtoul(maxKHz.c_str(), nullptr, 10) / 1000)
                                : unsigned(std::strtod(valueOf(cpu, "cpu MHz").c_str(), nullptr) + 0.5);
    result.push_back(facts);
  }
  return result;
}

std::optional<OsFacts> SystemFacts::os() const {
  OsFacts facts;
  auto release = readText(rootM / "etc/os-release");
  if (!release) release = readText(rootM / "usr/lib/os-release");
  if (release) {
    const auto values = readAssignments(*release);
    facts.prettyName = valueOf(values, "PRETTY_NAME");
    facts.name = valueOf(values, "NAME");
    facts.versionId = valueOf(values, "VERSION_ID");
  }
  const auto kernel = rootM / "proc/sys/kernel";
  facts.kernelName = readLine(kernel / "ostype");
  facts.kernelRelease = readLine(kernel / "osrelease");
  facts.kernelVersion = readLine(kernel / "version");
  facts.hostname = readLine(kernel / "hostname");
  facts.machine = readLine(kernel / "arch");
  struct utsname host{};
  if (rootM == "/" && ::uname(&host) == 0) {
    // uname knows what older kernels keep out of /proc/sys/kernel.
    if (facts.kernelName.empty()) facts.kernelName = host.sysname;
    if (facts.kernelRelease.empty()) facts.kernelRelease = host.release;
    if (facts.kernelVersion.empty()) facts.kernelVersion = host.version;
    if (facts.hostname.empty()) facts.hostname = host.nodename;
    if (facts.machine.empty()) facts.machine = host.machine;
  }
  if (!release && facts.kernelName.empty() && facts.kernelRelease.empty()) return std::nullopt;
  return facts;
}

TpmFacts SystemFacts::tpm() const {
  TpmFacts facts;
  const auto device = rootM / "sys/class/tpm/tpm0";
  std::error_code error;
  if (!std::filesystem::exists(device, error)) return facts;
  facts.present = true;
  const std::string major = readLine(device / "tpm_version_major");
  facts.version = major == "2" ? "2" : major == "1" ? "1.2" : "";
  // TPM 1.2 devices list their capabilities, the manufacturer among them.
  if (const auto caps = readText(device / "device/caps")) {
    const auto blocks = readColonBlocks(*caps);
    if (!blocks.empty()) facts.manufacturer = valueOf(blocks[0], "Manufacturer");
  }
  return facts;
}

}  // namespace platform::sysinfo
