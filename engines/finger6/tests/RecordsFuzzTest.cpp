// Mutated templates of every readable format through the conversion, match
// and ILO exports, each in a heap buffer of exactly its format's size, so the
// sanitizer build sees any read past it. FINGER6_RECORD_FUZZ_ROUNDS (per
// source format) and FINGER6_FUZZ_SEED widen the run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "Fylgor6T.h"
#include "RecordFixtures.h"
#include "finger6/Converter.h"
#include "finger6/IloRecord.h"

namespace finger6 {
namespace {

long Rounds(long fallback) {
  const char* value = std::getenv("FINGER6_RECORD_FUZZ_ROUNDS");
  return value && *value ? std::strtol(value, nullptr, 10) : fallback;
}
unsigned Seed() {
  const char* value = std::getenv("FINGER6_FUZZ_SEED");
  return value && *value ? unsigned(std::strtoul(value, nullptr, 10)) : 1u;
}

// Bit flips, edge values at length and count fields, truncation, random runs.
void MutateBytes(std::vector<std::uint8_t>& b, std::mt19937& rng, const std::vector<std::size_t>& fields) {
  if (b.empty()) return;
  switch (rng() % 4) {
    case 0:
      for (int i = 0, n = 1 + int(rng() % 8); i < n; ++i) b[rng() % b.size()] ^= std::uint8_t(1u << (rng() % 8));
      break;
    case 1: {
      static const std::uint32_t edges[] = {0, 1, 2, 0x7F, 0x80, 0xFA, 0xFB, 0xFF, 0x100, 0x3FFF, 0xFFFF};
      const std::size_t at = fields[rng() % fields.size()];
      const std::uint32_t v = rng() % 2 ? edges[rng() % 11] : std::uint32_t(rng());
      const bool wide = rng() % 2;
      if (at < b.size()) b[at] = std::uint8_t(wide ? v >> 8 : v);
      if (wide && at + 1 < b.size()) b[at + 1] = std::uint8_t(v);
      break;
    }
    case 2:
      b.resize(rng() % b.size());
      break;
    default: {
      const std::size_t at = rng() % b.size();
      for (std::size_t i = at; i < std::min(b.size(), at + 16); ++i) b[i] = std::uint8_t(rng());
    }
  }
}

// A heap block of exactly `size` bytes holding the bytes, the rest random.
std::unique_ptr<std::uint8_t[]> Exact(const std::vector<std::uint8_t>& bytes, std::size_t size, std::mt19937& rng) {
  auto block = std::make_unique<std::uint8_t[]>(size);
  for (std::size_t i = 0; i < size; ++i) block[i] = i < bytes.size() ? bytes[i] : std::uint8_t(rng());
  return block;
}

std::vector<std::uint8_t> Seeded(int format, std::size_t n, unsigned seed) {
  if (format == 0) {
    std::vector<std::array<int, 4>> minutiae;
    for (const test::Point& p : test::RandomPoints(n, seed)) minutiae.push_back({p.x, p.y, p.bifurcation ? 0 : 1, 2 * p.direction});
    std::vector<std::uint8_t> t = test::NativeTemplate(minutiae, int(seed % 4));
    t.resize(8 + (t[8] | t[9] << 8) + 32 + 16 * n);
    return t;
  }
  const std::vector<std::uint8_t> record = WriteMinutiaRecord(test::RandomRecord(n, seed));
  if (format == 7) return record;
  if (format == 13) {
    std::vector<std::uint8_t> compact(20 + 10 * n, 0);
    compact[18] = std::uint8_t(n);
    for (std::size_t i = 0; i < n; ++i) compact[20 + 10 * i] = std::uint8_t(7 * i), compact[21 + 10 * i] = std::uint8_t(3 * i);
    return compact;
  }
  std::vector<std::uint8_t> out;
  const std::vector<std::uint8_t> buffer = test::InBuffer(record, 7);
  EXPECT_EQ(ConvertTemplateCore(buffer.data(), 7, ConvertInputs{}, format, ConvertOutputs{}, out), 0) << format;
  return out;
}

TEST(Finger6Fuzz, MutatedTemplatesThroughConvertTemplate) {
  std::mt19937 rng(Seed());
  const long rounds = Rounds(1500);
  const std::vector<std::size_t> fields = {0, 1, 2, 3, 4, 8, 9, 10, 11, 12, 18, 19, 20, 24, 26, 27, 28, 29, 39, 40, 41};
  long total = 0;
  for (const int source : {0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 13}) {
    const std::size_t sourceSize = std::size_t(VU6Z_IREDallocateTemplateFmt(nullptr, nullptr, source));
    std::vector<std::vector<std::uint8_t>> seeds;
    for (const std::size_t n : {std::size_t(0), std::size_t(5), std::size_t(60)}) seeds.push_back(Seeded(source, n, unsigned(n) + 3));
    for (long round = 0; round < rounds; ++round, ++total) {
      std::vector<std::uint8_t> t = seeds[std::size_t(round) % seeds.size()];
      MutateBytes(t, rng, fields);
      if (rng() % 3 == 0) MutateBytes(t, rng, fields);
      const auto in = Exact(t, sourceSize, rng);
      const std::int32_t target = std::int32_t(rng() % 14);
      const std::size_t targetSize = std::size_t(std::max(1, VU6Z_IREDallocateTemplateFmt(nullptr, nullptr, target)));
      auto out = std::make_unique<std::uint8_t[]>(targetSize);
      std::int32_t position = std::int32_t(rng() % 12), impression = std::int32_t(rng() % 9);
      std::uint32_t width = rng() % 2000, height = rng() % 2000, recordWidth = 0, recordHeight = 0, size = 0;
      const bool given = rng() % 2;
      const std::int32_t code = VU6Z_IREDconvertTemplate(in.get(), source, given ? &position : nullptr,
                                                         given ? &impression : nullptr, given ? &width : nullptr,
                                                         given ? &height : nullptr, target, 0, 0, &recordWidth,
                                                         &recordHeight, out.get(), &size);
      ASSERT_TRUE(code == 0 || code == -3 || code == -4 || code == -5) << source << " round " << round << " code " << code;
      if (code == 0) {
        ASSERT_LE(size, targetSize) << source << " -> " << target;
      }
      if (source == 0) {
        std::uint32_t fg5c = 0;
        auto record = std::make_unique<std::uint8_t[]>(13020);
        const std::int32_t extracted = VU6Z_IREDextractFG5CTemplate(in.get() + 8, record.get(), &fg5c);
        ASSERT_TRUE(extracted == 0 || extracted == -3);
      }
    }
  }
  std::printf("%ld templates converted\n", total);
}

TEST(Finger6Fuzz, MutatedRecordsThroughTheMatchExports) {
  EngineHandle* h = nullptr;
  ASSERT_EQ(VU6Z_IREDinitSDK(&h), 0);
  std::mt19937 rng(Seed() + 1);
  const long rounds = Rounds(1500);
  const std::vector<std::size_t> fields = {0, 2, 4, 5, 9, 18, 19, 24, 25, 26, 28, 32, 56, 64, 68, 72, 76, 80};
  const std::vector<std::uint8_t> seeds[] = {Seeded(7, 40, 5), Seeded(7, 12, 6), Seeded(7, 2, 7)};
  std::uint32_t scoreA = 0;
  std::int32_t scoreB = 0;
  float score = 0;
  for (long round = 0; round < rounds; ++round) {
    std::vector<std::uint8_t> a = seeds[round % 3], b = seeds[(round + 1) % 3];
    MutateBytes(a, rng, fields);
    MutateBytes(b, rng, fields);
    const auto pa = Exact(a, 13020, rng), pb = Exact(b, 13020, rng);
    const std::int32_t match = VU6Z_IREDmatch(h, pa.get(), 7, pb.get(), 7, &scoreA, &scoreB, &score);
    ASSERT_TRUE(match == 0 || match == -3) << "round " << round << " match " << match;
    if (match == 0) {
      ASSERT_GE(scoreB, 0);
    }
    const std::int32_t load = VU6Z_IREDloadTemplate(h, 7, pa.get());
    ASSERT_TRUE(load == 0 || load == -3) << "round " << round << " load " << load;
    if (load != 0) {
      ASSERT_NE(match, 0) << "round " << round << ": the pair match scored what the loader refuses";
    }
    const std::int32_t ex = VU6Z_IREDmatchEx(h, pb.get(), 7, &scoreA, &scoreB, &score);
    ASSERT_TRUE(ex == 0 || ex == -3);
  }
  VU6Z_IREDcloseSDK(&h);
  std::printf("%ld record pairs matched\n", rounds);
}

TEST(Finger6Fuzz, MutatedIloRecordsThroughDecode) {
  std::mt19937 rng(Seed() + 2);
  const long rounds = Rounds(1500);
  const std::vector<std::size_t> fields = {0, 1, 10, 11, 24, 25, 36, 38, 41, 42, 100, 200, 300};
  std::vector<std::vector<std::uint8_t>> seeds;
  for (const std::size_t n : {std::size_t(0), std::size_t(8), std::size_t(60)}) {
    const MinutiaRecord a = test::RandomRecord(n, unsigned(n) + 9), b = test::RandomRecord(n / 2, unsigned(n) + 10);
    std::vector<std::uint8_t> bir;
    EXPECT_EQ(BuildIloRecord(IloFinger{&a, 50, 1}, IloFinger{&b, 40, 6}, bir), 0);
    seeds.push_back(bir);
  }
  auto recordA = std::make_unique<std::uint8_t[]>(13020), recordB = std::make_unique<std::uint8_t[]>(13020);
  std::uint8_t qa = 0, pa = 0, qb = 0, pb = 0;
  for (long round = 0; round < rounds; ++round) {
    std::vector<std::uint8_t> bir = seeds[std::size_t(round) % seeds.size()];
    MutateBytes(bir, rng, fields);
    // The record's buffer is exactly as long as its total-length field says
    // when that is at most 566, else 566 bytes.
    const std::size_t stated = bir.size() >= 4 ? std::size_t(bir[0] | bir[1] << 8 | bir[2] << 16 | std::uint32_t(bir[3]) << 24) : 0;
    const auto in = Exact(bir, std::clamp<std::size_t>(stated, 4, kIloMaxSize), rng);
    const std::int32_t code = VU6Z_IREDdecodeILOBIR(in.get(), recordA.get(), &qa, &pa, recordB.get(), &qb, &pb);
    ASSERT_TRUE(code == 0 || code == -3) << "round " << round;
    std::uint32_t size = 0;
    auto out = std::make_unique<std::uint8_t[]>(kIloMaxSize);
    const auto ra = Exact(std::vector<std::uint8_t>(bir.begin(), bir.begin() + std::ptrdiff_t(std::min<std::size_t>(bir.size(), 20))), 13020, rng);
    const std::int32_t built = VU6Z_IREDbuildILOBIR(code == 0 ? recordA.get() : ra.get(), qa, pa, recordB.get(), qb, pb, out.get(), &size);
    ASSERT_TRUE(built == 0 || built == -3);
    if (built == 0) {
      ASSERT_LE(size, kIloMaxSize);
    }
  }
  std::printf("%ld ILO records decoded\n", rounds);
}

}  // namespace
}  // namespace finger6
