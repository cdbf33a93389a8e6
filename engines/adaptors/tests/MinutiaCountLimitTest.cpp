// Counts far above the format's bound are refused, with the count and the
// bound in the text, before any work: each input holds only the header bytes
// the refusal needs (AddressSanitizer sees any read past them), and each
// refusal is quick where the work it avoids took minutes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "FylRqF7.h"
#include "platform/common/ByteOrder.h"
#include "rqf/Fg5Conversion.h"
#include "rqf/Fg5Format.h"
#include "rqf/RqFFormat.h"

namespace countlimits {

using Bytes = std::vector<std::uint8_t>;

// A gallery header, or probe sample headers, claiming `count` minutiae.
Bytes RqFHeader(unsigned count, std::uint8_t version = 0) {
  Bytes b(std::size_t(rqf::kGalleryHeaderSize), 0);
  b[0] = version;
  platform::bytes::writeU16(&b[std::size_t(rqf::kMntCountAt)], count);
  return b;
}

Bytes Fg5Header(int count) {
  Bytes b(std::size_t(rqf::kFg5HeaderSize), 0);
  platform::bytes::writeU16(&b[std::size_t(rqf::kFg5CountAt)], unsigned(count));
  return b;
}

// A 45-sample probe whose sample 0 claims `first` minutiae and whose sample
// 22 claims `unrotated`: sample 22's header is the last byte there is.
Bytes ProbeWithSample22(unsigned first, unsigned unrotated) {
  const std::size_t at = std::size_t(rqf::kUnrotatedSample) * (12 * first + 796);
  Bytes b(at + std::size_t(rqf::kGalleryHeaderSize), 0);
  b[0] = 2 << 4 | rqf::kVersionProbe;
  platform::bytes::writeU16(&b[std::size_t(rqf::kMntCountAt)], first);
  platform::bytes::writeU16(&b[at + std::size_t(rqf::kMntCountAt)], unrotated);
  return b;
}

struct HugeCount {
  const char* name;
  std::function<void()> call;
  std::string text;
};

void PrintTo(const HugeCount& c, std::ostream* out) { *out << c.name; }

std::vector<HugeCount> Cases() {
  using RqF_7::CRqFConverter;
  using RqF_7::CRqFReverseConverter;
  const auto reverse = [](Bytes in, int flavor, bool probe) {
    return [in, flavor, probe] {
      Bytes out(std::size_t(rqf::kFg5HeaderSize));
      unsigned size = 0;
      CRqFReverseConverter().FG5_from_RqF_16Nbrs_16BitNbrIndices(in.data(), flavor, probe, out.data(), &size);
    };
  };
  const char* above2550 = " minutiae, above the limit of 2550";
  const char* above5119 = " minutiae, above the limit of 5119";
  return {
      {"ReverseSample22Of32768WhereSample0Has3", reverse(ProbeWithSample22(3, 32768), 2, true),
       "RqF probe sample 22, in samples sized for sample 0's count: 32768 minutiae, above the limit of 3"},
      {"ReverseSample22Of2000WhereSample0Has3", reverse(ProbeWithSample22(3, 2000), 12, true),
       "RqF probe sample 22, in samples sized for sample 0's count: 2000 minutiae, above the limit of 3"},
      {"ReverseGalleryOf52128", reverse(RqFHeader(52128), 0, false), "RqF gallery: 52128" + std::string(above2550)},
      {"ReverseProbeOf65535", reverse(RqFHeader(65535, rqf::kVersionProbe), 0, true),
       "RqF probe sample 0: 65535" + std::string(above2550)},
      {"ReversePalmProbeOf2551", reverse(ProbeWithSample22(2551, 2551), 7, true),
       "RqF probe sample 0: 2551" + std::string(above2550)},
      {"Fg5TrimOf16460",
       [] {
         Bytes in = Fg5Header(16460), out(in.size());
         CRqFConverter().TrimFG5(in.data(), out.data(), 0, 0, 2550, rqf::kFg5ByScore, true);
       },
       "FG5 template trim: 16460" + std::string(above5119)},
      {"Fg5TrimInPlaceOf5120",
       [] {
         Bytes in = Fg5Header(5120);
         rqf::TrimFG5(in.data(), in.data(), 0, 0, 0, rqf::kFg5BySpacing, true);
       },
       "FG5 template trim: 5120" + std::string(above5119)},
      {"Fg5QualityOf16460",
       [] {
         Bytes in = Fg5Header(16460);
         int spacing[1] = {};
         CRqFConverter().CalculateQuality(in.data(), spacing);
       },
       "FG5 template quality: 16460" + std::string(above5119)},
      {"Fg5SpacingOf32767",
       [] {
         Bytes in = Fg5Header(32767);
         std::int64_t spacing[1] = {};
         rqf::CalculateFg5Quality(in.data(), spacing);
       },
       "FG5 template quality: 32767" + std::string(above5119)},
      {"GalleryToProbeOf60000",
       [] {
         Bytes in = RqFHeader(60000), out(std::size_t(rqf::kProbeHeaderSize));
         int size = 0;
         CRqFConverter().ConvertGalleryToProbe(in.data(), 6, out.data(), &size);
       },
       "RqF gallery to probe: 60000" + std::string(above2550)},
      {"GalleryTrimOf60000",
       [] {
         Bytes in = RqFHeader(60000), out(in.size());
         int size = 0;
         CRqFConverter().TrimRqFTemplate(in.data(), 10, out.data(), &size);
       },
       "RqF gallery trim: 60000" + std::string(above2550)},
      {"CircumCirclesOf2551",
       [] {
         Bytes minutia(4);
         CRqFConverter().CreateCircumCircles(minutia.data(), 2551, 360, 1000, 0);
       },
       "RqF circumcircles: 2551" + std::string(above2550)},
      {"RingDescriptorOf100000",
       [] {
         Bytes minutia(4), bitmap(8);
         int count = 0;
         CRqFConverter().BuildMntNbrDescriptor(0, 0, 0, minutia.data(), 100000, 1000, 8, 8, bitmap.data(), count);
       },
       "RqF ring descriptor: 100000" + std::string(above2550)},
  };
}

class MinutiaCountLimit : public ::testing::TestWithParam<HugeCount> {};

TEST_P(MinutiaCountLimit, IsRefusedWithTheCountAndTheLimitInUnderASecond) {
  const auto start = std::chrono::steady_clock::now();
  std::string text = "<nothing thrown>";
  try {
    GetParam().call();
  } catch (const std::invalid_argument& e) {
    text = e.what();
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(text, GetParam().text);
  EXPECT_LT(elapsed, std::chrono::seconds(1));
}

INSTANTIATE_TEST_SUITE_P(Adaptor, MinutiaCountLimit, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// At the bound the work is done: a palm-sized gallery of 2,550 minutiae
// converts back whole.
TEST(MinutiaCountLimit, AGalleryAtTheBoundConvertsBack) {
  constexpr int n = rqf::kMaxRqFMinutiae;
  Bytes gallery(std::size_t(rqf::GetGalleryTemplateSize(rqf::kPalmFlavor, n)), 0xFF);
  std::fill_n(gallery.begin(), rqf::kGalleryHeaderSize, 0);
  platform::bytes::writeU16(&gallery[std::size_t(rqf::kMntCountAt)], n);
  for (int i = 0; i < n; ++i) {
    std::uint8_t* m = &gallery[std::size_t(rqf::kGalleryHeaderSize + 4 * i)];
    rqf::PackPair(m, 20 + 37 * i % 1900, 20 + 53 * i % 1900);
    m[3] = std::uint8_t(i % 90);
  }
  Bytes out(std::size_t(rqf::kFg5HeaderSize + rqf::kFg5Record16 * n));
  unsigned size = 0;
  ASSERT_EQ(RqF_7::CRqFReverseConverter().FG5_from_RqF_16Nbrs_16BitNbrIndices(gallery.data(), 7, false, out.data(),
                                                                               &size),
            0);
  EXPECT_EQ(size, out.size());
  EXPECT_EQ(rqf::ReadI16(&out[std::size_t(rqf::kFg5CountAt)]), n);
}

}  // namespace countlimits
