// TemplateFromFG7 on mutated engine templates (bounded: 600 seeded
// variants of the card's templates): only the converter's result codes, and
// every template it makes is within its buffer and checksummed. Run under
// -DSANITIZE=ON for the memory checks.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "CardTemplates.h"
#include "FylRqF7.h"
#include "finger7/Envelope.h"
#include "rqf/RqFFormat.h"

namespace {

using namespace rqftest;
using Bytes = std::vector<std::uint8_t>;

void Reseal(Bytes& envelope) {
  const std::uint32_t crc = finger7::ChecksumFG6Header(envelope.data() + finger7::kEnvelopeSize);
  for (int i = 0; i < 4; ++i) envelope[std::size_t(4 + i)] = std::uint8_t(crc >> (8 * i));
}

TEST(CRqFConverterFuzz, MutatedTemplatesGiveOnlyTheConvertersCodes) {
  REQUIRE_CARD_TEMPLATES();
  // 101 + each code the engine's unpacking returns, and the converter's own.
  const std::set<int> allowed{0, -102, -105, 100, 99, 98, 97, 95, 94, 93, -1, -2, -3, -4, -5, -8};
  RqF_7::CRqFConverter converter;
  std::mt19937 random(80);
  std::map<int, int> seen;
  constexpr int kVariants = 600;
  for (int variant = 0; variant < kVariants; ++variant) {
    Bytes envelope = card.prints[std::size_t(variant) % card.prints.size()].envelope;
    const std::uint32_t length = std::uint32_t(envelope[8]) | std::uint32_t(envelope[9]) << 8 |
                                 std::uint32_t(envelope[10]) << 16 | std::uint32_t(envelope[11]) << 24;
    const int flips = 1 + int(random() % 12);
    for (int i = 0; i < flips; ++i) {
      const std::size_t at = variant % 4 == 0   ? 8 + random() % 21   // template header
                             : variant % 4 == 1 ? 29 + random() % 67  // finger header
                                                : 8 + random() % std::max<std::uint32_t>(length, 1);
      envelope[at] ^= std::uint8_t(1 + random() % 255);
    }
    if (variant % 5 != 4) Reseal(envelope);  // mostly past the envelope check
    const int flavor = int(random() % 14) - (variant % 50 == 0 ? 1 : 0);
    const bool probe = random() % 2 == 0;
    const int maxMinutiae = std::array{0, 1, 3, 40, 250, 2550}[random() % 6];
    const int clamped = std::clamp(maxMinutiae, 3, RqF_7::GetMinutiaLimitForFlavor(flavor));
    const auto sizeFor = [&](int n) {
      return std::max(probe ? RqF_7::GetProbeTemplateSize(flavor, n) : RqF_7::GetGalleryTemplateSize(flavor, n),
                      RqF_7::GetProbeTemplateSize(0, n));
    };
    const std::size_t capacity = std::size_t(
        std::max(sizeFor(clamped), sizeFor(std::min(maxMinutiae, RqF_7::GetMinutiaLimitForFlavor(flavor)))));
    Bytes out(capacity);
    int size = -7;
    const int result = converter.TemplateFromFG7(envelope.data(), out.data(), &size, flavor, probe,
                                                 static_cast<unsigned short>(maxMinutiae), 0, 0);
    ++seen[result];
    ASSERT_TRUE(allowed.count(result)) << "variant " << variant << " gave " << result;
    if (result != 0) continue;
    ASSERT_GT(size, 0);
    ASSERT_LE(std::size_t(size), capacity);
    const int n = rqf::ReadU16(out.data() + rqf::kMntCountAt);
    const int stride = probe && size > 12 * n + 796 ? 12 * n + 796 : size;
    for (int k = 0; k * stride < size; ++k) {
      const std::uint8_t* s = out.data() + std::size_t(k) * std::size_t(stride);
      EXPECT_EQ(s[1], probe ? rqf::CalculateProbeChecksum(s) : rqf::CalculateGalleryChecksum(s)) << variant;
    }
  }
  std::string summary;
  for (auto [code, count] : seen) summary += " " + std::to_string(code) + ":" + std::to_string(count);
  std::printf("results (code:count):%s\n", summary.c_str());
  EXPECT_GT(seen[0], kVariants / 20) << "mutations should leave many templates convertible";
}

}  // namespace
