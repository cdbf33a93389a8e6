// A whole process configuration for the station's face path (scripts,
// gallery and matcher blocks), and one-stage face matcher pipelines.
#pragma once

#include "ConfigFixture.h"
#include "GalleryFixture.h"
#include "StationScripts.h"
#include "platform/testsupport.h"

#include <initializer_list>
#include <string>

namespace enroltest {

// The matcher keys of one-stage face pipelines, one per algorithm ("sta"
// and "lfa" unless given; no normalisation), their XML written into dirA.
inline std::string oneStageFacePipelines(const platform::testsupport::TempDir& dirA,
                                         std::initializer_list<const char*> algorithmsA = {"sta", "lfa"}) {
  std::string xml = "<config>";
  for (const char* algorithm : algorithmsA) {
    xml += std::string("<multipass id=\"") + algorithm +
           "\"><common processing=\"sequential\"/><stage modality=\"face\" instance=\"faceFrontal\" algorithm=\"" +
           algorithm +
           "\" filterScore=\"false\" globalWeight=\"1\" resultLengthMax=\"1\" resultLengthMin=\"1\" nThreads=\"1\" "
           "resultLengthLocalPercent=\"0\" resultLengthGlobalPercent=\"0\" useNormalization=\"false\" "
           "isRequired=\"true\"/></multipass>";
  }
  platform::testsupport::writeFile(dirA.path("multipass.xml"), xml + "</config>");
  return "XmlFile=" + dirA.path("multipass.xml") +
         "\nuseThreadAffinity=false\nmaxAlgorithmMatchCount=10\nmaxMemoryChunkSize=1048576\n";
}

// The station's scripts with the process's face detector; "faceStation" sets
// up hgmRaw, sta and lfa from the template-generation XML; a generator set up
// without an algorithm list makes the default algorithms (a comma list).
class StationFaceConfiguration {
public:
  // multipassLinesA: further keys of the matcher's block; extraBlocksA: further blocks.
  explicit StationFaceConfiguration(const std::string& defaultAlgorithmsA = "sta",
                                    const std::string& multipassLinesA = "", const std::string& extraBlocksA = "")
      : configM(blocks(dirM, defaultAlgorithmsA, multipassLinesA) + extraBlocksA) {}

private:
  static std::string blocks(const platform::testsupport::TempDir& dirA, const std::string& defaultAlgorithmsA,
                            const std::string& multipassLinesA) {
    platform::testsupport::writeFile(dirA.path("quality.ini"), "[Thresholds]\n");
    platform::testsupport::writeFile(dirA.path("generation.xml"),
                                     "<config><templateCreation id=\"faceStation\" mode=\"accurate\" modality=\"face\">"
                                     "<init algorithm=\"hgmRaw\"/><init algorithm=\"sta\"/><init algorithm=\"lfa\"/></templateCreation></config>\n");
    return stationFaceBlocks(defaultAlgorithmsA, "TemplateGenerationXml=" + dirA.path("generation.xml") + "\n") +
           gallerytest::galleryBlocks(2048, 64, mappingFile(dirA), dirA.path("quality.ini"),
                                      "lfaNofBits=8\nlfaBlurNorm=0\n" + multipassLinesA);
  }
  static std::string mappingFile(const platform::testsupport::TempDir& dirA) {
    platform::testsupport::writeFile(dirA.path("identity.txt"), gallerytest::identityMappingText());
    return dirA.path("identity.txt");
  }
  platform::testsupport::TempDir dirM;
  gallerytest::ScopedConfiguration configM;
};

}  // namespace enroltest
