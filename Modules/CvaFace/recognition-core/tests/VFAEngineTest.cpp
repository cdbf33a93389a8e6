// The VFA template engine over seeded subspace and basis files: its set-up
// texts (missing data named), LFA-only and HGM-only templates equal to the
// model's own parts, colour input, refused HGM input, and the template's
// comparison and stream form.
#include "RecognitionTestSupport.h"
#include "facetest/VfaData.h"
#include "recognition/VFAEngine.h"
#include "recognition/VfaDescription.h"

#include "CvaImage/ByteImage.h"
#include "CvaImage/Geometry.h"
#include "core/Exception.h"
#include "platform/testsupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <sstream>

namespace vfaenginetest {
namespace {

using kqegm::VFAEngine;
using Bytes = std::vector<unsigned char>;

using VfaConfig = rctest::MapConfig;

// The six keys of the prefix; names left empty where not given.
VfaConfig config(const std::string& prefixA, const std::string& lfaSubA, const std::string& lfaBasisA,
                 const std::string& hgmSubA, const std::string& hgmBasisA) {
  VfaConfig c;
  const std::string b = "TEMPLATE_GENERATION/" + prefixA;
  // The prefix goes straight in front of the key name, as in
  // TEMPLATE_GENERATION/vfa2SubSpaceDataFilenameHgm. In these tests algorithm 6 goes with vfa, 13
  // with vfa2 and 17 with vfa3, and a wrong pairing would leave the engine looking for keys that
  // are not there.
  c.values = {{b + "SubSpaceDataFilenameLfa", lfaSubA}, {b + "BasisDataFilenameLfa", lfaBasisA},
              {b + "SubSpaceDataFilenameHgm", hgmSubA}, {b + "BasisDataFilenameHgm", hgmBasisA},
              {b + "NumberOfBlocks", "1"},               {b + "NumberOfThreads", "3"}};
  return c;
}

std::string failureOf(KQint32 algorithmA, const kqegm::EngineConfig& configA) {
  try {
    VFAEngine engine(algorithmA, configA);
  } catch (const kqxcp::Exception& e) {
    const std::string text = e.getMessage();
    // If the text has no trace marker, find returns npos and substr keeps the whole message.
    return text.substr(0, text.find("\nin "));  // without the trace
  }
  // A set-up that succeeds gives this marker, so a good configuration can stand in the same table
  // as the failing ones.
  return "<no exception>";
}

// Without HGM values the engine gets a null pointer and a size of 0. Otherwise the size counts
// bytes, four per float. An exception from createTemplate passes through to the caller.
Bytes blobOf(const VFAEngine& engineA, const wtimg::Image& imageA, const wtimg::FacialFeaturePoints* pointsA,
             const std::vector<float>& hgmA = {}) {
  unsigned char* blob = nullptr;
  unsigned size = 0;
  engineA.createTemplate(&imageA, pointsA, hgmA.empty() ? nullptr : reinterpret_cast<const unsigned char*>(hgmA.data()),
                         unsigned(hgmA.size() * 4), blob, size);
  // The caller owns the array that createTemplate hands out. The returned copy is made before the
  // pointer frees it.
  const std::unique_ptr<unsigned char[]> owned(blob);
  return Bytes(blob, blob + size);
}

TEST(VFAEngineTest, SetUpNamesWhatIsMissing) {
  const facetest::VfaData data;
  const std::string missing = data.missing();
  struct Case {
    KQint32 algorithm;
    VfaConfig config;
    std::string failure;
  };
  // A missing basis file is tested beside a subspace file that exists, so set-up gets as far as
  // the basis. One empty name in a pair is refused as inconsistent, while two empty names leave
  // that part out, as the LFA part in the first vfa3 row. The last row must succeed.
  const Case cases[] = {
      {6, config("vfa", missing, data.file("lfaBasis.bin"), "", ""),
       "VFA data not available: Can't open LFA-VFA Subspace data file for reading : " + missing},
      {13, config("vfa2", data.file("lfaSubspace.bin"), missing, "", ""),
       "VFA data not available: Can't open LFA-VFA Basis data file for reading : " + missing},
      {17, config("vfa3", "", "", missing, data.file("hgmBasis.bin")),
       "VFA data not available: Can't open HGM-VFA Subspace data file for reading : " + missing},
      {17, config("vfa3", data.file("lfaSubspace.bin"), data.file("lfaBasis.bin"), data.file("hgmSubspace.bin"),
                       missing),
       "VFA data not available: Can't open HGM-VFA Basis data file for reading : " + missing},
      {6, config("vfa", "", data.file("lfaBasis.bin"), "", ""), "Subspace and basis data filenames inconsistent."},
      {7, config("lfa", "", "", "", ""), "Unsupported algorithm: \"lfa\"."},
      {6, config("vfa", data.file("lfaSubspace.bin"), data.file("lfaBasis.bin"), "", ""), "<no exception>"},
  };
  for (const Case& c : cases) EXPECT_EQ(failureOf(c.algorithm, c.config), c.failure) << c.algorithm;
}

TEST(VFAEngineTest, TemplatesAreTheModelsParts) {
  const facetest::VfaData data;
  const RD::BImage<RD::uchar> face = facetest::patternFace(3);
  // The image constructor takes a mutable pointer, hence the cast on the const face.
  wtimg::ByteImage grey(200, 240, 1u, wtimg::channelSequenceGray, 0, const_cast<RD::uchar*>(face.data()),
                        wtimg::unitNone, 0, 0);
  std::vector<unsigned char> tripled;
  // Each grey value is written three times, so red, green and blue are equal and the buffer holds
  // 200 * 240 * 3 = 144000 bytes.
  for (int i = 0; i < 200 * 240; ++i) tripled.insert(tripled.end(), 3, face.data()[i]);
  wtimg::ByteImage colour(200, 240, 3u, wtimg::channelSequenceRgb, 0, tripled.data(), wtimg::unitNone, 0, 0);
  wtimg::FacialFeaturePoints points;
  // These points must match the eyes given to lfaPart below, (71, 101) and (129, 100), or the
  // engine and the reference would cut different patches.
  points.setPoint(wtimg::FacialFeaturePoints::leftEyeCenterC, {71, 101});
  points.setPoint(wtimg::FacialFeaturePoints::rightEyeCenterC, {129, 100});
  std::mt19937 rng(21);
  const std::vector<float> hgm = facetest::seededFloats(16224, rng);

  // The expected parts come from two models used directly, each loaded with one pair of files, so
  // the engine's own joining of parts has no share in them. The readers return an empty text on
  // success.
  RD::CVfaDescription lfaModel, hgmModel;
  ASSERT_EQ(lfaModel.readLfaVfaData(data.file("lfaSubspace.bin"), data.file("lfaBasis.bin"), 1), "");
  ASSERT_EQ(hgmModel.readHgmVfaData(data.file("hgmSubspace.bin"), data.file("hgmBasis.bin"), false, 12, 4, 169, true),
            "");
  // The reference runs with one thread while the configuration asks the engine for three. The
  // bytes must agree all the same.
  const RD::BVector<signed char> lfaPart = lfaModel.lfaPart(face, rctest::eyes(71, 101, 129, 100), 1, 0.16f);
  const RD::BVector<signed char> hgmPart = hgmModel.hgmPart(RD::BVector<float>(hgm), 0.16f);
  const Bytes lfaBytes(lfaPart.data(), lfaPart.data() + lfaPart.length());
  const Bytes hgmBytes(hgmPart.data(), hgmPart.data() + hgmPart.length());
  ASSERT_EQ(lfaBytes.size(), 24u);
  ASSERT_EQ(hgmBytes.size(), 7u);

  const VFAEngine lfaOnly(6, config("vfa", data.file("lfaSubspace.bin"), data.file("lfaBasis.bin"), "", ""));
  EXPECT_EQ(lfaOnly.algorithm(), 6);
  EXPECT_EQ(blobOf(lfaOnly, grey, &points), lfaBytes);
  EXPECT_EQ(blobOf(lfaOnly, colour, &points), lfaBytes) << "equal channels give the grey template";

  const VFAEngine hgmOnly(13, config("vfa2", "", "", data.file("hgmSubspace.bin"), data.file("hgmBasis.bin")));
  EXPECT_EQ(blobOf(hgmOnly, grey, nullptr, hgm), hgmBytes) << "the image's eyes are not read";
  try {
    blobOf(hgmOnly, grey, &points);
    // Without this line a call that throws nothing would let the test pass in silence.
    ADD_FAILURE() << "no exception";
  } catch (const kqxcp::Exception& e) {
    // rfind with position 0 matches only at the start of the message, so whatever follows the text
    // does not matter.
    EXPECT_EQ(std::string(e.getMessage()).rfind("VFA template needs HGM float features: 0 bytes given", 0), 0u);
  }

  // Both parts: the LFA part read with one subspace block, then the HGM part.
  const VFAEngine both(17, config("vfa3", data.file("lfaSubspace.bin"), data.file("lfaBasis.bin"),
                                       data.file("hgmSubspace.bin"), data.file("hgmBasis.bin")));
  // The LFA part comes first, with nothing between the two: 24 + 7 = 31 bytes.
  Bytes joined = lfaBytes;
  joined.insert(joined.end(), hgmBytes.begin(), hgmBytes.end());
  EXPECT_EQ(blobOf(both, grey, &points, hgm), joined);
}

TEST(VFAEngineTest, ComparisonAndStreamForm) {
  const facetest::VfaData data;
  const VFAEngine engine(6, config("vfa", data.file("lfaSubspace.bin"), data.file("lfaBasis.bin"), "", ""));
  std::vector<signed char> a(32), b(32);
  // The values stay inside a signed char: a runs from -100 to 117 and b from 50 down to -43. The
  // length of 32 differs from the 24 bytes this engine creates from the same files, so comparison
  // and stream form go by the vector's own length.
  for (int i = 0; i < 32; ++i) a[size_t(i)] = static_cast<signed char>(i * 7 - 100), b[size_t(i)] = static_cast<signed char>(50 - i * 3);
  const RD::BVector<signed char> va(a), vb(b);
  long long dot = 0;
  for (int i = 0; i < 32; ++i) dot += a[size_t(i)] * b[size_t(i)];
  // 16129 is 127 * 127, so the score is the dot product of the two vectors with their elements
  // scaled down by 127.
  EXPECT_FLOAT_EQ(engine.verify(&va, &vb), float(dot) / 16129.0f);

  std::stringstream stream;
  engine.write(&va, stream);
  const std::string bytes = stream.str();
  // Four bytes of length and then one byte for each of the 32 elements.
  ASSERT_EQ(bytes.size(), 36u);
  // The length is stored with its low byte first, 0x20 being 32. The explicit 4 is needed because
  // the string would otherwise end at the first zero byte.
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x20\0\0\0", 4));
  // read fills an object that the caller provides. It is made with new because deleteClass frees
  // it below, and deleteClass also accepts null.
  auto* back = new RD::BVector<signed char>;
  engine.read(back, stream);
  EXPECT_EQ(std::vector<signed char>(back->data(), back->data() + back->length()), a);
  VFAEngine::deleteClass(back);
  VFAEngine::deleteClass(nullptr);
}

// A failing call names the member it fails in (the set-up its known name)
// and its source file; its line is the failing call's.
TEST(VFAEngineTest, FailingCallsNameTheirMemberSourceAndLine) {
  const facetest::VfaData data;
  const VFAEngine engine(6, config("vfa", data.file("lfaSubspace.bin"), data.file("lfaBasis.bin"), "", ""));
  const RD::BVector<signed char> some(std::vector<signed char>(32, 1));
  std::stringstream stream;
  const char* const source = "EGM/src/VFAEngine";
  const char* const file = "recognition-core/src/VFAEngine.cpp";
  // Every call fails for one reason only: verify gets a valid second vector, and the missing
  // subspace file stands beside an existing basis file. The failing constructor is expected under
  // the name init.
  const std::vector<platform::testsupport::OriginCase> cases = {
      {"set-up", [&] { VFAEngine(6, config("vfa", data.missing(), data.file("lfaBasis.bin"), "", "")); },
       "kqegm::VFAEngine::init", source, file, 0, "VFA data not available: "},
      {"verify", [&] { engine.verify(nullptr, &some); }, "kqegm::VFAEngine::verify", source, file, 0, "plain(aA)"},
      {"write", [&] { engine.write(nullptr, stream); }, "kqegm::VFAEngine::write", source, file, 0,
       "plain(templateA)"},
      {"read", [&] { engine.read(nullptr, stream); }, "kqegm::VFAEngine::read", source, file, 0,
       "no VFA template given"},
  };
  // The helper returns one list for all cases, so comparing it with an empty list prints the
  // mismatches themselves when the test fails.
  EXPECT_EQ(platform::testsupport::originMismatches<kqxcp::Exception>(
                cases, std::filesystem::path(STATION_SOURCE_DIR) / "Modules/CvaFace"),
            std::vector<std::string>{});
}

}  // namespace
}  // namespace vfaenginetest
