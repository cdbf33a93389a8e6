// Shared helpers of the bridge tests: a framework configuration for the
// image writers and short forms of the error state.
#pragma once

#include "CorvanaBridge.h"

#include "platform/testsupport.h"

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace bridgetest {

// The iris quality thresholds file of the test configuration; an iris template
// creator reads it when it is initialised.
inline std::filesystem::path& enrolmentQualityFile() {
  static std::filesystem::path fileS;
  return fileS;
}

// The blocks template creators read, with the files they name, in folderA:
// images of at least 32 pixels, a template-generation file and the iris
// engine's settings.
inline std::string enrolmentBlocks(const std::filesystem::path& folderA) {
  platform::testsupport::writeFile(folderA / "generation.xml",
                                   "<config><templateCreation id=\"irisSection\" mode=\"accurate\" modality=\"iris\">"
                                   "<init algorithm=\"cldIrisHalvekSdk\"/></templateCreation></config>\n");
  platform::testsupport::writeFile(folderA / "iris-quality.ini", "[Thresholds]\n");
  enrolmentQualityFile() = folderA / "iris-quality.ini";
  return "[FACE_FINDING_FRONTAL]\nminImageSize=32\n[TEMPLATE_GENERATION]\nTemplateGenerationXml=" +
         (folderA / "generation.xml").string() +
         "\n[IRIS]\nsearchboxWidth=24\nsearchboxHeight=16\nirisBestShotAnalysisSimCheckThreshold=0.3\n"
         "QualityIniFile=" + (folderA / "iris-quality.ini").string() + "\n";
}

// The finger generator's keys: the rpb block from the engine, no rpv angle,
// the same rqm size factor and extractor version for every finger.
inline std::string fingerGenerationKeys() {
  std::string text = "RpbSourceTechnology=1\nRpvAngleSource=0\n";
  for (const char* finger : {"Thumb", "Index", "Middle", "Ring", "Little"})
    for (const char* impression : {"Roll", "Slap"})
      text += std::string("Rqm") + finger + impression + "TemplateSizeFactor=17\nRqm" + finger + impression +
              "TemplateExtractorVersion=0\n";
  return text;
}

// Points WTRN_COMMON_DIR at a configuration whose IMAGEIO block names
// useUicForImageEncoding and whose fingerprint block names a quality file
// (written once per process; the configuration is read once, so a test that
// made the process forget it gets it back on the next call).
inline void useImageConfiguration(const char* useUicA = "false") {
  // Removed at the process's exit.
  static std::unique_ptr<platform::testsupport::TempDir> dirS;
  if (dirS != nullptr) {
    cvbSetGlobalConfigurationPath(dirS->path().c_str());
    return;
  }
  dirS = std::make_unique<platform::testsupport::TempDir>();
  const auto configDir = dirS->path() / "config" / "6_0";
  std::filesystem::create_directories(configDir);
  platform::testsupport::writeFile(configDir / "Corvana.dat",
                                   "#ini written by the bridge tests\n[LOGGING]\nlogPath=" + (dirS->path() / "logs").string() +
                                       "\ndebugLevel=0\nwriteInitialError=false\n[IMAGEIO]\nuseUicForImageEncoding=" +
                                       useUicA + "\nuicJpeg=true\nuicJ2k=true\nuicPng=true\nuicBmp=true\n" +
                                       "[FINGERPRINT_TEMPLATE_GENERATION]\nQualityIniFile=" +
                                       (dirS->path() / "quality.ini").string() + "\n" + fingerGenerationKeys() +
                                       enrolmentBlocks(dirS->path()));
  platform::testsupport::writeFile(dirS->path() / "quality.ini", "[Thresholds]\nminContactArea=5\n");
  cvbSetGlobalConfigurationPath(dirS->path().c_str());
}

inline std::pair<int, std::string> lastError(const void* handleA) {
  int code = -1;
  const char* text = nullptr;
  cvbGetLastError(handleA, &code, &text);
  return {code, text != nullptr ? text : "<null>"};
}

// The status of a descriptor or a collection; -1 when it cannot be read.
inline int statusOf(CvbImageDescriptorHandle descriptorA) {
  int status = -1;
  cvbImageDescriptorGetStatus(descriptorA, &status);
  return status;
}

inline int statusOf(CvbImageCollectionHandle collectionA) {
  int status = -1;
  cvbImageCollectionGetStatus(collectionA, &status);
  return status;
}

inline std::string blobBytes(CvbBlobHandle blobA) {
  const unsigned char* data = nullptr;
  int size = 0;
  if (!cvbBlobGetDataPointer(blobA, &data, &size)) return "<no bytes>";
  return std::string(reinterpret_cast<const char*>(data), std::size_t(size));
}

// One candidate of a result list: its person and its first score.
struct Candidate {
  uint64_t person = 0;
  float score = 0;
  bool operator==(const Candidate&) const = default;
};

// The candidates of a result list in its order (failures of the calls are
// test failures).
inline std::vector<Candidate> candidatesOf(CvbResultListHandle listA) {
  int count = 0;
  EXPECT_TRUE(cvbResultListNumberResults(listA, &count));
  std::vector<Candidate> found;
  for (int i = 0; i < count; ++i) {
    Candidate candidate;
    uint64_t transaction = 0;
    EXPECT_TRUE(cvbResultListGetIds(listA, unsigned(i), &candidate.person, &transaction));
    EXPECT_TRUE(cvbResultListGetScore(listA, unsigned(i), 0, &candidate.score));
    found.push_back(candidate);
  }
  return found;
}

}  // namespace bridgetest
