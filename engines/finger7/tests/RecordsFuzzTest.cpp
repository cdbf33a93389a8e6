// Bounded hostile input for the record readers (run it under the address and
// undefined-behaviour sanitizers): mutated ISO, ANSI, card, format-header,
// FG5, type-7 and ILO records, each in a buffer of exactly its size, converted
// to type 7 and read by the information exports; only the documented codes.
// FINGER7_FUZZ_ROUNDS, FINGER7_FUZZ_SECONDS and FINGER7_FUZZ_SEED widen a run.
#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <vector>

#include "RecordSets.h"
#include "RqM.h"
#include "TemplateFactory.h"
#include "finger7/CardRecords.h"
#include "finger7/TemplateConversion.h"

namespace {

using namespace finger7;

// Damages well-formed records and checks that the readers answer with an expected code. Each test
// builds a list of seed records, then repeatedly picks one, lets MutateRecord damage a copy and
// hands it over under its own type or a random one. The first test goes through the C++ decoders
// and the information calls, the second through the exported conversion. A round limit and a time
// limit bound both loops. FuzzSetting reads these numbers from the environment, where text that is
// not a number counts as 0.
long FuzzSetting(const char* name, long fallback) {
  const char* text = std::getenv(name);
  return text ? std::atol(text) : fallback;
}

// Takes the record by value, so the seed stays intact for later rounds. One of five kinds of
// damage is chosen; an empty record is returned at once because the modulo by its size would
// divide by zero.
std::vector<std::uint8_t> MutateRecord(std::mt19937& rng, std::vector<std::uint8_t> in) {
  if (in.empty()) return in;
  switch (rng() % 5) {
    case 0:
      // One to four single-bit flips; two may hit the same bit and cancel out.
      for (int k = 1 + int(rng() % 4); k > 0; --k) in[rng() % in.size()] ^= std::uint8_t(1u << (rng() % 8));
      break;
    case 1:
      // The new size is below the old one, down to 0, so this case always truncates.
      in.resize(rng() % in.size());
      break;
    case 2: {  // header, count and length bytes of the record forms
      const std::size_t fields[] = {0, 2, 3, 8, 9, 10, 11, 12, 13, 14, 18, 19, 20, 21, 22, 24, 27, 29, 36, 41};
      const std::uint8_t values[] = {0, 1, 2, 0x7F, 0x80, 0x81, 0x82, 0xFF};
      const std::size_t at = fields[rng() % std::size(fields)];
      // An offset past the end of a short record is skipped, which leaves that record unchanged.
      if (at < in.size()) in[at] = values[rng() % std::size(values)];
      break;
    }
    case 3:
      // Overwrites a run of 1 to 16 bytes, cut short at the end of the record.
      for (std::size_t at = rng() % in.size(), n = 1 + rng() % 16; n > 0 && at < in.size(); --n, ++at)
        in[at] = std::uint8_t(rng());
      break;
    default:
      for (int n = 1 + int(rng() % 8); n > 0; --n) in.push_back(std::uint8_t(rng()));
  }
  return in;
}

TEST(Finger7RecordsFuzz, ReadersGiveOnlyTheirCodes) {
  const long rounds = FuzzSetting("FINGER7_FUZZ_ROUNDS", 200000);
  const long seconds = FuzzSetting("FINGER7_FUZZ_SECONDS", 20);
  // The same seed replays the same choices only while the seed list is the same, since its size is
  // the modulus when a record is picked. Optional sample files change that size.
  std::mt19937 rng(unsigned(FuzzSetting("FINGER7_FUZZ_SEED", 71)));

  struct Seed {
    int type;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Seed> seeds;
  const auto set = WriteMinutiaSet(testing_sets::SpiralSet(20, 120, 120, 2));
  for (int type : {1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 15, 16}) {
    std::vector<std::uint8_t> out;
    TemplateFields used;
    // Every listed type must be writable from this set, otherwise its reader would go without a
    // well-formed starting record.
    ASSERT_EQ(ConvertTemplate(set, 7, {}, type, used, out), 0) << type;
    seeds.push_back({type, out});
  }
  std::vector<std::uint8_t> ilo;
  const MinutiaSet a = testing_sets::SpiralSet(9);
  BuildILORecord({&a, 60, 1}, {&a, 70, 2}, ilo);
  // Type -1 marks the ILO record, which the loop sends to its own decoder instead of
  // ConvertTemplate.
  seeds.push_back({-1, ilo});
  // A separate generator with its own constant seed keeps the engine template the same when
  // FINGER7_FUZZ_SEED changes.
  std::mt19937 contentRng(3);
  auto engine = finger7_testing::BuildEnvelope(finger7_testing::RandomContent(contentRng, 3, 20));
  AppendFG63Trailer(engine, 400, 400, 500);
  seeds.push_back({0, engine});
  for (const char* name : {"fmr.ansi2004", "fmr.iso2005"}) {
    const auto path = testing_sets::SampleFolder() / name;
    // The fifth character tells the samples apart: 'a' in "fmr.ansi2004" gives type 3, 'i' in
    // "fmr.iso2005" gives type 10.
    if (std::filesystem::exists(path)) seeds.push_back({name[4] == 'a' ? 3 : 10, testing_sets::ReadSample(path)});
  }

  const auto start = std::chrono::steady_clock::now();
  long done = 0;
  for (; done < rounds; ++done) {
    // The clock is read once in 1024 rounds to keep it cheap, so a run can pass its time limit by
    // up to that many rounds.
    if ((done & 1023) == 0 && std::chrono::steady_clock::now() - start > std::chrono::seconds(seconds)) break;
    const Seed& seed = seeds[rng() % seeds.size()];
    const std::vector<std::uint8_t> input = MutateRecord(rng, seed.bytes);
    if (seed.type < 0) {
      ILODecoded first, second;
      const int r = DecodeILORecord(input, first, second);
      ASSERT_TRUE(r == 0 || r == 1) << done;
      continue;
    }
    // Any readable type may be handed any bytes.
    const int type = (rng() % 2 == 0) ? seed.type : int(rng() % 17);
    std::vector<std::uint8_t> out;
    TemplateFields used;
    // This call gets the vector and so knows the true length; it sees the damaged record before
    // any padding.
    const int r = ConvertTemplate(input, type, {}, 7, used, out);
    ASSERT_TRUE(r == 0 || r == -3 || r == -4 || r == -5) << done << " type " << type << " code " << r;
    // The information calls take a bare pointer without a length, so the buffer must cover the
    // full size of the claimed type. Longer input keeps its length.
    std::vector<std::uint8_t> padded = input;
    padded.resize(std::max(padded.size(), TemplateTypeSize(unsigned(type))), 0);
    int verdict = 0;
    const int info = RqMvalidateTemplate(padded.data(), type, &verdict);
    ASSERT_TRUE(info == 0 || info == -4 || info == -5) << done;
    if (type == 0) {
      // Mutated envelopes get a valid checksum so the decoder runs.
      if (padded.size() >= 29) WriteU32(padded.data() + 4, ChecksumFG6Header(padded.data() + 8));
      RqMMinutiaInfo minutiae[4];
      RqMIntegralInfo integrals[4];
      // Both limits match the four-entry arrays, while the engine seed may carry up to 20
      // minutiae, so the calls have to respect the limit.
      int capacity = 4, count = 4;
      const int a = RqMgetMinutiaInfo(padded.data(), 0, &capacity, minutiae);
      const int b = RqMgetIntegralInfo(padded.data(), 0, &count, integrals);
      ASSERT_TRUE((a == 0 || a == -4) && (b == 0 || b == -4)) << done;
      // Evaluated from left to right this gives 1,048,577 bytes without overflowing an int; the
      // largest intermediate value is 536,870,912.
      std::vector<std::uint8_t> map(65536 / 8 * 65536 / 8 / 64 + 1);
      int columns = 0, rows = 0;
      // Without a map pointer the call yields the number of cells, which is compared with the
      // buffer before the second call writes there. Only that second call may answer -3.
      const int cells = RqMgetQualityMap(padded.data(), &columns, &rows, nullptr);
      ASSERT_TRUE(cells >= 0 || cells == -2) << done;
      if (cells > 0 && std::size_t(cells) <= map.size()) {
        const int q = RqMgetQualityMap(padded.data(), &columns, &rows, map.data());
        ASSERT_TRUE(q == cells || q == -3) << done;
      }
    }
    if (type == 2 || type == 3) {
      RqMANSIMinutia records[8];
      int count = 8, mask = 0;
      const int m = RqMgetANSIMinutia(padded.data(), type, records, &count, &mask, nullptr, nullptr, nullptr);
      ASSERT_TRUE(m == 0 || m == -4) << done;
    }
  }
  RecordProperty("mutations", int(done));
  std::printf("%ld mutations\n", done);
  // Fails when the limits let no round run, so an empty run cannot pass.
  EXPECT_GT(done, 0);
}

// The exported conversion copies only a result it has: a failed or empty
// conversion leaves the caller's buffer and length as they were.
TEST(Finger7RecordsFuzz, ExportedConversionWritesOnlyWhatItMade) {
  const long rounds = FuzzSetting("FINGER7_FUZZ_ROUNDS", 20000);
  const long seconds = FuzzSetting("FINGER7_FUZZ_SECONDS", 20);
  std::mt19937 rng(unsigned(FuzzSetting("FINGER7_FUZZ_SEED", 73)));
  std::vector<std::pair<int, std::vector<std::uint8_t>>> seeds;
  for (int count : {0, 1, 20}) {
    const auto set = WriteMinutiaSet(testing_sets::SpiralSet(count, 120, 120, 2));
    for (int type : {1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 15, 16}) {
      std::vector<std::uint8_t> out;
      TemplateFields used;
      // Unlike in the first test, a type that cannot hold a set of 0 or 1 minutiae is left out of
      // the seeds rather than failing the test.
      if (ConvertTemplate(set, 7, {}, type, used, out) == 0) seeds.push_back({type, out});
    }
  }
  for (const char* name : {"fmr.ansi2004", "fmr.iso2005"}) {
    const auto path = testing_sets::SampleFolder() / name;
    if (std::filesystem::exists(path)) seeds.push_back({name[4] == 'a' ? 3 : 10, testing_sets::ReadSample(path)});
  }
  std::map<int, long> codes;
  const auto start = std::chrono::steady_clock::now();
  long done = 0;
  for (; done < rounds; ++done) {
    if ((done & 255) == 0 && std::chrono::steady_clock::now() - start > std::chrono::seconds(seconds)) break;
    const auto& [seedType, bytes] = seeds[rng() % seeds.size()];
    const int srcType = (rng() % 2 == 0) ? seedType : int(rng() % 17);
    std::vector<std::uint8_t> input = MutateRecord(rng, bytes);
    // The exported conversion is given no source length, so the source must be padded to the size
    // of the type it is called with.
    input.resize(std::max(input.size(), TemplateTypeSize(unsigned(srcType))), 0);
    const int dstType = int(1 + rng() % 16);
    // The 0xA5 filling and the length of -77 are markers: if either has changed after a failed
    // call, the call wrote output it should have left alone.
    std::vector<std::uint8_t> dst(TemplateTypeSize(unsigned(dstType)), 0xA5);
    int length = -77;
    const int r = RqMconvertTemplate(input.data(), srcType, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, dstType,
                                     nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, dst.data(), &length);
    ++codes[r];
    ASSERT_TRUE(r == 0 || r == -2 || r == -3 || r == -4 || r == -5) << done << " code " << r;
    if (r != 0) {
      ASSERT_EQ(length, -77) << done;
      ASSERT_TRUE(std::all_of(dst.begin(), dst.end(), [](std::uint8_t b) { return b == 0xA5; })) << done;
    } else {
      ASSERT_GT(length, 0) << done << " " << srcType << " -> " << dstType;
      ASSERT_LE(std::size_t(length), dst.size()) << done;
    }
  }
  for (auto [code, times] : codes) std::printf("code %d: %ld\n", code, times);
  // At least one success is needed, or the checks on length would never have run. Indexing adds a
  // zero entry when there was none, which is why the printing comes first.
  EXPECT_GT(codes[0], 0);
}

}  // namespace
