// The finder on real photos where a complete finder table set is installed
// (CLDVOLTRA_TABLES or cascades/ beside the library); without one, the
// finder's refusal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Calder/FaceFinder.h"
#include "CvaImage/IOImage.h"
#include "CvaImage/Image.h"
#include "platform/testsupport.h"

namespace Calder {
namespace {

namespace fs = std::filesystem;
// Measures the finder's accuracy on real photographs: boxes on a group photo against stored ground
// truth, and eye landmarks on portraits against marked centres. Each test first skips if its
// sample files are absent, then builds a finder and returns early if that finder is refused, so
// the thresholds apply only where tables are installed. Images are turned to grey before they
// reach the finder, and every search starts with an empty mask argument.
const fs::path kFaceData = platform::testsupport::sampleData("face");

struct Box {
  double x0, y0, x1, y1;
};

// Divides the overlap by the union, which is both areas minus the overlap counted twice. Boxes
// that are apart or only touch return 0 before the division. Two 10 x 10 boxes shifted by 5 in x
// share 50 of 150, about 0.33, which is below the 0.5 that counts as a match.
double Iou(const Box& a, const Box& b) {
  const double w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
  const double h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
  if (w <= 0 || h <= 0) return 0.0;
  const double inter = w * h;
  return inter / ((a.x1 - a.x0) * (a.y1 - a.y0) + (b.x1 - b.x0) * (b.y1 - b.y0) - inter);
}

std::unique_ptr<wtimg::Image> GreyOf(const fs::path& file) {
  std::unique_ptr<wtimg::Image> image(kqioi::IOImageFactory::createFromFile(file.string()));
  return std::unique_ptr<wtimg::Image>(image->convertToGray(0.299f, 0.587f, 0.114f));
}

// New runs in the constructor body, after both members have their initial values. Called from the
// initialiser of finder instead, its code would be overwritten by the -1 of the later member.
struct Finder {
  std::unique_ptr<FaceFinder> finder;
  CldVoltraCode code = -1;
  Finder() { finder.reset(FaceFinder::New(code)); }
};

// Without a complete table set the finder is refused as not available and
// the photos are not searched.
bool RefusedWithoutTables(const Finder& f) {
  if (f.finder != nullptr) return false;
  EXPECT_EQ(f.code, kVoltraNotAvailable);
  std::cout << "finder tables not installed: the finder is refused (code " << f.code << "), photos not searched\n";
  return true;
}

// FindFaces is given no array length, so maxFaces must be at least the finder's configured
// maximum. The image points into grey, which has to live through the call; a temporary passed by
// the caller does.
std::vector<Face2D> Find(FaceFinder& finder, const wtimg::Image& grey, int maxFaces) {
  std::vector<Face2D> faces(static_cast<size_t>(maxFaces));
  VoltraImage image;
  image.SetImageBuffer(const_cast<unsigned char*>(grey.bytePixelPtr()), int(grey.width()), int(grey.height()), 1);
  int count = 0;
  EXPECT_EQ(finder.FindFaces(image, count, faces.data(), nullptr), 0);
  faces.resize(static_cast<size_t>(std::max(count, 0)));
  return faces;
}

TEST(RealPhotosTest, GroupPhotoFacesAgainstTheirBoxes) {
  const fs::path photo = kFaceData / "misc" / "solvay_conference_1927_1280px.png";
  const fs::path truth = kFaceData / "misc" / "solvay_conference_1927_ground_truth_detection.txt";
  for (const fs::path& file : {photo, truth}) SKIP_WITHOUT_SAMPLE_DATA(file);
  Finder f;
  if (RefusedWithoutTables(f)) return;
  // "detection_<n>" and four corners, row then column; detection_0 is not a face.
  std::vector<Box> faces;
  std::ifstream in(truth);
  std::string word;
  while (in >> word) {
    double row[4], column[4];
    for (int k = 0; k < 4; ++k) in >> row[k] >> column[k];
    if (word == "detection_0") continue;
    // Taking the extremes makes the box independent of corner order: rows 10, 10, 50, 50 with
    // columns 20, 60, 60, 20 give x 20..60 and y 10..50.
    faces.push_back({*std::min_element(column, column + 4), *std::min_element(row, row + 4),
                     *std::max_element(column, column + 4), *std::max_element(row, row + 4)});
  }
  ASSERT_EQ(faces.size(), 29u);
  f.finder->SetMode(CldFaceFinderMode::GeneralFace);
  // Set after the mode, because a mode brings its own preset of settings. The value equals the
  // array size passed to Find.
  f.finder->SetSetting(CldFaceFinderSetting::voltraMaxFacesToFind, 100);
  const std::vector<Face2D> found = Find(*f.finder, *GreyOf(photo), 100);
  int matched = 0;
  std::set<size_t> used;
  for (const Box& face : faces) {
    for (size_t i = 0; i < found.size(); ++i) {
      const CldVoltraRectangle r = found[i].GetRectangle();
      // A face takes the first unused result that overlaps enough, not the best one. Each result
      // counts once, so a second box on the same face ends up among the other boxes.
      if (used.count(i) == 0 && Iou(face, {double(r.left), double(r.top), double(r.right), double(r.bottom)}) >= 0.5) {
        used.insert(i);
        ++matched;
        break;
      }
    }
  }
  std::cout << "group photo: " << matched << " of 29 faces at IoU >= 0.5, " << found.size() - used.size()
            << " other boxes\n";
  EXPECT_GE(matched, 26);
  EXPECT_LE(found.size() - used.size(), 3u);
}

TEST(RealPhotosTest, FrontalPortraitsHaveAFaceWithEyesNearTheirMarks) {
  const fs::path folder = kFaceData / "meds_ii";
  const fs::path marks = kFaceData / "meds_ii_eye_centres.csv";
  for (const fs::path& file : {folder, marks}) SKIP_WITHOUT_SAMPLE_DATA(file);
  Finder f;
  if (RefusedWithoutTables(f)) return;
  f.finder->SetMode(CldFaceFinderMode::MugShot);
  const std::set<std::string> profiles = {"S001-08-t10_02.jpg", "S001-08-t10_03.jpg", "S027-01-t10_02.jpg",
                                          "S027-01-t10_03.jpg", "S045-01-t10_02.jpg"};
  int photos = 0, withFace = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() != ".jpg" || profiles.count(name) != 0) continue;
    ++photos;
    withFace += !Find(*f.finder, *GreyOf(entry.path()), 1).empty();
  }
  std::cout << "MEDS-II frontal: a face on " << withFace << " of " << photos << "\n";
  // Whole-number form of at least 95 percent: 40 photos need 38, as 3800 >= 3800.
  EXPECT_GE(withFace * 100, photos * 95);

  std::ifstream in(marks);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    // With commas turned into spaces, stream extraction splits the fields; a file name must
    // therefore hold no space.
    std::replace(line.begin(), line.end(), ',', ' ');
    std::istringstream fields(line);
    std::string file;
    double lx, ly, rx, ry;
    fields >> file >> lx >> ly >> rx >> ry;
    const std::vector<Face2D> faces = Find(*f.finder, *GreyOf(folder / file), 1);
    ASSERT_FALSE(faces.empty()) << file;
    CldVoltraPoint a, b;
    ASSERT_EQ(faces[0].GetLandmark(CldVoltraLandmark::LeftEye, a), 0);
    ASSERT_EQ(faces[0].GetLandmark(CldVoltraLandmark::RightEye, b), 0);
    const double eyeDistance = std::hypot(rx - lx, ry - ly);
    const double error = std::max(std::hypot(a.x - lx, a.y - ly), std::hypot(b.x - rx, b.y - ry));
    // The worse eye decides, and the tolerance scales with the photo: eyes marked 100 pixels apart
    // allow 10 pixels.
    EXPECT_LE(error, 0.10 * eyeDistance) << file;
  }
}

}  // namespace
}  // namespace Calder
