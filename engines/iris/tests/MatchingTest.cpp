// Matching: every kernel and both drivers against the numpy reference on
// seeded codes with planted rotated mates, golden values, the edge cases of
// the kernels, the refusals, the word accumulator and one probe on many threads.
#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <thread>

#include "CodeLayout.h"
#include "IrisProbe.h"
#include "MatchKernels.h"
#include "Orlec2007.h"
#include "PythonReference.h"
#include "TestCodes.h"
#include "platform/testsupport.h"

namespace orlec {
namespace {

using platform::testsupport::readFile;
using platform::testsupport::TempDir;
using platform::testsupport::writeFile;
using testing::Mate;
using testing::RandomCode;

// A loaded probe, destroyed with the object.
class LoadedProbe {
public:
  explicit LoadedProbe(std::vector<uint8_t> codeA) : codeM(std::move(codeA)) {
    HalvekIrisCode record{};
    record.code = codeM.data();
    record.length = int32_t(codeM.size());
    resultM = HalvekDLLRecogLoadIrisProbe(&record, &probeM);
  }
  ~LoadedProbe() { HalvekDLLRecogDestroyIrisProbe(&probeM); }
  LoadedProbe(const LoadedProbe&) = delete;
  LoadedProbe& operator=(const LoadedProbe&) = delete;
  const HalvekIrisProbe* get() const { return &probeM; }
  HalvekIrisProbe* get() { return &probeM; }
  int32_t loadResult() const { return resultM; }

private:
  std::vector<uint8_t> codeM;
  HalvekIrisProbe probeM{};
  int32_t resultM;
};

struct Request {
  int32_t driver;  // 0: plain-order gallery, 1: matcher-order gallery
  int32_t mode;
  int32_t centre;
  int32_t radius;
};

// The gallery as the matcher-order driver takes it: each half rearranged.
std::vector<uint8_t> Rearranged(const std::vector<uint8_t>& plainA) {
  std::vector<uint8_t> out(plainA.size());
  for (size_t half = 0; half < plainA.size(); half += kHalfBytes) RearrangeIriscode(&plainA[half], &out[half]);
  return out;
}

HalvekMatchResult CompareCodes(const HalvekIrisProbe* probeA, const std::vector<uint8_t>& plainGalleryA,
                          const Request& requestA, int32_t* resultCodeA = nullptr) {
  std::vector<uint8_t> gallery = requestA.driver == 0 ? plainGalleryA : Rearranged(plainGalleryA);
  HalvekMatchRequest request{gallery.data(),  int32_t(gallery.size()), 1,
                             requestA.centre, requestA.radius,         requestA.mode};
  HalvekMatchResult result{};
  const int32_t code = requestA.driver == 0 ? HalvekDLLRecogIriscode(probeA, &request, &result)
                                            : HalvekDLLRecogRearrangedIriscode(probeA, &request, &result);
  if (resultCodeA != nullptr) *resultCodeA = code;
  return result;
}

struct Pair {
  std::vector<uint8_t> probe;
  std::vector<uint8_t> gallery;
};

std::vector<Pair> SeededPairs() {
  std::mt19937 random(2022);
  std::vector<Pair> pairs;
  const int shifts[] = {0, 3, -4, 7, -10, 12, 1, -1, 5, -6, 20, -20};
  for (int i = 0; i < 24; ++i) {
    const int probeLength = i % 2 == 0 ? kHalfBytes : kFullBytes;
    const int galleryLength = (i / 2) % 2 == 0 ? kFullBytes : kHalfBytes;
    auto probe = RandomCode(random, kFullBytes);
    std::vector<uint8_t> gallery;
    if (i % 6 == 5) {
      gallery = RandomCode(random, kFullBytes);  // unrelated
    } else {
      gallery = Mate(random, probe, shifts[i % 12], 0.05 + 0.02 * (i % 4));
      if (i % 4 == 3) {
        // A half-unit rotation: the mate's halves come from the probe's other half.
        std::vector<uint8_t> swapped(gallery.begin() + 512, gallery.end());
        swapped.insert(swapped.end(), gallery.begin(), gallery.begin() + 512);
        gallery = swapped;
      }
    }
    probe.resize(size_t(probeLength));
    gallery.resize(size_t(galleryLength));
    pairs.push_back({probe, gallery});
  }
  // Codes whose units all hold one value match at every rotation alike: the
  // kernels' tie rules decide.
  for (int i = 0; i < 6; ++i) {
    auto probe = RandomCode(random, kFullBytes, 0.3);
    const uint8_t low = uint8_t(random()), high = uint8_t(random());
    for (int half = 0; half < kFullBytes; half += kHalfBytes)
      for (int unit = 0; unit < kCodeUnits; ++unit) {
        probe[size_t(half + 2 * unit)] = low;
        probe[size_t(half + 2 * unit + 1)] = high;
      }
    auto gallery = i % 2 ? Mate(random, probe, i, 0.0) : RandomCode(random, kFullBytes, 0.3);
    if (i % 2 == 0) std::copy_n(probe.begin(), 256, gallery.begin());
    probe.resize(size_t(i < 3 ? kHalfBytes : kFullBytes));
    pairs.push_back({probe, gallery});
  }
  return pairs;
}

std::vector<Request> AllRequests() {
  std::vector<Request> requests;
  for (int driver : {0, 1})
    for (int mode : {8, 4, 2, 0, 5})
      for (int radius : {0, 3, 10, 15})
        for (int centre : {0, 5, -5, 20}) requests.push_back({driver, mode, centre, radius});
  return requests;
}

TEST(MatchingReference, EveryModeAndDriverGivesThePythonReferencesBits) {
  if (!testing::HavePythonReference()) GTEST_SKIP() << "/usr/bin/python3 with numpy is missing";
  const auto pairs = SeededPairs();
  const auto requests = AllRequests();
  testing::ByteWriter cases;
  cases.put<int32_t>(int32_t(pairs.size()));
  for (const Pair& pair : pairs) {
    for (const auto* code : {&pair.probe, &pair.gallery}) {
      std::vector<uint8_t> padded = *code;
      padded.resize(kFullBytes);
      cases.put<int32_t>(int32_t(code->size()));
      cases.putBytes(padded.data(), padded.size());
    }
    cases.put<int32_t>(int32_t(requests.size()));
    for (const Request& r : requests) {
      cases.put(r.driver);
      cases.put(r.mode);
      cases.put(r.centre);
      cases.put(r.radius);
    }
  }
  TempDir dir;
  writeFile(dir.path("cases"), cases.data());
  ASSERT_EQ(testing::RunPythonReference("iris_code_reference.py", {"match", dir.path("cases"), dir.path("results")}),
            0);
  testing::ByteReader reference(readFile(dir.path("results")));
  ASSERT_EQ(reference.size(), pairs.size() * requests.size() * 16);

  int mates = 0;
  for (size_t p = 0; p < pairs.size(); ++p) {
    LoadedProbe probe(pairs[p].probe);
    ASSERT_EQ(probe.loadResult(), 0);
    for (const Request& r : requests) {
      const HalvekMatchResult ours = CompareCodes(probe.get(), pairs[p].gallery, r);
      const auto n = reference.get<int32_t>();
      const auto d = reference.get<int32_t>();
      const auto rotation = reference.get<float>();
      const auto similarity = reference.get<float>();
      const std::string where = "pair " + std::to_string(p) + " driver " + std::to_string(r.driver) + " mode " +
                                std::to_string(r.mode) + " centre " + std::to_string(r.centre) + " radius " +
                                std::to_string(r.radius);
      ASSERT_EQ(ours.comparedBits, n) << where;
      ASSERT_EQ(ours.differingBits, d) << where;
      ASSERT_EQ(std::bit_cast<uint32_t>(ours.score), std::bit_cast<uint32_t>(similarity))
          << where << ": " << ours.score << " vs " << similarity;
      ASSERT_EQ(std::bit_cast<uint32_t>(ours.rotation), std::bit_cast<uint32_t>(rotation)) << where;
      if (r.radius == 10 && r.centre == 0 && ours.score > 0.9f) ++mates;
    }
  }
  // The planted mates are found (those within ten units of rotation).
  EXPECT_GT(mates, 50);
}

std::vector<uint8_t> FullMaskCode(std::mt19937& randomA, int lengthA) {
  auto code = RandomCode(randomA, lengthA, 0.0);
  return code;
}

TEST(MatchingGolden, IdenticalFullMaskCodesScore1_6697917Exhaustively) {
  std::mt19937 random(31);
  const auto code = FullMaskCode(random, kHalfBytes);
  LoadedProbe probe(code);
  for (int driver : {0, 1}) {
    const HalvekMatchResult result = CompareCodes(probe.get(), code, {driver, 0, 0, 3});
    EXPECT_EQ(result.comparedBits, 2048);
    EXPECT_EQ(result.differingBits, 0);
    EXPECT_FLOAT_EQ(result.score, 1.6697917f);
    EXPECT_EQ(result.rotation, 0.0f);
  }
}

TEST(MatchingEdges, ZeroMaskGalleryComparesNothingInEveryMode) {
  std::mt19937 random(32);
  LoadedProbe probe(RandomCode(random, kFullBytes));
  for (int length : {kHalfBytes, kFullBytes}) {
    auto gallery = RandomCode(random, length);
    for (int half = 0; half < length; half += kHalfBytes) std::fill_n(gallery.begin() + half + 256, 256, 0);
    for (int driver : {0, 1})
      for (int mode : {8, 4, 2, 0, -1}) {
        const HalvekMatchResult result = CompareCodes(probe.get(), gallery, {driver, mode, 0, 10});
        EXPECT_EQ(result.comparedBits, 0) << mode;
        EXPECT_EQ(result.differingBits, 0);
        EXPECT_EQ(result.score, 0.0f);
        EXPECT_EQ(result.rotation, 0.0f);
      }
  }
}

// Flips the given number of bits at the start of each listed 64-bit stretch of
// the matcher-order code block.
std::vector<uint8_t> FlippedInMatcherOrder(const std::vector<uint8_t>& plainA,
                                           std::vector<std::pair<int, int>> flipsA) {
  std::vector<uint8_t> matcher = Rearranged(plainA);
  for (const auto& [firstBit, count] : flipsA)
    for (int bit = firstBit; bit < firstBit + count; ++bit) matcher[size_t(bit / 8)] ^= uint8_t(1u << (bit % 8));
  std::vector<uint8_t> plain(kHalfBytes);
  UnrearrangeIriscode(matcher.data(), plain.data());
  return plain;
}

TEST(MatchingEdges, CheckpointThresholdsOfTheFastModes) {
  std::mt19937 random(33);
  const auto probeCode = FullMaskCode(random, kHalfBytes);
  LoadedProbe probe(probeCode);
  struct Case {
    std::vector<std::pair<int, int>> flips;  // (first bit, count) in the screened words
    bool passes8;
    bool passes4;
    bool passes2;
  };
  const Case cases[] = {
      {{{0, 25}}, true, true, true},            // 25 x 128 < 64 x 52
      {{{0, 26}}, false, true, true},           // 26 x 128 = 64 x 52
      {{{0, 27}}, false, true, true},           // 27 of 64: mode 8 drops it at its first checkpoint
      {{{0, 20}, {64, 27}}, true, true, true},  // 47 of 128 < 48
      {{{0, 20}, {64, 28}}, false, false, true},
      {{{0, 60}, {64, 60}, {128, 60}, {192, 60}, {256, 47}}, false, false, true},  // 287 of 768
      {{{0, 60}, {64, 60}, {128, 60}, {192, 60}, {256, 48}}, false, false, false},
  };
  for (const Case& c : cases) {
    const auto gallery = FlippedInMatcherOrder(probeCode, c.flips);
    int flipped = 0;
    for (const auto& flip : c.flips) flipped += flip.second;
    for (const auto& [mode, passes] : {std::pair{8, c.passes8}, std::pair{4, c.passes4}, std::pair{2, c.passes2}}) {
      const HalvekMatchResult result = CompareCodes(probe.get(), gallery, {1, mode, 0, 0});
      EXPECT_EQ(result.comparedBits, passes ? 2048 : 0) << "mode " << mode << ", " << flipped << " flipped";
      EXPECT_EQ(result.differingBits, passes ? flipped : 0) << "mode " << mode;
    }
  }
}

TEST(MatchingEdges, WindowLimitsOfTheKernels) {
  std::mt19937 random(34);
  const auto code = FullMaskCode(random, kHalfBytes);
  LoadedProbe probe(code);
  // A centre of 20 reaches only slot 20 (the probe rotated by -10 units), which a
  // gallery rotated by -10 matches exactly: the fast kernel reports slot 20.
  std::vector<uint8_t> rotated(kHalfBytes);
  RotateHalf(code.data(), -10, rotated.data());
  const std::vector<uint8_t> matcher = Rearranged(rotated);
  const KernelOutput fast = MatchIriscodeFast(8, probe.get()->rearranged, matcher.data(), 20, 3);
  EXPECT_EQ(fast.rotation, 10 * 360.0f / 128.0f);
  EXPECT_EQ(fast.differing, 0);
  // The exhaustive kernel examines position 19 only (slot 20 is its m = -2 candidate).
  const KernelOutput exhaustive = MatchIriscodeExhaustive(probe.get()->plain, rotated.data(), 20, 3);
  EXPECT_EQ(exhaustive.differing, 0);
  EXPECT_EQ(exhaustive.compared, 2048);
  // Radius 0 at centre 0 examines only the unrotated copy and its half-unit neighbours.
  EXPECT_EQ(MatchIriscodeExhaustive(probe.get()->plain, rotated.data(), 0, 0).compared > 0, true);
  EXPECT_GT(MatchIriscodeExhaustive(probe.get()->plain, rotated.data(), 0, 0).score, 0.3f);
  // Radius 15 searches as 10 but, pooled over two halves, normalises as 30.
  const auto full = FullMaskCode(random, kFullBytes);
  LoadedProbe fullProbe(full);
  const HalvekMatchResult ten = CompareCodes(fullProbe.get(), full, {0, 0, 0, 10});
  const HalvekMatchResult fifteen = CompareCodes(fullProbe.get(), full, {0, 0, 0, 15});
  EXPECT_EQ(ten.comparedBits, fifteen.comparedBits);
  EXPECT_EQ(ten.differingBits, fifteen.differingBits);
  EXPECT_GT(fifteen.score, ten.score);
}

TEST(ProbeAndRequestRefusals, BadLengthsNullsAndDestroyedProbesGiveEight) {
  std::mt19937 random(35);
  LoadedProbe probe(RandomCode(random, kHalfBytes));
  auto gallery = RandomCode(random, kFullBytes);
  for (int length : {0, 1, 511, 513, 1023, 1025, 2048, -512}) {
    for (int driver : {0, 1}) {
      HalvekMatchRequest request{gallery.data(), length, 1, 0, 3, 0};
      HalvekMatchResult result{7, 99, 99, 9.0f, 0.5f};
      const int32_t code = driver == 0 ? HalvekDLLRecogIriscode(probe.get(), &request, &result)
                                       : HalvekDLLRecogRearrangedIriscode(probe.get(), &request, &result);
      EXPECT_EQ(code, HALVEK_INVALID_ARGUMENT) << length;
      EXPECT_EQ(result.comparedBits, 0);
      EXPECT_EQ(result.differingBits, 0);
      EXPECT_EQ(result.score, 0.0f);
    }
  }
  HalvekMatchRequest request{gallery.data(), kFullBytes, 1, 0, 3, 0};
  HalvekMatchRequest noCode{nullptr, kFullBytes, 1, 0, 3, 0};
  HalvekMatchResult result{};
  EXPECT_EQ(HalvekDLLRecogIriscode(nullptr, &request, &result), HALVEK_INVALID_ARGUMENT);
  EXPECT_EQ(HalvekDLLRecogIriscode(probe.get(), nullptr, &result), HALVEK_INVALID_ARGUMENT);
  EXPECT_EQ(HalvekDLLRecogIriscode(probe.get(), &request, nullptr), HALVEK_INVALID_ARGUMENT);
  EXPECT_EQ(HalvekDLLRecogRearrangedIriscode(probe.get(), &noCode, &result), HALVEK_INVALID_ARGUMENT);

  // Probe loading: lengths, null code, null record.
  std::vector<uint8_t> bytes(1024);
  for (int length : {0, 100, 511, 1000, 2048}) {
    HalvekIrisCode record{};
    record.code = bytes.data();
    record.length = length;
    HalvekIrisProbe fresh{};
    EXPECT_EQ(HalvekDLLRecogLoadIrisProbe(&record, &fresh), HALVEK_INVALID_ARGUMENT) << length;
    EXPECT_EQ(fresh.plain, nullptr);
  }
  HalvekIrisCode noBytes{};
  noBytes.length = 512;
  HalvekIrisProbe fresh{};
  EXPECT_EQ(HalvekDLLRecogLoadIrisProbe(&noBytes, &fresh), HALVEK_INVALID_ARGUMENT);
  EXPECT_EQ(HalvekDLLRecogLoadIrisProbe(nullptr, &fresh), HALVEK_INVALID_ARGUMENT);
  noBytes.code = bytes.data();
  EXPECT_EQ(HalvekDLLRecogLoadIrisProbe(&noBytes, nullptr), HALVEK_INVALID_ARGUMENT);
  EXPECT_EQ(HalvekDLLRecogDestroyIrisProbe(nullptr), HALVEK_INVALID_ARGUMENT);

  // Destroyed probes: destroying again does nothing, matching is refused.
  ASSERT_EQ(HalvekDLLRecogDestroyIrisProbe(probe.get()), 0);
  EXPECT_EQ(probe.get()->plain, nullptr);
  EXPECT_EQ(probe.get()->rearranged, nullptr);
  EXPECT_EQ(HalvekDLLRecogDestroyIrisProbe(probe.get()), 0);
  EXPECT_EQ(HalvekDLLRecogIriscode(probe.get(), &request, &result), HALVEK_INVALID_ARGUMENT);
  EXPECT_EQ(result.score, 0.0f);
}

int failAfter = 0;
void* FailingAllocator(size_t bytesA) { return failAfter-- > 0 ? AllocateProbeBuffer(bytesA) : nullptr; }

TEST(ProbeAndRequestRefusals, FailedAllocationGivesThirteenAndLeavesTheRecord) {
  std::vector<uint8_t> bytes(512, 3);
  HalvekIrisCode record{};
  record.code = bytes.data();
  record.length = 512;
  for (int succeeding : {0, 1}) {
    failAfter = succeeding;
    HalvekIrisProbe probe{};
    EXPECT_EQ(LoadIrisProbe(record, probe, FailingAllocator), HALVEK_NO_MEMORY);
    EXPECT_EQ(probe.plain, nullptr);
    EXPECT_EQ(probe.rearranged, nullptr);
  }
}

TEST(ProbeLayout, SlotsHoldRotatedCopiesInBothOrders) {
  std::mt19937 random(36);
  auto code = RandomCode(random, kFullBytes);
  LoadedProbe probe(code);
  const HalvekIrisProbe* p = probe.get();
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p->plain) % 16, 0u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(p->rearranged) % 16, 0u);
  for (int slot = 0; slot < kProbeSlots; ++slot) {
    for (int half = 0; half < 2; ++half) {
      std::vector<uint8_t> expected(kHalfBytes), matcher(kHalfBytes);
      RotateHalf(code.data() + half * kHalfBytes, 10 - slot, expected.data());
      ASSERT_TRUE(std::equal(expected.begin(), expected.end(), ProbeHalf(p->plain, slot, half)));
      RearrangeIriscode(expected.data(), matcher.data());
      ASSERT_TRUE(std::equal(matcher.begin(), matcher.end(), ProbeHalf(p->rearranged, slot, half)));
    }
  }
  // Unit 0 of slot 0 (rotated by +10) sits at position 10.
  EXPECT_EQ(ProbeHalf(p->plain, 0, 0)[20], code[0]);
}

TEST(MatchAndAccumBits64, EqualsPythonBitCountSumsAndCarriesPastTwoToThe32) {
  std::mt19937 random(37);
  constexpr uint64_t kStart = 0xFFFFFFFFull - 5000;
  constexpr int kPairs = 40;
  testing::ByteWriter input;
  input.put<uint64_t>(kStart);
  input.put<int32_t>(kPairs);
  uint64_t compared = kStart, differing = kStart;
  for (int i = 0; i < kPairs; ++i) {
    const auto a = RandomCode(random, kHalfBytes, 0.3);
    const auto b = i % 5 == 0 ? a : RandomCode(random, kHalfBytes, 0.3);
    input.putBytes(a.data(), a.size());
    input.putBytes(b.data(), b.size());
    const uint64_t differingBefore = differing;
    for (int w = 0; w < 256; w += 8) ASSERT_EQ(HalvekDLLMatchAndAccumBits64(&a[w], &b[w], &compared, &differing), 0);
    if (i % 5 == 0) {
      EXPECT_EQ(differing, differingBefore) << "identical codes differ nowhere";
    }
  }
  EXPECT_GT(compared, 0xFFFFFFFFull);
  EXPECT_EQ(HalvekDLLMatchAndAccumBits64(nullptr, nullptr, &compared, &differing), HALVEK_INVALID_ARGUMENT);
  if (!testing::HavePythonReference()) GTEST_SKIP() << "/usr/bin/python3 with numpy is missing";
  TempDir dir;
  writeFile(dir.path("pairs"), input.data());
  ASSERT_EQ(testing::RunPythonReference("iris_code_reference.py", {"accumulate", dir.path("pairs"), dir.path("out")}),
            0);
  testing::ByteReader reference(readFile(dir.path("out")));
  EXPECT_EQ(compared, reference.get<uint64_t>());
  EXPECT_EQ(differing, reference.get<uint64_t>());
}

TEST(MatchingThreads, EightThreadsOnOneProbeGetTheSingleThreadResults) {
  std::mt19937 random(38);
  const auto probeCode = RandomCode(random, kFullBytes);
  LoadedProbe probe(probeCode);
  std::vector<std::vector<uint8_t>> gallery;
  for (int i = 0; i < 16; ++i)
    gallery.push_back(i % 2 ? Mate(random, probeCode, i - 8, 0.1) : RandomCode(random, 1024));
  const std::vector<Request> requests = {{0, 0, 0, 10}, {1, 8, 0, 10}, {0, 4, 2, 5}, {1, 2, -3, 10}, {1, 0, 0, 3}};
  auto runAll = [&] {
    std::vector<HalvekMatchResult> results;
    for (const auto& code : gallery)
      for (const Request& r : requests) results.push_back(CompareCodes(probe.get(), code, r));
    return results;
  };
  const auto expected = runAll();
  std::vector<std::vector<HalvekMatchResult>> perThread(8);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) threads.emplace_back([&, t] { perThread[size_t(t)] = runAll(); });
  for (auto& thread : threads) thread.join();
  for (const auto& results : perThread) {
    ASSERT_EQ(results.size(), expected.size());
    for (size_t i = 0; i < results.size(); ++i) {
      EXPECT_EQ(results[i].comparedBits, expected[i].comparedBits);
      EXPECT_EQ(results[i].differingBits, expected[i].differingBits);
      EXPECT_EQ(std::bit_cast<uint32_t>(results[i].score), std::bit_cast<uint32_t>(expected[i].score));
    }
  }
}

}  // namespace
}  // namespace orlec
