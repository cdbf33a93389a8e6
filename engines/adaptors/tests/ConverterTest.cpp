// CRqFConverter through the engine it loads: the card's 14 prints in every
// flavour, the argument and engine results, and a copy of the library
// without the engine beside it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "CardTemplates.h"
#include "FylRqF7.h"
#include "rqf/RqFFormat.h"

namespace {

using namespace rqftest;
using Bytes = std::vector<std::uint8_t>;

struct Output {
  int result = 0, size = 0;
  Bytes bytes;
};

Output ConvertWith(RqF_7::CRqFConverter& converter, const Bytes& envelope, int flavor, bool probe,
                   int maxMinutiae = 250, int width = 0, int height = 0) {
  const int clamped = std::clamp(maxMinutiae, 3, RqF_7::GetMinutiaLimitForFlavor(flavor));
  const int capacity =
      probe ? RqF_7::GetProbeTemplateSize(flavor, clamped) : RqF_7::GetGalleryTemplateSize(flavor, clamped);
  Output o;
  o.bytes.assign(std::size_t(std::max(capacity, RqF_7::GetProbeTemplateSize(0, 0))), 0xEE);
  o.size = -7;
  o.result = converter.TemplateFromFG7(envelope.data(), o.bytes.data(), &o.size, flavor, probe,
                                       static_cast<unsigned short>(maxMinutiae), width, height);
  return o;
}

TEST(CRqFConverter, CardPrintsConvertInEveryFlavour) {
  REQUIRE_CARD_TEMPLATES();
  RqF_7::CRqFConverter converter;
  int cropped = 0, conversions = 0;
  for (const CardTemplate& print : card.prints) {
    SCOPED_TRACE(print.name);
    const Unpacked u = UnpackEnvelope(print.envelope);
    ASSERT_EQ(u.result, 0);
    cropped += u.facts.hasCrop && (u.facts.cropX != 0 || u.facts.cropY != 0);
    std::multiset<std::pair<int, int>> engine;
    for (int i = 0; i < u.view.minutiaCount; ++i) {
      const std::uint8_t* r = u.view.minutiae + std::size_t(i) * rqf::kVuntaMinutiaSize;
      engine.insert({(rqf::ReadI32(r) + u.facts.cropX) & 0xFFF, (rqf::ReadI32(r + 4) + u.facts.cropY) & 0xFFF});
    }
    for (int flavor = 0; flavor <= 12; ++flavor)
      for (bool probe : {false, true}) {
        SCOPED_TRACE(testing::Message() << "flavour " << flavor << (probe ? " probe" : " gallery"));
        const Output o = ConvertWith(converter, print.envelope, flavor, probe, flavor == 7 ? 2550 : 250);
        ASSERT_EQ(o.result, 0);
        ++conversions;
        const bool probeLayout = probe || flavor == 7;
        int narrow = 0, wide = 0, samples = 0;
        rqf::AngThresholdsAndPreRotSamplesFromFlavor(flavor, narrow, wide, samples);
        const int n = rqf::ReadU16(o.bytes.data() + rqf::kMntCountAt);
        EXPECT_EQ(n, std::min(u.view.minutiaCount, flavor == 7 ? 2550 : 250));
        const int sampleCount = probe ? samples : 1, stride = sampleCount == 45 ? 12 * n + 796 : o.size;
        EXPECT_EQ(o.size, sampleCount * stride);
        for (int k = 0; k < sampleCount; ++k) {
          const std::uint8_t* s = o.bytes.data() + std::size_t(k) * std::size_t(stride);
          EXPECT_EQ(s[rqf::kCheckSumAt], probe ? rqf::CalculateProbeChecksum(s) : rqf::CalculateGalleryChecksum(s))
              << "sample " << k;
        }
        // The unrotated sample's minutiae are engine minutiae moved by the crop origin.
        const std::uint8_t* s = o.bytes.data() + (sampleCount == 45 ? 22 * stride : 0);
        std::multiset<std::pair<int, int>> left = engine;
        for (int i = 0; i < n; ++i) {
          int x = 0, y = 0;
          rqf::UnpackPair(s + (probeLayout ? rqf::kProbeHeaderSize : rqf::kGalleryHeaderSize) + 4 * i, x, y);
          const auto at = left.find({x, y});
          ASSERT_NE(at, left.end()) << "minutia " << i << " at " << x << ", " << y;
          left.erase(at);
        }
        int width = 0, height = 0;
        rqf::UnpackPair(s + rqf::kImageSizeAt, width, height);
        EXPECT_EQ(width, 8 * u.view.mapColumns);
        EXPECT_EQ(height, 8 * u.view.mapRows);
      }
  }
  EXPECT_GE(cropped, 2) << "the slaps are cropped to the engine's frame";
  std::printf("%d conversions of %zu prints\n", conversions, card.prints.size());
}

TEST(CRqFConverter, ArgumentsAndEngineResults) {
  REQUIRE_CARD_TEMPLATES();
  RqF_7::CRqFConverter converter;
  const Bytes& envelope = card.prints.front().envelope;
  Bytes out(std::size_t(RqF_7::GetProbeTemplateSize(7, 0)));
  int size = -7;
  EXPECT_EQ(converter.TemplateFromFG7(nullptr, out.data(), &size, 0, false, 250, 0, 0), -101);
  EXPECT_EQ(converter.TemplateFromFG7(envelope.data(), nullptr, &size, 0, false, 250, 0, 0), -103);
  EXPECT_EQ(converter.TemplateFromFG7(envelope.data(), out.data(), nullptr, 0, false, 250, 0, 0), -104);
  EXPECT_EQ(converter.TemplateFromFG7(envelope.data(), out.data(), &size, 13, false, 250, 0, 0), -1);
  EXPECT_EQ(converter.TemplateFromFG7(envelope.data(), out.data(), &size, -1, false, 250, 0, 0), -1);
  EXPECT_EQ(size, -7);

  struct Damage {
    const char* what;
    std::function<void(Bytes&)> apply;
    int result;
  } damages[] = {
      {"magic", [](Bytes& b) { b[0] = 'X'; }, 100},  // envelope rejected: 101 + (-1)
      {"version", [](Bytes& b) { b[2] = 5; }, 100},
      {"checksummed byte", [](Bytes& b) { b[8 + 3] ^= 1; }, 100},
      {"kind letter", [](Bytes& b) { b[8 + 21 + 4] = 'Q'; }, 99},                        // 101 + (-2)
      {"template length", [](Bytes& b) { std::fill_n(b.begin() + 8 + 21, 4, 0); }, 97},  // 101 + (-4)
  };
  for (const Damage& d : damages) {
    Bytes damaged = envelope;
    d.apply(damaged);
    size = -7;
    EXPECT_EQ(converter.TemplateFromFG7(damaged.data(), out.data(), &size, 0, true, 250, 0, 0), d.result) << d.what;
    EXPECT_EQ(size, -7) << d.what;
  }

  // Flavour 8 has no size: nothing is cleared, the template is a one-sample probe.
  std::fill(out.begin(), out.end(), 0xEE);
  ASSERT_EQ(converter.TemplateFromFG7(envelope.data(), out.data(), &size, 8, true, 250, 0, 0), 0);
  EXPECT_EQ(out[0], 0x88);
  EXPECT_EQ(size, 780 + 12 * rqf::ReadU16(out.data() + 2) + out[31]);
  EXPECT_EQ(out[std::size_t(size)], 0xEE);

  // The caller's image size wins over the quality map's; max minutiae below 3 keeps 3.
  const Output small = ConvertWith(converter, envelope, 0, false, 1, 640, 480);
  ASSERT_EQ(small.result, 0);
  EXPECT_EQ(rqf::ReadU16(small.bytes.data() + 2), 3);
  int width = 0, height = 0;
  rqf::UnpackPair(small.bytes.data() + rqf::kImageSizeAt, width, height);
  EXPECT_EQ(std::make_pair(width, height), std::make_pair(640, 480));

  // Copies convert alike with buffers of their own.
  const Output before = ConvertWith(converter, envelope, 6, true);
  RqF_7::CRqFConverter copy(converter);
  RqF_7::CRqFConverter assigned;
  assigned = converter;
  const Output fromCopy = ConvertWith(copy, envelope, 6, true), fromAssigned = ConvertWith(assigned, envelope, 6, true);
  EXPECT_EQ(fromCopy.bytes, before.bytes);
  EXPECT_EQ(fromAssigned.bytes, before.bytes);
}

std::string MessageOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// A copy of the library in a folder without the engine loads; converting
// fails naming the engine library, each time.
TEST(CRqFConverter, WithoutTheEngineLibraryConvertingFailsNamingIt) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::temp_directory_path() / ("fylrqf7-copy-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path copy = folder / "libFylRqF7.so";
  fs::copy_file(FYLRQF7_LIBRARY_PATH, copy, fs::copy_options::overwrite_existing);
  void* library = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  using Constructor = void (*)(void*);
  using Destructor = void (*)(void*);
  using Convert = int (*)(void*, const unsigned char*, unsigned char*, int*, int, bool, unsigned short, int, int);
  const auto construct = reinterpret_cast<Constructor>(dlsym(library, "_ZN5RqF_713CRqFConverterC1Ev"));
  const auto destroy = reinterpret_cast<Destructor>(dlsym(library, "_ZN5RqF_713CRqFConverterD1Ev"));
  const auto convert =
      reinterpret_cast<Convert>(dlsym(library, "_ZN5RqF_713CRqFConverter15TemplateFromFG7EPKhPhPiibtii"));
  ASSERT_TRUE(construct != nullptr && destroy != nullptr && convert != nullptr);
  alignas(RqF_7::CRqFConverter) unsigned char object[sizeof(RqF_7::CRqFConverter)];
  construct(object);
  const Bytes envelope(200, 0);
  Bytes out(4000);
  int size = 0;
  const std::string expected = "Finger engine not available: libFylgor7.so: " + (folder / "libFylgor7.so").string();
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::string message =
        MessageOf([&] { convert(object, envelope.data(), out.data(), &size, 0, false, 250, 0, 0); });
    EXPECT_EQ(message.rfind(expected, 0), 0u) << message;
  }
  EXPECT_EQ(convert(object, nullptr, out.data(), &size, 0, false, 250, 0, 0), -101);
  destroy(object);
  dlclose(library);
  fs::remove_all(folder);
}

}  // namespace
