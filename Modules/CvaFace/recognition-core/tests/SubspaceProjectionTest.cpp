// Quantisers, nibble packing, signed-byte dot products, the subspace data
// reader and the block projection; the projection and correlation against
// numpy (tests/tools/subspace_reference.py).
#include "recognition/SubspaceProjection.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <functional>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <tuple>
#include <unistd.h>

using namespace RD;
namespace fs = std::filesystem;

namespace {

// Tests the path from a feature vector to a compact signed-byte template and the comparison of
// such templates. Seeded mean and matrix pairs are written as bytes, read back by the subspace
// reader and given to projectSegments, whose result is checked for length, scale and error texts.
// Quantisers, nibble packing and dot products are tested on their own with small numbers. The last
// test takes its data and expected values from a numpy script. Errors are thrown as C strings,
// which thrownText turns into text to compare.
BVector<float> floats(std::initializer_list<float> values) { return BVector<float>(std::vector<float>(values)); }

// Widened to int, so that results compare directly with plain lists of numbers.
std::vector<int> ints(const BVector<signed char>& v) { return std::vector<int>(v.data(), v.data() + v.length()); }

// Catches C strings only; an exception of another type passes through and fails the test.
std::string thrownText(const std::function<void()>& f) {
  try {
    f();
  } catch (const char* text) {
    return text;
  }
  return "(nothing thrown)";
}

// Block b: mean of width w, matrix w x h.
void writePair(std::ostream& out, const std::vector<float>& mean, int w, int h, const std::vector<float>& matrix) {
  const auto n = static_cast<int32_t>(mean.size());
  out.write(reinterpret_cast<const char*>(&n), 4);
  out.write(reinterpret_cast<const char*>(mean.data()), static_cast<std::streamsize>(mean.size() * 4));
  const int32_t dims[2] = {w, h};
  out.write(reinterpret_cast<const char*>(dims), 8);
  out.write(reinterpret_cast<const char*>(matrix.data()), static_cast<std::streamsize>(matrix.size() * 4));
}

// Blocks of the given widths and heights with seeded values.
std::string seededSubspaceFile(const std::vector<std::pair<int, int>>& shapes, uint32_t seed) {
  std::mt19937 rng(seed);
  std::normal_distribution<float> dist;
  std::ostringstream out;
  for (const auto& [w, h] : shapes) {
    std::vector<float> mean(static_cast<size_t>(w)), matrix(static_cast<size_t>(w * h));
    for (auto& x : mean) x = dist(rng);
    for (auto& x : matrix) x = dist(rng);
    writePair(out, mean, w, h, matrix);
  }
  return out.str();
}

// The caller removes the directory. The process id in the name keeps parallel test processes
// apart.
fs::path tempDir(const char* name) {
  const fs::path dir = fs::temp_directory_path() / (std::string(name) + std::to_string(::getpid()));
  fs::create_directories(dir);
  return dir;
}

}  // namespace

TEST(SubspaceProjectionTest, QuantisersAndNibblePacking) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Truncation goes towards zero, so 126.7 gives 126 and -126.7 gives -126. Values beyond the
  // limit are clamped to it, and NaN becomes the negative limit.
  EXPECT_EQ(ints(quantizeTruncate(floats({127.9f, 126.7f, -126.7f, -127.0f, -300.0f, 0.9f, -0.9f, nan}), 127)),
            (std::vector<int>{127, 126, -126, -127, -127, 0, 0, -127}));
  // Halves are rounded upwards: 126.5 gives 127, but -0.5 gives 0 and not -1.
  EXPECT_EQ(ints(quantizeRound(floats({126.5f, -0.6f, 0.49f, -0.5f, 300.0f, nan}), 127)),
            (std::vector<int>{127, -1, 0, 0, 127, -127}));
  EXPECT_EQ(ints(quantizeTruncate(floats({9.0f, -9.0f}), 7)), (std::vector<int>{7, -7}));

  // The upper four bits of each value are kept. For 23 (0x17) and -9 (0xF7) these are 1 and F, the
  // first going to the high nibble and the second to the low one, which gives 0x1F.
  const struct {
    std::vector<signed char> in;
    std::vector<int> out;
  } packs[] = {
      {{23, -9}, {0x1F}},
      {{-128, 127}, {-128 | 0x07}},
      {{16, 32, 48}, {0x12}},  // odd element dropped
      {{5}, {}},
      {{}, {}},
  };
  for (const auto& p : packs) {
    const BVector<signed char> in(p.in.data(), static_cast<int>(p.in.size()));
    std::vector<int> expected;
    for (int v : p.out) expected.push_back(static_cast<signed char>(v));
    EXPECT_EQ(ints(packNibbles(in)), expected);
  }
}

TEST(SubspaceProjectionTest, SignedByteDotProductsAgreeForEveryLength) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> dist(-128, 127);
  // The spare bytes make room for the shifted starts: at most 2 + 100 bytes are read from the
  // first and 4 + 100 from the second.
  std::vector<signed char> storage(101 + 3), other(101 + 5);
  for (auto& b : storage) b = static_cast<signed char>(dist(rng));
  for (auto& b : other) b = static_cast<signed char>(dist(rng));
  for (int n = 0; n <= 100; ++n) {
    // Unaligned starts as well.
    const signed char* a = storage.data() + n % 3;
    const signed char* b = other.data() + n % 5;
    int64_t sum = 0;
    for (int i = 0; i < n; ++i) sum += int64_t{a[i]} * b[i];
    // 16129 is 127 * 127, so two vectors full of 127 score their length. The sum stays below 100 *
    // 16384, which a float holds exactly, and so the results can be compared for equality.
    const float expected = static_cast<float>(sum) / 16129.0f;
    EXPECT_EQ(dotProductSignedBytePlain(a, b, n), expected) << n;
    EXPECT_EQ(dotProductSignedByteSse2(a, b, n), expected) << n;
  }
  // Lengths around 16 test the change from whole 16-byte steps to the remaining bytes.
  for (int n : {1, 15, 16, 17, 20, 1000}) {
    const BVector<signed char> full(std::vector<signed char>(static_cast<size_t>(n), 127));
    EXPECT_EQ(dotSignedBytes(full, full), static_cast<float>(n)) << n;
  }
  // Extremes do not overflow the 16-bit products.
  const BVector<signed char> low(std::vector<signed char>(64, -128));
  // (-128) * (-128) = 16384 still fits in 16 bits, but the sum of 64 such products needs a wider
  // type.
  EXPECT_EQ(dotSignedBytes(low, low), 64.0f * 16384.0f / 16129.0f);
  const BVector<signed char> shorter(std::vector<signed char>(10, 1));
  EXPECT_EQ(thrownText([&] { dotSignedBytes(low, shorter); }),
            "Try to compare a template of 64 bytes with one of 10 bytes\n");
  // The length of the first vector decides. A shorter second one is refused above, while a longer
  // second one is used only as far as the first reaches.
  EXPECT_EQ(dotSignedBytes(shorter, low), 10.0f * -128.0f / 16129.0f);
}

TEST(SubspaceProjectionTest, ProjectionLimitsScalesAndErrors) {
  const std::string file = seededSubspaceFile({{6, 200}, {6, 150}, {6, 10}, {6, 170}, {6, 3}}, 9);
  std::istringstream in(file);
  auto left = static_cast<int64_t>(file.size());
  SubspaceMeans means;
  SubspaceMatrices matrices;
  // Each call appends one pair and lowers left by the bytes it took; 0 at the end means that the
  // file was used up exactly.
  for (int b = 0; b < 5; ++b) readSubspacePair(means, matrices, in, left);
  EXPECT_EQ(left, 0);
  // Block b takes six values from position 6b, so five blocks need 30 of the 31 values.
  BVector<float> v(31);
  for (int i = 0; i < v.length(); ++i) v.at(i) = std::sin(0.7f * i);

  // A size limit of 0 means no limit, and every matrix row gives one value.
  EXPECT_EQ(projectSegments(v, 0.16f, matrices, means, false, 0).length(), 200 + 150 + 10 + 170 + 3);
  // L = 400 over 5 blocks, packed: at most 160 values, 80 bytes per block.
  EXPECT_EQ(projectSegments(v, 0.2f, matrices, means, true, 400).length(), (160 + 150 + 10 + 160 + 3) / 2);
  // Unpacked, a value fills a byte, so 400 / 5 = 80 values are left per block. Blocks with fewer
  // rows keep their own length, and their unused share does not go to the others.
  EXPECT_EQ(projectSegments(v, 0.2f, matrices, means, false, 400).length(), 80 + 80 + 10 + 80 + 3);

  // Each block is a unit direction: with x = 1 its values are 127 * direction.
  const auto bytes = projectSegments(v, 1.0f, matrices, means, false, 0);
  double squares = 0;
  // Values 350 .. 359 are the third block, after the 200 and 150 of the first two. The tolerance
  // of 3 allows for ten values turned into whole numbers.
  for (int i = 200 + 150; i < 200 + 150 + 10; ++i) squares += static_cast<double>(bytes[i]) * bytes[i];
  EXPECT_NEAR(std::sqrt(squares), 127.0, 3.0);

  // With 29 values the fifth block would need 24 .. 29, one more than there are.
  EXPECT_EQ(thrownText([&] { projectSegments(v.get(0, 29), 1.0f, matrices, means, false, 0); }),
            "To big size in BVector<T>29::get( int 24, int 6)\n");
  SubspaceMeans wrongMean = means;
  wrongMean[1] = BVector<float>(5);
  EXPECT_EQ(thrownText([&] { projectSegments(v, 1.0f, matrices, wrongMean, false, 0); }),
            "Try combine vectors of dimensions 5 and 6 in BVector<T>::operator-\n");
  // The limit is shared out among the blocks, so without blocks there is nothing to divide it by.
  // With limit 0 the same empty lists give an empty result.
  EXPECT_EQ(thrownText([&] { projectSegments(v, 1.0f, {}, {}, false, 400); }),
            "projectSegments: size limit 400 without blocks\n");
  EXPECT_EQ(projectSegments(v, 1.0f, {}, {}, false, 0).length(), 0);
  // A block whose projection is zero ends at the lowest value.
  SubspaceMatrices zero = {BMatrix<float>(6, 4)};
  zero[0].data();
  std::fill_n(zero[0].data(), 24, 0.0f);
  // A zero vector has no direction, and the -127 expected here is also what the quantisers make of
  // NaN.
  EXPECT_EQ(ints(projectSegments(v, 1.0f, zero, {means[0]}, false, 0)), (std::vector<int>(4, -127)));
}

TEST(SubspaceProjectionTest, DataFileReaderKeepsListsOnFailure) {
  const fs::path dir = tempDir("subspace_reader_");
  const std::string file = seededSubspaceFile({{4, 3}, {5, 2}}, 3);
  const fs::path path = dir / "lda.bin";
  std::ofstream(path, std::ios::binary) << file;

  SubspaceMeans means;
  SubspaceMatrices matrices;
  EXPECT_EQ(readSubspaceData(path.string(), 2, means, matrices), "");
  ASSERT_EQ(means.size(), 2u);
  EXPECT_EQ(matrices[1].width(), 5);
  EXPECT_EQ(matrices[1].height(), 2);
  // A successful read replaces the lists and does not append: asking for one pair leaves one,
  // although two were held before.
  EXPECT_EQ(readSubspaceData(path.string(), 1, means, matrices), "");
  EXPECT_EQ(means.size(), 1u);
  // Brings back the two pairs that all the failing reads below must leave in place.
  EXPECT_EQ(readSubspaceData(path.string(), 2, means, matrices), "");

  const std::string missing = (dir / "absent.bin").string();
  // A file that cannot be opened is reported through the returned text, while damaged content is
  // reported by a throw.
  EXPECT_EQ(readSubspaceData(missing, 2, means, matrices), "Can't open data file for reading : " + missing);
  EXPECT_EQ(means.size(), 2u);

  // Every cut, a third pair past the end, forged counts and an empty mean.
  std::vector<std::string> damaged;
  for (size_t cut = 0; cut < file.size(); ++cut) damaged.push_back(file.substr(0, cut));
  std::string forged = file;
  const int32_t huge = 0x7FFFFFFF, negative = -2;
  std::memcpy(forged.data(), &huge, 4);
  damaged.push_back(forged);
  std::memcpy(forged.data(), &negative, 4);
  damaged.push_back(forged);
  forged = file;
  // The offset skips the count (4 bytes), the mean of four floats (16) and the matrix width (4).
  std::memcpy(forged.data() + 4 + 16 + 4, &huge, 4);  // matrix height
  damaged.push_back(forged);
  std::ostringstream emptyMean;
  writePair(emptyMean, {}, 0, 0, {});
  // The first pair has an empty mean and is followed by valid data, so the refusal cannot come
  // from a lack of bytes.
  damaged.push_back(emptyMean.str() + file);
  for (const auto& bytes : damaged) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    // Counts the throws, because a returned error text would not be enough here.
    int thrown = 0;
    try {
      std::ignore = readSubspaceData(path.string(), 2, means, matrices);  // only the throw counts
    } catch (const char*) {
      ++thrown;
    }
    EXPECT_EQ(thrown, 1) << bytes.size();
    ASSERT_EQ(means.size(), 2u);
    EXPECT_EQ(means[0].length(), 4);
    EXPECT_EQ(matrices[1].height(), 2);
  }
  std::ofstream(path, std::ios::binary | std::ios::trunc) << emptyMean.str();
  EXPECT_EQ(thrownText([&] { std::ignore = readSubspaceData(path.string(), 1, means, matrices); }), " init error\n");

  // The free pair reader appends both parts before refusing an empty mean.
  std::istringstream in(emptyMean.str());
  int64_t left = static_cast<int64_t>(emptyMean.str().size());
  SubspaceMeans m2;
  SubspaceMatrices x2;
  EXPECT_EQ(thrownText([&] { readSubspacePair(m2, x2, in, left); }), " init error\n");
  // Unlike readSubspaceData, the pair reader leaves the refused pair in the lists, so a caller
  // that wants to keep its own lists must read into separate ones.
  EXPECT_EQ(m2.size(), 1u);
  EXPECT_EQ(x2.size(), 1u);
  fs::remove_all(dir);
}

TEST(SubspaceProjectionTest, ProjectionAndCorrelationMatchNumpy) {
  const fs::path dir = tempDir("subspace_numpy_");
  const char* python = std::getenv("CVAFACE_PYTHON");
  const std::string command = std::string(python ? python : "/usr/bin/python3") + " " + RECOGNITION_TESTS_DIR +
                              "/tools/subspace_reference.py " + dir.string() + " > " + (dir / "out.json").string();
  // Without the output of the script nothing below can be compared, so the test ends here on
  // failure.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const auto ref = nlohmann::json::parse(std::ifstream(dir / "out.json"));
  SubspaceMeans means;
  SubspaceMatrices matrices;
  ASSERT_EQ(readSubspaceData((dir / "subspace.bin").string(), 3, means, matrices), "");
  std::ifstream vectors(dir / "vectors.bin", std::ios::binary);
  BVector<float> v, a, b;
  // The three vectors lie one after another in the file, so the order of the reads matters.
  v.read(vectors);
  a.read(vectors);
  b.read(vectors);
  fs::remove_all(dir);

  // A tiny difference between float and numpy arithmetic can move a value across a whole number,
  // hence the tolerance of one. The sizes are checked first, because the loop indexes both lists.
  auto expectWithinOne = [](const std::vector<int>& ours, const std::vector<int>& theirs, const char* what) {
    ASSERT_EQ(ours.size(), theirs.size()) << what;
    for (size_t i = 0; i < ours.size(); ++i) EXPECT_NEAR(ours[i], theirs[i], 1) << what << " " << i;
  };
  expectWithinOne(ints(projectSegments(v, 0.16f, matrices, means, false, 0)), ref["unpacked"], "x 0.16");
  expectWithinOne(ints(projectSegments(v, 0.0f, matrices, means, false, 6)), ref["unpackedScale0"], "x 0, L 6");
  // Packed: the signed high nibbles, then the signed low nibbles.
  const auto packed = projectSegments(v, 0.5f, matrices, means, true, 12);
  std::vector<int> nibbles;
  // The shift keeps the sign of the high nibble. For the low one, xor 8 and minus 8 extend it: F
  // becomes 7 - 8 = -1, and 7 becomes 15 - 8 = 7.
  for (int i = 0; i < packed.length(); ++i) nibbles.push_back(packed[i] >> 4);
  for (int i = 0; i < packed.length(); ++i) nibbles.push_back(((packed[i] & 0x0F) ^ 8) - 8);
  expectWithinOne(nibbles, ref["packedNibbles"], "packed, L 12");

  EXPECT_NEAR(normalizedCorrelation(a, b), ref["correlation"].get<double>(), 1e-5);
  EXPECT_NEAR(normalizedCorrelation(a, a), 1.0f, 1e-6);
  // The longer vector comes first here and is refused, and the text names both lengths.
  EXPECT_EQ(thrownText([&] { normalizedCorrelation(b, a); }), "Try to correlate a vector of 45 values with one of 41\n");
}
