#include "tevlib/CRTDex.h"

#include "CvaImage/IOImage.h"
#include "CvaImage/Image.h"
#include "CvaImage/IsoImageFacialData.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "platform/testsupport.h"

namespace fs = std::filesystem;

namespace {

const fs::path faceDataC = platform::testsupport::sampleData("face");

struct Box {
  float x0, y0, x1, y1;
};

float iou(const Box& a, const Box& b) {
  float w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0), h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
  if (w <= 0 || h <= 0) return 0.0f;
  float inter = w * h;
  return inter / ((a.x1 - a.x0) * (a.y1 - a.y0) + (b.x1 - b.x0) * (b.y1 - b.y0) - inter);
}

std::unique_ptr<wtimg::Image> greyOf(const fs::path& fileA) {
  std::unique_ptr<wtimg::Image> image(kqioi::IOImageFactory::createFromFile(fileA.string()));
  return std::unique_ptr<wtimg::Image>(image->convertToGray(0.212671f, 0.71516f, 0.072169f));
}

std::vector<tevlib::Detection> detect(const wtimg::Image& greyA, bool confirmA = false) {
  tevlib::CRTDex detector;
  detector.Init(int(greyA.width()), int(greyA.height()), 0, true);
  detector.SetConfirmation(confirmA);
  std::vector<tevlib::Detection> detections(detector.GetMaxFaces());
  int count = 0;
  detector.Process(greyA.bytePixelPtr(), detections.data(), count);
  detections.resize(count);
  return detections;
}

const fs::path groupPhotoC = faceDataC / "misc" / "solvay_conference_1927_1280px.png";

// The box file lists each face as "detection_<n>" and its four corners, row then column.
std::vector<Box> groupPhotoBoxes() {
  std::vector<Box> faces;
  std::ifstream in(faceDataC / "misc" / "solvay_conference_1927_ground_truth_detection.txt");
  std::string word;
  while (in >> word) {
    float row[4], column[4];
    for (int k = 0; k < 4; ++k) in >> row[k] >> column[k];
    faces.push_back({*std::min_element(column, column + 4), *std::min_element(row, row + 4),
                     *std::max_element(column, column + 4), *std::max_element(row, row + 4)});
  }
  return faces;
}

bool insideAnyBox(const tevlib::Detection& detectionA, const std::vector<Box>& boxesA) {
  for (const Box& box : boxesA)
    if (iou(box, {detectionA.boxX, detectionA.boxY, detectionA.boxX + detectionA.boxWidth,
                  detectionA.boxY + detectionA.boxHeight}) >= 0.5f)
      return true;
  return false;
}

}  // namespace

TEST(CRTDexTest, FindsTheFacesOfTheGroupPhoto) {
  SKIP_WITHOUT_SAMPLE_DATA(groupPhotoC);
  const std::vector<Box> faces = groupPhotoBoxes();
  ASSERT_EQ(faces.size(), 30u);
  std::vector<tevlib::Detection> detections = detect(*greyOf(groupPhotoC));
  int found = 0;
  for (const Box& face : faces) {
    float best = 0.0f;
    for (const tevlib::Detection& d : detections)
      best = std::max(best, iou(face, {d.boxX, d.boxY, d.boxX + d.boxWidth, d.boxY + d.boxHeight}));
    found += best >= 0.5f;
  }
  RecordProperty("facesFound", found);
  RecordProperty("detections", int(detections.size()));
  std::cout << "group photo: " << found << " of " << faces.size() << " faces at IoU >= 0.5, " << detections.size()
            << " detections\n";
  EXPECT_GE(found, 29);
  EXPECT_LE(detections.size(), faces.size() + 3);
}

// A second cascade confirming each face keeps the group photo's faces and
// adds no detection that lies on none of them. (The search on the image and
// its mirror already drops the strays one cascade finds on one side only,
// so on this photo both searches keep at most one.)
TEST(CRTDexTest, ConfirmedFacesOfTheGroupPhoto) {
  SKIP_WITHOUT_SAMPLE_DATA(groupPhotoC);
  std::vector<Box> faces = groupPhotoBoxes();
  ASSERT_EQ(faces.size(), 30u);
  faces.erase(faces.begin());  // detection_0 is a patch of wall
  const std::unique_ptr<wtimg::Image> grey = greyOf(groupPhotoC);
  int found[2] = {}, stray[2] = {};
  for (bool confirm : {false, true}) {
    const std::vector<tevlib::Detection> detections = detect(*grey, confirm);
    for (const tevlib::Detection& d : detections) stray[confirm] += !insideAnyBox(d, faces);
    for (const Box& face : faces)
      found[confirm] += std::any_of(detections.begin(), detections.end(),
                                    [&](const tevlib::Detection& d) { return insideAnyBox(d, {face}); });
    std::cout << (confirm ? "confirmed" : "one cascade") << ": " << found[confirm] << " of 29 faces, "
              << stray[confirm] << " elsewhere\n";
  }
  EXPECT_GE(found[1], 28);
  EXPECT_LE(stray[1], stray[0]);
  EXPECT_LE(stray[0], 1);
  EXPECT_LE(stray[1], 1);
}

TEST(CRTDexTest, EyesOfPortraitsNearTheirMarkedCentres) {
  const fs::path table = faceDataC / "meds_ii_eye_centres.csv";
  SKIP_WITHOUT_SAMPLE_DATA(table);
  std::ifstream in(table);
  std::string line;
  std::getline(in, line);
  std::vector<float> errors;
  while (std::getline(in, line)) {
    std::replace(line.begin(), line.end(), ',', ' ');
    std::istringstream fields(line);
    std::string file;
    float lx, ly, rx, ry;
    fields >> file >> lx >> ly >> rx >> ry;
    std::vector<tevlib::Detection> detections = detect(*greyOf(faceDataC / "meds_ii" / file));
    ASSERT_FALSE(detections.empty()) << file;
    const tevlib::Detection& d = detections.front();
    // The marked "left" eye is the one on the left of the image.
    const float eyeDistance = std::hypot(rx - lx, ry - ly);
    const float error = std::max(std::hypot(d.leftEyeX - lx, d.leftEyeY - ly), std::hypot(d.rightEyeX - rx, d.rightEyeY - ry));
    errors.push_back(error / eyeDistance);
    std::cout << file << ": eye error " << error / eyeDistance << " eye distances" << (d.eyesFromCascade ? "" : " (box proportions)") << "\n";
  }
  ASSERT_EQ(errors.size(), 10u);
  EXPECT_GE(std::count_if(errors.begin(), errors.end(), [](float e) { return e <= 0.10f; }), 9);
  EXPECT_LE(*std::max_element(errors.begin(), errors.end()), 0.25f);
}

namespace {

// One marked portrait turned about its middle (edges repeated), the marks
// turned alike, and what the detector finds on it.
struct TurnedPortrait {
  int count = 0;
  tevlib::Detection first;
  float eyeError = 0;  // the larger of the first face's two eye errors, in marked eye distances
};

TurnedPortrait detectTurned(const cv::Mat& uprightA, const platform::testsupport::MarkedEyes& rowA, double degreesA) {
  const cv::Point2f middle(float(uprightA.cols - 1) / 2, float(uprightA.rows - 1) / 2);
  const cv::Mat turn = cv::getRotationMatrix2D(middle, degreesA, 1.0);
  cv::Mat turned;
  cv::warpAffine(uprightA, turned, turn, uprightA.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  const auto moved = [&](float xA, float yA) {
    return cv::Point2f(float(turn.at<double>(0, 0) * xA + turn.at<double>(0, 1) * yA + turn.at<double>(0, 2)),
                       float(turn.at<double>(1, 0) * xA + turn.at<double>(1, 1) * yA + turn.at<double>(1, 2)));
  };
  const cv::Point2f left = moved(rowA.x1, rowA.y1), right = moved(rowA.x2, rowA.y2);
  tevlib::CRTDex detector;
  detector.Init(turned.cols, turned.rows, 0, true);
  std::vector<tevlib::Detection> detections(detector.GetMaxFaces());
  TurnedPortrait result;
  detector.Process(turned.data, detections.data(), result.count);
  if (result.count == 0) return result;
  result.first = detections.front();
  const tevlib::Detection& d = result.first;
  result.eyeError = std::max(std::hypot(d.leftEyeX - left.x, d.leftEyeY - left.y),
                             std::hypot(d.rightEyeX - right.x, d.rightEyeY - right.y)) /
                    float(cv::norm(right - left));
  return result;
}

struct TurnTally {
  int turns = 0, found = 0, onTheMarks = 0;  // on the marks: both eyes within 0.15
};

// Each marked portrait turned by each of the angles; countsA(turned) says
// whether a turn counts as found.
template <typename Counts>
TurnTally tallyTurns(const fs::path& tableA, std::initializer_list<double> degreesA, Counts countsA) {
  TurnTally tally;
  for (const auto& row : platform::testsupport::readMarkedEyes(tableA)) {
    const std::unique_ptr<wtimg::Image> grey = greyOf(faceDataC / "meds_ii" / row.file);
    const cv::Mat upright(int(grey->height()), int(grey->width()), CV_8UC1, grey->bytePixelPtr(),
                          std::size_t(grey->width()) + grey->rowPadding());
    for (const double degrees : degreesA) {
      const TurnedPortrait turned = detectTurned(upright, row, degrees);
      ++tally.turns;
      if (!countsA(turned)) {
        std::cout << row.file << " turned " << degrees << ": "
                  << (turned.count == 0 ? "no face" : "no eye pair") << "\n";
        continue;
      }
      ++tally.found;
      tally.onTheMarks += turned.eyeError <= 0.15f ? 1 : 0;
      std::cout << row.file << " turned " << degrees << ": eye error " << turned.eyeError << " eye distances\n";
    }
  }
  return tally;
}

}  // namespace

// The marked portraits turned by 15 to 20 degrees either way, the marks
// turned alike: the cascade bears some roll, and where it finds nothing
// upright the image turned back gives the face, its eyes keeping the roll.
TEST(CRTDexTest, RolledPortraitsAndTheirEyes) {
  const fs::path table = faceDataC / "meds_ii_eye_centres.csv";
  SKIP_WITHOUT_SAMPLE_DATA(table);
  const TurnTally tally =
      tallyTurns(table, {15.0, -15.0, 20.0, -20.0}, [](const TurnedPortrait& tA) { return tA.count > 0; });
  std::cout << tally.found << " of " << tally.turns << " turned portraits found, " << tally.onTheMarks
            << " with both eyes within 0.15\n";
  // Upright alone: 34 found, 31 on the marks. Two of the faces found first lie elsewhere in
  // the turned image.
  EXPECT_EQ(tally.found, tally.turns);
  EXPECT_GE(tally.onTheMarks, 37);
}

// The marked portraits turned by 25 and 30 degrees either way, the marks
// turned alike: where the image turned back 10 degrees still shows no face
// (the face leaning 15 to 20 degrees there), turned back 15 degrees it does.
TEST(CRTDexTest, FarRolledPortraitsAreFoundTurnedBackFurther) {
  const fs::path table = faceDataC / "meds_ii_eye_centres.csv";
  SKIP_WITHOUT_SAMPLE_DATA(table);
  const TurnTally tally =
      tallyTurns(table, {25.0, -25.0, 30.0, -30.0}, [](const TurnedPortrait& tA) { return tA.count > 0; });
  std::cout << tally.found << " of " << tally.turns << " far rolled portraits found, " << tally.onTheMarks
            << " with both eyes within 0.15\n";
  // Turned back 10 degrees alone: 34 of 40 found (not S007-01 at 25 and 30,
  // nor four portraits at -30).
  EXPECT_GE(tally.found, 39);
  EXPECT_GE(tally.onTheMarks, 38);
}

// The marked portraits turned by 8 to 12 degrees either way, the marks
// turned alike: the face cascade still takes the face upright while the eye
// cascades begin to miss a leaning eye; the box turned upright gives both
// eyes, which keep the face's lean.
TEST(CRTDexTest, LeaningPortraitsKeepTheirEyePair) {
  const fs::path table = faceDataC / "meds_ii_eye_centres.csv";
  SKIP_WITHOUT_SAMPLE_DATA(table);
  const TurnTally tally = tallyTurns(table, {8.0, -8.0, 10.0, -10.0, 12.0, -12.0}, [](const TurnedPortrait& tA) {
    return tA.count > 0 && tA.first.eyesFromCascade != 0.0f;
  });
  std::cout << tally.found << " of " << tally.turns << " leaning portraits with an eye pair, " << tally.onTheMarks
            << " with both eyes within 0.15\n";
  // Without the turned box: 59 of 60 (S012 turned -10 has no pair).
  EXPECT_EQ(tally.found, tally.turns);
  EXPECT_GE(tally.onTheMarks, tally.turns - 2);
}

TEST(CRTDexTest, NoFaceInAPlainImageAndUseBeforeInit) {
  std::vector<unsigned char> plain(320 * 240, 128);
  tevlib::CRTDex detector;
  std::vector<tevlib::Detection> detections(detector.GetMaxFaces());
  int count = -1;
  EXPECT_THROW(detector.Process(plain.data(), detections.data(), count), tevlib::DetectorError);
  EXPECT_EQ(count, 0);
  EXPECT_THROW(detector.Init(20, 240, 0, true), tevlib::DetectorError);
  detector.Init(320, 240, 0, true);
  detector.Process(plain.data(), detections.data(), count);
  EXPECT_EQ(count, 0);
}

// Detection on a thread of its own and on the test's thread never makes
// OpenCV load the OpenCL runtime: results come from the CPU path only.
TEST(CRTDexTest, TheOpenClRuntimeIsNeverLoaded) {
  const char* runtimeC = "libOpenCL.so.1";
  if (!fs::exists(fs::path("/usr/lib/x86_64-linux-gnu") / runtimeC))
    GTEST_SKIP() << "no OpenCL runtime installed that OpenCV could load";
  std::vector<unsigned char> plain(320 * 240, 128);
  tevlib::CRTDex detector;
  std::vector<tevlib::Detection> detections(detector.GetMaxFaces());
  int count = -1;
  std::thread([&] { detector.Init(320, 240, 0, true); }).join();
  detector.Process(plain.data(), detections.data(), count);
  std::thread([&] { detector.Process(plain.data(), detections.data(), count); }).join();
  EXPECT_EQ(dlopen(runtimeC, RTLD_NOW | RTLD_NOLOAD), nullptr) << "OpenCV loaded " << runtimeC;
}

// The photo of a dog, the JPEG inside a face record of another maker.
TEST(CRTDexTest, NoFaceInTheAnimalPhoto) {
  const fs::path dogRecord = faceDataC / "libbiomeval_records" / "face01.iso2005";
  SKIP_WITHOUT_SAMPLE_DATA(dogRecord);
  std::ifstream in(dogRecord, std::ios::binary);
  kqiso::IsoImageFacialData record;
  record.read(in);
  ASSERT_EQ(record.width(), 280u);
  const std::vector<std::uint8_t>& jpeg = record.imageBytes();
  const std::unique_ptr<wtimg::Image> photo(kqioi::IOImageFactory::createFromBlob(jpeg.data(), jpeg.size()));
  ASSERT_NE(photo, nullptr);
  ASSERT_EQ(photo->width(), 280u);
  ASSERT_EQ(photo->height(), 320u);
  const std::unique_ptr<wtimg::Image> grey(photo->convertToGray(0.212671f, 0.71516f, 0.072169f));
  EXPECT_TRUE(detect(*grey).empty());
}

namespace {

// A marked portrait mirrored (or not), turned about its middle (edges
// repeated) and scaled to the station's 240 rows of working image, the marks
// moved alike; the first face's eyes and its box's proportions against them.
struct WorkingCopy {
  bool found = false, pair = false;
  float guessError = 0, boxError = 0;  // in marked eye distances
};

WorkingCopy detectWorkingCopy(const cv::Mat& uprightA, const platform::testsupport::MarkedEyes& rowA, bool mirroredA,
                              double degreesA) {
  cv::Mat source = uprightA;
  cv::Point2f a(rowA.x1, rowA.y1), b(rowA.x2, rowA.y2);
  if (mirroredA) {
    cv::flip(uprightA, source, 1);
    const float last = float(uprightA.cols - 1);
    a = {last - rowA.x2, rowA.y2}, b = {last - rowA.x1, rowA.y1};
  }
  const cv::Mat turn =
      cv::getRotationMatrix2D(cv::Point2f(float(source.cols - 1) / 2, float(source.rows - 1) / 2), degreesA, 1.0);
  cv::Mat turned, working;
  cv::warpAffine(source, turned, turn, source.size(), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
  const double scale = 240.0 / double(turned.rows);
  cv::resize(turned, working, cv::Size(int(std::lround(turned.cols * scale)), 240), 0, 0, cv::INTER_AREA);
  const auto moved = [&](cv::Point2f pA) {
    const float x = float(turn.at<double>(0, 0) * pA.x + turn.at<double>(0, 1) * pA.y + turn.at<double>(0, 2));
    const float y = float(turn.at<double>(1, 0) * pA.x + turn.at<double>(1, 1) * pA.y + turn.at<double>(1, 2));
    return cv::Point2f(float((x + 0.5) * scale - 0.5), float((y + 0.5) * scale - 0.5));
  };
  const cv::Point2f left = moved(a), right = moved(b);
  const float distance = float(cv::norm(right - left));
  tevlib::CRTDex detector;
  detector.Init(working.cols, working.rows, 0, true);
  std::vector<tevlib::Detection> detections(detector.GetMaxFaces());
  int count = 0;
  detector.Process(working.data, detections.data(), count);
  WorkingCopy copy;
  if (count == 0) return copy;
  const tevlib::Detection& d = detections.front();
  copy.found = true;
  copy.pair = d.eyesFromCascade != 0.0f;
  const auto error = [&](float lxA, float lyA, float rxA, float ryA) {
    return std::max(std::hypot(lxA - left.x, lyA - left.y), std::hypot(rxA - right.x, ryA - right.y)) / distance;
  };
  copy.guessError = error(d.leftEyeX, d.leftEyeY, d.rightEyeX, d.rightEyeY);
  const float boxEyeY = d.boxY + 0.38f * d.boxHeight;
  copy.boxError = error(d.boxX + 0.30f * d.boxWidth, boxEyeY, d.boxX + 0.70f * d.boxWidth, boxEyeY);
  return copy;
}

}  // namespace

// Every marked portrait (the shared marks and the bridge tests' own) as it
// is and mirrored, turned up to 10 degrees either way, at the station's
// working size. Where the first face has no eye pair, its eyes are guesses
// for the iris search: where the cascades find one eye at an upright box,
// that eye and the other's weaker candidate, which lie nearer the marks than
// the box's level proportions (on S026-01, the one portrait here whose pair
// goes missing: 4 of its 8 copies within 0.06 against none, mean 0.096
// against 0.129 eye distances).
TEST(CRTDexTest, OneEyeFoundMakesTheGuessesOfABoxWithoutItsPair) {
  const fs::path shared = faceDataC / "meds_ii_eye_centres.csv";
  SKIP_WITHOUT_SAMPLE_DATA(shared);
  const fs::path more = fs::path(__FILE__).parent_path().parent_path().parent_path().parent_path() / "CorvanaBridge" /
                        "tests" / "data" / "meds_ii_more_eye_centres.csv";
  int withoutPair = 0, guessesNear = 0, boxNear = 0, copies = 0;
  float guessSum = 0, boxSum = 0;
  for (const fs::path& table : {shared, more})
    for (const auto& row : platform::testsupport::readMarkedEyes(table)) {
      const std::unique_ptr<wtimg::Image> grey = greyOf(faceDataC / "meds_ii" / row.file);
      const cv::Mat upright(int(grey->height()), int(grey->width()), CV_8UC1, grey->bytePixelPtr(),
                            std::size_t(grey->width()) + grey->rowPadding());
      for (const bool mirrored : {false, true})
        for (const double degrees : {0.0, 3.0, -3.0, 5.0, -5.0, 8.0, -8.0, 10.0, -10.0}) {
          const WorkingCopy copy = detectWorkingCopy(upright, row, mirrored, degrees);
          ++copies;
          EXPECT_TRUE(copy.found) << row.file << (mirrored ? " mirrored" : "") << " turned " << degrees;
          if (!copy.found || copy.pair) continue;
          ++withoutPair;
          guessesNear += copy.guessError <= 0.06f ? 1 : 0;
          boxNear += copy.boxError <= 0.06f ? 1 : 0;
          guessSum += copy.guessError, boxSum += copy.boxError;
          std::cout << row.file << (mirrored ? " mirrored" : "") << " turned " << degrees << ": guesses "
                    << copy.guessError << ", box " << copy.boxError << " eye distances\n";
        }
    }
  std::cout << withoutPair << " of " << copies << " copies without an eye pair: guesses within 0.06 on "
            << guessesNear << ", the box's proportions on " << boxNear << "\n";
  EXPECT_EQ(copies, 342);
  ASSERT_GT(withoutPair, 0) << "no copy left its pair to the guesses";
  EXPECT_GE(guessesNear, 4);
  EXPECT_LT(guessSum, boxSum);
}
