// The eyes of the station's eye locator (its script, the tevlib detector) at
// each stage, against eye centres marked by hand on MEDS photos: as the
// detector finds them on the script's small working image, centred on their
// irises in the photo, and after the script's "improveEyePos" section.
#include "framework/EyeLocator.h"

#include "ConfigFixture.h"
#include "CvaImage/IOImage.h"
#include "CvaImage/Image.h"
#include "StationScripts.h"
#include "enrol/EyeLocatorShared.h"
#include "framework/BioDescriptorList.h"
#include "framework/EyeDescriptor.h"
#include "framework/FaceDescriptor.h"
#include "platform/testsupport.h"
#include "tevlib/CRTDex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace eyelocatorstages {
namespace {

namespace fs = std::filesystem;

const fs::path faceDataC = platform::testsupport::sampleData("face");

// The detector alone: its eyes stay where it found them on the working image.
class UncentredDetector : public wtcva::eyelocator::TevlibDetector {
public:
  explicit UncentredDetector(const wtcva::eyelocator::DetectorSettings& settingsA) {
    detectorM.Init(settingsA.workingWidth, settingsA.workingHeight, 0, true);
    detectorM.SetThreshold(settingsA.threshold);
    detectorM.SetConfirmation(settingsA.confirmFaces);
  }
  int GetMaxFaces() const override { return detectorM.GetMaxFaces(); }
  void Process(const unsigned char* pixelsA, tevlib::Detection* detectionsA, int& countA) override {
    detectorM.Process(pixelsA, detectionsA, countA);
  }

private:
  tevlib::CRTDex detectorM;
};

struct Stage {
  const char* name;
  bool centred;  // with the locator's own detector, which centres the eyes
  bool script;   // through locateEyes, after "improveEyePos"
};

// The larger of the two eyes' errors in marked eye distances.
float errorOf(const wtimg::FacialFeaturePoints& foundA, const platform::testsupport::MarkedEyes& markedA) {
  const auto a = foundA.point(1), b = foundA.point(5);
  const float d = std::hypot(markedA.x2 - markedA.x1, markedA.y2 - markedA.y1);
  return std::max(std::hypot(float(a.x) - markedA.x1, float(a.y) - markedA.y1),
                  std::hypot(float(b.x) - markedA.x2, float(b.y) - markedA.y2)) /
         d;
}

std::optional<float> stageError(const Stage& stageA, wtcva::EyeLocator& locatorA, const wtimg::Image& photoA,
                                const platform::testsupport::MarkedEyes& markedA) {
  wtcva::BioDescriptorList list;
  if (stageA.script) {
    locatorA.locateEyes(photoA, list, wtcva::qualityProfileNoChecks, nullptr, 1);
    const wtcva::FaceDescriptor* face = list.size() > 0 ? list.getFaceDescriptor(0) : nullptr;
    if (face == nullptr || !face->isValid()) return std::nullopt;
    return errorOf(*face->facialFeaturePoints(), markedA);
  }
  locatorA.locateEyesFast(photoA, list, 1);
  const wtcva::EyeDescriptor* eyes = list.size() > 0 ? list.getEyeDescriptor(0) : nullptr;
  if (eyes == nullptr) return std::nullopt;
  return errorOf(*eyes->facialFeaturePoints(), markedA);
}

// The marks are iris centres, good to 2 pixels at eye distances of about
// 100 pixels; the working image is 320 x 240, so the detector's eyes are
// 2.5 photo pixels per working pixel at best. Centred, the eyes must reach a
// median of 0.04 eye distances, 8 of 10 within 0.05, none above 0.08, and the
// script must keep them.
TEST(EyeLocatorStages, EachStageOnTheMarkedPhotos) {
  const fs::path table = faceDataC / "meds_ii_eye_centres.csv";
  SKIP_WITHOUT_SAMPLE_DATA(table);
  const std::vector<platform::testsupport::MarkedEyes> marks = platform::testsupport::readMarkedEyes(table);
  ASSERT_EQ(marks.size(), 10u);
  std::vector<std::unique_ptr<wtimg::Image>> photos;
  for (const auto& row : marks) {
    // A grey photo, as locateEyes hands its input on as the faces' texture.
    std::unique_ptr<wtimg::Image> photo(kqioi::IOImageFactory::createFromFile((faceDataC / "meds_ii" / row.file).string()));
    photos.emplace_back(photo->convertToGray(0.212671f, 0.71516f, 0.072169f));
  }

  gallerytest::ScopedConfiguration config(enroltest::stationFaceBlocks());
  struct RestoreDetector {
    ~RestoreDetector() { wtcva::eyelocator::setTevlibDetectorMaker(nullptr); }
  } restore;
  const Stage stages[] = {{"detector on the working image", false, false},
                          {"centred on the irises", true, false},
                          {"after improveEyePos", true, true}};
  std::vector<std::vector<float>> errors(std::size(stages));
  for (std::size_t s = 0; s < std::size(stages); ++s) {
    if (stages[s].centred)
      wtcva::eyelocator::setTevlibDetectorMaker(nullptr);
    else
      wtcva::eyelocator::setTevlibDetectorMaker([](const wtcva::eyelocator::DetectorSettings& settingsA) {
        return std::make_unique<UncentredDetector>(settingsA);
      });
    wtcva::EyeLocator locator;
    ASSERT_NO_THROW(locator.init("cfg", nullptr, KQuint64(8420 + s), true, wtcva::TemplateCreationMode(1)));
    for (std::size_t p = 0; p < marks.size(); ++p) {
      const std::optional<float> error = stageError(stages[s], locator, *photos[p], marks[p]);
      ASSERT_TRUE(error.has_value()) << marks[p].file << ": no face at the stage " << stages[s].name;
      errors[s].push_back(*error);
    }
  }
  std::printf("eye error in marked eye distances: photo");
  for (const Stage& stage : stages) std::printf(" | %s", stage.name);
  std::printf("\n");
  for (std::size_t p = 0; p < marks.size(); ++p) {
    std::printf("%s", marks[p].file.c_str());
    for (const std::vector<float>& stage : errors) std::printf(" | %.3f", stage[p]);
    std::printf("\n");
  }
  for (std::size_t s = 0; s < std::size(stages); ++s) {
    std::vector<float> sorted = errors[s];
    std::sort(sorted.begin(), sorted.end());
    const float median = (sorted[4] + sorted[5]) / 2;
    const auto within = std::count_if(sorted.begin(), sorted.end(), [](float eA) { return eA <= 0.05f; });
    std::printf("%s: median %.3f, %d of 10 within 0.05, largest %.3f\n", stages[s].name, median, int(within),
                sorted.back());
    if (!stages[s].centred) continue;
    EXPECT_LE(median, 0.040f) << stages[s].name;
    EXPECT_GE(within, 8) << stages[s].name;
    EXPECT_LE(sorted.back(), 0.08f) << stages[s].name;
  }
  EXPECT_EQ(errors[2], errors[1]) << "the script moved the centred eyes";
}

}  // namespace
}  // namespace eyelocatorstages
