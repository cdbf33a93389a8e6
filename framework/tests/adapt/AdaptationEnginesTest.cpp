/*
 * Calls Adaptation::init with engines requested and looks at the template generator it leaves
 * behind after a failure. In both tests init throws; what differs is how far it came. Without the
 * adaptation keys the generator already exists, and without the generator's own script key it
 * stays null.
 */
#include "framework/Adaptation.h"

#include "AdaptFixtures.h"
#include "StationFaceConfiguration.h"
#include "framework/TemplateGenerator.h"

#include <gtest/gtest.h>

namespace {

using adapt_test::messageOf;
using adapt_test::startsWith;
using wtcva::Adaptation;

// The adaptation's engines on the station's scripts: the generator runs
// the accurate script for exactly the two raw algorithms, gallery and probe.
TEST(AdaptationEngines, InitMakesTheGeneratorForTheTwoRawAlgorithms) {
  enroltest::StationFaceConfiguration station;
  Adaptation adaptation;
  const unsigned engine = 881;
  EXPECT_TRUE(startsWith(messageOf([&] { adaptation.init(true, nullptr, nullptr, engine, true); }),
                         "\nkqxcp caught: Initialization Exception Key not found: [ADAPTATION, doSfmHgm]"));
  // init threw, yet the generator made before the adaptation keys were read is kept.
  ASSERT_NE(adaptation.templateGenerator(), nullptr);
  EXPECT_EQ(adaptation.templateGenerator()->algorithmMap(),
            (wtidy::AlgorithmMap{{wtidy::hgmRaw, wtcva::TemplateCreationTypeGalleryAndProbe},
                                 {wtidy::hgmPyrRaw, wtcva::TemplateCreationTypeGalleryAndProbe}}));
  // A second init replaces the engines, releasing the first ones.
  messageOf([&] { adaptation.init(true, nullptr, nullptr, engine + 1, true); });
  EXPECT_NE(adaptation.templateGenerator(), nullptr);
}

TEST(AdaptationEngines, InitWithoutTheScriptKeyFailsWrapped) {
  std::string blocks = enroltest::stationFaceBlocks("sta");
  const std::size_t key = blocks.find("XmlFile=", blocks.find("[TEMPLATE_GENERATION]"));
  // Erases the key's whole line with its newline: a key at 10 and a newline at 30 give 30 + 1 - 10
  // = 21 characters.
  blocks.erase(key, blocks.find('\n', key) + 1 - key);
  gallerytest::ScopedConfiguration config(blocks);
  Adaptation adaptation;
  const unsigned engine = 882;
  const std::string message = messageOf([&] { adaptation.init(true, nullptr, nullptr, engine, true); });
  EXPECT_TRUE(startsWith(message, "\nkqxcp caught: ")) << message;
  EXPECT_NE(message.find("Key not found: [TEMPLATE_GENERATION, XmlFile]"), std::string::npos) << message;
  EXPECT_EQ(adaptation.templateGenerator(), nullptr);
}

}  // namespace
