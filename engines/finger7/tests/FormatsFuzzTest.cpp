// Bounded hostile input (run it under the address and undefined-behaviour
// sanitizers): mutated templates, envelopes, FG5, type-7 and type-13 records,
// each copied into a buffer of exactly its size, give only the documented
// codes. FINGER7_FUZZ_ROUNDS, FINGER7_FUZZ_SECONDS and FINGER7_FUZZ_SEED
// change the bounds of a run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <set>
#include <vector>

#include "Fylgor7.h"
#include "TemplateFactory.h"
#include "finger7/MinutiaSet.h"
#include "finger7/VuntaTemplate.h"

namespace {

using namespace finger7_testing;

// A variable that is set but not a number gives 0, not the fallback, because atol returns 0 for
// such text.
long EnvNumber(const char* name, long fallback) {
  const char* text = std::getenv(name);
  return text ? std::atol(text) : fallback;
}

// Applies one kind of damage per call. It draws from the caller's generator by reference, so the
// generator must outlive it, and a seed fixes the sequence of inputs as long as the order of draws
// is kept.
class Mutator {
 public:
  explicit Mutator(std::mt19937& rng) : rng_(rng) {}

  std::vector<std::uint8_t> operator()(std::vector<std::uint8_t> in) {
    // The draws below take a remainder by the size, which must not be zero.
    if (in.empty()) return in;
    switch (rng_() % 5) {
      case 0:  // bit flips
        for (int k = 1 + int(rng_() % 4); k > 0; --k) in[rng_() % in.size()] ^= std::uint8_t(1u << (rng_() % 8));
        break;
      case 1:  // truncation
        in.resize(rng_() % in.size());
        break;
      case 2: {  // a length, offset or count field of the headers
        // Entries written as 21 + n are offsets into the template body, which starts at byte 21.
        // In the other pools the same positions are simply bytes to overwrite.
        const std::size_t fields[] = {0, 11, 18, 19, 21 + 0, 21 + 17, 21 + 18, 21 + 19, 21 + 23, 21 + 25, 21 + 27,
                                      21 + 31, 21 + 33, 21 + 35, 21 + 39, 21 + 47, 21 + 51, 21 + 55};
        const std::size_t at = fields[rng_() % std::size(fields)];
        // Several values sit on or next to limits the readers test: 56 is the least stated length
        // used in case 3 below, and 2551 is a count the FG5 reader refuses.
        const std::uint32_t values[] = {0, 1, 4, 35, 56, 67, 255, 2550, 2551, 65535, 122880, 122881, 0xFFFFFFFFu,
                                        std::uint32_t(rng_())};
        const std::uint32_t v = values[rng_() % std::size(values)];
        // Writes four bytes, lowest first, so a narrower field also spills into its neighbours:
        // 2551 becomes F7 09 00 00. The write stops at the end of the input.
        for (std::size_t k = 0; k < 4 && at + k < in.size(); ++k) in[at + k] = std::uint8_t(v >> (8 * k));
        break;
      }
      case 3:  // random bytes over a stretch
        for (std::size_t at = rng_() % in.size(), n = 1 + rng_() % 16; n > 0 && at < in.size(); --n, ++at)
          in[at] = std::uint8_t(rng_());
        break;
      default:  // grown by random bytes
        for (int n = 1 + int(rng_() % 8); n > 0; --n) in.push_back(std::uint8_t(rng_()));
    }
    return in;
  }

 private:
  std::mt19937& rng_;
};

TEST(Finger7Fuzz, MutatedInputsGiveOnlyTheirCodes) {
  const long rounds = EnvNumber("FINGER7_FUZZ_ROUNDS", 200000);
  // The run ends at the round count or the deadline, whichever comes first, so a slower machine
  // covers fewer rounds of the same sequence.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(EnvNumber("FINGER7_FUZZ_SECONDS", 20));
  std::mt19937 rng(unsigned(EnvNumber("FINGER7_FUZZ_SEED", 2027)));
  Mutator mutate(rng);
  const std::set<int> unpackCodes = {0, -1, -2, -3, -4, -6, -7, -8, -102, -103, -104, -105, -106, -109};
  const std::set<int> bodyCodes = {0, -2, -3, -4, -5, -6, -9};

  std::vector<std::vector<std::uint8_t>> templates, envelopes, fg5s, type13s, sets;
  for (int k = 0; k < 16; ++k) {
    const TemplateContent c = RandomContent(rng, 10, 12);
    templates.push_back(BuildTemplate(c));
    envelopes.push_back(BuildEnvelope(c));
  }
  std::vector<std::uint8_t> list(14 * 12);
  for (int k = 0; k < 8; ++k) {
    for (auto& b : list) b = std::uint8_t(rng());
    const MinutiaSet set = MinutiaListToSet(list, 4 + std::size_t(k));
    sets.push_back(WriteMinutiaSet(set));
    std::vector<std::uint8_t> fg5;
    ASSERT_EQ(MinutiaSetToFG5(set, fg5), 0);
    // Half of the FG5 inputs carry the envelope, so skipping it is tried on data with and without
    // one.
    if (k % 2) PrependFG54Envelope(fg5);
    fg5s.push_back(fg5);
    std::vector<std::uint8_t> t13(20 + 10 * std::size_t(k), 0);
    for (auto& b : t13) b = std::uint8_t(rng());
    // Set after the random fill, which would otherwise overwrite it, so that the count agrees with
    // the k records of 10 bytes that follow.
    WriteU16(t13.data() + 18, std::uint32_t(k));
    type13s.push_back(t13);
  }

  std::vector<std::uint8_t> out(1 << 16);
  std::vector<FeatureRecord> records(kMaxMinutiae);
  long done = 0;
  for (; done < rounds && std::chrono::steady_clock::now() < deadline; ++done) {
    const unsigned kind = unsigned(done % 8);
    // The kind of call decides the pool: three kinds work on templates, two on envelopes and one
    // each on the remaining pools.
    const auto& pool = kind < 3 ? templates : kind < 5 ? envelopes : kind == 5 ? fg5s : kind == 6 ? type13s : sets;
    const std::vector<std::uint8_t> input = mutate(pool[rng() % pool.size()]);
    // One round in four offers a random size below the buffer's 65536 bytes, so the refusal of a
    // short output is reached too.
    int size = int(rng() % 4 ? out.size() : rng() % out.size());
    switch (kind) {
      case 0:
        ASSERT_TRUE(unpackCodes.count(finger7::DecompressVuntaTemplate(input, out.data(), &size))) << done;
        break;
      case 1: {
        DecodedTemplate decoded;
        // An input of 21 bytes or fewer gives an empty body, as taking a subspan from beyond the
        // end is undefined.
        const auto part = input.size() > 21 ? std::span(input).subspan(21) : std::span<const std::uint8_t>();
        ASSERT_TRUE(bodyCodes.count(DecodeVuntaBody(part, decoded))) << done;
        break;
      }
      case 2: {
        // Half the calls offer room for just 16 records, so that an input with more fields than
        // room is tried.
        const int n = UnpackBitFields(std::span(records).first(rng() % 2 ? 16 : kMaxMinutiae), input);
        ASSERT_TRUE(n == -8 || (n >= 0 && n <= kMaxMinutiae)) << done;
        break;
      }
      case 3: {
        // The C export reads what the stated lengths allow: the buffer is
        // exactly that long once the checksum is made right.
        std::vector<std::uint8_t> env = input;
        // The checksum call below reads the template header from byte 8 on, so the buffer is
        // brought up to at least 29 bytes first.
        if (env.size() < 29) env.resize(29, 0);
        const std::uint32_t stated = ReadU32(env.data() + 8);
        if (stated >= 56 && stated <= kMaxTemplateLength) env.resize(8 + stated, 0);
        // Comes last because the resize and the mutation change what it covers; with a stale
        // checksum the call would be refused before the decoder ran.
        WriteU32(env.data() + 4, ChecksumFG6Header(env.data() + 8));
        ASSERT_TRUE(unpackCodes.count(DecompressFG6Template(env.data(), out.data(), &size))) << done;
        break;
      }
      case 4: {
        MinutiaSet set;
        const int r = TemplateToMinutiaSetInBox(input, Box{0, 500, 0, 500}, set);
        ASSERT_TRUE(r == 0 || r == -5) << done;
        break;
      }
      case 5: {
        MinutiaSet set;
        const int r = FG5ToMinutiaSet(SkipFG54Envelope(input), set);
        ASSERT_TRUE(r == 0 || r == -1) << done;
        break;
      }
      case 6: {
        MinutiaSet set;
        const int r = ReadType13Record(input, set);
        ASSERT_TRUE(r == 0 || r == 1) << done;
        break;
      }
      default: {
        MinutiaSet set;
        const int r = ReadMinutiaSet(input, set);
        ASSERT_TRUE(r == 0 || r == -1) << done;
        // A set the reader accepts must also be one the FG5 writer accepts, so the limits of the
        // two have to agree.
        if (r == 0) {
          std::vector<std::uint8_t> fg5;
          ASSERT_EQ(MinutiaSetToFG5(set, fg5), 0);
        }
      }
    }
  }
  RecordProperty("mutations", int(done));
  std::printf("%ld mutations\n", done);
  // Fails a run that tested nothing, for example with the round count set to 0.
  EXPECT_GT(done, 0);
}

}  // namespace
