// The exchange form: MD5 against RFC 1321's vectors, the GUID byte order and
// the tables against Python's uuid and hashlib, round trips through the
// exports, and the first calls from many threads at once.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <latch>
#include <random>
#include <set>
#include <thread>

#include "CodeLayout.h"
#include "ExportTransform.h"
#include "Orlec2007.h"
#include "PythonReference.h"
#include "TestCodes.h"
#include "platform/testsupport.h"

namespace orlec {
namespace {

using platform::testsupport::readFile;
using platform::testsupport::TempDir;
using platform::testsupport::writeFile;

std::string Hex(const Digest& digestA) {
  static const char* digits = "0123456789abcdef";
  std::string text;
  for (uint8_t byte : digestA) {
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

TEST(Md5OfText, MatchesTheRfc1321TestSuite) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& [text, digest] : vectors) EXPECT_EQ(Hex(Md5OfText(text)), digest) << '"' << text << '"';
}

TEST(GuidByteOrder, MatchesPythonUuidBytesLe) {
  if (!testing::HavePythonReference()) GTEST_SKIP() << "/usr/bin/python3 with numpy is missing";
  std::mt19937 random(21);
  std::vector<Digest> digests(64);
  std::string input;
  for (Digest& digest : digests) {
    for (uint8_t& byte : digest) byte = uint8_t(random());
    input.append(reinterpret_cast<const char*>(digest.data()), digest.size());
  }
  TempDir dir;
  writeFile(dir.path("in"), input);
  ASSERT_EQ(testing::RunPythonReference("transform_reference.py", {"guid", dir.path("in"), dir.path("out")}), 0);
  const std::string reference = readFile(dir.path("out"));
  ASSERT_EQ(reference.size(), input.size());
  for (size_t i = 0; i < digests.size(); ++i) {
    const Digest ours = GuidByteOrder(digests[i]);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ours.data()), 16), reference.substr(16 * i, 16)) << i;
  }
}

TEST(TransformTables, PermutationCoversAllBytesForEveryAllowedMultiplierAndIncrement) {
  for (int m = 0; m < 64; ++m) {
    for (int v = 1; v < 256; v += 2) {
      const auto table = BuildPermutation(uint8_t(m * 37), uint8_t(4 * m + 1), uint8_t(v));
      ASSERT_EQ(std::set<int>(table.begin(), table.end()).size(), 256u)
          << "multiplier " << 4 * m + 1 << " increment " << v;
    }
  }
  // The bit fields of seed word A give only such multipliers and increments.
  std::mt19937 random(22);
  for (int i = 0; i < 1000; ++i) {
    const uint32_t a = random();
    EXPECT_EQ(PermutationMultiplier(a) % 4, 1);
    EXPECT_EQ(PermutationIncrement(a) % 2, 1);
  }
}

TEST(TransformTables, KeystreamOfFixedRegisters) {
  EXPECT_EQ(BuildKeystream(0, 0x5B), (std::array<uint8_t, 256>{}));
  // All ones stays all ones without feedback: every step yields 1.
  const auto ones = BuildKeystream(0xFFFFFFFFu, 0);
  EXPECT_EQ(ones, ([] {
              std::array<uint8_t, 256> all;
              all.fill(0xFF);
              return all;
            })());
  // 0x80000000 with feedback 1: step 1 yields 1 and leaves 0x3, then 30 zero steps, then 1, 1.
  const auto single = BuildKeystream(0x80000000u, 1);
  EXPECT_EQ(single[0], 0x01);
  EXPECT_EQ(single[3], 0x80);
  EXPECT_EQ(single[4] & 1, 1);
}

TEST(TransformTables, SeedWordGroupsEndAtAZeroByte) {
  // Texts whose reordered digest holds a zero byte inside a group.
  int checked = 0;
  for (int i = 0; checked < 3 && i < 100000; ++i) {
    const std::string text = "seed" + std::to_string(i);
    const Digest ordered = GuidByteOrder(Md5OfText(text));
    int zeroAt = -1;
    for (int b = 0; b < 3; ++b)
      if (ordered[size_t(b)] == 0) {
        zeroAt = b;
        break;
      }
    if (zeroAt < 0) continue;
    uint32_t expectedA = 0;
    for (int b = 0; b < zeroAt; ++b) expectedA |= uint32_t(ordered[size_t(b)]) << (8 * b);
    EXPECT_EQ(DeriveTransformSeed(text).a, expectedA) << text;
    ++checked;
  }
  EXPECT_EQ(checked, 3);
}

HalvekIrisCode Record(std::vector<uint8_t>& bytesA) {
  HalvekIrisCode record{};
  record.code = bytesA.data();
  record.length = int32_t(bytesA.size());
  return record;
}

TEST(ExportForm, AZeroCodeExportsToThePythonReferencesKeystream) {
  if (!testing::HavePythonReference()) GTEST_SKIP() << "/usr/bin/python3 with numpy is missing";
  TempDir dir;
  ASSERT_EQ(testing::RunPythonReference("transform_reference.py",
                                        {"tables", ORLEC_TRANSFORM_SEED_FILE_PATH, dir.path("tables")}),
            0);
  const std::string reference = readFile(dir.path("tables"));
  ASSERT_EQ(reference.size(), 1024u);
  const TransformTables& tables = SharedTransformTables();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(tables.permutation.data()), 256), reference.substr(0, 256));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(tables.keystream.data()), 256), reference.substr(256, 256));

  std::vector<uint8_t> zero(kHalfBytes, 0), exported(kHalfBytes, 0x11);
  HalvekIrisCode source = Record(zero), destination = Record(exported);
  ASSERT_EQ(HalvekDLLExportTransformedCode(&source, &destination), 0);
  EXPECT_EQ(std::string(exported.begin(), exported.end()), reference.substr(512, 512));
}

TEST(ExportForm, ImportRestoresAndSecondHalvesAreKept) {
  std::mt19937 random(23);
  for (int length : {kHalfBytes, kFullBytes}) {
    for (int round = 0; round < 10; ++round) {
      auto original = testing::RandomCode(random, length);
      std::vector<uint8_t> exported(static_cast<size_t>(length)), imported(static_cast<size_t>(length));
      HalvekIrisCode source = Record(original), middle = Record(exported), back = Record(imported);
      ASSERT_EQ(HalvekDLLExportTransformedCode(&source, &middle), 0);
      EXPECT_NE(exported, original);
      if (length == kFullBytes) {
        EXPECT_TRUE(std::equal(original.begin() + 512, original.end(), exported.begin() + 512));
      }
      ASSERT_EQ(HalvekDLLImportTransformedCode(&middle, &back), 0);
      EXPECT_EQ(imported, original);
      // The mask block is only permuted.
      std::multiset<uint8_t> maskBefore(original.begin() + 256, original.begin() + 512);
      std::multiset<uint8_t> maskAfter(exported.begin() + 256, exported.begin() + 512);
      EXPECT_EQ(maskBefore, maskAfter);
    }
  }
}

TEST(ExportForm, RefusesMismatchedAndUnsupportedLengths) {
  std::vector<uint8_t> a(1024, 1), b(1024, 2);
  struct Case {
    int sourceLength;
    int destinationLength;
    int32_t result;
  };
  for (const Case& c : {Case{512, 1024, -2}, Case{1024, 512, -2}, Case{256, 256, 8}, Case{0, 0, 8}, Case{2048, 2048, 8},
                        Case{-512, -512, 8}, Case{512, 700, 8}}) {
    HalvekIrisCode source{}, destination{};
    source.code = a.data();
    source.length = c.sourceLength;
    destination.code = b.data();
    destination.length = c.destinationLength;
    EXPECT_EQ(HalvekDLLExportTransformedCode(&source, &destination), c.result);
    EXPECT_EQ(HalvekDLLImportTransformedCode(&source, &destination), c.result);
    EXPECT_EQ(b, std::vector<uint8_t>(1024, 2));
  }
  HalvekIrisCode valid = Record(a);
  EXPECT_EQ(HalvekDLLExportTransformedCode(nullptr, &valid), HALVEK_INVALID_ARGUMENT);
  EXPECT_EQ(HalvekDLLImportTransformedCode(&valid, nullptr), HALVEK_INVALID_ARGUMENT);
  HalvekIrisCode noBytes{};
  noBytes.length = 1024;
  EXPECT_EQ(HalvekDLLExportTransformedCode(&valid, &noBytes), HALVEK_INVALID_ARGUMENT);
}

// A private copy of the library, so its tables are not built yet.
TEST(ExportForm, EightSimultaneousFirstCallsAgree) {
  TempDir dir;
  const std::string copy = dir.path("libOrlec2007copy.so");
  std::filesystem::copy_file(ORLEC_LIBRARY_PATH, copy);
  void* library = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  using Export = int32_t (*)(const HalvekIrisCode*, HalvekIrisCode*);
  auto exportCode = reinterpret_cast<Export>(dlsym(library, "HalvekDLLExportTransformedCode"));
  ASSERT_NE(exportCode, nullptr);

  std::mt19937 random(24);
  auto original = testing::RandomCode(random, kFullBytes);
  std::vector<uint8_t> expected(kFullBytes);
  HalvekIrisCode source = Record(original), reference = Record(expected);
  ASSERT_EQ(HalvekDLLExportTransformedCode(&source, &reference), 0);

  constexpr int kThreads = 8;
  std::vector<std::vector<uint8_t>> results(kThreads, std::vector<uint8_t>(kFullBytes));
  std::vector<int32_t> codes(kThreads, -99);
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      HalvekIrisCode destination = Record(results[size_t(t)]);
      start.arrive_and_wait();
      codes[size_t(t)] = exportCode(&source, &destination);
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(codes[size_t(t)], 0);
    EXPECT_EQ(results[size_t(t)], expected) << "thread " << t;
  }
  dlclose(library);
}

}  // namespace
}  // namespace orlec
