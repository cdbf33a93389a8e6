// The eyes the station's face finder places through the flat C interface
// (cvbTemplateCreatorFindLandmarks with the station's eye-locator script and
// configuration), measured against eye centres marked by hand on MEDS photos.
#include "BridgeTestSupport.h"
#include "PhotoCopies.h"
#include "StationFaceConfig.h"

#include "CorvanaBridge.h"
#include "platform/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace eyelocationtest {
namespace {

namespace fs = std::filesystem;
using bridgetest::lastError;

const fs::path faceDataC = platform::testsupport::sampleData("face");

struct Eyes {
  float leftX = 0, leftY = 0, rightX = 0, rightY = 0;  // left and right of the image
};

// The two eye landmarks of the descriptor's automatic list, left to right in the image.
std::optional<Eyes> autoEyesOf(CvbImageDescriptorHandle descriptorA) {
  CvbLandmarkListHandle list = nullptr;
  if (!cvbImageDescriptorGetAutoLandmarkList(descriptorA, &list)) return std::nullopt;
  int count = 0;
  cvbLandmarkListGetNumberOfLandmarks(list, &count);
  std::vector<std::pair<int, int>> points;
  for (int i = 0; i < count; ++i) {
    int x = 0, y = 0, type = 0;
    if (cvbLandmarkListGetPosition(list, i, &x, &y, &type) && (type == 193 || type == 194)) points.emplace_back(x, y);
  }
  cvbDestroyLandmarkListHandle(&list);
  if (points.size() != 2) return std::nullopt;
  std::sort(points.begin(), points.end());
  return Eyes{float(points[0].first), float(points[0].second), float(points[1].first), float(points[1].second)};
}

// The larger of the two eyes' errors in marked eye distances.
float eyeError(const Eyes& foundA, const Eyes& markedA) {
  const float d = std::hypot(markedA.rightX - markedA.leftX, markedA.rightY - markedA.leftY);
  return std::max(std::hypot(foundA.leftX - markedA.leftX, foundA.leftY - markedA.leftY),
                  std::hypot(foundA.rightX - markedA.rightX, foundA.rightY - markedA.rightY)) /
         d;
}

// The station's face finder through the C interface.
class Finder {
public:
  Finder() {
    bridgetest::useStationConfiguration();
    EXPECT_TRUE(cvbTemplateCreatorInit(handleM, 1, 1, nullptr, 0, 1)) << lastError(handleM).second;
  }
  ~Finder() { cvbDestroyTemplateCreator(&handleM); }
  Finder(const Finder&) = delete;
  Finder& operator=(const Finder&) = delete;

  // The eyes cvbTemplateCreatorFindLandmarks places in the photo, if any.
  std::optional<Eyes> eyesIn(CvbImageHandle photoA) const {
    CvbImageDescriptorHandle descriptor = cvbCreateImageDescriptor();
    cvbImageDescriptorSetModality(descriptor, 1);
    const bool found = cvbTemplateCreatorFindLandmarks(handleM, photoA, descriptor);
    const std::optional<Eyes> eyes = found ? autoEyesOf(descriptor) : std::nullopt;
    cvbDestroyImageDescriptor(&descriptor);
    return eyes;
  }
  std::string error() const { return lastError(handleM).second; }

private:
  CvbTemplateCreatorHandle handleM = cvbCreateTemplateCreator();
};

// The marks are iris centres, good to 2 pixels (3 on two photos with dark,
// narrow eyes) at eye distances of about 100 pixels. Plain OpenCV (its face
// cascade, its eye cascades and a simple pairing) reaches a median of 0.041
// with 7 of the 10 within 0.05; the station must do better, with no photo
// far off.
TEST(EyeLocation, FindLandmarksPutsTheEyesOnTheMarkedIrisCentres) {
  const fs::path table = faceDataC / "meds_ii_eye_centres.csv";
  SKIP_WITHOUT_SAMPLE_DATA(table);
  const Finder finder;
  std::vector<float> errors;
  for (const auto& row : platform::testsupport::readMarkedEyes(table)) {
    CvbImageHandle photo = cvbCreateImage();
    ASSERT_TRUE(cvbImageRead(photo, (faceDataC / "meds_ii" / row.file).c_str())) << row.file;
    const std::optional<Eyes> eyes = finder.eyesIn(photo);
    cvbDestroyImage(&photo);
    ASSERT_TRUE(eyes.has_value()) << row.file << ": no eyes found; " << finder.error();
    const Eyes marked{row.x1, row.y1, row.x2, row.y2};
    errors.push_back(eyeError(*eyes, marked));
    std::printf("%s: eyes (%.0f, %.0f) (%.0f, %.0f), marked (%.1f, %.1f) (%.1f, %.1f): error %.3f eye distances\n",
                row.file.c_str(), eyes->leftX, eyes->leftY, eyes->rightX, eyes->rightY, marked.leftX, marked.leftY,
                marked.rightX, marked.rightY, errors.back());
  }
  ASSERT_EQ(errors.size(), 10u);
  std::sort(errors.begin(), errors.end());
  const float median = (errors[4] + errors[5]) / 2;
  const auto within = std::count_if(errors.begin(), errors.end(), [](float eA) { return eA <= 0.05f; });
  std::printf("median %.3f, %d of 10 within 0.05, largest %.3f eye distances\n", median, int(within), errors.back());
  EXPECT_LE(median, 0.040f);
  EXPECT_GE(within, 8);
  EXPECT_LE(errors.back(), 0.08f);
}

// A framed picture on the wall beside the sitter gives the face cascade a box larger than
// the face, with 3 hits against the face's 31: the face wins. Its eyes, marked by looking at
// the 240 x 240 photo enlarged, lie at (103, 127) and (136, 127), to 2 pixels.
TEST(EyeLocation, TheSittersEyesRatherThanAPictureOnTheWall) {
  const fs::path file = faceDataC / "meds_ii" / "S022-01-t10_01.jpg";
  SKIP_WITHOUT_SAMPLE_DATA(file);
  const Finder finder;
  CvbImageHandle photo = cvbCreateImage();
  ASSERT_TRUE(cvbImageRead(photo, file.c_str()));
  const std::optional<Eyes> eyes = finder.eyesIn(photo);
  cvbDestroyImage(&photo);
  ASSERT_TRUE(eyes.has_value()) << finder.error();
  std::printf("eyes (%.0f, %.0f) (%.0f, %.0f)\n", eyes->leftX, eyes->leftY, eyes->rightX, eyes->rightY);
  EXPECT_LE(eyeError(*eyes, Eyes{103, 127, 136, 127}), 0.15f);
}

// The errors of a marked photo's copies (by default mirrored, turned 5
// degrees either way, scaled 0.8 and 1.25), the marks moved alike (a mirror
// swaps the image's left and right eye), in marked eye distances.
std::vector<float> copyErrors(const Finder& finderA, const platform::testsupport::MarkedEyes& rowA,
                              const std::vector<photocopies::Copy>& copiesA = photocopies::family()) {
  const photocopies::Rgb photo = photocopies::readRgb(faceDataC / "meds_ii" / rowA.file);
  std::vector<float> errors;
  std::printf("%s:", rowA.file.c_str());
  for (const photocopies::Copy& copy : copiesA) {
    const photocopies::Point a = copy.map({rowA.x1, rowA.y1}, photo.width, photo.height);
    const photocopies::Point b = copy.map({rowA.x2, rowA.y2}, photo.width, photo.height);
    const Eyes marks = a.x <= b.x ? Eyes{a.x, a.y, b.x, b.y} : Eyes{b.x, b.y, a.x, a.y};
    CvbImageHandle image = photocopies::imageOf(copy.of(photo));
    const std::optional<Eyes> eyes = finderA.eyesIn(image);
    cvbDestroyImage(&image);
    EXPECT_TRUE(eyes.has_value()) << rowA.file << " " << copy.name << ": no eyes; " << finderA.error();
    errors.push_back(eyes ? eyeError(*eyes, marks) : 1.0f);
    std::printf(" %s %.3f,", copy.name, double(errors.back()));
  }
  std::printf("\n");
  return errors;
}

// The shared marks: every copy's eyes within 0.05 eye distances of its
// marks. The marks made here on nine more photos, most with dark, narrow or
// averted eyes (data/, marked by looking at enlarged crops over a pixel
// grid, good to 2 pixels, 3 on the darkest) are measured and printed, and
// all 54 of their copies must stay within 0.05 too (among them a gaze to the
// side, a guessed eye distance a fifth short, irises about the faint-rim
// bound, mirrored, a head tilted 14 to 19 degrees with blurred irises whose
// rim fits tie a few pixels apart, and near-black irises whose lower lid
// steps up more than their rim, with guesses up to 0.06 eye distances off
// them).
TEST(EyeLocation, CopiesOfTheMarkedPhotosKeepTheirEyesOnTheMarks) {
  const fs::path table = faceDataC / "meds_ii_eye_centres.csv";
  SKIP_WITHOUT_SAMPLE_DATA(table);
  const Finder finder;
  float largest = 0.0f;
  int copies = 0;
  for (const auto& row : platform::testsupport::readMarkedEyes(table)) {
    for (float error : copyErrors(finder, row)) {
      largest = std::max(largest, error);
      ++copies;
      EXPECT_LE(error, 0.05f) << row.file;
    }
  }
  std::printf("%d copies of the shared marked photos: largest eye error %.3f eye distances\n", copies,
              double(largest));
  EXPECT_EQ(copies, 60);
  int ours = 0, oursWithin = 0;
  float oursLargest = 0.0f;
  const fs::path more = fs::path(__FILE__).parent_path() / "data" / "meds_ii_more_eye_centres.csv";
  for (const auto& row : platform::testsupport::readMarkedEyes(more)) {
    for (float error : copyErrors(finder, row)) {
      ++ours;
      oursWithin += error <= 0.05f ? 1 : 0;
      oursLargest = std::max(oursLargest, error);
    }
  }
  std::printf("%d copies of the photos marked here: %d within 0.05, largest %.3f eye distances\n", ours, oursWithin,
              double(oursLargest));
  EXPECT_EQ(ours, 54) << more;
  EXPECT_EQ(oursWithin, 54);
}

// Every marked photo (the shared marks and the ones made here) copied as
// each of copiesA, the marks moved alike; each copy must give its eyes.
// Returns how many copies lie within 0.05 eye distances, printing each.
struct FamilyErrors {
  int copies = 0, within = 0;
  float largest = 0.0f;
};
FamilyErrors errorsOfEveryMarkedPhoto(const Finder& finderA, const std::vector<photocopies::Copy>& copiesA) {
  const fs::path more = fs::path(__FILE__).parent_path() / "data" / "meds_ii_more_eye_centres.csv";
  FamilyErrors family;
  for (const fs::path& marks : {faceDataC / "meds_ii_eye_centres.csv", more})
    for (const auto& row : platform::testsupport::readMarkedEyes(marks)) {
      const photocopies::Rgb photo = photocopies::readRgb(faceDataC / "meds_ii" / row.file);
      std::printf("%s:", row.file.c_str());
      for (const photocopies::Copy& copy : copiesA) {
        const photocopies::Point a = copy.map({row.x1, row.y1}, photo.width, photo.height);
        const photocopies::Point b = copy.map({row.x2, row.y2}, photo.width, photo.height);
        CvbImageHandle image = photocopies::imageOf(copy.of(photo));
        const std::optional<Eyes> eyes = finderA.eyesIn(image);
        cvbDestroyImage(&image);
        EXPECT_TRUE(eyes.has_value()) << row.file << " " << copy.name << ": no eyes; " << finderA.error();
        const float error = eyes ? eyeError(*eyes, Eyes{a.x, a.y, b.x, b.y}) : 1.0f;
        ++family.copies;
        family.within += error <= 0.05f ? 1 : 0;
        family.largest = std::max(family.largest, error);
        std::printf(" %s %.3f,", copy.name, double(error));
      }
      std::printf("\n");
    }
  return family;
}

// Heads tilted further than the eye cascades bear upright: every marked
// photo (the shared marks and the ones made here) turned 15 degrees either
// way, the marks turned alike. Each copy must give its eyes, and at least 36
// of the 38 must lie within 0.05 eye distances (S012-01 and S001-03 turned
// +15 among them, whose eye pairs the eye cascades find only with the box
// turned back 15 degrees, S008-07 turned +15, whose blurred iris gives rim
// fits that tie a few pixels apart, and S030-01 turned +15, a near-black
// iris whose guess lies 0.075 off its faint rim); the rest are S030-01
// turned -15 (0.073: its iris's rim is clear there, and the lid's edge below
// it clearer) and S030-03 turned +15 (0.054).
TEST(EyeLocation, MarkedPhotosTurned15DegreesKeepTheirEyesOnTheMarks) {
  SKIP_WITHOUT_SAMPLE_DATA(faceDataC / "meds_ii_eye_centres.csv");
  const Finder finder;
  const FamilyErrors family =
      errorsOfEveryMarkedPhoto(finder, {{"turned +15", false, 15.0f, 1.0f}, {"turned -15", false, -15.0f, 1.0f}});
  std::printf("%d copies turned 15 degrees: %d within 0.05, largest %.3f eye distances\n", family.copies,
              family.within, double(family.largest));
  EXPECT_EQ(family.copies, 38);
  EXPECT_GE(family.within, 36);
}

// Between the copies of the family: every marked photo turned 3, 8 and 10
// degrees either way, scaled 0.9 and 1.1, and turned 5 degrees on a grown
// canvas filled white or black. At least 185 of the 190 copies must lie
// within 0.05 eye distances, all 10 of S008-07's among them: its blurred
// iris gives rim fits a few pixels apart that tie, and which one wins
// changes with the copy's resampling (5 of its copies were out when the
// winner alone stood). Among them too S001-03 turned +8 and S026-01 turned
// -10, where the eye cascades find one eye of the pair at every turn: from
// the box's level proportions the iris search took a lid (0.229) and a brow
// (0.341). On the rest S030-01 (a near-black iris: turned +3, -8 and -10,
// 0.062 to 0.088), S001-03 scaled 0.9 (0.055) and S030-03 turned -10
// (0.073).
TEST(EyeLocation, MarkedPhotosTurnedOrScaledBetweenTheFamilysCopiesKeepTheirEyesOnTheMarks) {
  SKIP_WITHOUT_SAMPLE_DATA(faceDataC / "meds_ii_eye_centres.csv");
  using photocopies::Fill;
  const Finder finder;
  const FamilyErrors family = errorsOfEveryMarkedPhoto(
      finder, {{"turned +3", false, 3.0f, 1.0f},
               {"turned -3", false, -3.0f, 1.0f},
               {"turned +8", false, 8.0f, 1.0f},
               {"turned -8", false, -8.0f, 1.0f},
               {"turned +10", false, 10.0f, 1.0f},
               {"turned -10", false, -10.0f, 1.0f},
               {"scaled 0.9", false, 0.0f, 0.9f},
               {"scaled 1.1", false, 0.0f, 1.1f},
               {"turned +5 on white", false, 5.0f, 1.0f, Fill::white, true},
               {"turned -5 on black", false, -5.0f, 1.0f, Fill::black, true}});
  std::printf("%d copies between the family's: %d within 0.05, largest %.3f eye distances\n", family.copies,
              family.within, double(family.largest));
  EXPECT_EQ(family.copies, 190);
  EXPECT_GE(family.within, 185);
}

// The two marked photos with faint rims about near-black centres (S030-01:
// the eye opening black all over, the rim stepping up less than the lower
// lid's edge; S010-01), turned 2.5 to 12.5 degrees either way, as they are
// and mirrored, the marks moved alike. A faint rim about a near-black centre
// is taken for the iris within 0.08 eye distances of its guess (S030-01's
// guesses lie 0.04 to 0.06 off its iris): at least 24 of the 32 copies must
// lie within 0.05. The rest are S030-01's, each also mirrored and turned
// the other way: turned +2.5 (the clear eye's guess 0.14 eye distances above
// it, on the brow; 0.112), -2.5 (the faint pair scores just under the share
// that replaces the near pair on one side of the mirror, and the clear lid
// pair of that side wins; 0.088), -10 and -12.5 (the iris's rim just clear,
// the lid's edge clearer; 0.088, 0.075).
TEST(EyeLocation, NearBlackIrisesKeepTheirEyesOnTheMarksAtEveryTurn) {
  const fs::path table = faceDataC / "meds_ii_eye_centres.csv";
  SKIP_WITHOUT_SAMPLE_DATA(table);
  const Finder finder;
  std::vector<photocopies::Copy> turns;
  static const char* const namesC[2][8] = {
      {"turned -12.5", "turned -10", "turned -7.5", "turned -2.5", "turned +2.5", "turned +7.5", "turned +10",
       "turned +12.5"},
      {"mirrored, turned -12.5", "mirrored, turned -10", "mirrored, turned -7.5", "mirrored, turned -2.5",
       "mirrored, turned +2.5", "mirrored, turned +7.5", "mirrored, turned +10", "mirrored, turned +12.5"}};
  const float degrees[8] = {-12.5f, -10.0f, -7.5f, -2.5f, 2.5f, 7.5f, 10.0f, 12.5f};
  for (int mirrored = 0; mirrored < 2; ++mirrored)
    for (int k = 0; k < 8; ++k) turns.push_back({namesC[mirrored][k], mirrored == 1, degrees[k], 1.0f});
  const fs::path more = fs::path(__FILE__).parent_path() / "data" / "meds_ii_more_eye_centres.csv";
  int copies = 0, within = 0;
  for (const fs::path& marks : {table, more})
    for (const auto& row : platform::testsupport::readMarkedEyes(marks)) {
      if (row.file != "S030-01-t10_01.jpg" && row.file != "S010-01-t10_01.jpg") continue;
      for (float error : copyErrors(finder, row, turns)) {
        ++copies;
        within += error <= 0.05f ? 1 : 0;
      }
    }
  std::printf("%d turned copies of the near-black irises: %d within 0.05\n", copies, within);
  EXPECT_EQ(copies, 32);
  EXPECT_GE(within, 24);
}

}  // namespace

// The same photos scaled so that the marked eyes are 40 to 60 pixels apart,
// the marks scaled alike: small irises and lids must not pull an eye off.
TEST(EyeLocation, SmallEyesStayOnTheMarkedIrisCentres) {
  const fs::path table = faceDataC / "meds_ii_eye_centres.csv";
  SKIP_WITHOUT_SAMPLE_DATA(table);
  const Finder finder;
  std::vector<float> errors;
  for (const auto& row : platform::testsupport::readMarkedEyes(table)) {
    CvbImageHandle photo = cvbCreateImage();
    ASSERT_TRUE(cvbImageRead(photo, (faceDataC / "meds_ii" / row.file).c_str())) << row.file;
    int width = 0, height = 0;
    cvbImageGetWidth(photo, &width);
    cvbImageGetHeight(photo, &height);
    const float marked = std::hypot(row.x2 - row.x1, row.y2 - row.y1);
    std::printf("%s:", row.file.c_str());
    for (float target : {40.0f, 45.0f, 50.0f, 55.0f, 60.0f}) {
      const unsigned w = unsigned(std::lround(float(width) * target / marked));
      const unsigned h = unsigned(std::lround(float(height) * target / marked));
      const float sx = float(w) / float(width), sy = float(h) / float(height);
      CvbImageHandle small = nullptr;
      ASSERT_TRUE(cvbImageResize(photo, w, h, &small)) << lastError(photo).second;
      const std::optional<Eyes> eyes = finder.eyesIn(small);
      cvbDestroyImage(&small);
      ASSERT_TRUE(eyes.has_value()) << row.file << " at " << target << " pixels: no eyes; " << finder.error();
      // Pixel centres scale about their middles.
      auto scaled = [](float vA, float fA) { return (vA + 0.5f) * fA - 0.5f; };
      const Eyes scaledMarks{scaled(row.x1, sx), scaled(row.y1, sy), scaled(row.x2, sx), scaled(row.y2, sy)};
      errors.push_back(eyeError(*eyes, scaledMarks));
      std::printf(" %.0f px %.3f", double(target), double(errors.back()));
      EXPECT_LE(errors.back(), 0.06f) << row.file << " at " << target << " pixels";
    }
    std::printf("\n");
    cvbDestroyImage(&photo);
  }
  ASSERT_EQ(errors.size(), 50u);
  std::sort(errors.begin(), errors.end());
  const float median = (errors[24] + errors[25]) / 2;
  std::printf("eyes 40 to 60 pixels apart: median %.3f, largest %.3f eye distances\n", double(median),
              double(errors.back()));
  EXPECT_LE(median, 0.03f);
}

}  // namespace eyelocationtest
