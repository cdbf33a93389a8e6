#include "platform/sysinfo.h"
#include "platform/testsupport.h"

#include <gtest/gtest.h>


namespace {

using platform::sysinfo::SystemFacts;
namespace fs = std::filesystem;

class FakeRoot : public testing::Test {
protected:
  void put(const std::string& relative, const std::string& content) {
    fs::create_directories((root / relative).parent_path());
    platform::testsupport::writeFile(root / relative, content);
  }
  platform::testsupport::TempDir folder;
  const fs::path& root = folder.path();
};

TEST_F(FakeRoot, EverythingMissing) {
  const SystemFacts facts(root);
  EXPECT_FALSE(facts.memory());
  EXPECT_TRUE(facts.processors().empty());
  EXPECT_FALSE(facts.os());
  const auto tpm = facts.tpm();
  EXPECT_FALSE(tpm.present);
  EXPECT_EQ(tpm.version, "");
}

TEST_F(FakeRoot, MemoryAndProcessors) {
  put("proc/meminfo", "MemTotal:       16314460 kB\nMemFree:  1 kB\nMemAvailable:   8000000 kB\n");
  put("proc/cpuinfo",
      "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 158\n"
      "model name\t: Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz\nstepping\t: 10\ncpu MHz\t\t: 799.912\n\n"
      "processor\t: 1\nvendor_id\t: AuthenticAMD\ncpu family\t: 23\nmodel\t\t: 1\n"
      "model name\t: AMD EPYC\nstepping\t: 2\ncpu MHz\t\t: 2199.5\n\n");
  put("sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "4600000\n");
  const SystemFacts facts(root);
  const auto memory = facts.memory();
  ASSERT_TRUE(memory);
  EXPECT_EQ(memory->totalBytes, 16314460ull * 1024);
  EXPECT_EQ(memory->availableBytes, 8000000ull * 1024);
  const auto cpus = facts.processors();
  ASSERT_EQ(cpus.size(), 2u);
  EXPECT_EQ(cpus[0].vendor, "GenuineIntel");
  EXPECT_EQ(cpus[0].identifier, "Intel64 Family 6 Model 158 Stepping 10");
  EXPECT_EQ(cpus[0].name, "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz");
  EXPECT_EQ(cpus[0].mhz, 4600u);
  EXPECT_EQ(cpus[1].identifier, "AMD64 Family 23 Model 1 Stepping 2");
  EXPECT_EQ(cpus[1].mhz, 2200u);
}

TEST_F(FakeRoot, OperatingSystem) {
  put("etc/os-release",
      "# comment\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME='Debian GNU/Linux'\n"
      "VERSION_ID=\"12\"\nID=debian\nHOME_URL=\"https://x/\\\"q\\\"\"\n");
  put("proc/sys/kernel/ostype", "Linux\n");
  put("proc/sys/kernel/osrelease", "6.1.0-18-amd64\n");
  put("proc/sys/kernel/version", "#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1 (2024-02-01)\n");
  put("proc/sys/kernel/hostname", "station-7\n");
  const auto os = SystemFacts(root).os();
  ASSERT_TRUE(os);
  EXPECT_EQ(os->prettyName, "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(os->name, "Debian GNU/Linux");
  EXPECT_EQ(os->versionId, "12");
  EXPECT_EQ(os->kernelName, "Linux");
  EXPECT_EQ(os->kernelRelease, "6.1.0-18-amd64");
  EXPECT_EQ(os->kernelVersion, "#1 SMP PREEMPT_DYNAMIC Debian 6.1.76-1 (2024-02-01)");
  EXPECT_EQ(os->hostname, "station-7");
}

TEST_F(FakeRoot, TpmVersions) {
  put("sys/class/tpm/tpm0/tpm_version_major", "2\n");
  auto tpm = SystemFacts(root).tpm();
  EXPECT_TRUE(tpm.present);
  EXPECT_EQ(tpm.version, "2");
  EXPECT_EQ(tpm.manufacturer, "");
  put("sys/class/tpm/tpm0/tpm_version_major", "1\n");
  put("sys/class/tpm/tpm0/device/caps", "Manufacturer: 0x53544d20\nTCG version: 1.2\n");
  tpm = SystemFacts(root).tpm();
  EXPECT_EQ(tpm.version, "1.2");
  EXPECT_EQ(tpm.manufacturer, "0x53544d20");
}

TEST(SystemFacts, ThisMachine) {
  const SystemFacts facts;
  const auto memory = facts.memory();
  ASSERT_TRUE(memory);
  EXPECT_GT(memory->totalBytes, 0u);
  EXPECT_FALSE(facts.processors().empty());
  const auto os = facts.os();
  ASSERT_TRUE(os);
  EXPECT_EQ(os->kernelName, "Linux");
  EXPECT_FALSE(os->kernelRelease.empty());
  EXPECT_FALSE(os->machine.empty());
  facts.tpm();  // present or not, both are answers
}

}  // namespace
