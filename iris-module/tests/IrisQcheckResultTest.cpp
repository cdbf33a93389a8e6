// The iris quality result: its record in every version, the error-gated
// quality, the owned output image and reset.
#include "iris/IrisQcheckResult.h"

#include "core/Exception.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>

using kqegm::IrisQcheckResult;

namespace {

// Builds binary quality records field by field, reads them into IrisQcheckResult and checks which
// fields change, where the stream stops and what is written back. RecordOf lays out each version
// with rising float values, so a field read from the wrong place shows up as a wrong number.
// Marked prepares a result with known values, which tells fields that the record sets from fields
// it leaves alone. The last test covers copies, ownership of the output image and reset().
class Record {
public:
  // Appends the value's bytes in memory order without padding, so the record's low-byte-first
  // fields come out right on a little-endian machine. T must be trivially copyable.
  template <typename T>
  Record& put(T valueA) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &valueA, sizeof(T));
    textM.append(bytes, sizeof(T));
    return *this;
  }
  Record& eyeBlock() {
    // The block is 64 bytes: 6 integers (24), 6 floats (24), then 2 floats and 2 integers (16).
    // The integers run from 100 to 105, which is why irisX reads 100 and pupilRadius 105; the
    // sixth float is 0.5 * 5 = 2.5, found in lowerLid[2].
    for (int i = 0; i < 6; ++i) put<int32_t>(100 + i);
    for (int i = 0; i < 6; ++i) put<float>(0.5f * float(i));
    put<float>(3.5f).put<float>(4.5f).put<int32_t>(77).put<int32_t>(88);
    return *this;
  }
  const std::string& text() const { return textM; }

private:
  std::string textM;
};

// A record of the version with the float measures 1, 2, 3, ... in record order.
Record RecordOf(uint16_t versionA) {
  Record record;
  // The common head takes 2 + 2 + 2 + 4 + 4 = 14 bytes. Version 1000 adds one integer and the eye
  // block: 14 + 4 + 64 = 82. It carries no quality value.
  record.put<uint16_t>(versionA).put<int16_t>(640).put<int16_t>(-2).put<uint32_t>(32).put<float>(1.0f);
  if (versionA == 1000) return std::move(record.put<int32_t>(7).eyeBlock());
  float next = 2.0f;
  for (int i = 0; i < 6; ++i) record.put<float>(next++);
  // Only 1001 and 1002 have this integer. Without it, 1004 gains the extra float further down, so
  // 1002 and 1004 are both 142 bytes long and only the version number tells them apart.
  if (versionA <= 1002) record.put<int32_t>(-99);
  record.put<float>(next);
  // Seven floats follow the texture before this one, so the gaze alignment is 8. The next group
  // then starts at 10 with the iris resolution, and the float added for 1004 is 15.
  record.put<float>(next + 1.0f);
  next += 2.0f;
  if (versionA >= 1002) {
    for (int i = 0; i < 5; ++i) record.put<float>(next++);
    record.put<int32_t>(1);
  }
  if (versionA == 1004) record.put<float>(next++);
  record.put<float>(6.5f);
  return std::move(record.eyeBlock());
}

IrisQcheckResult Marked() {
  IrisQcheckResult result;
  // No version of the record carries this value, the raw texture or the minimum quality, so read()
  // must leave them as set here. The -8 fields depend on the version and keep -8 where it lacks
  // them.
  result.setImageFocus2006(42.0f);
  result.setRawTexture(3.0f);
  result.setMinQuality(5.0f);
  result.setIrisMatchability(-8.0f);
  result.setIrisResolution(-8.0f);
  result.setGazeAlignment(-8.0f);
  result.setIsOverExposed(-8);
  return result;
}

TEST(IrisQcheckResultTest, ReadsEveryVersionOfTheRecord) {
  struct Version {
    uint16_t version;
    size_t bytes;
    float gaze;            // -8: not carried
    float resolution;      // -8: not carried
    float matchability;    // -8: not carried
    int overExposed;
  };
  const Version versions[] = {{1000, 82, -8.0f, -8.0f, -8.0f, -8},
                              {1001, 118, 8.0f, -8.0f, -8.0f, -8},
                              {1002, 142, 8.0f, 10.0f, -8.0f, 1},
                              {1003, 138, 8.0f, 10.0f, -8.0f, 1},
                              {1004, 142, 8.0f, 10.0f, 15.0f, 1}};
  for (const Version& v : versions) {
    SCOPED_TRACE(v.version);
    const std::string bytes = RecordOf(v.version).text();
    ASSERT_EQ(bytes.size(), v.bytes);
    // The extra bytes let the test see that read() stops exactly at the end of the record and
    // doesn't run into end of file.
    std::istringstream in(bytes + "tail");
    IrisQcheckResult result = Marked();
    result.read(in);
    ASSERT_TRUE(in);
    EXPECT_EQ(in.tellg(), std::streampos(std::streamoff(v.bytes)));
    EXPECT_EQ(result.imageWidth(), 640);
    EXPECT_EQ(result.imageHeight(), -2);
    EXPECT_EQ(result.errorCode(), 32u);
    EXPECT_EQ(result.texture(), 1.0f);
    // Version 1000 stores the focus as the integer 7, later ones as the float 2.
    EXPECT_EQ(result.imageFocus(), v.version == 1000 ? 7.0f : 2.0f);
    EXPECT_EQ(result.gazeAlignment(), v.gaze);
    EXPECT_EQ(result.irisResolution(), v.resolution);
    EXPECT_EQ(result.irisMatchability(), v.matchability);
    EXPECT_EQ(result.isOverExposed(), v.overExposed);
    EXPECT_EQ(result.quality(), 0.0f);  // error code 32
    EXPECT_EQ(result.eyeInfo()->irisX, 100);
    EXPECT_EQ(result.eyeInfo()->pupilRadius, 105);
    EXPECT_EQ(result.eyeInfo()->lowerLid[2], 2.5f);
    EXPECT_EQ(result.eyeInfo()->irisGrey, 88);
    EXPECT_EQ(result.imageFocus2006(), 42.0f);
    EXPECT_EQ(result.rawTexture(), 3.0f);
    EXPECT_EQ(result.minQuality(), 5.0f);
    if (v.version != 1000) {
      // quality() gives 0 while an error code is set; clearing the code reveals the 6.5 that was
      // read.
      result.setErrorCode(0);
      EXPECT_EQ(result.quality(), 6.5f);
    }
  }
}

TEST(IrisQcheckResultTest, UnknownVersionsThrowAndTruncatedRecordsChangeNothing) {
  for (uint16_t version : {uint16_t(999), uint16_t(1005)}) {
    Record record;
    record.put<uint16_t>(version).put<int16_t>(1);
    std::istringstream in(record.text());
    IrisQcheckResult result = Marked();
    try {
      result.read(in);
      FAIL() << "no exception for " << version;
    } catch (const kqxcp::IOException& error) {
      const std::string text = error.getMessage();
      EXPECT_EQ(text.rfind("unknown version: " + std::to_string(version) + "\nin kqegm::IrisQcheckResult::read", 0), 0u)
          << text;
    }
    // Just the two version bytes are consumed before the throw, and the width of 1 behind them is
    // not taken over.
    EXPECT_EQ(in.tellg(), std::streampos(2));
    EXPECT_EQ(result.imageWidth(), 0);
  }
  const std::string whole = RecordOf(1004).text();
  // The cuts fall inside the version, right after it, after the error code (2 + 2 + 2 + 4 = 10)
  // and one byte before the end. At 10 the width has already arrived, yet it must stay 0: fields
  // are taken over only once the whole record has been read. A short record sets the stream's fail
  // state and doesn't throw.
  for (size_t cut : {size_t(1), size_t(2), size_t(10), size_t(141)}) {
    std::istringstream in(whole.substr(0, cut));
    IrisQcheckResult result = Marked();
    result.read(in);
    EXPECT_FALSE(in) << cut;
    EXPECT_EQ(result.imageWidth(), 0) << cut;
    EXPECT_EQ(result.texture(), 0.0f) << cut;
    EXPECT_EQ(result.eyeInfo()->irisX, 0) << cut;
  }
}

TEST(IrisQcheckResultTest, WritesVersion1004AndReadsItBack) {
  IrisQcheckResult result;
  result.setImageWidth(70000);  // low 16 bits kept
  result.setImageHeight(480);
  result.setErrorCode(32);
  result.setQuality(6.5f);
  result.setTexture(1.25f);
  result.setIrisConfidence(9.0f);
  result.setPupilCircularity(8.0f);
  result.setIsOverExposed(1);
  result.setIrisMatchability(3.0f);
  HalvekEye eye{};
  eye.irisX = 300;
  eye.irisGrey = 61;
  eye.sharpness = 55;  // beyond the record's 64 bytes
  result.setEyeInfo(eye);
  EXPECT_EQ(result.imageWidth(), 70000 - 65536);
  EXPECT_EQ(result.quality(), 0.0f);
  EXPECT_EQ(IrisQcheckResult::size(), 142u);

  std::ostringstream out;
  result.write(out);
  const std::string bytes = out.str();
  ASSERT_EQ(bytes.size(), 142u);
  EXPECT_EQ(uint8_t(bytes[0]) | (uint8_t(bytes[1]) << 8), 1004);
  float quality = 0.0f, confidence = 0.0f;
  // Quality is the last field before the 64-byte eye block: 142 - 64 - 4 = 74. The stored value is
  // the real 6.5, although quality() gives 0 under error code 32.
  std::memcpy(&quality, bytes.data() + 74, 4);
  std::memcpy(&confidence, bytes.data() + 58, 4);
  EXPECT_EQ(quality, 6.5f);
  EXPECT_EQ(confidence, 9.0f);
  int32_t grey = 0;
  std::memcpy(&grey, bytes.data() + 138, 4);
  EXPECT_EQ(grey, 61);

  std::istringstream in(bytes);
  IrisQcheckResult back = Marked();
  back.read(in);
  std::ostringstream again;
  back.write(again);
  // Comparing the rewritten bytes covers every field of the record at once, including those with
  // no check of their own.
  EXPECT_EQ(again.str(), bytes);
  EXPECT_EQ(back.eyeInfo()->sharpness, 0);
  EXPECT_EQ(back.imageFocus2006(), 42.0f);
}

TEST(IrisQcheckResultTest, CopiesOwnTheirImagesAndResetKeepsTheLimits) {
  IrisQcheckResult result;
  result.setImageWidth(4);
  result.setImageHeight(2);
  // The result takes over the array. The setter gets no length, so the width and height set above
  // have to match it: 4 * 2 = 8 bytes.
  result.setOutputImage(new unsigned char[8]{1, 2, 3, 4, 5, 6, 7, 8});
  result.setMinTexture(2.0f);
  result.setRawImageFocus(4.0f);
  result.setImageFocus2006(70.0f);
  result.setPupilDeviationWidth(9);
  result.setQuality(7.0f);
  HalvekEye eye{};
  eye.irisRadius = 120;
  eye.focus = 66;
  result.setEyeInfo(eye);
  auto* copy = new IrisQcheckResult(result);
  IrisQcheckResult assigned;
  assigned = result;
  ASSERT_NE(copy->outputImage(), result.outputImage());
  ASSERT_NE(assigned.outputImage(), result.outputImage());
  // Dropping the source's image, and then deleting one copy, must leave the remaining image
  // readable; a shared pointer would dangle here.
  result.setOutputImage(nullptr);
  EXPECT_EQ(copy->outputImage()[7], 8);
  delete copy;
  EXPECT_EQ(assigned.outputImage()[0], 1);

  assigned.reset();
  EXPECT_EQ(assigned.outputImage(), nullptr);
  EXPECT_EQ(assigned.imageWidth(), 0);
  EXPECT_EQ(assigned.quality(), 0.0f);
  EXPECT_EQ(assigned.eyeInfo()->irisRadius, 0);
  // reset() clears the eye only in part: irisRadius goes to 0 while focus stays.
  EXPECT_EQ(assigned.eyeInfo()->focus, 66);
  EXPECT_EQ(assigned.minTexture(), 2.0f);
  EXPECT_EQ(assigned.rawImageFocus(), 4.0f);
  EXPECT_EQ(assigned.imageFocus2006(), 70.0f);
  EXPECT_EQ(assigned.pupilDeviationWidth(), 9);
}

}  // namespace
