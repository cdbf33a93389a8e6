// LFA templates on real booking photos: genuine pairs against seeded
// impostor pairs, eyes from the face detector.
#include "recognition/FeatureDescription.h"
#include "recognition/FeatureSet.h"
#include "recognition/ProbeImage.h"
#include "recognition/SubspaceProjection.h"
#include "recognition/VfaDescription.h"
#include "rd/BCanonicalFace.h"

#include "facetest/DetectedPhotos.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <unistd.h>
#include "platform/testsupport.h"

using namespace RD;
namespace fs = std::filesystem;

namespace {

const fs::path photosC = platform::testsupport::sampleData("face/meds_ii");

struct Photo {
  std::string subject;
  BImage<uchar> grey;
  BFaceLocation eyes;
};

// Frontal photos whose eyes the detector finds, in file order.
const std::vector<Photo>& photos() {
  // Built on the first call and kept until the process ends, so the detector runs once for all
  // measurements, and pointers and references to the photos stay valid.
  static const std::vector<Photo> list = [] {
    std::vector<Photo> out;
    for (const facetest::DetectedPhoto& d : facetest::detectedPhotos(photosC)) {
      Photo p;
      p.subject = d.subject;
      p.grey = BImage<uchar>(d.grey->bytePixelPtr(), int(d.grey->width()), int(d.grey->height()));
      p.eyes.left = BPoint(d.leftEyeX, d.leftEyeY);
      p.eyes.right = BPoint(d.rightEyeX, d.rightEyeY);
      out.push_back(std::move(p));
    }
    return out;
  }();
  return list;
}

// Keeps the list's order, because the ROC routine refers to subjects and scores by the same index.
std::vector<std::string> subjectsOf(const std::vector<Photo>& list) {
  std::vector<std::string> out;
  for (const Photo& p : list) out.push_back(p.subject);
  return out;
}

// Turns every photo into both a gallery set and a probe, so entry i of either list belongs to
// photo i. The score of a pair (i, j) takes the probe of i and the gallery of j. An area of 0.5 is
// chance and 1 is perfect separation.
double measure(CFeatureDescription& d, const char* name) {
  const auto& list = photos();
  std::vector<CFeatureSet> galleries;
  std::vector<CProbeImage> probes;
  for (const Photo& p : list) {
    galleries.emplace_back(p.grey, p.eyes, &d, false, false);
    probes.emplace_back(p.grey, p.eyes, &d, false);
  }
  size_t genuine = 0;
  const double area = facetest::rocAreaOf(
      subjectsOf(list), [&](size_t i, size_t j) { return probes[i].compare(galleries[j]); }, &genuine);
  std::cout << name << ": " << list.size() << " photos, " << genuine << " genuine pairs, ROC area " << area << "\n";
  return area;
}

// The eye-normalised face the lfaIlmSb templates take: eye distance 28, the
// eye midpoint at the centre of a 100 x 100 image.
BImage<uchar> canonicalFace(const Photo& p) {
  BImage<float> out(100, 100);
  // (100 - 28) / 2 = 36 puts the left eye at x = 36 and the right one at 36 + 28 = 64, both at y =
  // 50. measureIlmSb passes these same positions as fixed eyes, so the two places must change
  // together.
  const int leftEye[2] = {(100 - 28) / 2, 50};
  makeCanonicalImageT(p.grey.data(), p.grey.width(), p.grey.height(), out.data(), 100, 100, leftEye, 28, p.eyes, -1.0f);
  BImage<uchar> bytes(100, 100);
  // Converting a float outside the range of uchar is undefined, so values are clamped first;
  // fractions are cut off.
  for (int i = 0; i < bytes.count(); ++i) bytes.data()[i] = static_cast<uchar>(std::clamp(out.data()[i], 0.0f, 255.0f));
  return bytes;
}

// lfaIlmSb on eye-normalised faces: the subjects with a single photo form the
// cohort, the others the trials. Returns the ROC area.
double measureIlmSb() {
  const auto& list = photos();
  // Counted over the whole list first, because whether a photo goes to the cohort or to the trials
  // depends on photos that come later.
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
    // A subject with one photo cannot form a genuine pair, so using it for the cohort costs the
    // trials none. It also keeps cohort and trial subjects apart.
    if (perSubject[p.subject] == 1) {
      cohort.emplace_back(face, eyes, &basis, false, true);
      continue;
    }
    galleries.emplace_back(face, eyes, &d, false, true);
    probes.emplace_back(face, eyes, &d, true);
    subjects.push_back(p.subject);
  }
  EXPECT_GE(cohort.size(), 5u);
  size_t genuine = 0;
  const double area =
      facetest::rocAreaOf(subjects, [&](size_t i, size_t j) { return probes[i].compare(galleries[j]); }, &genuine);
  std::cout << "lfaIlmSb: " << probes.size() << " photos, " << cohort.size() << " cohort sets, " << genuine
            << " genuine pairs, ROC area " << area << "\n";
  // The cohort statistics of one probe: one mean and deviation per patch.
  CProbeImage probe(canonicalFace(list.front()), eyes, &basis, true);
  BVector<float> mean, deviation;
  cohortStatistics(cohort, probe, mean, deviation, 300);
  EXPECT_EQ(mean.size(), basis.numPatches());
  return area;
}

// The LFA part of the VFA model: the photos of single-photo subjects are the
// basis, the mean of their own resemblance vectors the subspace mean, the
// subspace the identity. Returns the ROC area of the other photos' templates.
double measureVfaLfaOnly() {
  const auto& list = photos();
  std::map<std::string, int> perSubject;
  for (const Photo& p : list) ++perSubject[p.subject];
  CVfaDescription layout;
  layout.initLfaVfa();
  std::vector<const Photo*> basis, trials;
  // Stores pointers into the list that photos() keeps, so no image is copied. The split is the
  // same as in measureIlmSb: single-photo subjects in the basis, the others as trials.
  for (const Photo& p : list) (perSubject[p.subject] == 1 ? basis : trials).push_back(&p);
  const fs::path dir = fs::temp_directory_path() / ("vfa_faces_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const auto writeInt = [](std::ostream& out, int32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  std::vector<CFeatureSet> sets;
  {
    // The inner block closes the file at its end, so its contents are written out before the model
    // reads it. The sets are also kept in memory for the mean below.
    std::ofstream out(dir / "basis.bin", std::ios::binary);
    writeInt(out, int32_t(basis.size()));
    for (const Photo* p : basis) {
      sets.emplace_back(p->grey, p->eyes, &layout, false, false);
      sets.back().write(out);
    }
  }
  // Resemblance of each basis photo to the whole basis, patch by patch.
  const int patches = layout.numPatches();
  // One value for each patch of each basis photo: 10 patches and 5 photos would give a vector of
  // 50.
  const int width = patches * int(basis.size());
  std::vector<double> mean(size_t(width), 0.0);
  for (const Photo* p : basis) {
    CProbeImage probe(p->grey, p->eyes, &layout, 0);
    for (size_t e = 0; e < sets.size(); ++e) {
      std::vector<float> s;
      probe.compare(sets[e], s);
      // The values of one basis set lie together, patch after patch: with 10 patches, set 2 and
      // patch 3 land at 23. Dividing each term by the number of basis photos makes the sum an
      // average over the probes.
      for (int k = 0; k < patches; ++k) mean[e * size_t(patches) + size_t(k)] += s[size_t(k)] / double(basis.size());
    }
  }
  {
    // Same layout as a subspace pair: the length and the mean, then width, height and the matrix.
    // The file needs width * width floats for the matrix, so it grows with the square of the
    // basis.
    std::ofstream out(dir / "subspace.bin", std::ios::binary);
    writeInt(out, width);
    for (double m : mean) {
      const float f = float(m);
      out.write(reinterpret_cast<const char*>(&f), 4);
    }
    writeInt(out, width);
    writeInt(out, width);
    // One row buffer serves the whole identity matrix: the 1 is set for row r, written, and
    // cleared again before the next row.
    std::vector<float> row(size_t(width), 0.0f);
    for (int r = 0; r < width; ++r) {
      row[size_t(r)] = 1.0f;
      out.write(reinterpret_cast<const char*>(row.data()), std::streamsize(row.size() * 4));
      row[size_t(r)] = 0.0f;
    }
  }
  CVfaDescription vfa;
  EXPECT_EQ(vfa.readLfaVfaData((dir / "subspace.bin").string(), (dir / "basis.bin").string(), 1), "");
  // The files go away before the first template is computed, so the model has to work from what it
  // has already loaded.
  fs::remove_all(dir);
  std::vector<BVector<signed char>> templates;
  std::vector<std::string> subjects;
  for (const Photo* p : trials) {
    templates.push_back(vfa.lfaPart(p->grey, p->eyes, 4, 0.0f));
    subjects.push_back(p->subject);
  }
  size_t genuine = 0;
  // Each photo has a single template that stands on both sides of a pair, and the score is the dot
  // product of the two byte vectors.
  const double area = facetest::rocAreaOf(
      subjects, [&](size_t i, size_t j) { return dotSignedBytes(templates[i], templates[j]); }, &genuine);
  std::cout << "vfa, LFA part only: " << basis.size() << " basis photos, " << width << " values, " << trials.size()
            << " photos, " << genuine << " genuine pairs, ROC area " << area << "\n";
  return area;
}

}  // namespace

TEST(RealFacesTest, LfaAlgorithmsSeparateGenuineFromImpostorPairs) {
  SKIP_WITHOUT_SAMPLE_DATA(photosC);
  const auto start = std::chrono::steady_clock::now();
  // The first call to photos() loads the images and finds the eyes, so the time printed next
  // covers that work. With fewer than 40 photos the test stops before any area is measured.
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
  // Stored in the test report ahead of the limits further down, so the measured areas can be read
  // there whether or not a limit is met.
  RecordProperty("rocLfa8", std::to_string(a8));
  RecordProperty("rocLfa2", std::to_string(a2));
  RecordProperty("rocLfaLowRes", std::to_string(aLow));
  const double aIlm = measureIlmSb();
  RecordProperty("rocLfaIlmSb", std::to_string(aIlm));
  EXPECT_GE(aIlm, 0.7);
  const double aVfa = measureVfaLfaOnly();
  RecordProperty("rocVfaLfaOnly", std::to_string(aVfa));
  EXPECT_GE(aVfa, 0.65);
  // The limits are lower bounds on the area, not expected values. EXPECT lets the remaining ones
  // be checked after a failure.
  EXPECT_GE(a8, 0.75);
  EXPECT_GE(a2, 0.75);
  EXPECT_GE(aLow, 0.75);
}
