// The whole extraction chain (crop, DIB, driver) with the portable kernel
// table and with the chosen one: the same template bytes on every NIST print.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "DriverTestSupport.h"
#include "platform/testsupport.h"
#include "wizard77/Kernels.h"

namespace {

namespace fs = std::filesystem;
using finger7::ExtractionDriver;
using finger7::drivertest::Grey;

struct NamedPrint {
  std::string name;
  Grey grey;
};

// Directory iteration has no defined order, so the paths are sorted to keep the sequence of prints
// the same between runs. Files other than .wsq and .pgm are skipped.
std::vector<NamedPrint> NistPrints(const std::vector<fs::path>& folders) {
  std::vector<NamedPrint> prints;
  for (const fs::path& folder : folders) {
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(folder)) paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    for (const fs::path& path : paths) {
      if (path.extension() == ".wsq") prints.push_back({path.filename().string(), finger7::drivertest::DecodeWsqFile(path)});
      if (path.extension() == ".pgm") prints.push_back({path.filename().string(), finger7::drivertest::ReadGreyPgm(path)});
    }
  }
  return prints;
}

// A new driver for each extraction keeps state from one kernel table out of the run with the
// other.
finger7::drivertest::Extraction Extract(const Grey& grey) {
  ExtractionDriver driver;
  return finger7::drivertest::ExtractGrey(driver, grey.pixels.data(), grey.width, grey.height);
}

TEST(Finger7KernelChoice, PortableAndChosenKernelsGiveTheSameTemplates) {
  const fs::path root = platform::testsupport::sampleData("fingerprint");
  const std::vector<fs::path> folders{root / "nist_an2k_samples/tpcard_extracted", root / "nist_wsq_reference_v2/original"};
  for (const fs::path& folder : folders) SKIP_WITHOUT_SAMPLE_DATA(folder);
  const std::vector<NamedPrint> prints = NistPrints(folders);
  ASSERT_FALSE(prints.empty());
  // Compares addresses: if an override were still active here, the run called "chosen" would use
  // another table and the comparison would mean nothing.
  ASSERT_EQ(&wizard77::ActiveKernels(), &wizard77::ChosenKernels());
  int withMinutiae = 0;
  for (const NamedPrint& print : prints) {
    ASSERT_FALSE(print.grey.pixels.empty()) << print.name;
    const auto chosen = Extract(print.grey);
    // The override lasts for this lambda's scope. The extraction finishes before the override is
    // destroyed, so the next print's first run is back on the chosen table.
    const auto portable = [&] {
      const wizard77::KernelOverride override(wizard77::PortableKernels());
      return Extract(print.grey);
    }();
    EXPECT_EQ(portable.result, chosen.result) << print.name;
    EXPECT_EQ(portable.templ, chosen.templ) << print.name << ": " << wizard77::ChosenKernels().name << " against portable";
    // Two runs that fail alike also compare equal, so prints that really gave minutiae are counted
    // apart.
    withMinutiae += chosen.result == 0 && chosen.MinutiaCount() > 0;
  }
  // Templates with minutiae, so that every stage ran on both tables.
  EXPECT_GT(withMinutiae, static_cast<int>(prints.size()) / 2);
}

}  // namespace
