// The verifier's score pictures through the C interface: the argument and
// record refusals, and pictures taking the image handles' places.
#include "BridgeTestSupport.h"
#include "CallFrame.h"
#include "CorvanaBridge.h"
#include "DiskGalleryConfig.h"
#include "GalleryFixture.h"
#include "IdRecordStruct.h"
#include "ImageStruct.h"

#include "framework/IdRecordImp.h"
#include "framework/TemplateBlockImp.h"

#include "CvaImage/ByteImage.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace scorevisbridge {
namespace {

using bridgetest::lastError;

// Checks the verifier call that draws score pictures for a probe and a gallery record. recordOf
// reaches the C++ record behind a handle, addBlock puts template data into it, and Handles owns
// the verifier, records, landmarks, images and results that a call needs. One test runs a table of
// bad arguments against a verifier that is never initialised. Another sets up a configuration,
// initialises the verifier and looks at the image handles, and the last throws a plain text inside
// a frame to see how it is reported.
wtidy::IdRecordImp& recordOf(CvbIdRecordHandle handleA) {
  return *static_cast<cvb::IdRecordStruct*>(cvb::findHandle(handleA))->idRecordPtrM;
}

// The same bytes serve as probe part and gallery part, so a record can stand on either side of the
// call; one table row swaps the two. Sample id 9 is fixed, which puts the blocks of several
// algorithms on one face sample. The block is handed to the record and must not be deleted here.
void addBlock(CvbIdRecordHandle recordA, wtidy::Algorithm algorithmA, const std::vector<unsigned char>& dataA) {
  wtidy::TemplateBlockImp* block = wtidy::TemplateBlockImp::createTemplateBlock(algorithmA);
  block->setData(dataA.data(), unsigned(dataA.size()), dataA.data(), unsigned(dataA.size()), false);
  recordOf(recordA).addTemplateBlock(block, wtidy::face, wtidy::faceFrontal, KQuint128{0, 9});
}

// The members are created in order before the constructor body runs, so the landmark list exists
// when the loop fills it. The destructor also runs when an ASSERT leaves the test early.
struct Handles {
  CvbVerifierHandle verifier = cvbCreateVerifier();
  CvbIdRecordHandle probe = cvbCreateIdRecord();
  CvbIdRecordHandle gallery = cvbCreateIdRecord();
  CvbLandmarkListHandle landmarks = cvbCreateLandmarkListHandle();
  CvbResultListHandle results = cvbCreateResultList();
  CvbImageHandle images[2] = {cvbCreateImage(), cvbCreateImage()};
  Handles() {
    // Lays 169 points on a 13 by 13 grid with a spacing of 12. Point 14 lies at (112, 92), and the
    // last, 168, at (244, 224).
    for (int i = 0; i < 169; ++i) cvbLandmarkListAddFaceLandmark(landmarks, 100 + 12 * (i % 13), 80 + 12 * (i / 13), 0);
  }
  ~Handles() {
    cvbDestroyVerifier(&verifier);
    cvbDestroyIdRecord(&probe);
    cvbDestroyIdRecord(&gallery);
    cvbDestroyLandmarkListHandle(&landmarks);
    cvbDestroyResultList(&results);
    for (CvbImageHandle& image : images) cvbDestroyImage(&image);
  }
};

TEST(VerifierScoreVisualization, RefusalsTable) {
  Handles h;
  // Six bytes for each of the 169 landmarks, 1014 in all.
  const std::vector<unsigned char> bits(169 * 6, 0x5A);
  addBlock(h.probe, wtidy::hgm, bits);
  // Only the probe gets an sta block, so asking for hgm and sta fails on the gallery side, or on
  // the probe side once the records are swapped.
  addBlock(h.probe, wtidy::sta, {1, 2});
  addBlock(h.gallery, wtidy::hgm, bits);
  const CvbIdRecordHandle empty = cvbCreateIdRecord();
  // Each row keeps its whole call in a function object, because the rows differ in which argument
  // is bad.
  struct Case {
    const char* name;
    std::function<bool()> call;
    int code;
    std::string text;
  };
  // Code 1 is hgm and 5 is sta; 77 has no algorithm name, so its refusal carries the translation
  // failure in place of a name.
  const int hgmOnly[] = {1}, hgmSta[] = {1, 5}, unknown[] = {1, 77};
  // The null is in the second place, so the row must ask for two pictures to reach it.
  CvbImageHandle withNull[2] = {h.images[0], nullptr};
  CvbLandmarkListHandle noLandmarks = cvbCreateLandmarkListHandle();
  // The rows also pin the order of the checks. The null image handle row asks for sta, which the
  // gallery lacks, but gets the image error, so images are checked before algorithms. Code 77 is
  // in neither record and is reported for the probe, so the probe is checked before the gallery.
  // The lambdas capture by reference, so the handles and arrays above must stay alive until the
  // loop has run.
  const std::vector<Case> cases = {
      {"empty landmark list", [&] { return cvbVerifierScoreVisualization(h.verifier, h.probe, h.gallery, hgmOnly, 1, noLandmarks, 30, h.images, h.results); },
       2, "Invalid Handle: landmark list is empty."},
      {"n 0", [&] { return cvbVerifierScoreVisualization(h.verifier, h.probe, h.gallery, hgmOnly, 0, h.landmarks, 30, h.images, h.results); },
       1, "Algorithm parameters invalid."},
      {"null algorithms", [&] { return cvbVerifierScoreVisualization(h.verifier, h.probe, h.gallery, nullptr, 1, h.landmarks, 30, h.images, h.results); },
       1, "Algorithm parameters invalid."},
      {"null image array", [&] { return cvbVerifierScoreVisualization(h.verifier, h.probe, h.gallery, hgmOnly, 1, h.landmarks, 30, nullptr, h.results); },
       1, "param VisualizationImageArray invalid."},
      {"null image handle", [&] { return cvbVerifierScoreVisualization(h.verifier, h.probe, h.gallery, hgmSta, 2, h.landmarks, 30, withNull, h.results); },
       1, "param VisualizationImageArray invalid."},
      {"no samples", [&] { return cvbVerifierScoreVisualization(h.verifier, empty, h.gallery, hgmOnly, 1, h.landmarks, 30, h.images, h.results); },
       1, "Incoming probe record invalid: Record contains no samples."},
      {"missing in gallery", [&] { return cvbVerifierScoreVisualization(h.verifier, h.probe, h.gallery, hgmSta, 2, h.landmarks, 30, h.images, h.results); },
       1, "At least one required algorithm does not exist in gallery record: 'cvbAlgorithmSta'."},
      {"missing in probe", [&] { return cvbVerifierScoreVisualization(h.verifier, h.gallery, h.probe, hgmSta, 2, h.landmarks, 30, h.images, h.results); },
       1, "At least one required algorithm does not exist in probe record: 'cvbAlgorithmSta'."},
      {"untranslatable", [&] { return cvbVerifierScoreVisualization(h.verifier, h.probe, h.gallery, unknown, 2, h.landmarks, 30, h.images, h.results); },
       1, "At least one required algorithm does not exist in probe record: 'Cannot translate algorithm value '77' to string.'."},
  };
  // The verifier is uninitialised for every row, yet each gets its own argument or record error
  // and not code 200. Those checks therefore come before the one for initialisation.
  for (const Case& c : cases) {
    EXPECT_FALSE(c.call()) << c.name;
    EXPECT_EQ(lastError(h.verifier), std::make_pair(c.code, c.text)) << c.name;
    // Starts at -1, so the expected 0 must come from the call: a refusal leaves no candidates in
    // the result list.
    int count = -1;
    EXPECT_TRUE(cvbResultListNumberResults(h.results, &count));
    EXPECT_EQ(count, 0) << c.name;
  }
  // Before init the call is refused before any record is read.
  EXPECT_FALSE(cvbVerifierScoreVisualization(h.verifier, h.probe, h.gallery, hgmOnly, 1, h.landmarks, 30, h.images,
                                             h.results));
  // With nothing wrong in the arguments or records, the missing initialisation is what remains to
  // be reported.
  EXPECT_EQ(lastError(h.verifier),
            std::make_pair(200, std::string("The verifier is not initialised: cvbVerifierInit has not been called.")));
  { CvbIdRecordHandle e = empty; cvbDestroyIdRecord(&e); }
  cvbDestroyLandmarkListHandle(&noLandmarks);
}

// With a pipeline (iris, so the face records give a result without face
// scores) the pictures take the handles' places in order; a code without a
// picture leaves the last handle as it was.
TEST(VerifierScoreVisualization, PicturesTakeTheHandlesInOrder) {
  // Declared before the configuration, which names a file in this folder, so the folder object is
  // destroyed after it.
  const platform::testsupport::TempDir files;
  platform::testsupport::writeFile(files.path("multipass.xml"), gallerytest::leftEyePipelineXml(1));
  const gallerytest::GalleryConfiguration config(60, 16, -1, "XmlFile=" + files.path("multipass.xml") + "\nmaxAlgorithmMatchCount=10\n" + gallerytest::diskGalleryLines());
  // Declared after the configuration, so the verifier is destroyed while the configuration still
  // exists.
  Handles h;
  const std::vector<unsigned char> bits(169 * 6, 0x5A);
  addBlock(h.probe, wtidy::hgm, bits);
  addBlock(h.gallery, wtidy::hgm, bits);
  // Both records need a block for code 3; otherwise the call would be refused for a missing
  // algorithm before any picture is drawn.
  addBlock(h.probe, wtidy::Algorithm(3), {1, 2, 3});
  addBlock(h.gallery, wtidy::Algorithm(3), {1, 2, 3});
  ASSERT_TRUE(cvbVerifierInit(h.verifier, "iris")) << lastError(h.verifier).second;
  // Code 3 comes first but has no picture, so the one for code 1 lands in images[0] and not in
  // images[1]. A picture's place therefore follows the pictures made, not the position of its code
  // in this array.
  const int algorithms[] = {3, 1};
  ASSERT_TRUE(cvbVerifierScoreVisualization(h.verifier, h.probe, h.gallery, algorithms, 2, h.landmarks, 30, h.images,
                                            h.results))
      << lastError(h.verifier).second;
  int count = 0, width = 0, height = 0;
  EXPECT_TRUE(cvbResultListNumberResults(h.results, &count));
  EXPECT_EQ(count, 1);
  EXPECT_TRUE(cvbImageGetWidth(h.images[0], &width));
  EXPECT_TRUE(cvbImageGetHeight(h.images[0], &height));
  EXPECT_EQ(std::make_pair(width, height), std::make_pair(120, 160));
  // The second handle still holds the null picture it was created with.
  EXPECT_EQ(static_cast<cvb::ImageStruct*>(cvb::findHandle(h.images[1]))->imagePtrM, nullptr);
  // Scale 3: the smoothing's plain-text failure reaches the caller.
  EXPECT_FALSE(cvbVerifierScoreVisualization(h.verifier, h.probe, h.gallery, algorithms, 2, h.landmarks, 3, h.images,
                                             h.results));
  // Only the scale differs from the successful call, 3 instead of 30. The trailing newline is part
  // of the reported text.
  EXPECT_EQ(lastError(h.verifier), std::make_pair(401, std::string("Wrong arguments in enlargeImage\n")));
}

// The numeric templates' plain-text exceptions keep their text in the frame.
TEST(VerifierScoreVisualization, PlainTextExceptionsKeepTheirText) {
  // The record only gives the frame a handle to report on; its contents play no part.
  CvbIdRecordHandle record = cvbCreateIdRecord();
  EXPECT_FALSE(cvb::runFrame<cvb::IdRecordStruct>(record, [](cvb::IdRecordStruct&) {
    // A thrown literal arrives as const char*, which a handler for std::exception does not catch.
    // The frame has to handle this type separately to return false with code 401 and the text
    // unchanged.
    throw "Wrong arguments in enlargeImage\n";
  }));
  EXPECT_EQ(lastError(record), std::make_pair(401, std::string("Wrong arguments in enlargeImage\n")));
  cvbDestroyIdRecord(&record);
}

}  // namespace
}  // namespace scorevisbridge
