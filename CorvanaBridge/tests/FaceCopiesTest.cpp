// Faces through the flat C interface with the station's scripts on
// near-copies of the MEDS photos (mirrored, turned 5 degrees either way,
// scaled 0.8 and 1.25): no copy shows a face that is not there.
#include "BridgeTestSupport.h"
#include "MedsRecords.h"
#include "PhotoCopies.h"
#include "StationFaceConfiguration.h"
#include "platform/testsupport.h"

#include "CorvanaBridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace facecopies {
namespace {

namespace fs = std::filesystem;
using bridgetest::lastError;

const fs::path faceDataC = platform::testsupport::sampleData("face");

// The number of faces cvbTemplateCreatorFindMultipleFaces reports.
int facesIn(CvbTemplateCreatorHandle creatorA, CvbImageHandle imageA) {
  CvbImageDescriptorListHandle list = cvbCreateImageDescriptorList();
  EXPECT_TRUE(cvbTemplateCreatorFindMultipleFaces(creatorA, imageA, list)) << lastError(creatorA).second;
  int size = -1;
  EXPECT_TRUE(cvbImageDescriptorListGetSize(list, &size));
  cvbDestroyImageDescriptorList(&list);
  return size;
}

// Photos whose copies showed a wall, a door, a collar or hair as a second
// face (or, on the profile, as a face) before candidates needed located eyes.
const std::set<std::string> falseFaceCasesC = {
    "S001-02-t10_01.jpg", "S002-01-t10_01.jpg", "S005-01-t10_01.jpg", "S006-01-t10_01.jpg", "S006-03-t10_01.jpg",
    "S013-01-t10_01.jpg", "S015-02-t10_01.jpg", "S029-01-t10_01.jpg", "S029-03-t10_01.jpg", "S031-01-t10_01.jpg",
    "S033-04-t10_01.jpg", "S034-01-t10_01.jpg", "S038-01-t10_01.jpg", "S044-01-t10_01.jpg", "S044-03-t10_01.jpg",
    "S048-03-t10_01.jpg", "S048-07-t10_01.jpg", "S001-08-t10_03.jpg"};

class FaceCopies : public testing::Test {
protected:
  void SetUp() override {
    SKIP_WITHOUT_SAMPLE_DATA(faceDataC);
    ASSERT_TRUE(cvbTemplateCreatorInit(creator, 1, 1, nullptr, 0, 1)) << lastError(creator).second;
  }
  void TearDown() override { cvbDestroyTemplateCreator(&creator); }

  const enroltest::StationFaceConfiguration config;
  CvbTemplateCreatorHandle creator = cvbCreateTemplateCreator();
};

// Each photo of the sample (FACE_VERIFY_FULL=1: every MEDS photo) and its
// copies: at most one face on a frontal photo's copy, none on a profile's.
// A frontal copy without a face is counted: the face cascade misses a few
// faces turned by 5 degrees.
TEST_F(FaceCopies, NoFalseFaceOnMirroredTurnedOrScaledBookingPhotos) {
  std::ifstream table(faceDataC / "meds_ii" / "images.csv");
  std::string line;
  std::getline(table, line);
  int frontalCopies = 0, single = 0, missed = 0, profileCopies = 0, falseFaces = 0;
  while (std::getline(table, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const bool frontal = line.size() > 8 && line.compare(line.size() - 8, 8, ",frontal") == 0;
    const std::string file = line.substr(0, line.find(','));
    if (!enroltest::fullRun() && falseFaceCasesC.count(file) == 0 && frontal) continue;
    const photocopies::Rgb photo = photocopies::readRgb(faceDataC / "meds_ii" / file);
    for (const photocopies::Copy& copy : photocopies::family()) {
      CvbImageHandle image = photocopies::imageOf(copy.of(photo));
      const int faces = facesIn(creator, image);
      cvbDestroyImage(&image);
      const int expected = frontal ? 1 : 0;
      if (faces != expected) std::printf("%s %s: %d faces\n", file.c_str(), copy.name, faces);
      (frontal ? frontalCopies : profileCopies) += 1;
      single += frontal && faces == 1 ? 1 : 0;
      missed += frontal && faces == 0 ? 1 : 0;
      falseFaces += std::max(0, faces - expected);
      EXPECT_LE(faces, expected) << file << " " << copy.name;
    }
  }
  std::printf("%d frontal copies: %d with exactly one face, %d without; %d profile copies; %d false faces\n",
              frontalCopies, single, missed, profileCopies, falseFaces);
  EXPECT_EQ(profileCopies, 30);
  EXPECT_EQ(falseFaces, 0);
  // Measured on all 654 frontal copies: 8 without a face.
  EXPECT_LE(missed, enroltest::fullRun() ? 8 : 0);
}

}  // namespace
}  // namespace facecopies
