// LFA templates on real booking photos: genuine pairs against seeded
// impostor pairs, eyes from the face detector.
#include "recognition/FeatureDescription.h"
#include "recognition/FeatureSet.h"
#include "recognition/ProbeImage.h"
#include "rd/BCanonicalFace.h"

#include "CvaImage/IOImage.h"
#include "CvaImage/Image.h"
#include "tevlib/CRTDex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <random>

using namespace RD;
namespace fs = std::filesystem;

namespace {

const fs::path photosC = fs::path(STATION_SHARED_DATA_DIR) / "face" / "meds_ii";

struct Photo {
  std::string subject;
  BImage<uchar> grey;
  BFaceLocation eyes;
};

// The photo with the eyes of its first face, when the eye cascade found both.
std::optional<Photo> detect(const fs::path& file) {
  std::unique_ptr<wtimg::Image> colour(kqioi::IOImageFactory::createFromFile(file.string()));
  std::unique_ptr<wtimg::Image> grey(colour->convertToGray(0.3f, 0.585f, 0.115f));
  tevlib::CRTDex detector;
  detector.Init(int(grey->width()), int(grey->height()), 0, true);
  std::vector<tevlib::Detection> found(detector.GetMaxFaces());
  int count = 0;
  detector.Process(grey->bytePixelPtr(), found.data(), count);
  if (count < 1 || !found[0].eyesFromCascade) return std::nullopt;
  Photo p;
  p.subject = file.filename().string().substr(0, 4);
  p.grey = BImage<uchar>(grey->bytePixelPtr(), int(grey->width()), int(grey->height()));
  p.eyes.left = BPoint(int(found[0].leftEyeX), int(found[0].leftEyeY));
  p.eyes.right = BPoint(int(found[0].rightEyeX), int(found[0].rightEyeY));
  return p;
}

// Frontal photos whose eyes the detector finds, in file order.
const std::vector<Photo>& photos() {
  static const std::vector<Photo> list = [] {
    std::vector<Photo> out;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(photosC))
      if (entry.path().extension() == ".jpg") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files)
      if (auto p = detect(file)) out.push_back(std::move(*p));
    return out;
  }();
  return list;
}

// Area under the ROC curve: P(genuine > impostor), ties counting half.
double rocArea(const std::vector<float>& genuine, const std::vector<float>& impostor) {
  double wins = 0;
  for (float g : genuine)
    for (float i : impostor) wins += g > i ? 1.0 : g == i ? 0.5 : 0.0;
  return wins / (double(genuine.size()) * double(impostor.size()));
}

double measure(CFeatureDescription& d, const char* name) {
  const auto& list = photos();
  std::vector<CFeatureSet> galleries;
  std::vector<CProbeImage> probes;
  for (const Photo& p : list) {
    galleries.emplace_back(p.grey, p.eyes, &d, false, false);
    probes.emplace_back(p.grey, p.eyes, &d, false);
  }
  std::vector<float> genuine, impostor;
  for (size_t i = 0; i < list.size(); ++i)
    for (size_t j = 0; j < list.size(); ++j)
      if (i != j && list[i].subject == list[j].subject) genuine.push_back(probes[i].compare(galleries[j]));
  std::mt19937 rng(61);
  std::uniform_int_distribution<size_t> pick(0, list.size() - 1);
  while (impostor.size() < 2000) {
    const size_t i = pick(rng), j = pick(rng);
    if (list[i].subject != list[j].subject) impostor.push_back(probes[i].compare(galleries[j]));
  }
  const double area = rocArea(genuine, impostor);
  std::cout << name << ": " << list.size() << " photos, " << genuine.size() << " genuine pairs, ROC area " << area
            << "\n";
  return area;
}

// The eye-normalised face the lfaIlmSb templates take: eye distance 28, the
// eye midpoint at the centre of a 100 x 100 image.
BImage<uchar> canonicalFace(const Photo& p) {
  BImage<float> out(100, 100);
  const int leftEye[2] = {(100 - 28) / 2, 50};
  makeCanonicalImageT(p.grey.data(), p.grey.width(), p.grey.height(), out.data(), 100, 100, leftEye, 28, p.eyes, -1.0f);
  BImage<uchar> bytes(100, 100);
  for (int i = 0; i < bytes.count(); ++i) bytes.data()[i] = static_cast<uchar>(std::clamp(out.data()[i], 0.0f, 255.0f));
  return bytes;
}

// lfaIlmSb on eye-normalised faces: the subjects with a single photo form the
// cohort, the others the trials. Returns the ROC area.
double measureIlmSb() {
  const auto& list = photos();
  std::map<std::string, int> perSubject;
  for (const Photo& p : list) ++perSubject[p.subject];
  CFeatureDescription d, basis;
  d.initLfaParametric(2, true, 4, 3, 2, 1.05f, 5.0f);
  basis.initLfaParametric(2, true, 4, 1, 2, 1.05f, 5.0f);
  BFaceLocation eyes;
  eyes.left = BPoint(36, 50);
  eyes.right = BPoint(64, 50);
  // Cohort: the subjects with a single photo; trials: the others.
  std::vector<CFeatureSet> cohort, galleries;
  std::vector<CProbeImage> probes;
  std::vector<std::string> subjects;
  for (const Photo& p : list) {
    const BImage<uchar> face = canonicalFace(p);
    if (perSubject[p.subject] == 1) {
      cohort.emplace_back(face, eyes, &basis, false, true);
      continue;
    }
    galleries.emplace_back(face, eyes, &d, false, true);
    probes.emplace_back(face, eyes, &d, true);
    subjects.push_back(p.subject);
  }
  EXPECT_GE(cohort.size(), 5u);
  std::vector<float> genuine, impostor;
  for (size_t i = 0; i < probes.size(); ++i)
    for (size_t j = 0; j < galleries.size(); ++j)
      if (i != j && subjects[i] == subjects[j]) genuine.push_back(probes[i].compare(galleries[j]));
  std::mt19937 rng(61);
  std::uniform_int_distribution<size_t> pick(0, probes.size() - 1);
  while (impostor.size() < 2000) {
    const size_t i = pick(rng), j = pick(rng);
    if (subjects[i] != subjects[j]) impostor.push_back(probes[i].compare(galleries[j]));
  }
  const double area = rocArea(genuine, impostor);
  std::cout << "lfaIlmSb: " << probes.size() << " photos, " << cohort.size() << " cohort sets, " << genuine.size()
            << " genuine pairs, ROC area " << area << "\n";
  // The cohort statistics of one probe: one mean and deviation per patch.
  CProbeImage probe(canonicalFace(list.front()), eyes, &basis, true);
  BVector<float> mean, deviation;
  cohortStatistics(cohort, probe, mean, deviation, 300);
  EXPECT_EQ(mean.size(), basis.numPatches());
  return area;
}

}  // namespace

TEST(RealFacesTest, LfaAlgorithmsSeparateGenuineFromImpostorPairs) {
  if (!fs::is_directory(photosC)) GTEST_SKIP() << "no booking photos under " << photosC;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_GE(photos().size(), 40u);
  std::cout << "photos and eyes: "
            << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() << " s\n";
  CFeatureDescription eightBit, twoBit, lowRes;
  eightBit.initLfa(8, false, 0.0f);
  twoBit.initLfa(2, true, 5.0f);
  lowRes.initLfaLowRes();
  const double a8 = measure(eightBit, "lfa 8 bit, blur 0");
  const double a2 = measure(twoBit, "lfa 2 bit, blur 5");
  const double aLow = measure(lowRes, "lfaLowRes");
  RecordProperty("rocLfa8", std::to_string(a8));
  RecordProperty("rocLfa2", std::to_string(a2));
  RecordProperty("rocLfaLowRes", std::to_string(aLow));
  const double aIlm = measureIlmSb();
  RecordProperty("rocLfaIlmSb", std::to_string(aIlm));
  EXPECT_GE(aIlm, 0.7);
  EXPECT_GE(a8, 0.75);
  EXPECT_GE(a2, 0.75);
  EXPECT_GE(aLow, 0.75);
}
