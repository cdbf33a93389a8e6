// Seeded hostile input: mutated binary, ASCII and inline matrices, and random
// operation sequences with regions inside and outside their matrices. Each
// step either works or throws kqxcp::Exception; the sanitizer builds check
// that no memory outside the matrices is touched.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sstream>

#include "CvaImage/ByteImage.h"
#include "MatrixTestSupport.h"

namespace wtmtx {
namespace {

// Inputs per form; FUZZ_MATRIX_INPUTS overrides.
int inputCount() {
  // The count drives both tests: that many inputs for each of the three readers, and three times
  // as many operation steps, 102000 by default.
  const char* text = std::getenv("FUZZ_MATRIX_INPUTS");
  return text != nullptr ? std::atoi(text) : 34000;
}

// Applies one to four random edits to its own copy of the text, so the caller's seed text stays
// intact. All choices come from rngA, which makes a run repeatable.
std::string mutate(std::string textA, std::mt19937& rngA) {
  const char pieces[][12] = {"0", "9", ",", "\n", "\r\n", "#", " ", "-", "e99", "4294967295", "nan", "# roi"};
  const int edits = 1 + int(rngA() % 4);
  for (int e = 0; e < edits; ++e) {
    const std::size_t at = textA.empty() ? 0 : rngA() % (textA.size() + 1);
    switch (rngA() % 5) {
      case 0:
        if (at < textA.size()) textA[at] = char(rngA() & 0xFF);
        break;
      case 1:
        textA.resize(at);
        break;
      case 2:
        textA.insert(at, pieces[rngA() % std::size(pieces)]);
        break;
      case 3:
        if (at < textA.size()) textA.erase(at, 1 + rngA() % 4);
        break;
      default:
        // Four bytes are as wide as a size field of the binary form, so at position 2 this
        // replaces the whole column count with a random one.
        if (at + 4 <= textA.size())
          for (int k = 0; k < 4; ++k) textA[at + std::size_t(k)] = char(rngA() & 0xFF);
    }
  }
  return textA;
}

// The invariants every matrix keeps, whatever was done to it.
void expectSound(const Matrix& mA) {
  EXPECT_EQ(mA.empty(), mA.numberOfElements() == 0);
  // Reading every 97th element lets a sanitizer notice an element count larger than the storage
  // behind dataPtr.
  for (unsigned i = 0; i < mA.numberOfElements(); i += 97) (void)mA.dataPtr()[i];
}

bool fits(const Roi& rA, const Matrix& mA) {
  // The sums are taken in 64 bits: in 32 bits, x = 0xFFFFFFF0 with width 0x20 would wrap to 16 and
  // could seem to fit.
  return std::uint64_t(rA.x) + rA.width <= mA.numberOfCols() && std::uint64_t(rA.y) + rA.height <= mA.numberOfRows();
}

template <class F>
void survive(F fA) {
  // Only kqxcp::Exception counts as an orderly refusal; anything else thrown leaves this function
  // and fails the test.
  try {
    fA();
  } catch (const kqxcp::Exception&) {
  }
}

TEST(MatrixFuzz, MutatedFilesAndTexts) {
  std::mt19937 rng(2024);
  Matrix seed(3, 2);
  for (unsigned i = 0; i < 6; ++i) seed.dataPtr()[i] = float(i) - 2.5f;
  std::ostringstream binary, ascii;
  seed.write(binary);
  // Set after the binary write, which ignores regions, and before the stream output, which then
  // carries a region line; plainAscii covers the form without one.
  seed.setRoi(1, 0, 2, 2);
  ascii << seed;
  const std::string plainAscii = "# version 2.0\n# 3, 2\n1,2,3\n4,5,6\n";
  const std::string inline1 = "1,2,3;4,5,6;7,8,9";
  const int n = inputCount();
  for (int i = 0; i < n; ++i) {
    Matrix m(2, 2, 1.0f);
    std::istringstream b(mutate(binary.str(), rng), std::ios::binary);
    survive([&] { m.read(b); });
    expectSound(m);
    std::istringstream a(mutate(i % 2 == 0 ? ascii.str() : plainAscii, rng));
    survive([&] { m.readASCII(a); });
    expectSound(m);
    // This call stands outside survive, so a throw would fail the test; it is made only if the
    // region lies within the matrix.
    if (fits(m.roi(), m)) (void)m.sum(nullptr, platform::ipp::kAlgHintNone);
    const std::string text = mutate(inline1, rng);
    survive([&] { m.readFromString(text, i % 3 == 0 ? "" : ",", i % 5 == 0 ? "," : ";"); });
    expectSound(m);
  }
}

Roi randomRoi(std::mt19937& rngA, const Matrix& mA) {
  // Yields 0 to limit + 2, so regions may fit, stick out or lie wholly outside. The added 3 also
  // keeps the divisor above zero for an empty matrix.
  auto pick = [&](unsigned limit) { return unsigned(rngA() % (limit + 3)); };
  // About one region in 16 has an x + width that exceeds 32 bits, to catch bounds checks that
  // wrap.
  if (rngA() % 16 == 0) return Roi(0xFFFFFFF0u + rngA() % 16, 0, 0xFFFFFFFFu, 1);
  return Roi(pick(mA.numberOfCols()), pick(mA.numberOfRows()), pick(mA.numberOfCols()), pick(mA.numberOfRows()));
}

TEST(MatrixFuzz, RandomOperationSequences) {
  std::mt19937 rng(77);
  Matrix m[3];
  Mask masks[2] = {Mask(4, 4), Mask(1, 5)};
  const int steps = 3 * inputCount();
  for (int step = 0; step < steps; ++step) {
    // The three are drawn independently and may be the same matrix, so operations also run with
    // their target as an operand. Matrices and masks carry over between steps, even after a throw.
    Matrix& x = m[rng() % 3];
    Matrix& y = m[rng() % 3];
    Matrix& z = m[rng() % 3];
    Mask& k = masks[rng() % 2];
    const Roi r1 = randomRoi(rng, x), r2 = randomRoi(rng, y), r3 = randomRoi(rng, z);
    const float v = float(int(rng() % 9) - 4) * 0.5f;
    survive([&] {
      switch (rng() % 34) {
        // Sizes of 0 to 5 keep the matrices small and make empty ones frequent.
        case 0: x.resetDimension(rng() % 6, rng() % 6); break;
        case 1: x.setRoi(r1); break;
        case 2: x.resetRoi(); break;
        case 3: x.copyRoi(y, r2, r1); break;
        case 4: x.copyFromRowRoi(y, r2, r1); break;
        case 5: x.copyToRowRoi(y, r2, r1); break;
        case 6: x.copyToColRoi(y, r2, r1); break;
        case 7: x += y; break;
        case 8: x /= y; break;
        case 9: x *= v; break;
        case 10: x.addAndAssign(y, z); break;
        case 11: x.subAndAssign(v, y); break;
        case 12: x.mulAndAssign(y, z); break;
        case 13: x.mulAndAssign2T(y, z); break;
        case 14: x.mulIncomplete(y, z); break;
        case 15: x.transpose(y); break;
        case 16: x.mulAndAssign(y, z, r2, r3, r1); break;
        case 17: x.addAndAssign(y, z, r2, r3, r1); break;
        case 18: x.setValue(v, &r1); break;
        case 19: x.setValue(rng() % 6, rng() % 6, v); break;
        case 20: (void)x.sum(&r1, platform::ipp::kAlgHintFast); break;
        case 21: x.rowL2Norm(y, &r1); break;
        case 22: x.rowNormalize(&r1); break;
        case 23: x.threshold(-1, 0, 1, 2, &r1); break;
        case 24: x.invert(); break;
        case 25: x.svdInvert(0.1f, 20); break;
        case 26: x.reform(rng() % 6, rng() % 6); break;
        case 27: x.calculateCompareMask(v, IppCmpOp(rng() % 6), k, &r1, &r2); break;
        case 28: x.setValue(k, v, &r2, &r1); break;
        case 29: x.copyUsingMask(y, k, &r2, &r1, &r3); break;
        case 30: Matrix::mtxXor(masks[0], k, &r1, &r2); break;
        case 31: x.copySelectedRows(y, masks[1], &r2, &r1, rng() % 2 == 0, rng() % 2 == 0); break;
        case 32: { float lo, hi; x.minMax(lo, hi); } break;
        default: x.recursiveFilter(0.5, rng() % 6, rng() % 6); break;
      }
    });
    expectSound(x);
  }
}

}  // namespace
}  // namespace wtmtx
