#include "core/OsFacts.h"

#include "OsFactsText.h"

#include <gtest/gtest.h>

#include <sys/utsname.h>

namespace {

using platform::sysinfo::OsFacts;

TEST(OsFacts, TextsFromFacts) {
  OsFacts debian;
  debian.prettyName = "Debian GNU/Linux 12 (bookworm)";
  debian.kernelName = "Linux";
  debian.kernelRelease = "6.1.0-18-amd64";
  debian.kernelVersion = "#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1 (2024-02-01)";
  OsFacts bare;
  bare.kernelName = "Linux";
  bare.kernelRelease = "5.10.0";
  OsFacts named;
  named.name = "Alpine Linux";
  named.versionId = "3.19";
  struct Case {
    std::optional<OsFacts> facts;
    const char* version;
    const char* build;
    const char* servicePack;
  } cases[] = {
      {debian, "Debian GNU/Linux 12 (bookworm)", "6.1.0-18-amd64", "#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1 (2024-02-01)"},
      {bare, "Linux 5.10.0", "5.10.0", "Failed to get OS version"},
      {named, "Alpine Linux 3.19", "Failed to get OS version", "Failed to get OS version"},
      {std::nullopt, "Failed to get OS version", "Failed to get OS version", "Failed to get OS version"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kqsys::osVersionOf(c.facts), c.version);
    EXPECT_EQ(kqsys::osBuildNumberOf(c.facts), c.build);
    EXPECT_EQ(kqsys::osServicePackOf(c.facts), c.servicePack);
  }
}

TEST(OsFacts, ThisMachineMatchesUname) {
  struct utsname host{};
  ASSERT_EQ(::uname(&host), 0);
  EXPECT_EQ(kqsys::osBuildNumber(), host.release);
  EXPECT_EQ(kqsys::osServicePack(), host.version);
  EXPECT_NE(kqsys::osVersion(), "Failed to get OS version");
}

}  // namespace
