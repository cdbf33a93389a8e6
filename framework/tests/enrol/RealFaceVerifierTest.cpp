// The 1:1 face verifier set up from the station's configuration: its init
// with the whole enrolment configuration, the face-less image, and how far a
// real photo goes while no script section can make hgm templates.
#include "StationScripts.h"

#include "framework/IdRecordImp.h"
#include "framework/Verifier.h"

#include "CvaImage/ByteImage.h"
#include "CvaImage/Geometry.h"
#include "CvaImage/IOImage.h"
#include "core/Exception.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace realverifier {
namespace {

namespace fs = std::filesystem;

const fs::path medsPhotoC = fs::path(STATION_SHARED_DATA_DIR) / "face" / "meds_ii" / "S001-01-t10_01.jpg";

std::string failureOf(const std::function<void()>& callA) {
  try {
    callA();
  } catch (const kqxcp::Exception& e) {
    return e.getMessage() != nullptr ? e.getMessage() : "";
  }
  return "<no exception>";
}

TEST(RealFaceVerifier, InitRefusesAGeneratorWithoutHgm) {
  const enroltest::StationFaceConfiguration config("sta");
  wtcva::Verifier verifier;
  EXPECT_NE(failureOf([&] { verifier.init(nullptr, nullptr, 0, 0); }).find("HGM tempate generation is not enabled."),
            std::string::npos);
  // A failed init leaves the verifier unusable, not half set up.
  EXPECT_NE(failureOf([&] { verifier.addMatchingPipeline("face"); }).find("Object is not Initialized"),
            std::string::npos);
}

TEST(RealFaceVerifier, InitsWithoutATemplateCacheAndFindsNoFaceInABlankImage) {
  const enroltest::StationFaceConfiguration config("hgm,sta");
  wtcva::Verifier verifier;
  // The matcher keeps no template cache: with the storage id and recovery the
  // init failed for want of one.
  ASSERT_EQ(failureOf([&] { verifier.init(nullptr, nullptr, 0, 0); }), "<no exception>");
  std::vector<unsigned char> pixels(320 * 240, 128);
  const wtimg::ByteImage blank(320, 240, 1u, wtimg::channelSequenceGray, 0, pixels.data(), wtimg::unitNone, 0, 0);
  const wtidy::IdRecordImp gallery;
  const std::string twoImages = failureOf([&] { verifier.verify(blank, nullptr, blank, nullptr, wtidy::face); });
  EXPECT_NE(twoImages.find("Could not find a face."), std::string::npos) << twoImages;
  EXPECT_NE(failureOf([&] { verifier.verify(blank, nullptr, gallery, wtidy::face); }).find("Could not find a face."),
            std::string::npos);
}

// The station's template scripts leave hgmTemplate empty (its projection
// matrices are trained data), so a real photo gets as far as the generator,
// whose failure passes through unchanged.
TEST(RealFaceVerifier, RealPhotoStopsAtTheMissingHgmTemplate) {
  if (!fs::exists(medsPhotoC)) GTEST_SKIP() << "no shared face data at " << medsPhotoC;
  const enroltest::StationFaceConfiguration config("hgm,sta");
  wtcva::Verifier verifier;
  ASSERT_EQ(failureOf([&] { verifier.init(nullptr, nullptr, 0, 0); }), "<no exception>");
  const std::unique_ptr<wtimg::Image> photo(kqioi::IOImageFactory::createFromFile(medsPhotoC.string()));
  ASSERT_TRUE(photo);
  wtimg::FacialFeaturePoints eyes;  // marked (169.5, 295.4) and (273.7, 294.9)
  eyes.setPoint(wtimg::FacialFeaturePoints::leftEyeCenterC, wtimg::Point2DT<int>{170, 295});
  eyes.setPoint(wtimg::FacialFeaturePoints::rightEyeCenterC, wtimg::Point2DT<int>{274, 295});
  const std::string failure = failureOf([&] { verifier.verify(*photo, &eyes, *photo, &eyes, wtidy::face); });
  EXPECT_NE(failure.find("hgmTemplate"), std::string::npos) << failure;
}

}  // namespace
}  // namespace realverifier
