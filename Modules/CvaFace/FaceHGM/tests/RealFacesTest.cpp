// HGM templates of real booking photos: eyes from the face detector, 256 x 256
// canonical faces, identity projection matrices and score maps, no LDA.
// Genuine pairs against seeded impostor pairs, ROC area per data type.
#include "FaceHGM/FaceHGM.h"
#include "HgmTestSupport.h"
#include "rd/BCanonicalFace.h"

#include "CvaImage/IOImage.h"
#include "CvaImage/Image.h"
#include "tevlib/CRTDex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

using namespace RD;
using namespace hgmtest;

namespace {

const fs::path photosC = fs::path(STATION_SHARED_DATA_DIR) / "face" / "meds_ii";

// Canonical face geometry: eyes on one row, 60 pixels apart, centred.
constexpr int leftEyeXC = 98, eyeYC = 104, eyeDistanceC = 60;

struct Face {
  std::string subject;
  BImage<unsigned char> canonical;
};

std::optional<Face> detect(const fs::path& file) {
  std::unique_ptr<wtimg::Image> colour(kqioi::IOImageFactory::createFromFile(file.string()));
  std::unique_ptr<wtimg::Image> grey(colour->convertToGray(0.3f, 0.585f, 0.115f));
  tevlib::CRTDex detector;
  detector.Init(int(grey->width()), int(grey->height()), 0, true);
  std::vector<tevlib::Detection> found(detector.GetMaxFaces());
  int count = 0;
  detector.Process(grey->bytePixelPtr(), found.data(), count);
  if (count < 1 || !found[0].eyesFromCascade) return std::nullopt;
  BFaceLocation eyes;
  eyes.left = BPoint(int(found[0].leftEyeX), int(found[0].leftEyeY));
  eyes.right = BPoint(int(found[0].rightEyeX), int(found[0].rightEyeY));
  BImage<float> out(256, 256);
  const int leftEye[2] = {leftEyeXC, eyeYC};
  makeCanonicalImageT(grey->bytePixelPtr(), int(grey->width()), int(grey->height()), out.data(), 256, 256, leftEye,
                      eyeDistanceC, eyes, -1.0f);
  Face f;
  f.subject = file.filename().string().substr(0, 4);
  f.canonical = BImage<unsigned char>(256, 256);
  for (int i = 0; i < 256 * 256; ++i)
    f.canonical.data()[i] = static_cast<unsigned char>(std::clamp(out.data()[i], 0.0f, 255.0f));
  return f;
}

double rocArea(const std::vector<float>& genuine, const std::vector<float>& impostor) {
  double wins = 0;
  for (float g : genuine)
    for (float i : impostor) wins += g > i ? 1.0 : g == i ? 0.5 : 0.0;
  return wins / (double(genuine.size()) * double(impostor.size()));
}

}  // namespace

TEST(HgmRealFacesTest, HgmSeparatesGenuineFromImpostorPairs) {
  if (!fs::is_directory(photosC)) GTEST_SKIP() << "no booking photos under " << photosC;
  const auto start = std::chrono::steady_clock::now();
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(photosC))
    if (entry.path().extension() == ".jpg") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  // Detection dominates the run: four threads, each with its own detector;
  // the faces keep file order.
  std::vector<std::optional<Face>> found(files.size());
  std::vector<std::thread> workers;
  for (size_t w = 0; w < 4; ++w)
    workers.emplace_back([&, w] {
      for (size_t i = w; i < files.size(); i += 4) found[i] = detect(files[i]);
    });
  for (auto& worker : workers) worker.join();
  std::vector<Face> faces;
  for (auto& f : found)
    if (f) faces.push_back(std::move(*f));
  ASSERT_GE(faces.size(), 40u);
  std::cout << "photos, eyes and canonical faces: "
            << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() << " s\n";

  ScratchDir dir("realfaces");
  writeIdentityMaps(dir.path());
  std::map<std::string, std::unique_ptr<FaceHGM>> engines;
  for (const char* type : {"float", "byte", "bit"}) {
    engines[type] = std::make_unique<FaceHGM>(dir.str(), "none", "", "", false, type);
    loadIdentitySet(engines[type]->adaptation);
  }
  std::vector<FaceHGMTemplate> templates;
  std::vector<FaceHGMTemplate> bitTemplates;
  for (const Face& f : faces) {
    FaceHGMTemplate t = engines["float"]->getTemplate(f.canonical);
    engines["float"]->adapt(t);
    templates.push_back(t);
    std::vector<unsigned char> blob(1920);
    t.getData(engines["bit"].get(), blob.data());
    bitTemplates.emplace_back(blob.data(), 1920u, engines["bit"].get());
  }
  const auto score = [&](const std::string& type, size_t i, size_t j) {
    if (type == "bit") return engines[type]->match(bitTemplates[i], bitTemplates[j]);
    return engines[type]->match(templates[i], templates[j]);
  };
  for (const char* type : {"float", "byte", "bit"}) {
    std::vector<float> genuine, impostor;
    for (size_t i = 0; i < faces.size(); ++i)
      for (size_t j = 0; j < faces.size(); ++j)
        if (i != j && faces[i].subject == faces[j].subject) genuine.push_back(score(type, i, j));
    std::mt19937 rng(61);
    std::uniform_int_distribution<size_t> pick(0, faces.size() - 1);
    while (impostor.size() < 2000) {
      const size_t i = pick(rng), j = pick(rng);
      if (faces[i].subject != faces[j].subject) impostor.push_back(score(type, i, j));
    }
    const double area = rocArea(genuine, impostor);
    std::cout << "HGM " << type << ": " << faces.size() << " photos, " << genuine.size()
              << " genuine pairs, 2000 impostor pairs, ROC area " << area << "\n";
    RecordProperty(std::string("rocHgm_") + type, std::to_string(area));
    if (std::string(type) == "float") {
      EXPECT_GE(area, 0.65);
    }
  }
  std::cout << "HGM real faces: "
            << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() << " s\n";
}
