/*
 * Pins down the stored bytes, the bit and type rules, the refusals and the copying of the check
 * records. bytesOf serialises a record and pythonPack builds the expected bytes independently, so
 * a matching mistake in write and read cannot hide. Tests that need Python skip themselves when it
 * is absent; the others run without it. Refusals are compared by the beginning of the thrown text,
 * which makes those messages part of the tested behaviour.
 */
#include "EGM/ImageQualityCheckBitString.h"
#include "EGM/ImageQualityCheckLogData.h"
#include "EGM/ImageQualityCheckResult.h"
#include "EGM/VultanQcheckResult.h"

#include "core/Exception.h"

#include "FaceTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>

using namespace kqegm;
using facetest::startsWith;
using facetest::thrownText;

namespace {

template <typename T>
std::string bytesOf(const T& objectA) {
  std::ostringstream out(std::ios::binary);
  objectA.write(out);
  return out.str();
}

// Little-endian packing by Python's struct module: the reference for the
// stored forms.
std::string pythonPack(const std::string& expressionA) {
  // The expression lands inside a double-quoted shell argument, so it may use single quotes only.
  // Writing to sys.stdout.buffer keeps Python from encoding the bytes as text.
  return facetest::commandOutput("/usr/bin/python3 -c \"import struct,sys; sys.stdout.buffer.write(" + expressionA + ")\"");
}

bool havePython() { return std::system("/usr/bin/python3 -c 'import struct' >/dev/null 2>&1") == 0; }

}  // namespace

// The layout is version, type and count, four bytes each, followed by the payload. Bit n sits in
// word n / 32 at position n % 32, so the three bits set here are 8, 68 and 98: 1<<8 in word 0,
// 1<<4 in word 2 and 1<<2 in word 3. The size is 12 + 16 = 28 bytes.
TEST(CheckBitStringTest, StreamBytesEqualPythonStruct) {
  if (!havePython()) GTEST_SKIP() << "/usr/bin/python3 not available: golden bytes not checked";
  ImageQualityCheckBitString full(fullFrontalC);
  full.setBit(ffFnBlurC);
  full.setBit(ffbpSensorNoise);
  full.setBit(ffnEyeDistanceC);
  EXPECT_EQ(bytesOf(full), pythonPack("struct.pack('<Iii4I', 1001, 0, 4, 1<<8, 0, 1<<4, 1<<2)"));
  EXPECT_EQ(full.size(), 28u);
  ImageQualityCheckLogData log(tokenC);
  // Log data holds one byte per index: 128 zeros, the 70 at index 128, 126 zeros and the 9 at
  // index 255 make 256 bytes, 268 with the header.
  log(tResidualC) = 70;
  log(255u) = 9;
  EXPECT_EQ(bytesOf(log), pythonPack("struct.pack('<Iii', 1001, 1, 256) + bytes([0]*128 + [70] + [0]*126 + [9])"));
  EXPECT_EQ(log.size(), 268u);
  EXPECT_EQ(bytesOf(ImageQualityCheckBitString(basicChecksC)), pythonPack("struct.pack('<Iii', 1001, 2, 0)"));
  // Version 1000, bits 97 and 98 set; then only 98.
  std::istringstream both(pythonPack("struct.pack('<Iii4I', 1000, 0, 4, 0, 0, 0, (1<<1)|(1<<2))"));
  // Reading a version 1000 full frontal record moves bit 97 to 33 and bit 98 to 97, which leaves
  // 98 clear.
  ImageQualityCheckBitString migrated(both);
  EXPECT_TRUE(migrated.getBit(33u));
  EXPECT_TRUE(migrated.getBit(97u));
  EXPECT_FALSE(migrated.getBit(98u));
  // With 98 alone, bit 33 has to stay clear. It would come out set if 98 were moved to 97 before
  // 97 was moved to 33.
  std::istringstream only98(pythonPack("struct.pack('<Iii4I', 1000, 0, 4, 0, 0, 0, 1<<2)"));
  ImageQualityCheckBitString moved(only98);
  EXPECT_FALSE(moved.getBit(33u));
  EXPECT_TRUE(moved.getBit(97u));
  EXPECT_FALSE(moved.getBit(98u));
  std::istringstream tokenOld(pythonPack("struct.pack('<Iii4I', 1000, 1, 4, 0, 0, 0, 1<<2)"));
  EXPECT_TRUE(ImageQualityCheckBitString(tokenOld).getBit(98u));  // only full frontal is migrated
}

// A set bit stands for a failed check, so allChecksPassed holds only while no bit is set. The
// typed positions are tied to one image type, while plain numbers are checked against the length
// alone.
TEST(CheckBitStringTest, BitsTypesAndRefusals) {
  ImageQualityCheckBitString full(fullFrontalC);
  EXPECT_EQ(full.length(), 128u);
  EXPECT_TRUE(full.allChecksPassed());
  full.setBit(ffbpCroppingC);
  EXPECT_FALSE(full.allChecksPassed());
  EXPECT_TRUE(full.getBit(ffbpCroppingC));
  // 97 is the plain number of ffbpCroppingC, so this undoes the setBit above and the string counts
  // as passed again.
  full.clearBit(97);
  EXPECT_TRUE(full.allChecksPassed());

  ImageQualityCheckBitString token(tokenC);
  std::string wrong = thrownText([&] { token.setBit(ffFnBlurC); });
  EXPECT_TRUE(startsWith(wrong, "ImageQualityCheckBitString::setBit(FfIqcBitPos bitPosA):\n"
                                "Wrong iso image type. Only fullFrontalC allowed."))
      << wrong;
  EXPECT_TRUE(token.allChecksPassed());
  EXPECT_TRUE(startsWith(thrownText([&] { full.getBit(tnEyePosFoundC); }),
                         "ImageQualityCheckBitString::getBit(TokenIqcBitPos bitPosA):\nWrong iso image type. Only "
                         "tokenC allowed."));
  // The typed setter and the plain-number getter reach the same bit, here 66.
  token.setBit(tnGeometricFormatC);
  EXPECT_TRUE(token.getBit(66u));
  // 127 is the last valid position of the 128; the next calls show 128 refused by both getBit and
  // clearBit.
  EXPECT_FALSE(full.getBit(127u));
  EXPECT_TRUE(startsWith(thrownText([&] { full.getBit(128u); }),
                         "ImageQualityCheckBitString::getBit(KQuint32 bitPosA):\nbitPosA out of range"));
  EXPECT_TRUE(startsWith(thrownText([&] { full.clearBit(128u); }), "bitPosA out of range"));

  // Assignment between different types throws before anything changes: full keeps its type and its
  // clear bits.
  std::string incompatible = thrownText([&] { full = token; });
  EXPECT_TRUE(startsWith(incompatible, "ImageQualityCheckBitString::operator=(const ImageQualityCheckBitString &bsA):\n"
                                       "Iso image type not compatible."));
  EXPECT_EQ(full.type(), fullFrontalC);
  EXPECT_TRUE(full.allChecksPassed());

  ImageQualityCheckBitString basic(basicChecksC);
  // Basic checks have no words at all, so the pointer is null and even bit 0 is refused. Switching
  // the type to tokenC then provides the 128 bits.
  EXPECT_EQ(basic.getBitStringPtr(), nullptr);
  EXPECT_EQ(basic.toString(), "Basic checks\n");
  EXPECT_TRUE(startsWith(thrownText([&] { basic.getBit(0u); }), "ImageQualityCheckBitString::getBit(KQuint32"));
  basic.setType(tokenC);
  EXPECT_EQ(basic.length(), 128u);
  // A type value outside the known ones is accepted by the constructor and has an empty text form.
  EXPECT_EQ(ImageQualityCheckBitString(static_cast<IsoImageDataType>(7)).toString(), "");
}

TEST(CheckBitStringTest, TextFormFollowsTheCheckOrder) {
  ImageQualityCheckBitString full(fullFrontalC);
  for (FfIqcBitPos bit : {ffbpCroppingC, ffFnPoseYawC, ffbpSensorNoise, ffFnTexture, ffFnbpCompressionArtifacts,
                          ffFnOutsideQualityC, ffFnbpPaddingC})
    full.setBit(bit);
  // The names come out in a fixed order, whatever order the bits were set in. Seven bits are set
  // but six names are expected: ffFnOutsideQualityC has no line in the text.
  EXPECT_EQ(full.toString(),
            "ffFnPoseYawC\nffFnTexture\nffFnbpCompressionArtifacts\nffbpSensorNoise\nffFnbpPaddingC\nffbpCroppingC\n");
  ImageQualityCheckBitString token(tokenC);
  for (TokenIqcBitPos bit : {tFnbpBackgroundShadows, tFnResolution, tnEyePosFoundC, tFnInterlaced, tFnBlurC})
    token.setBit(bit);
  EXPECT_EQ(token.toString(), "tFnBlurC\ntnEyePosFoundC\ntFnResolution\ntFnInterlaced\ntFnbpBackgroundShadows\n");
}

// A failed read has to leave the object as it was. Each row reads damaged bytes into an object
// that already holds a known value, then looks for that value again.
TEST(CheckRecordReadTest, BadRecordsFailAndChangeNothing) {
  if (!havePython()) GTEST_SKIP() << "/usr/bin/python3 not available: golden bytes not checked";
  struct Row {
    const char* what;
    std::string bytes;
    std::string text;
  };
  // The rows fail at successive stages: version, then count (four words is the limit, and the
  // count is signed), then the payload. The records that carry a type carry 0, while the target is
  // tokenC, so a type stored too early would show.
  const Row bitRows[] = {
      {"version 1002", pythonPack("struct.pack('<Iii4I', 1002, 0, 4, 0, 0, 0, 0)"), "unknown version: 1002"},
      {"five words", pythonPack("struct.pack('<Iii5I', 1001, 0, 5, 0, 0, 0, 0, 0)"), "count out of range: 5"},
      {"negative count", pythonPack("struct.pack('<Iii', 1001, 0, -1)"), "count out of range: -1"},
      {"words missing", pythonPack("struct.pack('<Iii3I', 1001, 0, 4, 1, 2, 3)"), "record cut short"},
      {"no count", pythonPack("struct.pack('<Ii', 1001, 0)"), "record cut short"},
      {"empty", "", "record cut short"},
  };
  for (const Row& row : bitRows) {
    ImageQualityCheckBitString kept(tokenC);
    kept.setBit(tFnBlurC);
    std::istringstream in(row.bytes);
    std::string text = thrownText([&] { kept.read(in); });
    EXPECT_TRUE(startsWith(text, row.text)) << row.what << ": " << text;
    EXPECT_EQ(kept.type(), tokenC) << row.what;
    EXPECT_TRUE(kept.getBit(tFnBlurC)) << row.what;
  }
  // 256 bytes is the limit: 257 is refused although its bytes are present, and a count of 256 with
  // 255 bytes is cut short.
  const Row logRows[] = {
      {"version 1002", pythonPack("struct.pack('<Iii', 1002, 0, 0)"), "unknown version: 1002"},
      {"257 bytes", pythonPack("struct.pack('<Iii', 1001, 0, 257) + bytes(257)"), "count out of range: 257"},
      {"bytes missing", pythonPack("struct.pack('<Iii', 1001, 0, 256) + bytes(255)"), "record cut short"},
  };
  for (const Row& row : logRows) {
    ImageQualityCheckLogData kept(fullFrontalC);
    kept(ffBlurC) = 5;
    std::istringstream in(row.bytes);
    std::string text = thrownText([&] { kept.read(in); });
    EXPECT_TRUE(startsWith(text, row.text)) << row.what << ": " << text;
    EXPECT_EQ(kept(ffBlurC), 5) << row.what;
  }
  // Version 1000 log data is read as it is.
  std::istringstream old(pythonPack("struct.pack('<Iii', 1000, 1, 256) + bytes([3]*256)"));
  ImageQualityCheckLogData read(old);
  EXPECT_EQ(read.type(), tokenC);
  EXPECT_EQ(read(255u), 3);
}

TEST(CheckRecordReadTest, RoundTripsAndRandomBytesNeverCrash) {
  ImageQualityCheckBitString bits(fullFrontalC);
  bits.setBit(ffnHeadCenteredHorC);
  ImageQualityCheckLogData log(fullFrontalC);
  log(ffHeadWidthMaxC) = 77;
  std::istringstream bitsIn(bytesOf(bits)), logIn(bytesOf(log));
  ImageQualityCheckBitString bitsBack(bitsIn);
  ImageQualityCheckLogData logBack(logIn);
  EXPECT_EQ(bytesOf(bitsBack), bytesOf(bits));
  EXPECT_EQ(bytesOf(logBack), bytesOf(log));

  // The fixed seed makes a failing round repeatable.
  std::mt19937 random(39);
  const std::string seeds[] = {bytesOf(bits), bytesOf(log)};
  // The seeds alternate, and both readers get the same bytes, so each reader also meets the
  // other's kind of record.
  for (int round = 0, rounds = facetest::fuzzCases(4000); round < rounds; ++round) {
    std::string bytes = seeds[round % 2];
    // The new length runs from 0 to three bytes past the original, so records are cut short or
    // padded with zero bytes; up to three bytes are then overwritten.
    bytes.resize(random() % (bytes.size() + 4));
    for (int k = random() % 4; k > 0 && !bytes.empty(); --k) bytes[random() % bytes.size()] = char(random());
    // Byte 8 is the low byte of the count, after four bytes of version and four of type. Every
    // third round hits it on purpose, because it decides how much is read.
    if (bytes.size() > 8 && round % 3 == 0) bytes[8] = char(random());  // count
    std::istringstream in1(bytes), in2(bytes);
    ImageQualityCheckBitString b(tokenC);
    ImageQualityCheckLogData l(tokenC);
    try {
      // Bytes that happen to be accepted must still respect the size limit. A kqxcp::Exception is
      // a proper refusal; another exception type would escape and fail the test.
      b.read(in1);
      EXPECT_LE(b.lengthOfBitStringPtr(), 4);
      (void)b.toString();
    } catch (const kqxcp::Exception&) {
    }
    try {
      l.read(in2);
      EXPECT_LE(l.length(), 256);
    } catch (const kqxcp::Exception&) {
    }
  }
}

TEST(ImageQualityCheckResultTest, TypesAndDeepCopies) {
  struct Row {
    int imageType;
    int partsType;
    int typeBack;
  };
  // Image types 1, 2 and 0 map to part types 0, 1 and 2. Type 3 shares part type 2 with 0 and
  // therefore comes back as 0, while 7 passes through unchanged.
  for (Row row : {Row{1, 0, 1}, Row{2, 1, 2}, Row{0, 2, 0}, Row{3, 2, 0}, Row{7, 7, 7}}) {
    wtcva::ImageQualityCheckResult result(static_cast<kqiso::ImageType>(row.imageType));
    EXPECT_EQ(result.appliedM->type(), row.partsType);
    EXPECT_EQ(result.passedM->type(), row.partsType);
    EXPECT_EQ(result.logDataM->type(), row.partsType);
    EXPECT_EQ(static_cast<int>(result.type()), row.typeBack);
  }
  wtcva::ImageQualityCheckResult source;
  EXPECT_EQ(static_cast<int>(source.type()), 1);
  source.passedM->setBit(ffFnBlurC);
  source.qualityResultM->setErrorCode(0x800);
  wtcva::ImageQualityCheckResult target(static_cast<kqiso::ImageType>(2));
  // The target starts with another image type, so this assignment must replace its parts;
  // assigning the bit strings to each other would be refused as incompatible.
  target = source;
  EXPECT_NE(target.passedM.get(), source.passedM.get());
  EXPECT_TRUE(target.passedM->getBit(ffFnBlurC));
  EXPECT_EQ(target.qualityResultM->errorCode(), 0x800u);
  // Bit 8 is ffFnBlurC. Clearing it in the source must not reach the target, which shows that the
  // parts are not shared.
  source.passedM->clearBit(8);
  EXPECT_TRUE(target.passedM->getBit(ffFnBlurC));
  wtcva::ImageQualityCheckResult copy(target);
  EXPECT_NE(copy.logDataM.get(), target.logDataM.get());
  EXPECT_EQ(static_cast<int>(copy.type()), 1);
}

TEST(VultanQcheckResultTest, RecordBytesEqualPythonStruct) {
  if (!havePython()) GTEST_SKIP() << "/usr/bin/python3 not available: golden bytes not checked";
  VultanQcheckResult fresh;
  // Unset measurements times their scale exceed the 32-bit range and are stored as 0, but the
  // unset detection confidence keeps its bits and appears as the largest float.
  EXPECT_EQ(bytesOf(fresh), pythonPack("struct.pack('<H4h8hI3hBff', 1004, 32767, 32767, 32767, 32767, "
                                       "*([0]*8), 0, 0, 0, 0, 0, 3.4028234663852886e38, 0.0)"));
  VultanQcheckResult measured;
  measured.setImageWidth(480);
  measured.setImageHeight(640);
  measured.setFaceWidth(200);
  measured.setFaceHeight(260);
  measured.setMeanGrayValue(127.456f);
  measured.setStdDevGrayValues(400.0f);
  measured.setFaceAreaInsideRatio(0.75f);
  measured.setRollAngle(-3.5f);
  measured.setErrorCode(0x80000801u);
  measured.setSharpnessValue(0.5f);
  measured.setEyeDistance(61.25f);
  measured.setFmfPossible(true);
  measured.setDetectionConfidence(0.9f);
  measured.setMinDetectionConfidence(0.5f);
  // 400 times 100 is 40000, whose low 16 bits read as signed are -25536. 127.456 becomes 12745
  // because the scaled value is truncated, not rounded.
  std::string expected = pythonPack(
      "struct.pack('<H4h8hI3hBff', 1004, 480, 640, 200, 260, -25536, 12745, 0, 0, 7500, 0, 0, -350, 0x80000801, "
      "50, 0, 6125, 1, 0.9, 0.5)");
  EXPECT_EQ(bytesOf(measured), expected);
  // 2 bytes of version, 8 of sizes, 16 of scaled values, 4 of error code, 6 of scaled values, 1
  // flag and 8 of confidences make 45.
  EXPECT_EQ(expected.size(), 45u);
  // Each older version is a prefix with its own version number.
  for (auto [version, length] : {std::pair{1000, 30}, {1001, 32}, {1002, 34}, {1003, 37}}) {
    // Version 1000 ends after the error code at 30 bytes. 1001 and 1002 add one 16-bit value each,
    // and 1003 adds the eye distance and the flag byte, reaching 37.
    std::string bytes = expected.substr(0, length);
    bytes[0] = char(version & 0xFF);
    bytes[1] = char(version >> 8);
    VultanQcheckResult read;
    std::istringstream in(bytes);
    read.read(in);
    EXPECT_FALSE(in.fail()) << version;
    EXPECT_EQ(read.numberOfPixelsInFaceArea(), 200 * 260);
    EXPECT_FLOAT_EQ(read.rollAngle(), -3.5f);
    EXPECT_EQ(read.sharpnessValue(), version >= 1001 ? 0.5f : VultanQcheckResult::notSetC) << version;
    EXPECT_EQ(read.eyeDistance(), version >= 1003 ? 61.25f : VultanQcheckResult::notSetC) << version;
    EXPECT_EQ(read.fmfPossible(), version >= 1003) << version;
    EXPECT_EQ(read.detectionConfidence(), VultanQcheckResult::notSetC);
  }
  VultanQcheckResult quality;
  quality.setErrorCode(0);
  quality.setFaceClassifierResidual(7.0f);
  EXPECT_EQ(quality.quality(), 50.0f);
  quality.setFaceClassifierResidual(0.0f);
  EXPECT_NEAR(quality.quality(), 99.26f, 0.01f);
  quality.setErrorCode(0x800);
  EXPECT_EQ(quality.quality(), 0.0f);
  // A fresh result has no error code, but its unset residual is so large that the exponential
  // becomes infinite and the quality falls to 0.
  EXPECT_EQ(VultanQcheckResult().quality(), 0.0f);
}
