// The VFA model on synthetic faces and seeded subspace and basis files.
#include "RecognitionTestSupport.h"
#include "recognition/ProbeImage.h"
#include "recognition/VfaDescription.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <tuple>
#include <unistd.h>

using namespace RD;
using rctest::eyes;
using rctest::testFace;
using rctest::thrownText;
namespace fs = std::filesystem;

namespace {

void vfaWriteInt(std::ostream& out, int32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); }

void vfaWriteFloats(std::ostream& out, const std::vector<float>& v) {
  out.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size() * 4));
}

// The generator is passed by reference and moves on, so successive calls give different values
// while one seed still gives the same sequence.
std::vector<float> vfaSeeded(size_t n, std::mt19937& rng) {
  std::normal_distribution<float> dist;
  std::vector<float> v(n);
  for (auto& x : v) x = dist(rng);
  return v;
}

// One block: mean of w values, h rows of w values.
void vfaSubspaceFile(const fs::path& path, int w, int h, uint32_t seed) {
  std::mt19937 rng(seed);
  std::ofstream out(path, std::ios::binary);
  // The width stands in the file twice, before the mean and again before the matrix. For w = 30
  // and h = 5 that makes 4 + 120 + 8 + 600 = 732 bytes.
  vfaWriteInt(out, w);
  vfaWriteFloats(out, vfaSeeded(static_cast<size_t>(w), rng));
  vfaWriteInt(out, w);
  vfaWriteInt(out, h);
  vfaWriteFloats(out, vfaSeeded(static_cast<size_t>(w) * h, rng));
}

struct VfaTempDir {
  // The process id keeps test processes that run side by side apart. Within one process the name
  // repeats, so two of these must not be alive at once: the first to go would delete the other's
  // files.
  fs::path path = fs::temp_directory_path() / ("vfa_" + std::to_string(::getpid()));
  VfaTempDir() { fs::create_directories(path); }
  ~VfaTempDir() { fs::remove_all(path); }
};

}  // namespace

TEST(VfaDescriptionTest, LfaPartIsTheSameForEveryThreadCount) {
  VfaTempDir dir;
  CVfaDescription layout;
  layout.initLfaVfa();
  const int patches = layout.numPatches();
  const int basisCount = 10;
  {
    // The braces close the stream before the reader opens the file, so that all bytes are written
    // out by then.
    std::ofstream basis(dir.path / "basis.bin", std::ios::binary);
    vfaWriteInt(basis, basisCount);
    for (int i = 0; i < basisCount; ++i)
      CFeatureSet(testFace(20 + i), eyes(70, 100, 130, 100), &layout, false, false).write(basis);
  }
  // Each patch gives one score per basis set, so the subspace is patches * 10 wide. Its 24 rows
  // set the length of the template.
  vfaSubspaceFile(dir.path / "subspace.bin", patches * basisCount, 24, 4);

  CVfaDescription vfa;
  ASSERT_EQ(vfa.readLfaVfaData((dir.path / "subspace.bin").string(), (dir.path / "basis.bin").string(), 1), "");
  EXPECT_EQ(vfa.patchCount, patches);
  EXPECT_EQ(vfa.lfaBasisCount, basisCount);
  EXPECT_EQ(vfa.templateLength(), 24);

  // The plain computation: one probe compared with each basis set in turn.
  const BImage<uchar> face = testFace(3);
  const BFaceLocation at = eyes(71, 101, 129, 100);
  CProbeImage probe(face, at, &vfa, 0);
  BVector<float> scores(patches * basisCount);
  for (int e = 0; e < basisCount; ++e) {
    std::vector<float> s;
    probe.compare(vfa.lfaBasisSets[static_cast<size_t>(e)], s);
    ASSERT_EQ(static_cast<int>(s.size()), patches);
    // Scores are grouped by basis set: patch p of set e stands at patches * e + p. The mean and
    // matrix in the subspace file use the same order, so swapping the two would change the
    // projection.
    for (int p = 0; p < patches; ++p) scores.at(patches * e + p) = s[static_cast<size_t>(p)];
  }
  const BVector<signed char> expected = vfa.project(scores, 0.16f, false, 0);
  ASSERT_EQ(expected.length(), 24);
  // Three does not divide the 10 basis sets evenly, 12 is more than there are, and 0 and -3 are no
  // usable counts. All of them must still give the bytes of the plain computation.
  for (int threads : {1, 3, 8, 0, -3, 12}) {
    const BVector<signed char> got = vfa.lfaPart(face, at, threads, 0.16f);
    ASSERT_EQ(got.length(), expected.length()) << threads;
    EXPECT_EQ(std::memcmp(got.data(), expected.data(), 24), 0) << threads;
  }
}

TEST(VfaDescriptionTest, ReaderTextsAndDamagedBasisFiles) {
  VfaTempDir dir;
  const std::string sub = (dir.path / "sub.bin").string(), basis = (dir.path / "basis.bin").string();
  const std::string absent = (dir.path / "absent.bin").string();
  CVfaDescription vfa;
  EXPECT_EQ(vfa.readLfaVfaData(absent, basis, 1), "Can't open LFA-VFA Subspace data file for reading : " + absent);
  EXPECT_EQ(vfa.templateLength(), 0);
  vfaSubspaceFile(sub, 30, 5, 1);
  EXPECT_EQ(vfa.readLfaVfaData(sub, absent, 1), "Can't open LFA-VFA Basis data file for reading : " + absent);
  // The subspace stays loaded although the basis could not be opened, so a text returned by the
  // reader does not mean that the model is unchanged.
  EXPECT_EQ(vfa.templateLength(), 5);
  EXPECT_EQ(vfa.patchCount, vfa.numPatches());
  EXPECT_EQ(vfa.readHgmVfaData(absent, basis, false, 12, 4, 169, true),
            "Can't open HGM-VFA Subspace data file for reading : " + absent);
  EXPECT_EQ(vfa.readHgmVfaData(sub, absent, false, 12, 4, 169, true),
            "Can't open HGM-VFA Basis data file for reading : " + absent);
  // The two parts add up: 5 rows for LFA and 5 for HGM, both from the same subspace file.
  EXPECT_EQ(vfa.templateLength(), 10);
  EXPECT_EQ(vfa.init(absent, basis, sub, basis, false, 12, 4, 169, true),
            "Can't open LFA-VFA Subspace data file for reading : " + absent);

  // HGM basis: two vectors, then every cut and forged counts.
  std::ostringstream good;
  // The file holds a count and then, for each vector, its length and its floats: 4 + 2 * (4 + 12)
  // = 36 bytes. The parameters 1, 1 and 3 below fit vectors of 3 values.
  vfaWriteInt(good, 2);
  for (int i = 0; i < 2; ++i) {
    vfaWriteInt(good, 3);
    vfaWriteFloats(good, {1.0f, 2.0f, float(i)});
  }
  std::ofstream(basis, std::ios::binary) << good.str();
  ASSERT_EQ(vfa.readHgmVfaData(sub, basis, false, 1, 1, 3, false), "");
  EXPECT_EQ(vfa.hgmBasisCount, 2);
  std::vector<std::string> damaged;
  const std::string bytes = good.str();
  for (size_t cut = 0; cut < bytes.size(); ++cut) damaged.push_back(bytes.substr(0, cut));
  // Each value is placed once in the vector count at offset 0 and once in the first vector's
  // length at offset 4. That adds 6 damaged files to the 36 cuts.
  for (int32_t forged : {-1, 0x7FFFFFFF, 9}) {
    std::string f = bytes;
    std::memcpy(f.data(), &forged, 4);
    damaged.push_back(f);
    f = bytes;
    std::memcpy(f.data() + 4, &forged, 4);
    damaged.push_back(f);
  }
  for (const auto& d : damaged) {
    // The temporary stream closes at the end of this statement, so the reader sees the complete
    // damaged file.
    std::ofstream(basis, std::ios::binary | std::ios::trunc) << d;
    // A damaged file throws, whereas one that cannot be opened only returns a text.
    EXPECT_NE(thrownText([&] { std::ignore = vfa.readHgmVfaData(sub, basis, false, 1, 1, 3, false); }),
              "(nothing thrown)")
        << d.size();
    // Each refusal must leave the two vectors of the good file in place, so a reader may replace
    // them only once the new data is complete.
    ASSERT_EQ(vfa.hgmBasisVectors.size(), 2u);
    EXPECT_EQ(vfa.hgmBasisCount, 2);
  }
  // LFA basis: a forged set count.
  std::ofstream(basis, std::ios::binary | std::ios::trunc) << std::string("\x05\0\0\0\x01\0\0\0", 8);
  EXPECT_NE(thrownText([&] { std::ignore = vfa.readLfaVfaData(sub, basis, 1); }), "(nothing thrown)");
}

TEST(VfaDescriptionTest, HgmHalvesSegmentsAndCorrelations) {
  std::mt19937 rng(11);
  // Both rows cover 8112 values, half of the 16224: 48 segments of 169, or 169 segments of 48. The
  // rearranged form reads the second half, starting at 8112.
  const struct {
    bool rearranged;
    int first;
    int segments;
    int length;
  } cases[] = {{true, 8112, 48, 169}, {false, 0, 169, 48}};
  const auto values = vfaSeeded(16224, rng);
  const BVector<float> v(values);
  for (const auto& c : cases) {
    CVfaDescription vfa;
    vfa.hgmParamA = 12;
    vfa.hgmParamB = 4;
    vfa.hgmNodeCount = 169;
    vfa.hgmRearranged = c.rearranged;
    vfa.hgmSegmentCount = c.rearranged ? 48 : 169;
    vfa.hgmBasisCount = 20;
    for (int i = 0; i < 20; ++i) vfa.hgmBasisVectors.emplace_back(vfaSeeded(8112, rng));
    vfa.hgmMeans = {BVector<float>(vfaSeeded(960, rng))};
    // One mean is needed per basis vector and segment, so the length is 20 * 48 = 960 or 20 * 169
    // = 3380. The matrix below has to match it.
    if (!c.rearranged) vfa.hgmMeans = {BVector<float>(vfaSeeded(20 * 169, rng))};
    BMatrix<float> m(vfa.hgmMeans[0].length(), 7);
    const auto mv = vfaSeeded(static_cast<size_t>(m.size()), rng);
    std::copy(mv.begin(), mv.end(), m.data());
    vfa.hgmMatrices = {m};

    BVector<float> all(20 * c.segments);
    for (int i = 0; i < 20; ++i) {
      BVector<float> r;
      vfa.segmentCorrelations(vfa.hgmBasisVectors[static_cast<size_t>(i)], v.get(c.first, 8112), r);
      ASSERT_EQ(r.length(), c.segments);
      for (int k = 0; k < c.segments; ++k) {
        double ab = 0, aa = 0, bb = 0;
        for (int j = 0; j < c.length; ++j) {
          const double a = vfa.hgmBasisVectors[static_cast<size_t>(i)][k * c.length + j];
          const double b = v[c.first + k * c.length + j];
          ab += a * b;
          aa += a * a;
          bb += b * b;
        }
        // The correlation is the dot product over the root of both square sums, with no mean
        // subtracted. The reference uses double precision, hence the small tolerance.
        EXPECT_NEAR(r[k], ab / std::sqrt(aa * bb), 1e-5) << i << " " << k;
        // The segments of one basis vector stand together, at segments * i + k, which is the order
        // hgmPart has to feed into the projection.
        all.at(c.segments * i + k) = r[k];
      }
    }
    const auto expected = projectSegments(all, 0.16f, vfa.hgmMatrices, vfa.hgmMeans, false, 0);
    const auto got = vfa.hgmPart(v, 0.16f);
    ASSERT_EQ(got.length(), 7);
    EXPECT_EQ(std::memcmp(got.data(), expected.data(), 7), 0);
  }

  // Odd lengths: 9 values give halves 0..3 or 4..7.
  CVfaDescription odd;
  odd.hgmParamA = 2;
  odd.hgmParamB = 1;
  odd.hgmNodeCount = 2;
  odd.hgmSegmentCount = 2;
  odd.hgmBasisCount = 1;
  // With two segments of two values each, this vector is compared as (1, 2) and (3, 4).
  odd.hgmBasisVectors = {BVector<float>(std::vector<float>{1, 2, 3, 4})};
  odd.hgmMeans = {BVector<float>(2)};
  odd.hgmMeans[0].fill(0.0f);
  // Zero means and an identity matrix pass the correlations through unchanged, so only the scaling
  // to a unit direction remains to be checked.
  BMatrix<float> identity(2, 2);
  std::fill_n(identity.data(), 4, 0.0f);
  identity.set(0, 0, 1.0f);
  identity.set(1, 1, 1.0f);
  odd.hgmMatrices = {identity};
  // Half of 9 is cut to 4, so the last value belongs to neither half. At 1000 it would visibly
  // shift the result if it were read.
  const BVector<float> nine(std::vector<float>{1, 2, -3, -4, 5, 6, 7, 8, 1000});
  for (bool rearranged : {false, true}) {
    odd.hgmRearranged = rearranged;
    BVector<float> r;
    odd.segmentCorrelations(odd.hgmBasisVectors[0], nine.get(rearranged ? 4 : 0, 4), r);
    const auto got = odd.hgmPart(nine, 1.0f);
    ASSERT_EQ(got.length(), 2);
    // The two correlations projected to a unit direction.
    const float norm = std::sqrt(r[0] * r[0] + r[1] * r[1]);
    // For the first half the correlations are 1 and -1, the norm is 1.414, and 127 / 1.414 = 89.8
    // is cut towards zero to 89 and -89. The second half gives about 0.973 and 0.997, which become
    // 88 and 90.
    EXPECT_EQ(got[0], static_cast<signed char>(std::trunc(127.0f * r[0] / norm))) << rearranged;
    EXPECT_EQ(got[1], static_cast<signed char>(std::trunc(127.0f * r[1] / norm))) << rearranged;
  }
}
