// Faces found through the flat C interface with the station's eye-locator
// script and configuration, measured against what people marked: the
// reference face boxes of the group photo and the hand-marked eye centres of
// MEDS photos; the dog of the ISO record has no face.
#include "BridgeTestSupport.h"
#include "MedsRecords.h"
#include "PhotoCopies.h"
#include "StationFaceConfiguration.h"
#include "platform/testsupport.h"

#include "CorvanaBridge.h"
#include "CvaImage/IsoImageFacialData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bridgetest::lastError;

const fs::path faceDataC = platform::testsupport::sampleData("face");

struct Eyes {
  float leftX = 0, leftY = 0, rightX = 0, rightY = 0;  // left and right of the image
};

struct Box {
  float left = 0, top = 0, right = 0, bottom = 0;
};

float iou(const Box& aA, const Box& bA) {
  const float w = std::min(aA.right, bA.right) - std::max(aA.left, bA.left);
  const float h = std::min(aA.bottom, bA.bottom) - std::max(aA.top, bA.top);
  if (w <= 0 || h <= 0) return 0.0f;
  const auto area = [](const Box& bA) { return (bA.right - bA.left) * (bA.bottom - bA.top); };
  return w * h / (area(aA) + area(bA) - w * h);
}

// The reference boxes are a frontal-face cascade's. Measured with OpenCV's
// frontal cascade on the ten marked MEDS photos, its box is 2.56 marked eye
// distances square (2.32 to 2.89) with the eye line 40 % down (38 to 42 %).
Box cascadeBoxOf(const Eyes& eyesA) {
  const float d = std::hypot(eyesA.rightX - eyesA.leftX, eyesA.rightY - eyesA.leftY);
  const float mx = (eyesA.leftX + eyesA.rightX) / 2, my = (eyesA.leftY + eyesA.rightY) / 2, side = 2.56f * d;
  return {mx - side / 2, my - 0.40f * side, mx + side / 2, my + 0.60f * side};
}

// The two eye landmarks of a list, ordered left to right in the image.
bool eyesOf(CvbLandmarkListHandle listA, Eyes& eyesA) {
  int count = 0;
  cvbLandmarkListGetNumberOfLandmarks(listA, &count);
  std::vector<std::pair<int, int>> points;
  for (int i = 0; i < count; ++i) {
    int x = 0, y = 0, type = 0;
    if (cvbLandmarkListGetPosition(listA, i, &x, &y, &type) && (type == 193 || type == 194)) points.emplace_back(x, y);
  }
  if (points.size() != 2) return false;
  std::sort(points.begin(), points.end());
  eyesA = {float(points[0].first), float(points[0].second), float(points[1].first), float(points[1].second)};
  return true;
}

bool autoEyesOf(CvbImageDescriptorHandle descriptorA, Eyes& eyesA) {
  CvbLandmarkListHandle landmarks = nullptr;
  const bool found = cvbImageDescriptorGetAutoLandmarkList(descriptorA, &landmarks) && eyesOf(landmarks, eyesA);
  cvbDestroyLandmarkListHandle(&landmarks);
  return found;
}

CvbImageHandle readImage(const fs::path& fileA) {
  CvbImageHandle image = cvbCreateImage();
  EXPECT_TRUE(cvbImageRead(image, fileA.c_str())) << fileA << ": " << lastError(image).second;
  return image;
}

// The faces cvbTemplateCreatorFindMultipleFaces reports, by their eyes.
std::vector<Eyes> multipleFaces(CvbTemplateCreatorHandle creatorA, CvbImageHandle imageA) {
  CvbImageDescriptorListHandle list = cvbCreateImageDescriptorList();
  EXPECT_TRUE(cvbTemplateCreatorFindMultipleFaces(creatorA, imageA, list)) << lastError(creatorA).second;
  int size = -1;
  EXPECT_TRUE(cvbImageDescriptorListGetSize(list, &size));
  std::vector<Eyes> faces;
  for (int i = 0; i < size; ++i) {
    CvbImageDescriptorHandle descriptor = nullptr;
    EXPECT_TRUE(cvbImageDescriptorListAt(list, i, &descriptor)) << lastError(list).second;
    int status = 0;
    cvbImageDescriptorGetStatus(descriptor, &status);
    EXPECT_EQ(status, 1) << "face " << i;
    Eyes eyes;
    EXPECT_TRUE(autoEyesOf(descriptor, eyes)) << "face " << i << " has no two eye landmarks";
    faces.push_back(eyes);
    cvbDestroyImageDescriptor(&descriptor);
  }
  cvbDestroyImageDescriptorList(&list);
  return faces;
}

// The box file lists each face as "detection_<n>" and its four corners, row
// then column; detection_0 is a patch of wall the reference detector took.
std::vector<Box> groupPhotoFaces(const fs::path& fileA) {
  std::vector<Box> boxes;
  std::ifstream in(fileA);
  std::string word;
  while (in >> word) {
    float row[4], column[4];
    for (int k = 0; k < 4; ++k) in >> row[k] >> column[k];
    boxes.push_back({*std::min_element(column, column + 4), *std::min_element(row, row + 4),
                     *std::max_element(column, column + 4), *std::max_element(row, row + 4)});
  }
  if (!boxes.empty()) boxes.erase(boxes.begin());
  return boxes;
}

struct MarkedPhoto {
  std::string file;
  Eyes marked;
};

std::vector<MarkedPhoto> markedPhotos() {
  std::vector<MarkedPhoto> photos;
  for (const auto& row : platform::testsupport::readMarkedEyes(faceDataC / "meds_ii_eye_centres.csv"))
    photos.push_back({row.file, {row.x1, row.y1, row.x2, row.y2}});
  return photos;
}

// The larger of the two eyes' errors in marked eye distances.
float eyeError(const Eyes& foundA, const Eyes& markedA) {
  const float d = std::hypot(markedA.rightX - markedA.leftX, markedA.rightY - markedA.leftY);
  return std::max(std::hypot(foundA.leftX - markedA.leftX, foundA.leftY - markedA.leftY),
                  std::hypot(foundA.rightX - markedA.rightX, foundA.rightY - markedA.rightY)) /
         d;
}

class FaceFindingRoad : public testing::Test {
protected:
  void SetUp() override {
    SKIP_WITHOUT_SAMPLE_DATA(faceDataC);
    ASSERT_TRUE(cvbTemplateCreatorInit(creator, 1, 1, nullptr, 0, 1)) << lastError(creator).second;
  }
  void TearDown() override { cvbDestroyTemplateCreator(&creator); }

  const enroltest::StationFaceConfiguration config;
  CvbTemplateCreatorHandle creator = cvbCreateTemplateCreator();
};

// How many of the reference faces the found faces meet at IoU >= 0.5, one
// found face each; falseA: the found faces that meet none.
int matchedFaces(const std::vector<Box>& truthA, const std::vector<Eyes>& facesA, int& falseA) {
  std::vector<bool> taken(facesA.size(), false);
  int matched = 0;
  for (const Box& face : truthA) {
    float best = 0.5f;
    std::size_t at = facesA.size();
    for (std::size_t i = 0; i < facesA.size(); ++i) {
      const float overlap = iou(face, cascadeBoxOf(facesA[i]));
      if (!taken[i] && overlap >= best) best = overlap, at = i;
    }
    if (at == facesA.size()) continue;
    taken[at] = true;
    ++matched;
  }
  falseA = int(std::count(taken.begin(), taken.end(), false));
  return matched;
}

TEST_F(FaceFindingRoad, SeveralFacesOfTheGroupPhotoOneOfEachPortraitNoneOfTheDog) {
  const std::vector<Box> truth = groupPhotoFaces(faceDataC / "misc" / "solvay_conference_1927_ground_truth_detection.txt");
  ASSERT_EQ(truth.size(), 29u);
  CvbImageHandle group = readImage(faceDataC / "misc" / "solvay_conference_1927_1280px.png");
  const std::vector<Eyes> faces = multipleFaces(creator, group);
  cvbDestroyImage(&group);
  int falseFaces = 0;
  const int matched = matchedFaces(truth, faces, falseFaces);
  // The group photo's eyes are 16 to 22 pixels apart: the script's search for
  // several faces, not the portrait's, has to find them.
  std::printf("group photo: %zu faces, %d of 29 true faces at IoU >= 0.5, %d false\n", faces.size(), matched,
              falseFaces);
  EXPECT_GE(matched, 27);
  EXPECT_LE(falseFaces, 2);

  // Each marked portrait: one face, its eyes on the marks.
  for (const MarkedPhoto& photo : markedPhotos()) {
    CvbImageHandle portrait = readImage(faceDataC / "meds_ii" / photo.file);
    const std::vector<Eyes> found = multipleFaces(creator, portrait);
    cvbDestroyImage(&portrait);
    std::printf("%s: %zu face(s)", photo.file.c_str(), found.size());
    if (!found.empty()) std::printf(", eye error %.3f eye distances", eyeError(found[0], photo.marked));
    std::printf("\n");
    ASSERT_EQ(found.size(), 1u) << photo.file;
    EXPECT_LE(eyeError(found[0], photo.marked), 0.1f) << photo.file;
  }

  // FACE_VERIFY_FULL=1: every frontal MEDS photo, with the count of those showing one face.
  if (enroltest::fullRun()) {
    std::ifstream table(faceDataC / "meds_ii" / "images.csv");
    std::string line;
    std::getline(table, line);
    int frontal = 0, single = 0;
    while (std::getline(table, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.size() < 8 || line.compare(line.size() - 8, 8, ",frontal") != 0) continue;
      const std::string file = line.substr(0, line.find(','));
      CvbImageHandle portrait = readImage(faceDataC / "meds_ii" / file);
      const std::size_t count = multipleFaces(creator, portrait).size();
      cvbDestroyImage(&portrait);
      ++frontal;
      single += count == 1;
      if (count != 1) std::printf("%s: %zu faces\n", file.c_str(), count);
    }
    std::printf("MEDS: %d of %d frontal photos with exactly one face\n", single, frontal);
    EXPECT_EQ(frontal, 109);
    EXPECT_GE(single, frontal - 3);
  }

  std::ifstream in(faceDataC / "libbiomeval_records" / "face01.iso2005", std::ios::binary);
  kqiso::IsoImageFacialData record;
  record.read(in);
  const std::vector<std::uint8_t>& jpeg = record.imageBytes();
  CvbImageHandle dog = cvbCreateImage();
  ASSERT_TRUE(cvbImageReadMem(dog, jpeg.data(), int(jpeg.size()), 0, 0)) << lastError(dog).second;
  const std::vector<Eyes> none = multipleFaces(creator, dog);
  cvbDestroyImage(&dog);
  std::printf("dog: %zu faces\n", none.size());
  EXPECT_TRUE(none.empty());
}


// The search for several faces on every MEDS photo and on the group photo at
// three sizes: one face on each frontal photo, none on a profile's wall, the
// group's faces without false ones.
TEST_F(FaceFindingRoad, SeveralFacesOfEveryBookingPhotoAndOfTheGroupPhotoAtThreeSizes) {
  std::ifstream table(faceDataC / "meds_ii" / "images.csv");
  std::string line;
  std::getline(table, line);
  int frontal = 0, single = 0, profiles = 0, profileFaces = 0;
  while (std::getline(table, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const bool isFrontal = line.size() > 8 && line.compare(line.size() - 8, 8, ",frontal") == 0;
    const std::string file = line.substr(0, line.find(','));
    CvbImageHandle photo = readImage(faceDataC / "meds_ii" / file);
    const std::size_t count = multipleFaces(creator, photo).size();
    cvbDestroyImage(&photo);
    if (isFrontal) {
      ++frontal;
      single += count == 1 ? 1 : 0;
      EXPECT_EQ(count, 1u) << file;
    } else {
      ++profiles;
      profileFaces += int(count);
      EXPECT_EQ(count, 0u) << file;
    }
  }
  std::printf("MEDS: %d of %d frontal photos with exactly one face; %d faces on %d profile photos\n", single,
              frontal, profileFaces, profiles);
  EXPECT_EQ(frontal, 109);
  EXPECT_EQ(profiles, 5);

  const std::vector<Box> truth = groupPhotoFaces(faceDataC / "misc" / "solvay_conference_1927_ground_truth_detection.txt");
  ASSERT_EQ(truth.size(), 29u);
  CvbImageHandle group = readImage(faceDataC / "misc" / "solvay_conference_1927_1280px.png");
  for (float scale : {1.0f, 0.75f, 1.5f}) {
    CvbImageHandle scaled = nullptr;
    ASSERT_TRUE(cvbImageResize(group, unsigned(std::lround(1280 * scale)), unsigned(std::lround(926 * scale)), &scaled))
        << lastError(group).second;
    const std::vector<Eyes> found = multipleFaces(creator, scaled);
    cvbDestroyImage(&scaled);
    std::vector<Box> scaledTruth = truth;
    for (Box& box : scaledTruth) box = {box.left * scale, box.top * scale, box.right * scale, box.bottom * scale};
    int falseFaces = 0;
    const int matched = matchedFaces(scaledTruth, found, falseFaces);
    std::printf("group photo x%.2f: %zu faces, %d of 29 true faces at IoU >= 0.5, %d false\n", double(scale),
                found.size(), matched, falseFaces);
    EXPECT_GE(matched, 28) << scale;
    EXPECT_EQ(falseFaces, 0) << scale;
  }
  cvbDestroyImage(&group);
}

// Photos whose copies showed a wall, a door, a collar or hair as a second
// face (or, on the profile, as a face) before candidates needed located eyes.
const std::set<std::string> falseFaceCasesC = {
    "S001-02-t10_01.jpg", "S002-01-t10_01.jpg", "S005-01-t10_01.jpg", "S006-01-t10_01.jpg", "S006-03-t10_01.jpg",
    "S013-01-t10_01.jpg", "S015-02-t10_01.jpg", "S029-01-t10_01.jpg", "S029-03-t10_01.jpg", "S031-01-t10_01.jpg",
    "S033-04-t10_01.jpg", "S034-01-t10_01.jpg", "S038-01-t10_01.jpg", "S044-01-t10_01.jpg", "S044-03-t10_01.jpg",
    "S048-03-t10_01.jpg", "S048-07-t10_01.jpg", "S001-08-t10_03.jpg",
    // A leaning face whose copy turned 5 degrees further lost its face: the
    // eye cascades find its eye pair only with the box turned upright.
    "S013-02-t10_01.jpg"};
// Photos whose copies on a grown canvas showed a shirt's badge, or a block
// wall beside the black fill, as a second face, its eyes centred on dark
// spots or on a joint of the wall running through both.
const std::set<std::string> filledCasesC = {"S005-01-t10_01.jpg", "S027-01-t10_01.jpg", "S045-01-t10_01.jpg"};

// Faces the several-faces search shows on copies of frontal and profile
// photos: exactly one is expected on a frontal photo's copy, none on a
// profile's; each copy that differs is printed.
struct FaceCounts {
  int frontalCopies = 0, single = 0, missed = 0, profileCopies = 0, falseFaces = 0;

  // Counts one copy's faces and returns whether they were the expected number.
  bool add(const std::string& fileA, const char* copyA, bool frontalA, int facesA) {
    const int expected = frontalA ? 1 : 0;
    if (facesA != expected) std::printf("%s %s: %d faces\n", fileA.c_str(), copyA, facesA);
    (frontalA ? frontalCopies : profileCopies) += 1;
    single += frontalA && facesA == 1 ? 1 : 0;
    missed += frontalA && facesA == 0 ? 1 : 0;
    falseFaces += std::max(0, facesA - expected);
    return facesA == expected;
  }

  void print(const char* whatA) const {
    std::printf("%d frontal copies%s: %d with exactly one face, %d without; %d profile copies; %d false faces\n",
                frontalCopies, whatA, single, missed, profileCopies, falseFaces);
  }
};

// Near-copies: each photo of the sample (FACE_VERIFY_FULL=1: every MEDS
// photo) mirrored, turned 5 degrees either way and scaled 0.8 and 1.25; the
// filled cases and the profiles (every photo) also turned 5 degrees either
// way on a grown canvas filled white or black. Exactly one face on a frontal
// photo's copy, none on a profile's.
TEST_F(FaceFindingRoad, NoFalseFaceOnMirroredTurnedOrScaledBookingPhotos) {
  std::ifstream table(faceDataC / "meds_ii" / "images.csv");
  std::string line;
  std::getline(table, line);
  FaceCounts counts;
  while (std::getline(table, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const bool frontal = line.size() > 8 && line.compare(line.size() - 8, 8, ",frontal") == 0;
    const std::string file = line.substr(0, line.find(','));
    const bool filledCase = !frontal || filledCasesC.count(file) != 0;
    if (!enroltest::fullRun() && falseFaceCasesC.count(file) == 0 && !filledCase) continue;
    std::vector<photocopies::Copy> copies = photocopies::family();
    if (enroltest::fullRun() || filledCase)
      copies.insert(copies.end(), photocopies::filledFamily().begin(), photocopies::filledFamily().end());
    const photocopies::Rgb photo = photocopies::readRgb(faceDataC / "meds_ii" / file);
    for (const photocopies::Copy& copy : copies) {
      CvbImageHandle image = photocopies::imageOf(copy.of(photo));
      const int faces = int(multipleFaces(creator, image).size());
      cvbDestroyImage(&image);
      EXPECT_TRUE(counts.add(file, copy.name, frontal, faces)) << file << " " << copy.name;
    }
  }
  counts.print("");
  EXPECT_EQ(counts.profileCopies, 50);
  EXPECT_EQ(counts.falseFaces, 0);
  EXPECT_EQ(counts.missed, 0);
}


// The eyes cvbTemplateCreatorFindLandmarks places on the image, if it finds a face.
std::optional<Eyes> landmarkFace(CvbTemplateCreatorHandle creatorA, CvbImageHandle imageA) {
  CvbImageDescriptorHandle descriptor = cvbCreateImageDescriptor();
  cvbImageDescriptorSetModality(descriptor, 1);
  Eyes eyes;
  const bool found = cvbTemplateCreatorFindLandmarks(creatorA, imageA, descriptor) && autoEyesOf(descriptor, eyes);
  cvbDestroyImageDescriptor(&descriptor);
  return found ? std::optional<Eyes>(eyes) : std::nullopt;
}

// Whether cvbTemplateCreatorCreateTemplates makes a frontal face record of
// the image; textA: the creator's error when it does not.
bool makesFaceRecord(CvbTemplateCreatorHandle creatorA, CvbImageHandle imageA, std::string& textA) {
  CvbImageCollectionHandle collection = cvbCreateImageCollection();
  CvbImageHandle image = nullptr;
  CvbImageDescriptorHandle descriptor = cvbCreateImageDescriptor();
  CvbIdRecordHandle record = cvbCreateIdRecord();
  bool ok = cvbImageClone(imageA, &image);
  ok = ok && cvbImageDescriptorSetModality(descriptor, 1) && cvbImageDescriptorSetInstance(descriptor, 11);
  ok = ok && cvbImageCollectionAddImage(collection, 1, &image, &descriptor);
  ok = ok && cvbTemplateCreatorCreateTemplates(creatorA, collection, 3, record, 1, 1);
  if (!ok) textA = lastError(creatorA).second;
  cvbDestroyImage(&image);
  cvbDestroyImageDescriptor(&descriptor);
  cvbDestroyImageCollection(&collection);
  cvbDestroyIdRecord(&record);
  return ok;
}

// The eyes a photo is held to: marked by hand where they were, else the
// search for several faces' one face on the photo as it is.
std::map<std::string, Eyes> markedEyesByPhoto() {
  std::map<std::string, Eyes> marked;
  for (const fs::path& table :
       {faceDataC / "meds_ii_eye_centres.csv", fs::path(__FILE__).parent_path() / "data" / "meds_ii_more_eye_centres.csv"})
    for (const auto& row : platform::testsupport::readMarkedEyes(table))
      marked[row.file] = {row.x1, row.y1, row.x2, row.y2};
  return marked;
}

// The eyes a frontal photo is held to: its marks where it has them, else the
// one face the search for several faces finds on the photo as it is (none
// when that search does not find exactly one).
std::optional<Eyes> referenceEyes(CvbTemplateCreatorHandle creatorA, const std::map<std::string, Eyes>& markedA,
                                  const std::string& fileA, const photocopies::Rgb& photoA) {
  if (markedA.count(fileA) != 0) return markedA.at(fileA);
  CvbImageHandle image = photocopies::imageOf(photoA);
  const std::vector<Eyes> faces = multipleFaces(creatorA, image);
  cvbDestroyImage(&image);
  return faces.size() == 1 ? std::optional<Eyes>(faces[0]) : std::nullopt;
}

// How far a face found on a copy lies from where the photo's eyes lie in
// it: the larger of the two eyes' errors in eye distances.
float errorOnCopy(const photocopies::Copy& copyA, const photocopies::Rgb& photoA, const Eyes& referenceA,
                  const Eyes& faceA) {
  const photocopies::Point a = copyA.map({referenceA.leftX, referenceA.leftY}, photoA.width, photoA.height);
  const photocopies::Point b = copyA.map({referenceA.rightX, referenceA.rightY}, photoA.width, photoA.height);
  return eyeError(faceA, a.x < b.x ? Eyes{a.x, a.y, b.x, b.y} : Eyes{b.x, b.y, a.x, a.y});
}

// Photos whose copies the single-face search lost before it searched a
// larger working image when the portrait's found no face.
const std::set<std::string> singleFaceCasesC = {"S044-05-t10_01.jpg"};

// The single-face road (cvbTemplateCreatorFindLandmarks, and the template
// creator making a record from the image) on near-copies: each photo of the
// sample (FACE_VERIFY_FULL=1: every frontal MEDS photo) as it is, mirrored,
// turned 5 degrees either way and scaled 0.8 and 1.25; each profile photo
// (FACE_VERIFY_FULL=1: every photo) also turned 5 degrees either way on a
// grown canvas filled white or black. A frontal copy gets
// its face, the eyes within half an eye distance of where the photo's eyes
// lie in the copy (a false face lies an eye distance or more away; the
// roads' eyes differ by up to 0.26); a profile copy gets none.
TEST_F(FaceFindingRoad, OneFaceOnEveryCopyOfAFrontalPhotoOnTheSingleFaceRoad) {
  const std::map<std::string, Eyes> marked = markedEyesByPhoto();
  std::ifstream table(faceDataC / "meds_ii" / "images.csv");
  std::string line;
  std::getline(table, line);
  int frontalCopies = 0, found = 0, missed = 0, elsewhere = 0, records = 0, profileCopies = 0, profileFaces = 0;
  float largestError = 0.0f;
  while (std::getline(table, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const bool frontal = line.size() > 8 && line.compare(line.size() - 8, 8, ",frontal") == 0;
    const std::string file = line.substr(0, line.find(','));
    if (frontal && !enroltest::fullRun() && singleFaceCasesC.count(file) == 0 && marked.count(file) == 0) continue;
    const photocopies::Rgb photo = photocopies::readRgb(faceDataC / "meds_ii" / file);
    Eyes reference;
    if (frontal) {
      const std::optional<Eyes> eyes = referenceEyes(creator, marked, file, photo);
      ASSERT_TRUE(eyes.has_value()) << file << ": not exactly one face on the photo as it is";
      reference = *eyes;
    }
    std::vector<photocopies::Copy> copies = photocopies::family();
    if (!frontal || enroltest::fullRun())
      copies.insert(copies.end(), photocopies::filledFamily().begin(), photocopies::filledFamily().end());
    for (const photocopies::Copy& copy : copies) {
      CvbImageHandle image = photocopies::imageOf(copy.of(photo));
      const std::optional<Eyes> face = landmarkFace(creator, image);
      // A photo without a face costs both searches (0.8 s): the creator's
      // own road, which takes the same search, is followed on every
      // profile copy only in the full run.
      const bool followRecord = frontal || enroltest::fullRun();
      std::string refusal;
      const bool record = followRecord && makesFaceRecord(creator, image, refusal);
      cvbDestroyImage(&image);
      if (!frontal) {
        ++profileCopies;
        profileFaces += face ? 1 : 0;
        EXPECT_FALSE(face.has_value()) << file << " " << copy.name;
        if (followRecord) {
          EXPECT_FALSE(record) << file << " " << copy.name;
        }
        continue;
      }
      ++frontalCopies;
      records += record ? 1 : 0;
      EXPECT_TRUE(record) << file << " " << copy.name << ": " << refusal;
      if (!face) {
        ++missed;
        std::printf("%s %s: no face\n", file.c_str(), copy.name);
        ADD_FAILURE() << file << " " << copy.name << ": no face";
        continue;
      }
      const float error = errorOnCopy(copy, photo, reference, *face);
      largestError = std::max(largestError, error);
      if (error <= 0.5f) {
        ++found;
        continue;
      }
      ++elsewhere;
      std::printf("%s %s: a face %.2f eye distances off the photo's eyes\n", file.c_str(), copy.name, double(error));
      ADD_FAILURE() << file << " " << copy.name << ": face off the eyes by " << error;
    }
  }
  std::printf("%d frontal copies: %d with their face (eyes off by %.2f eye distances at most), %d without, %d with "
              "a face elsewhere, %d records; %d profile copies, %d with a face\n",
              frontalCopies, found, double(largestError), missed, elsewhere, records, profileCopies, profileFaces);
  EXPECT_EQ(profileCopies, 50);
  EXPECT_EQ(frontalCopies, enroltest::fullRun() ? 1090 : 6 * int(marked.size() + singleFaceCasesC.size()));
}

// Photos whose copies turned 15 degrees lost their face before the detector
// searched its working image turned 15 degrees back: the cascades took the
// face, or its eye pair, only near upright (S028-01, S044-05), or the head
// leans 15 degrees itself (S023-03).
const std::set<std::string> turnedMissCasesC = {"S023-03-t10_01.jpg", "S028-01-t10_01.jpg", "S044-05-t10_01.jpg"};

// Heads tilted 15 degrees either way, for which the detector searches a box
// without an eye pair, and an image without a face, turned back 15 degrees:
// the profiles and the frontal photos of the samples above (FACE_VERIFY_FULL=1:
// every MEDS photo) turned 15 degrees either way. Exactly one face on a
// frontal photo's copy, its eyes within half an eye distance of where the
// photo's eyes lie in the copy (marked by hand, else the one face found on the
// photo as it is); none on a profile's.
TEST_F(FaceFindingRoad, NoFalseFaceOnBookingPhotosTurned15Degrees) {
  const std::map<std::string, Eyes> marked = markedEyesByPhoto();
  std::ifstream table(faceDataC / "meds_ii" / "images.csv");
  std::string line;
  std::getline(table, line);
  const photocopies::Copy turns[] = {{"turned +15", false, 15.0f, 1.0f}, {"turned -15", false, -15.0f, 1.0f}};
  FaceCounts counts;
  int elsewhere = 0;
  float largestError = 0.0f;
  while (std::getline(table, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const bool frontal = line.size() > 8 && line.compare(line.size() - 8, 8, ",frontal") == 0;
    const std::string file = line.substr(0, line.find(','));
    if (!enroltest::fullRun() && frontal && falseFaceCasesC.count(file) == 0 && filledCasesC.count(file) == 0 &&
        turnedMissCasesC.count(file) == 0)
      continue;
    const photocopies::Rgb photo = photocopies::readRgb(faceDataC / "meds_ii" / file);
    std::optional<Eyes> reference;
    if (frontal) {
      reference = referenceEyes(creator, marked, file, photo);
      ASSERT_TRUE(reference.has_value()) << file << ": not exactly one face on the photo as it is";
    }
    for (const photocopies::Copy& copy : turns) {
      CvbImageHandle image = photocopies::imageOf(copy.of(photo));
      const std::vector<Eyes> faces = multipleFaces(creator, image);
      cvbDestroyImage(&image);
      EXPECT_TRUE(counts.add(file, copy.name, frontal, int(faces.size()))) << file << " " << copy.name;
      if (!frontal || faces.size() != 1) continue;
      const float error = errorOnCopy(copy, photo, *reference, faces[0]);
      largestError = std::max(largestError, error);
      if (error <= 0.5f) continue;
      ++elsewhere;
      ADD_FAILURE() << file << " " << copy.name << ": face off the eyes by " << error << " eye distances";
    }
  }
  counts.print(" turned 15 degrees");
  std::printf("eyes off by %.2f eye distances at most; %d faces elsewhere\n", double(largestError), elsewhere);
  EXPECT_EQ(counts.profileCopies, 10);
  EXPECT_EQ(counts.falseFaces, 0);
  EXPECT_EQ(counts.missed, 0);
  EXPECT_EQ(elsewhere, 0);
}

}  // namespace
