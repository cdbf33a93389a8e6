// The configuration the multibiometric template generator reads, for one
// test: the smallest image size and a template-generation XML file.
#pragma once

#include "ConfigFixture.h"

#include <string>

namespace enroltest {

// The sections differ on purpose: one lists two algorithms, two share an id but not mode or
// modality, one writes its mode with a capital letter and one has no algorithm at all.
inline constexpr const char* templateGenerationXmlC =
    "<config>\n"
    " <templateCreation id=\"irisFast\" mode=\"fast\" modality=\"iris\">\n"
    "  <init algorithm=\"cldIrisHalvekSdk\"/><init algorithm=\"orlec2010\"/>\n"
    " </templateCreation>\n"
    " <templateCreation id=\"twice\" mode=\"accurate\" modality=\"fingerprint\"><init algorithm=\"rqm\"/>"
    "</templateCreation>\n"
    " <templateCreation id=\"twice\" mode=\"fast\" modality=\"iris\"><init algorithm=\"rqf\"/></templateCreation>\n"
    " <templateCreation id=\"capital\" mode=\"Accurate\" modality=\"iris\"><init algorithm=\"hgm\"/>"
    "</templateCreation>\n"
    " <templateCreation id=\"empty\" mode=\"accurate\" modality=\"iris\"/>\n"
    " <templateCreation id=\"faceSection\" mode=\"accurate\" modality=\"face\"><init algorithm=\"hgm\"/>"
    "</templateCreation>\n"
    "</config>\n";

class EnrolConfiguration {
public:
  // The extra text follows the [TEMPLATE_GENERATION] keys directly, so it needs its own section
  // header unless its keys belong to that section.
  explicit EnrolConfiguration(int minImageSizeA = 32, const std::string& moreBlocksA = "")
      : configM(blocks(xmlM, minImageSizeA) + moreBlocksA) {}

  const gallerytest::ScopedConfiguration& configuration() const { return configM; }

private:
  // Writes the XML file before returning the text that names it, so the path is valid once the
  // configuration is loaded.
  static std::string blocks(const platform::testsupport::TempDir& dirA, int minImageSizeA) {
    platform::testsupport::writeFile(dirA.path("generation.xml"), templateGenerationXmlC);
    return "[FACE_FINDING_FRONTAL]\nminImageSize=" + std::to_string(minImageSizeA) +
           "\n[TEMPLATE_GENERATION]\nTemplateGenerationXml=" + dirA.path("generation.xml") + "\n";
  }
  // Must stay declared before configM: members are built in this order, and configM's initialiser
  // already writes into this directory. Destruction runs the other way, so the directory outlives
  // the configuration.
  platform::testsupport::TempDir xmlM;
  gallerytest::ScopedConfiguration configM;
};

}  // namespace enroltest
