// Seeded mutations of feature, feature-set and probe streams: every reader
// either reads or throws a text; nothing else escapes and nothing reads past
// the bytes given (checked under the address sanitizer).
#include "RecognitionTestSupport.h"
#include "recognition/FeatureDescription.h"
#include "recognition/FeatureSet.h"
#include "recognition/ProbeImage.h"
#include "recognition/Sire.h"
#include "recognition/SubspaceProjection.h"
#include "recognition/VfaDescription.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <random>
#include <sstream>
#include <tuple>

using namespace RD;

namespace {

// Cases per fuzz call, 1500 unless the environment sets another number. Text that is not a number
// reads as 0 and is raised to 1, so at least one case runs.
int fuzzCases() {
  const char* value = std::getenv("CVAFACE_FUZZ_CASES");
  return value ? std::max(1, std::atoi(value)) : 1500;
}

// Applies one to four random edits to a copy: overwrite a byte, cut the tail, insert a run of up
// to 8 equal bytes, or plant an extreme integer. An earlier edit may have emptied the string, so
// each kind has to cope with length 0.
std::string mutate(const std::string& bytes, std::mt19937& rng) {
  std::string out = bytes;
  const int edits = 1 + static_cast<int>(rng() % 4);
  for (int e = 0; e < edits; ++e) {
    const size_t at = out.empty() ? 0 : rng() % out.size();
    switch (rng() % 4) {
      case 0:
        if (!out.empty()) out[at] = static_cast<char>(rng());
        break;
      case 1:
        out.resize(at);
        break;
      case 2:
        out.insert(at, std::string(1 + rng() % 8, static_cast<char>(rng())));
        break;
      default:
        if (out.size() >= 4) {  // a count field set to an extreme
          const int32_t v = (rng() % 2) ? -1 : 0x7FFFFFFF;
          // Rounds the position down to a multiple of 4, where a count is likely to sit, then
          // wraps it so that all 4 bytes fit. With 10 bytes and at = 9 this is 8 % 7 = 1, which
          // writes bytes 1 to 4.
          std::memcpy(out.data() + (at / 4) * 4 % (out.size() - 3), &v, 4);
        }
    }
  }
  return out;
}

// Runs the reader on many mutations of one valid stream. Only a thrown const char* counts as a
// refusal; any other exception leaves this function and fails the test. At least one refusal is
// required, which shows that the mutations do reach the reader's checks.
template <class Read>
void fuzz(const std::string& valid, uint32_t seed, Read read) {
  std::mt19937 rng(seed);
  int refused = 0;
  for (int c = 0; c < fuzzCases(); ++c) {
    // Each case starts again from the valid bytes, so damage does not pile up from case to case.
    const std::string bytes = mutate(valid, rng);
    std::istringstream in(bytes);
    int64_t left = static_cast<int64_t>(bytes.size());
    try {
      read(in, left);
      ASSERT_GE(left, 0);
    } catch (const char*) {
      ++refused;
    }
  }
  EXPECT_GT(refused, 0);
}

}  // namespace

TEST(ReaderFuzzTest, MutatedStreams) {
  CFeatureDescription d;
  d.initLfaParametric(2, true, 4, 3, 2, 1.05f, 5.0f);
  BImage<uchar> face(160, 160);
  const auto bytes = rctest::randomBytes(160 * 160, 4);
  std::copy(bytes.begin(), bytes.end(), face.data());
  BFaceLocation eyes;
  eyes.left = BPoint(60, 70);
  eyes.right = BPoint(100, 70);
  const CFeatureSet gallery(face, eyes, &d, false, false);
  const CProbeImage probe(face, eyes, &d, false);
  std::ostringstream g, p, f;
  gallery.write(g);
  probe.write(p);
  // This feature was cut with the first patch as a probe, so its fuzz run below must read with
  // d.patches[0] and true.
  probe.featureSets[0].features[0].write(f);

  fuzz(f.str(), 1, [&](std::istream& in, int64_t& left) { CFeature(in, left, &d.patches[0], true); });
  fuzz(g.str(), 2, [&](std::istream& in, int64_t& left) { CFeatureSet(in, left, &d, false); });
  fuzz(p.str(), 3, [&](std::istream& in, int64_t& left) {
    CProbeImage read;
    read.read(in, left, &d);
    read.compare(gallery);  // whatever was read compares within its blocks
  });
}

TEST(ReaderFuzzTest, MutatedSubspaceAndBasisFiles) {
  std::ostringstream sub;
  // Writes two pairs, each a length with that many mean values, then width, height and the matrix
  // values. The widths 5 and 6 add up to the 11 values of the vector projected below.
  for (int b = 0; b < 2; ++b) {
    const int32_t w = 5 + b, h = 3;
    sub.write(reinterpret_cast<const char*>(&w), 4);
    for (int i = 0; i < w; ++i) {
      const float v = 0.1f * static_cast<float>(i);
      sub.write(reinterpret_cast<const char*>(&v), 4);
    }
    const int32_t dims[2] = {w, h};
    sub.write(reinterpret_cast<const char*>(dims), 8);
    for (int i = 0; i < w * h; ++i) {
      const float v = static_cast<float>((i * 7) % 5) - 2.0f;
      sub.write(reinterpret_cast<const char*>(&v), 4);
    }
  }
  BVector<float> v(11);
  for (int i = 0; i < 11; ++i) v.at(i) = static_cast<float>(i % 4);
  fuzz(sub.str(), 4, [&](std::istream& in, int64_t& left) {
    SubspaceMeans means;
    SubspaceMatrices matrices;
    // One call reads one pair, and the stream holds two. The projection then runs on whatever was
    // accepted, so sizes that passed the reader but do not fit the vector are exercised too.
    readSubspacePair(means, matrices, in, left);
    readSubspacePair(means, matrices, in, left);
    projectSegments(v, 0.16f, matrices, means, true, 4);
  });

  // The HGM basis file through the description's file reader.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("fuzz_basis_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string subPath = (dir / "sub.bin").string(), basisPath = (dir / "basis.bin").string();
  std::ofstream(subPath, std::ios::binary) << sub.str();
  std::ostringstream basis;
  const int32_t header[2] = {2, 3};
  basis.write(reinterpret_cast<const char*>(header), 8);
  const float values[3] = {1.0f, -2.0f, 0.5f};
  basis.write(reinterpret_cast<const char*>(values), 12);
  // Every basis vector carries its own length, so the 3 from the header is written again in front
  // of the second one.
  basis.write(reinterpret_cast<const char*>(&header[1]), 4);
  basis.write(reinterpret_cast<const char*>(values), 12);
  CVfaDescription vfa;
  // This reader takes paths, so the mutated bytes go through a file. The temporary ofstream is
  // closed at the end of its statement, which puts the data on disk before the reader opens it.
  // The subspace file stays unmutated.
  fuzz(basis.str(), 5, [&](std::istream& in, int64_t&) {
    std::ostringstream copy;
    copy << in.rdbuf();
    std::ofstream(basisPath, std::ios::binary | std::ios::trunc) << copy.str();
    std::ignore = vfa.readHgmVfaData(subPath, basisPath, false, 1, 1, 3, false);  // only the throw counts
  });

  // The LFA basis file: a count and the basis feature sets.
  CFeatureDescription layout;
  // The basis sets are written with this layout, which has to match the one readLfaVfaData reads
  // them with, or even the unmutated file would not fit.
  layout.initLfaVfa();
  BImage<uchar> face(200, 240);
  const auto pixels = rctest::randomBytes(200 * 240, 6);
  std::copy(pixels.begin(), pixels.end(), face.data());
  BFaceLocation eyes;
  eyes.left = BPoint(70, 100);
  eyes.right = BPoint(130, 100);
  std::ostringstream lfaBasis;
  const int32_t count = 2;
  lfaBasis.write(reinterpret_cast<const char*>(&count), 4);
  for (int i = 0; i < count; ++i) CFeatureSet(face, eyes, &layout, false, false).write(lfaBasis);
  fuzz(lfaBasis.str(), 7, [&](std::istream& in, int64_t&) {
    std::ostringstream copy;
    copy << in.rdbuf();
    std::ofstream(basisPath, std::ios::binary | std::ios::trunc) << copy.str();
    const std::vector<CFeatureSet>* before = &vfa.lfaBasisSets;
    // The same vfa serves all cases, so the number of sets may come from an earlier accepted file.
    // A refusal must keep that number, whatever it is.
    const size_t kept = vfa.lfaBasisSets.size();
    try {
      std::ignore = vfa.readLfaVfaData(subPath, basisPath, 1);  // only the throw counts
    } catch (...) {
      EXPECT_EQ(vfa.lfaBasisSets.size(), kept);  // a refused file leaves the basis
      EXPECT_EQ(before, &vfa.lfaBasisSets);
      // Passed on so that fuzz still counts the refusal.
      throw;
    }
  });
  std::filesystem::remove_all(dir);
}

TEST(ReaderFuzzTest, MutatedSireModels) {
  SireModel model;
  model.inputEyeDistance = 7;
  model.outputWidth = 8;
  model.outputHeight = 10;
  model.outputEyeDistance = 14;
  model.outputEyeY = 4;
  model.outputEyeLX = 1;
  // One row per output pixel, 8 * 10 = 80, and one column per input pixel, 4 * 5 = 20. The mean
  // below needs the same 80 values.
  BMatrix<float> matrix(80, 4 * 5);
  for (int i = 0; i < matrix.size(); ++i) matrix.data()[i] = static_cast<float>(i % 13) * 0.01f - 0.06f;
  model.setMatrix(matrix);
  model.outputMean = BVector<float>(80);
  for (int i = 0; i < 80; ++i) model.outputMean.at(i) = static_cast<float>(i * 3);
  std::ostringstream out;
  model.write(out);
  const BImage<uchar> input(4, 5);
  fuzz(out.str(), 6, [&](std::istream& in, int64_t& left) {
    SireModel read;
    read.read(in, left);
    // Applies each accepted model to the 4 x 5 input, so a model whose sizes were changed but
    // passed the reader is also put to use.
    read.transform(input);
  });
}
