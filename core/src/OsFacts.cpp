#include "core/OsFacts.h"

#include "OsFactsText.h"

namespace {
[[maybe_unused]] constexpr const char* revisionC = "$Revision: 1.1 $";

constexpr const char* failedC = "Failed to get OS version";

std::string orFailed(const std::string& textA) { return textA.empty() ? failedC : textA; }

}  // namespace

namespace kqsys {

std::string osVersionOf(const std::optional<platform::sysinfo::OsFacts>& factsA) {
  if (!factsA) return failedC;
  if (!factsA->prettyName.empty()) return factsA->prettyName;
  if (!factsA->name.empty()) return factsA->versionId.empty() ? factsA->name : factsA->name + " " + factsA->versionId;
  if (factsA->kernelName.empty()) return failedC;
  return factsA->kernelRelease.empty() ? factsA->kernelName : factsA->kernelName + " " + factsA->kernelRelease;
}

std::string osBuildNumberOf(const std::optional<platform::sysinfo::OsFacts>& factsA) {
  return factsA ? orFailed(factsA->kernelRelease) : failedC;
}

std::string osServicePackOf(const std::optional<platform::sysinfo::OsFacts>& factsA) {
  return factsA ? orFailed(factsA->kernelVersion) : failedC;
}

std::string osVersion() { return osVersionOf(platform::sysinfo::SystemFacts().os()); }
std::string osBuildNumber() { return osBuildNumberOf(platform::sysinfo::SystemFacts().os()); }
std::string osServicePack() { return osServicePackOf(platform::sysinfo::SystemFacts().os()); }

}  // namespace kqsys
