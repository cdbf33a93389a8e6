// Mutated templates of every type through load and the match entry points:
// no fault, and only the interface's result codes. Bounded: a fixed seed and
// a few hundred mutations per type (FINGER7_FUZZ_ROUNDS for more).
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <set>

#include "DriverTestSupport.h"
#include "RqM.h"
#include "finger7/TemplateConversion.h"

namespace finger7::fuzztest {

using Bytes = std::vector<std::uint8_t>;

// Gives the number of mutated galleries per template type, 40 by default. Text that is not a
// number, zero and negative values all fall back to 40, since atoi gives 0 for text.
int Rounds() {
  const char* value = std::getenv("FINGER7_FUZZ_ROUNDS");
  return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : 40;
}

// A few bytes flipped, a field set to an extreme, or the tail cut off.
void Mutate(Bytes& b, std::size_t used, std::mt19937& rng) {
  // At least 8 bytes stay in range, because a used length of 0 would make the upper bound below
  // wrap around.
  const std::size_t span = std::max<std::size_t>(used, 8);
  std::uniform_int_distribution<std::size_t> at(0, span - 1);
  switch (rng() % 4) {
    case 0:
      // The limit is drawn again on each pass, so at least one bit is flipped and short runs are
      // the likelier ones.
      for (int k = 0; k < 1 + int(rng() % 8); ++k) b[at(rng)] ^= std::uint8_t(1u << (rng() % 8));
      break;
    case 1: {
      const std::size_t p = at(rng);
      // The run of four bytes stops at the end of the buffer. Each byte becomes 0xFF or 0x00 on
      // its own draw, which can push length and count fields to their extremes.
      for (std::size_t k = p; k < std::min(p + 4, b.size()); ++k) b[k] = (rng() % 2) ? 0xFF : 0x00;
      break;
    }
    case 2:
      // The tail is overwritten with one repeated byte but the buffer keeps its size, so a reader
      // may still touch the type's full extent.
      std::fill(b.begin() + std::ptrdiff_t(at(rng)), b.end(), std::uint8_t(rng()));
      break;
    default:
      // Confined to the first 64 bytes, where changes to header fields are likelier.
      b[at(rng) % 64] = std::uint8_t(rng());
      break;
  }
}

TEST(Finger7EntryPointsFuzz, MutatedTemplatesGiveOnlyInterfaceCodes) {
  RqMContext* ctx = nullptr;
  ASSERT_EQ(RqMinitSDK(&ctx), 0);
  const Bytes pixels = drivertest::SyntheticPrint(280, 300);
  std::map<unsigned, Bytes> made;
  std::map<unsigned, int> lengths;
  for (unsigned type = 0; type < 17; ++type) {
    // RqMprocess refuses type 13, so its entry is added by hand after the loop.
    if (type == 13) continue;
    Bytes out(TemplateTypeSize(type), 0);
    int length = 0;
    std::uint8_t quality = 0;
    ASSERT_EQ(RqMprocess(ctx, pixels.data(), 280, 300, 500, 3, 0, type, out.data(), &length, &quality), 0) << type;
    made[type] = out;
    lengths[type] = length;
  }
  // Type 13 is read only: a record of a few minutiae in its layout.
  made[13] = Bytes(TemplateTypeSize(13), 0);
  // The buffer starts as zeros; the 64 is the range that positions for its mutations are drawn
  // from.
  lengths[13] = 64;
  const std::set<int> codes{0, -2, -3, -4, -5, -7, -13};
  // The fixed seed and the ordered map make a failing round come back on the next run.
  std::mt19937 rng(77);
  std::map<int, int> seen;
  const int rounds = Rounds();
  for (const auto& [type, original] : made) {
    for (int round = 0; round < rounds; ++round) {
      Bytes mutated = original;
      Mutate(mutated, std::size_t(lengths[type]), rng);
      // A failed load does not end the round. The match calls below then run without a gallery and
      // must still answer with an interface code.
      const int load = RqMloadTemplate(ctx, type, mutated.data());
      // Loading may also pass on engine codes such as 2, 8 or 12000, which the match calls below
      // may not.
      EXPECT_TRUE(codes.count(load) || load == 2 || load == 14 || load == 12000 || load == -1 || load == 8)
          << "load type " << type << " gave " << load;
      ++seen[load];
      float s1 = 0, s2 = 0, s3 = 0;
      const unsigned probeType = unsigned(rng() % 17);
      Bytes probe = made.count(probeType) ? made[probeType] : made[0];
      Mutate(probe, std::size_t(lengths[probeType]), rng);
      // The mutated gallery is matched against itself first, then against a mutated probe of a
      // random type.
      for (const Bytes* p : {&mutated, &probe}) {
        const unsigned t = p == &mutated ? type : probeType;
        int rc = RqMmatchEx(ctx, p->data(), int(t), &s1, &s2, &s3);
        EXPECT_TRUE(codes.count(rc)) << "match type " << t << " gave " << rc;
        // The score variables are shared by all the calls of a round, so a failing match has to
        // write the zero itself.
        if (rc != 0) {
          EXPECT_EQ(s3, 0);
        }
        ++seen[rc];
        rc = RqMmatchRqMEx(ctx, p->data(), t, &s1, &s2, &s3);
        EXPECT_TRUE(codes.count(rc)) << "latent match type " << t << " gave " << rc;
        rc = RqMmatchExFg5(ctx, p->data(), t, &s1);
        EXPECT_TRUE(codes.count(rc)) << "legacy match type " << t << " gave " << rc;
        int vunta = 0;
        // This entry point takes no type, so it must recognise a template of another type from the
        // bytes alone.
        rc = RqMVuntaMatchEx(ctx, p->data(), &vunta);
        EXPECT_TRUE(codes.count(rc)) << "engine match type " << t << " gave " << rc;
      }
    }
  }
  // The tally covers the load and the first match call; the other three are checked but not
  // counted.
  for (const auto& [code, count] : seen) std::printf("code %d: %d\n", code, count);
  RqMcloseSDK(&ctx);
}

}  // namespace finger7::fuzztest
