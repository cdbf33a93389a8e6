#include "core/CpuInfo.h"

#include "core/StringUtils.h"

#include <platform/sysinfo.h>

#include <cpuid.h>
#include <cstring>
#include <optional>

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

std::optional<platform::sysinfo::ProcessorFacts> processor(unsigned nA) {
  const auto all = platform::sysinfo::SystemFacts().processors();
  if (nA >= all.size()) return std::nullopt;
  return all[nA];
}

// What the processor tells of itself, for kernels whose /proc/cpuinfo leaves
// a field out (some virtual machines).
std::string cpuidVendor() {
  unsigned a, b, c, d;
  if (__get_cpuid(0, &a, &b, &c, &d) == 0) return {};
  char text[13] = {};
  std::memcpy(text, &b, 4);
  std::memcpy(text + 4, &d, 4);
  std::memcpy(text + 8, &c, 4);
  return text;
}

std::string cpuidBrand() {
  unsigned words[12];
  for (unsigned leaf = 0; leaf < 3; ++leaf) {
    if (__get_cpuid(0x80000002u + leaf, &words[4 * leaf], &words[4 * leaf + 1], &words[4 * leaf + 2],
                    &words[4 * leaf + 3]) == 0) {
      return {};
    }
  }
  char text[49] = {};
  std::memcpy(text, words, 48);
  return text;
}

std::string orUnknown(const std::string& textA) {
  const std::string text = kqutl::stripString(textA);
  return text.empty() ? "Unknown" : text;
}

}  // namespace

namespace kqutl {

unsigned cpuNumber() { return unsigned(platform::sysinfo::SystemFacts().processors().size()); }

std::string cpuVendor(unsigned nA) {
  const auto facts = processor(nA);
  return facts ? orUnknown(facts->vendor.empty() ? cpuidVendor() : facts->vendor) : "Unknown";
}

std::string cpuIdentifier(unsigned nA) {
  const auto facts = processor(nA);
  return facts ? orUnknown(facts->identifier) : "Unknown";
}

std::string cpuName(unsigned nA) {
  const auto facts = processor(nA);
  return facts ? stripString(facts->name.empty() ? cpuidBrand() : facts->name) : std::string();
}

unsigned cpuSpeedMHz(unsigned nA) {
  const auto facts = processor(nA);
  return facts ? facts->mhz : 0;
}

}  // namespace kqutl
