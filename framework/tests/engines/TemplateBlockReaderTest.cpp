// The template readers on the layouts they check by themselves: rqf gallery
// templates and probes as the RqF converter writes them, and iris codes.
// Every cut and every damaged header is refused; seeded byte damage anywhere
// is refused or read, never read past the bytes.
#include "TestFingerModule.h"
#include "framework/TemplateBlockReader.h"
#include "core/Exception.h"
#include "framework/TemplateBlock_Common.h"

#include <gtest/gtest.h>

#include <random>
#include <tuple>
#include <string>
#include <vector>

namespace {

using fingertest::Bytes;
using fingertest::Minutia;
using wtidy::TemplatePart;

std::vector<Minutia> minutiae(unsigned countA) {
  std::vector<Minutia> out;
  for (unsigned i = 0; i < countA; ++i) {
    out.push_back({static_cast<unsigned char>(20 + 13 * i % 200), static_cast<unsigned char>(30 + 29 * i % 190),
                   static_cast<unsigned char>(7 * i % 180)});
  }
  return out;
}

std::string reason(wtidy::Algorithm algorithmA, TemplatePart partA, const Bytes& bytesA, KQuint16 versionA = 2) {
  return wtidy::unreadableTemplate(algorithmA, versionA, partA, bytesA.data(), unsigned(bytesA.size()));
}

TEST(TemplateBlockReader, RqfTemplatesReadAndEveryCutOrDamagedHeaderIsRefused) {
  const Bytes gallery = fingertest::rqfTemplate(minutiae(30), false);
  const Bytes probe = fingertest::rqfTemplate(minutiae(30), true);
  ASSERT_FALSE(gallery.empty());
  ASSERT_FALSE(probe.empty());
  EXPECT_EQ(reason(wtidy::rqf, TemplatePart::gallery, gallery), "");
  EXPECT_EQ(reason(wtidy::rqf, TemplatePart::probe, probe), "");
  // A probe part may hold the gallery form; a gallery part never the probe form.
  EXPECT_EQ(reason(wtidy::rqf, TemplatePart::probe, gallery), "");
  EXPECT_EQ(reason(wtidy::rqf, TemplatePart::gallery, probe), "its header marks a probe");

  for (const auto& [part, bytes] : {std::pair{TemplatePart::gallery, gallery}, std::pair{TemplatePart::probe, probe}}) {
    const std::size_t stated = part == TemplatePart::gallery ? 44 + 12 * 30 : 45 * (796 + 12 * 30);
    for (std::size_t n = 1; n < stated; n += part == TemplatePart::gallery ? 1 : 97) {
      EXPECT_NE(reason(wtidy::rqf, part, Bytes(bytes.begin(), bytes.begin() + long(n))), "") << n;
    }
    struct Damage {
      std::size_t at;
      unsigned char value;
    };
    for (const Damage& damage : {Damage{1, 0x01}, Damage{2, 0xFF}, Damage{3, 0x7F}, Damage{31, 0x40}, Damage{40, 0x55}}) {
      Bytes damaged = bytes;
      damaged[damage.at] = static_cast<unsigned char>(damaged[damage.at] ^ damage.value);
      EXPECT_NE(reason(wtidy::rqf, part, damaged), "") << damage.at;
    }
  }
  // A part's length is its layout's: bytes appended are refused with both sizes.
  for (const auto& [part, bytes] : {std::pair{TemplatePart::gallery, gallery}, std::pair{TemplatePart::probe, probe}}) {
    for (std::size_t extra : {1u, 16u, 100000u}) {
      Bytes longer = bytes;
      longer.resize(bytes.size() + extra, 0);
      EXPECT_EQ(reason(wtidy::rqf, part, longer), "its layout ends after " + std::to_string(bytes.size()) + " bytes, " +
                                                      std::to_string(extra) + " bytes follow")
          << extra;
    }
    // What a failed write leaves: one repeated byte, whatever the length.
    for (unsigned char fill : {0x00, 0xFF, 0x11}) {
      EXPECT_EQ(reason(wtidy::rqf, part, Bytes(bytes.size(), fill)),
                "its bytes are all " + std::string(fill == 0 ? "0x00" : fill == 0xFF ? "0xFF" : "0x11") +
                    ", as a failed write leaves them");
    }
  }
  // A template without minutiae compares with nothing.
  Bytes none = gallery;
  none[2] = none[3] = 0;
  EXPECT_EQ(reason(wtidy::rqf, TemplatePart::gallery, none), "its header states no minutiae");
  // Seeded damage of any byte: refused or read, within the bytes.
  std::mt19937 random(20261230);
  for (int i = 0; i < 2000; ++i) {
    Bytes damaged = i % 2 == 0 ? gallery : probe;
    damaged[random() % damaged.size()] = static_cast<unsigned char>(random());
    std::ignore = reason(wtidy::rqf, i % 2 == 0 ? TemplatePart::gallery : TemplatePart::probe, damaged);
  }
}

TEST(TemplateBlockReader, IrisCodesNeedTheirLengthAndAMaskOfEachHalf) {
  Bytes code(1024, 0x5A);
  EXPECT_EQ(reason(wtidy::cldIrisHalvekSdk, TemplatePart::probe, code), "");
  EXPECT_EQ(reason(wtidy::cldIrisHalvekSdk, TemplatePart::gallery, Bytes(code.begin(), code.begin() + 512)), "");
  for (std::size_t length : {1u, 256u, 511u, 513u, 1023u, 1025u, 2048u}) {
    EXPECT_EQ(reason(wtidy::cldIrisHalvekSdk, TemplatePart::gallery, Bytes(length, 0x5A)),
              "an iris code has 512 or 1024 bytes")
        << length;
  }
  std::fill(code.begin() + 768, code.end(), 0);
  EXPECT_EQ(reason(wtidy::cldIrisHalvekSdk, TemplatePart::probe, code), "the mask of half 1 marks no usable bit");
  // The older layout keeps its mask elsewhere: its length alone is checked.
  EXPECT_EQ(reason(wtidy::cldIrisHalvekSdk, TemplatePart::probe, code, 1), "");
}

TEST(TemplateBlockReader, TheRefusalNamesAlgorithmPartAndPlace) {
  wtidy::TemplateBlock_Common block(wtidy::rqf);
  Bytes bytes(100, 0x11);
  bytes[1] = 0x12;
  block.setData(nullptr, 0, bytes.data(), unsigned(bytes.size()), false);
  try {
    wtidy::requireReadableBlock(block, TemplatePart::gallery, "test record");
    ADD_FAILURE() << "accepted";
  } catch (const kqxcp::Exception& e) {
    EXPECT_EQ(e.errorCode(), 300u);
    EXPECT_EQ(std::string(e.getMessage()).rfind("Corrupt rqf template block in the test record: its gallery part of "
                                                "100 bytes does not read (its header states 4369 minutiae, more than 250)",
                                                0),
              0u)
        << e.getMessage();
  }
  // Algorithms without a reader here pass unread.
  wtidy::TemplateBlock_Common other(wtidy::hgm);
  other.setData(nullptr, 0, bytes.data(), unsigned(bytes.size()), false);
  wtidy::requireReadableBlock(other, TemplatePart::gallery, "test record");
}

}  // namespace
