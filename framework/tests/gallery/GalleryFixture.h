// A configuration for gallery metadata tests: the query-language and SId
// budgets, the number of probe slots and what face fusers read; fixes the
// attribute count before any record exists (unless asked not to).
#pragma once

#include "ConfigFixture.h"
#include "framework/QueryLanguage.h"

#include <cstdlib>
#include <memory>
#include <string>

namespace gallerytest {

// Block IRIS also carries what the iris match engine reads when a decorator is made.
inline std::string galleryBlocks(int queryBytesA, int sIdBytesA, const std::string& mappingA,
                                 const std::string& qualityFileA, const std::string& multipassLinesA = "") {
  return "[MAX_TEMPLATE_SIZE]\nQueryLanguage=" + std::to_string(queryBytesA) +
         "\nStringIdentifierData=" + std::to_string(sIdBytesA) +
         "\n[TEMPLATE_MATCHING_MULTIPASS]\nmaxNumberOfParallelProbes=4\nforce4FingersToWatchlist=false\nfaceScoreMappingMode=noMapping\n"
         "faceScoreSize=3\nfingerprintScoreSize=3\nirisScoreSize=3\n" + multipassLinesA +
         "[IRIS]\nscoreMappingFile=" + mappingA + "\nsearchboxWidth=24\nsearchboxHeight=16\n"
         "irisBestShotAnalysisSimCheckThreshold=0.3\nQualityIniFile=" + qualityFileA +
         "\n[FID_DATA_CACHING]\ncacheBufferSize=65536\nenableCachingForSelectedCases=false\n"
         "[MATCHING_DECORATOR_DEFINITION]\nRqfMaxMinutiaCountForGallery=0\n";
}

// The attribute count left for the first record to fix from the budget.
inline constexpr int attributesOfTheFirstRecordC = -2;

class GalleryConfiguration {
public:
  // attributesA -1: the count the budget allows; attributesOfTheFirstRecordC:
  // not fixed here.
  GalleryConfiguration(int queryBytesA, int sIdBytesA, int attributesA, const std::string& multipassLinesA = "") {
    const std::string mapping = files.path("identity.txt");
    platform::testsupport::writeFile(mapping, identityMappingText());
    const std::string quality = files.path("quality.ini");
    platform::testsupport::writeFile(quality, "[Thresholds]\n");
    configuration =
        std::make_unique<ScopedConfiguration>(galleryBlocks(queryBytesA, sIdBytesA, mapping, quality, multipassLinesA));
    if (attributesA == attributesOfTheFirstRecordC) return;
    wtidy::QueryLanguage::setAttributeSize(attributesA >= 0 ? static_cast<KQuint32>(attributesA)
                                                            : static_cast<KQuint32>((queryBytesA - 20) / 4));
  }
  std::string folder(const std::string& nameA = "gallery") const { return files.path(nameA); }

  platform::testsupport::TempDir files;
  std::unique_ptr<ScopedConfiguration> configuration;
};

// A gallery size from the environment variable, or the default when unset.
inline unsigned recordsFromEnvironment(const char* nameA, unsigned defaultA) {
  const char* value = std::getenv(nameA);
  return value != nullptr ? static_cast<unsigned>(std::strtoul(value, nullptr, 10)) : defaultA;
}

}  // namespace gallerytest
