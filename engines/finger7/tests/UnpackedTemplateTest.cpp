// The unpacked layout through the shared library's C interface.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "Fylgor7.h"
#include "TemplateFactory.h"
#include "finger7/VuntaTemplate.h"

namespace {

using namespace finger7_testing;

int Unpack(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>& out, int capacity, bool enveloped) {
  out.assign(std::size_t(capacity) + 64, 0xCC);
  int size = capacity;
  const int result = enveloped ? DecompressFG6Template(in.data(), out.data(), &size)
                               : DecompressVuntaTemplate(in.data(), out.data(), &size);
  if (result == 0 || result == -2) out.resize(std::size_t(size));
  return result;
}

TEST(Finger7Unpacked, EmptyOnePixelTemplateNeedsSixtySixBytes) {
  const std::vector<std::uint8_t> env = BuildEnvelope(EmptyContent(1, 1));
  std::vector<std::uint8_t> out;
  ASSERT_EQ(Unpack(env, out, 66, true), 0);
  EXPECT_EQ(out.size(), 65u);
  EXPECT_EQ(out[64], 64);  // the one cell carries no information
  EXPECT_EQ(Unpack(env, out, 65, true), -8);
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 21),
            std::vector<std::uint8_t>(env.begin() + 8, env.begin() + 29));
}

TEST(Finger7Unpacked, LayoutOfSeededTemplates) {
  std::mt19937 rng(99);
  for (int round = 0; round < 20; ++round) {
    const TemplateContent c = RandomContent(rng);
    const DecodedTemplate want = Expected(c);
    const std::vector<std::uint8_t> env = BuildEnvelope(c);
    const std::size_t d = c.integrals.size(), m = c.minutiae.size();
    const std::size_t size = 64 + 14 * d + 527 * m + want.qualityMap.size();
    std::vector<std::uint8_t> out;
    ASSERT_EQ(Unpack(env, out, int(size) + 1, true), 0);
    ASSERT_EQ(out.size(), size);
    // Capacity exactly the size: -8 after the minutiae were written.
    std::vector<std::uint8_t> tight;
    ASSERT_EQ(Unpack(env, tight, int(size), true), -8);
    EXPECT_EQ(std::vector<std::uint8_t>(tight.begin(), tight.begin() + std::ptrdiff_t(size - want.qualityMap.size() - 4)),
              std::vector<std::uint8_t>(out.begin(), out.begin() + std::ptrdiff_t(size - want.qualityMap.size() - 4)));

    short count = -1;
    unsigned char* integrals = ::FindVuntaIntegrals(out.data(), &count);
    ASSERT_EQ(count, short(d));
    EXPECT_EQ(integrals, out.data() + 58);
    for (std::size_t k = 0; k < d; ++k) EXPECT_EQ(ReadFeatureRecord(integrals + 14 * k), want.integrals[k]);
    unsigned char* minutiae = ::FindVuntaMinutiae(out.data(), &count);
    ASSERT_EQ(count, short(m));
    for (std::size_t j = 0; j < m; ++j) {
      const unsigned char* r = minutiae + 527 * j;
      const DecodedMinutia& w = want.minutiae[j];
      EXPECT_EQ(ReadFeatureRecord(r), w.record);
      EXPECT_EQ(r[17], w.slotCount);
      for (std::size_t k = 0; k < 16; ++k) EXPECT_EQ(r[23 + 14 * k], k < d ? w.relation[k] : 0);
      for (std::size_t s = 0; s < 35; ++s) {
        EXPECT_EQ(r[247 + s], s < w.slotCount ? w.slots[s].code : 0);
        EXPECT_EQ(r[282 + s], s < w.slotCount ? w.slots[s].flag : 0);
        EXPECT_EQ(ReadU16(r + 317 + 2 * s), s < w.slotCount ? w.slots[s].index : 0);
        EXPECT_EQ(ReadI16(r + 387 + 2 * s), s < w.slotCount ? w.slots[s].distance : 0);
        EXPECT_EQ(ReadU16(r + 457 + 2 * s), 0);
      }
    }
    short across = 0, down = 0;
    unsigned char* map = ::FindVuntaQualityMap(out.data(), &across, &down);
    EXPECT_EQ(across, (c.header.width + 7) / 8);
    EXPECT_EQ(down, (c.header.height + 7) / 8);
    EXPECT_EQ(std::vector<std::uint8_t>(map, out.data() + out.size()), want.qualityMap);
    EXPECT_EQ(::FindVuntaFingerHeader(out.data()), out.data() + 21);
    EXPECT_EQ(::FindVuntaTemplateHeader(out.data()), out.data());
  }
}

TEST(Finger7Unpacked, QualityMapFinderOffset) {
  std::vector<std::uint8_t> unpacked(64 + 42 + 5270 + 10, 0);
  WriteU16(unpacked.data() + 56, 3);
  WriteU16(unpacked.data() + 58 + 42, 10);
  WriteU16(unpacked.data() + 60 + 42 + 5270, 7);
  WriteU16(unpacked.data() + 62 + 42 + 5270, 9);
  short across = 0, down = 0;
  EXPECT_EQ(::FindVuntaQualityMap(unpacked.data(), &across, &down), unpacked.data() + 64 + 42 + 5270);
  EXPECT_EQ(across, 7);
  EXPECT_EQ(down, 9);
}

TEST(Finger7Unpacked, ResultCodes) {
  std::mt19937 rng(3);
  TemplateContent c = RandomContent(rng, 4, 8);
  const std::vector<std::uint8_t> good = BuildTemplate(c);
  auto changed = [&](std::size_t at, std::uint8_t v) {
    std::vector<std::uint8_t> t = good;
    t[at] = v;
    return t;
  };
  auto length = [&](std::uint32_t templateLength, std::uint32_t partLength) {
    std::vector<std::uint8_t> t = good;
    WriteU32(t.data(), templateLength);
    WriteU32(t.data() + 21, partLength);
    t.resize(std::max<std::size_t>(t.size(), 128), 0);
    return t;
  };
  const std::uint32_t partSize = std::uint32_t(good.size() - 21);
  TemplateContent kindT = c;
  kindT.header.kind = 'T';
  TemplateContent formatX = c;
  formatX.header.format = 'X';
  TemplateContent formatM = c;
  formatM.header.format = 'M';
  struct Case {
    const char* name;
    std::vector<std::uint8_t> templ;
    int capacity, code;
  };
  const Case cases[] = {
      {"good", good, 1 << 20, 0},
      {"capacity 55", good, 55, -8},
      {"capacity 56", good, 56, -8},
      {"template length 55", length(55, partSize), 1 << 20, -3},
      {"template length past the cap", length(122881, partSize), 1 << 20, -3},
      {"finger part 34", length(std::uint32_t(good.size()), 34), 1 << 20, -4},
      {"finger part not the stated rest", length(std::uint32_t(good.size()), partSize - 1), 1 << 20, -4},
      {"kind T", BuildTemplate(kindT), 1 << 20, -109},
      {"format X", BuildTemplate(formatX), 1 << 20, -2},
      {"format M", BuildTemplate(formatM), 1 << 20, 0},
      {"template size 3", changed(21 + 17, 3), 1 << 20, -109},
      {"integrals", changed(21 + 18, std::uint8_t(good[21 + 18] + 1)), 1 << 20, -102},
      {"minutiae", changed(21 + 41, 0xFF), 1 << 20, -103},
      {"relations", changed(21 + 49, 0xFF), 1 << 20, -104},
      {"neighbourhoods", changed(21 + 57, 0xFF), 1 << 20, -105},
      {"map", changed(21 + 53, 0xFF), 1 << 20, -106},
  };
  for (const Case& k : cases) {
    std::vector<std::uint8_t> out;
    EXPECT_EQ(Unpack(k.templ, out, k.capacity, false), k.code) << k.name;
  }
  int size = 100;
  EXPECT_EQ(DecompressVuntaTemplate(nullptr, std::vector<std::uint8_t>(100).data(), &size), -3);
  EXPECT_EQ(DecompressVuntaTemplate(good.data(), nullptr, &size), -8);
}

TEST(Finger7Unpacked, BadEnvelopeNeverReachesTheDecoder) {
  std::mt19937 rng(8);
  TemplateContent c = RandomContent(rng);
  c.header.kind = 'T';  // the decoder would say -109
  std::vector<std::uint8_t> env = BuildEnvelope(c);
  std::vector<std::uint8_t> out;
  EXPECT_EQ(Unpack(env, out, 1 << 20, true), -109);
  env[5] ^= 0x40;
  EXPECT_EQ(Unpack(env, out, 1 << 20, true), -1);
  env[5] ^= 0x40;
  env[2] = 5;
  EXPECT_EQ(Unpack(env, out, 1 << 20, true), -1);
  int size = 10;
  EXPECT_EQ(DecompressFG6Template(nullptr, out.data(), &size), -1);
}

}  // namespace

#include <dlfcn.h>

namespace {

TEST(Finger7Library, ExportsOnlyTheCInterface) {
  void* library = dlopen(FYLGOR7_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  for (const char* name : {"DecompressFG6Template", "DecompressVuntaTemplate", "FindVuntaTemplateHeader",
                           "FindVuntaFingerHeader", "FindVuntaIntegrals", "FindVuntaMinutiae", "FindVuntaQualityMap"})
    EXPECT_NE(dlsym(library, name), nullptr) << name;
  // Internal functions stay hidden, mangled or not.
  for (const char* name : {"_ZN7finger715DecodeVuntaBodyESt4spanIKhLm18446744073709551615EERNS_15DecodedTemplateE",
                           "DecodeVuntaBody", "_ZN7finger717ChecksumFG6HeaderEPKh"})
    EXPECT_EQ(dlsym(library, name), nullptr) << name;
  dlclose(library);
}

}  // namespace
