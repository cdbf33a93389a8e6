// The full-frontal check section through the portrait facade on real photos:
// the two mannequin records (eye centres from the face detector), the
// MEDS-II photos with hand-marked eye centres, and faces of the 1927 group
// photo placed by their reference boxes. Prints one table row per photo.
#include "CommandTestSupport.h"

#include "Command/CmdUtilities.h"
#include "Command/CommandData.h"
#include "CvaImage/ByteImage.h"
#include "CvaImage/Geometry.h"
#include "CvaImage/IOImage.h"
#include "EGM/ImageQualityCheckBitString.h"
#include "EGM/ImageQualityCheckLogData.h"
#include "EGM/VultanQcheckResult.h"
#include "Vultan/ImageQuality.h"
#include "core/Exception.h"
#include "facetest/DetectedPhotos.h"
#include "tevlib/CRTDex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include "platform/testsupport.h"

namespace kqcmd::testing {
namespace {

namespace fs = std::filesystem;

const fs::path faceDataC = platform::testsupport::sampleData("face");

// ISO/IEC 19794-5 full-frontal geometry, photographic checks and the background.
constexpr const char* fullFrontalScriptC = R"(<?xml version="1.0"?>
<script>
<qCheckWithGivenEyePositions/>
<isFullFrontalImage>
  <checkFfbpImgWidthToHeightRatio imageId="inputImage" minWidthToHeightRatio="0.74" maxWidthToHeightRatio="0.8"/>
  <checkFfnCenteredHead imageId="inputImage" facialFeaturePointsId="ffpInputImage" tolerance="5%"
      minVerticalEyePosition="0.5" minVerticalEyePositionChild="0.5" maxVerticalEyePosition="0.7" isChild="false"/>
  <checkFfnWidthAndLengthOfHead imageId="inputImage" faceRoiId="faceRoi" maxRelativeHeadWidthIso="0.75"
      maxRelativeHeadWidthAnsi="0.6" maxRelativeHeadHeight="0.9" minRelativeHeadWidth="0.5"
      minRelativeHeadHeight="0.6" standard="StandardISO_19794_5_FDIS"/>
  <checkFfnEyeDistance imageId="inputImage" facialFeaturePointsId="ffpInputImage" minEyeDistance="90"/>
  <checkFnIllumination imageId="inputImage" faceRoiId="faceRoi" nBitsOfIntensityVariation="7"/>
  <checkFnBackground imageId="inputImage" facialFeaturePointsId="ffpInputImage" xPosFactor="1.4" yPosFactor="-1.2"
      xSizeFactor="0.6" ySizeFactor="0.8" maxScore="20"/>
</isFullFrontalImage>
</script>
)";

struct Photo {
  std::string name;
  fs::path file;
  wtimg::Point2DT<int> left, right;  // image-left eye first
};

std::unique_ptr<wtimg::Image> load(const fs::path& fileA) { return facetest::loadPhoto(fileA); }

using facetest::detectEyes;

std::vector<Photo> photos() {
  std::vector<Photo> list;
  for (const char* mannequin : {"piv_mannequin_480x640.jpg", "sap10_mannequin_1181x1575.jpg"}) {
    const fs::path file = faceDataC / "nist_an2k_samples" / mannequin;
    std::unique_ptr<wtimg::Image> image = load(file);
    Photo photo{mannequin, file, {}, {}};
    if (image && detectEyes(*image, photo.left, photo.right)) list.push_back(photo);
  }
  std::ifstream eyes(faceDataC / "meds_ii_eye_centres.csv");
  std::string line;
  std::getline(eyes, line);
  while (std::getline(eyes, line)) {
    std::istringstream fields(line);
    std::string file, value;
    std::getline(fields, file, ',');
    double v[4];
    for (double& x : v) {
      std::getline(fields, value, ',');
      x = std::stod(value);
    }
    list.push_back({file, faceDataC / "meds_ii" / file, {int(std::lround(v[0])), int(std::lround(v[1]))},
                    {int(std::lround(v[2])), int(std::lround(v[3]))}});
  }
  // Group photo boxes: four corners each as "row column"; eyes at 30 % and 70 % across, 40 % down.
  std::ifstream boxes(faceDataC / "misc" / "solvay_conference_1927_ground_truth_detection.txt");
  for (int face = 0; face < 3 && std::getline(boxes, line); ++face) {
    int top = 1 << 30, leftX = 1 << 30, bottom = 0, rightX = 0;
    for (int corner = 0; corner < 4 && std::getline(boxes, line); ++corner) {
      int row = 0, column = 0;
      std::istringstream(line) >> row >> column;
      top = std::min(top, row), bottom = std::max(bottom, row);
      leftX = std::min(leftX, column), rightX = std::max(rightX, column);
    }
    const int w = rightX - leftX, h = bottom - top;
    list.push_back({"solvay face " + std::to_string(face), faceDataC / "misc" / "solvay_conference_1927_1280px.png",
                    {leftX + 3 * w / 10, top + 4 * h / 10}, {leftX + 7 * w / 10, top + 4 * h / 10}});
  }
  return list;
}

struct Verdict {
  bool ratio, centredH, centredV, headWidth, headHeight, eyeDistance, greyValues, background;
  int eyeDistanceLog, greyValuesLog, backgroundLog;
};

TEST(RealPhotos, FullFrontalChecksThroughTheFacade) {
  SKIP_WITHOUT_SAMPLE_DATA(faceDataC);
  TempDir dir;
  const std::string script = dir.write("fullFrontal.xml", fullFrontalScriptC);
  kqfrc::ImageQuality facade(std::uint64_t(4242));
  facade.init(script);
  facade.registry()->addFacialFeaturePoints("ffpInputImage", new wtimg::FacialFeaturePoints);
  std::printf("| photo | size | eyes | ratio | centred h/v | head w/h | eye dist | grey values | background |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|\n");
  int mannequinsChecked = 0, medsChecked = 0, solvayChecked = 0;
  for (const Photo& photo : photos()) {
    std::unique_ptr<wtimg::Image> image = load(photo.file);
    ASSERT_TRUE(image) << photo.file;
    wtimg::FacialFeaturePoints points;
    points.setPoint(wtimg::FacialFeaturePoints::leftEyeCenterC, photo.left);
    points.setPoint(wtimg::FacialFeaturePoints::rightEyeCenterC, photo.right);
    // A head region around the eyes: 0.75 eye distances beside each eye, from 1.3 above to 1.9 below.
    facade.registry()->addRoi("faceRoi", new wtimg::Roi(calculateRoiFromFfp(points, 0.75f, 1.3f, 3.2f)));
    kqegm::ImageQualityCheckBitString applied(kqegm::fullFrontalC), failed(kqegm::fullFrontalC);
    kqegm::ImageQualityCheckLogData log(kqegm::fullFrontalC);
    kqegm::VultanQcheckResult result;
    facade.isFullFrontalImage(image.get(), points, applied, failed, log, result);
    for (unsigned bit : {96u, 64u, 65u, 66u, 67u, 68u, 7u}) EXPECT_TRUE(applied.getBit(bit)) << photo.name << " " << bit;
    const Verdict v{!failed.getBit(96u), !failed.getBit(64u), !failed.getBit(65u), !failed.getBit(66u),
                    !failed.getBit(67u), !failed.getBit(68u), !failed.getBit(7u),  !failed.getBit(32u),
                    log(137u) * 256 + log(138u), log(13u), log(64u)};
    auto mark = [](bool passedA) { return passedA ? "pass" : "FAIL"; };
    std::printf("| %s | %ux%u | (%d,%d) (%d,%d) | %s %d | %s/%s %d/%d | %s/%s | %s %d | %s %d | %s %s |\n",
                photo.name.c_str(), image->width(), image->height(), photo.left.x, photo.left.y, photo.right.x,
                photo.right.y, mark(v.ratio), log(192u), mark(v.centredH), mark(v.centredV), log(128u), log(130u),
                mark(v.headWidth), mark(v.headHeight), mark(v.eyeDistance), v.eyeDistanceLog, mark(v.greyValues),
                v.greyValuesLog, applied.getBit(32u) ? mark(v.background) : "not scored",
                applied.getBit(32u) ? std::to_string(v.backgroundLog).c_str() : "");
    if (photo.name.rfind("piv_mannequin", 0) == 0 || photo.name.rfind("sap10", 0) == 0) {
      ++mannequinsChecked;
      // Records made for these standards: their geometry passes.
      EXPECT_TRUE(v.ratio && v.centredH && v.centredV && v.eyeDistance && v.greyValues) << photo.name;
      EXPECT_TRUE(applied.getBit(32u) && v.background) << photo.name;
    } else if (photo.name.rfind("solvay", 0) == 0) {
      ++solvayChecked;
      // A landscape group photo with small faces: no full-frontal portrait.
      EXPECT_FALSE(v.ratio) << photo.name;
      EXPECT_FALSE(v.eyeDistance) << photo.name;
    } else {
      ++medsChecked;
      EXPECT_EQ(v.ratio, image->width() * 100 / image->height() >= 74) << photo.name;
    }
  }
  EXPECT_EQ(mannequinsChecked, 2);
  EXPECT_EQ(medsChecked, 10);
  EXPECT_EQ(solvayChecked, 3);
}

}  // namespace
}  // namespace kqcmd::testing
