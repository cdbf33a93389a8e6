// HGM templates of real booking photos: eyes from the face detector, 256 x 256
// canonical faces, identity projection matrices and score maps, no LDA.
// Genuine pairs against seeded impostor pairs, ROC area per data type.
#include "FaceHGM/FaceHGM.h"
#include "HgmTestSupport.h"
#include "rd/BCanonicalFace.h"

#include "facetest/DetectedPhotos.h"

#include <gtest/gtest.h>

#include <chrono>
#include "platform/testsupport.h"

using namespace RD;
using namespace hgmtest;

namespace {

const fs::path photosC = platform::testsupport::sampleData("face/meds_ii");

// Canonical face geometry: eyes on one row, 60 pixels apart, centred.
constexpr int leftEyeXC = 98, eyeYC = 104, eyeDistanceC = 60;

struct Face {
  std::string subject;
  BImage<unsigned char> canonical;
};

// Warps the photo into a float image, then narrows it to bytes. The second eye lands at x = 98 +
// 60 = 158, so the midpoint of the eyes is x = 128, half of the 256 columns.
Face canonicalFace(const facetest::DetectedPhoto& photo) {
  BFaceLocation eyes;
  eyes.left = BPoint(photo.leftEyeX, photo.leftEyeY);
  eyes.right = BPoint(photo.rightEyeX, photo.rightEyeY);
  BImage<float> out(256, 256);
  const int leftEye[2] = {leftEyeXC, eyeYC};
  makeCanonicalImageT(photo.grey->bytePixelPtr(), int(photo.grey->width()), int(photo.grey->height()), out.data(), 256,
                      256, leftEye, eyeDistanceC, eyes, -1.0f);
  Face f;
  f.subject = photo.subject;
  f.canonical = BImage<unsigned char>(256, 256);
  // The clamp comes before the cast because converting a float outside the range of unsigned char
  // is undefined: -3.0 becomes 0, 300.0 becomes 255, and 127.9 is cut to 127.
  for (int i = 0; i < 256 * 256; ++i)
    f.canonical.data()[i] = static_cast<unsigned char>(std::clamp(out.data()[i], 0.0f, 255.0f));
  return f;
}

}  // namespace

TEST(HgmRealFacesTest, HgmSeparatesGenuineFromImpostorPairs) {
  SKIP_WITHOUT_SAMPLE_DATA(photosC);
  const auto start = std::chrono::steady_clock::now();
  std::vector<Face> faces;
  for (const facetest::DetectedPhoto& photo : facetest::detectedPhotos(photosC)) faces.push_back(canonicalFace(photo));
  ASSERT_GE(faces.size(), 40u);
  std::cout << "photos, eyes and canonical faces: "
            << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() << " s\n";

  ScratchDir dir("realfaces");
  // Written before the engines are built, because their constructors read the score maps from this
  // folder.
  writeIdentityMaps(dir.path());
  std::map<std::string, std::unique_ptr<FaceHGM>> engines;
  for (const char* type : {"float", "byte", "bit"}) {
    engines[type] = std::make_unique<FaceHGM>(dir.str(), "none", "", "", false, type);
    loadIdentitySet(engines[type]->adaptation);
  }
  std::vector<FaceHGMTemplate> templates;
  std::vector<FaceHGMTemplate> bitTemplates;
  for (const Face& f : faces) {
    // One float template per photo feeds all three types. adapt changes t in place, so it has to
    // run before the copy into templates and before the bit blob is made.
    FaceHGMTemplate t = engines["float"]->getTemplate(f.canonical);
    engines["float"]->adapt(t);
    templates.push_back(t);
    // getData is given no buffer length, so the blob must already have room for all that the bit
    // engine writes.
    std::vector<unsigned char> blob(1920);
    t.getData(engines["bit"].get(), blob.data());
    bitTemplates.emplace_back(blob.data(), 1920u, engines["bit"].get());
  }
  const auto score = [&](const std::string& type, size_t i, size_t j) {
    // Only bit has templates of its own; byte runs its engine on the float engine's templates.
    if (type == "bit") return engines[type]->match(bitTemplates[i], bitTemplates[j]);
    return engines[type]->match(templates[i], templates[j]);
  };
  // Same order as faces, so index i names the subject of templates[i] and bitTemplates[i].
  std::vector<std::string> subjects;
  for (const Face& f : faces) subjects.push_back(f.subject);
  for (const char* type : {"float", "byte", "bit"}) {
    size_t genuine = 0;
    const double area = facetest::rocAreaOf(subjects, [&](size_t i, size_t j) { return score(type, i, j); }, &genuine);
    std::cout << "HGM " << type << ": " << faces.size() << " photos, " << genuine
              << " genuine pairs, 2000 impostor pairs, ROC area " << area << "\n";
    RecordProperty(std::string("rocHgm_") + type, std::to_string(area));
    // Only float has to reach a floor, where 0.5 would be chance level; the byte and bit areas are
    // just printed and recorded.
    if (std::string(type) == "float") {
      EXPECT_GE(area, 0.65);
    }
  }
  std::cout << "HGM real faces: "
            << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() << " s\n";
}
