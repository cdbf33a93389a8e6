/*
 * Checks the stored forms and copies of the module's small data types. Quality results are written
 * to a string stream, altered byte by byte where an old or unknown version is needed, and read
 * back. Graphs go through the same round trip, with GraphFactory finding out the type from the
 * stream, and are also copied, cut short and built with too few features.
 */
#include "EGM/DepthImage.h"
#include "EGM/FloatGraph.h"
#include "EGM/GraphFactory.h"
#include "EGM/VultanQcheckResult.h"

#include "core/Exception.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

using namespace kqegm;

namespace {

// The streams are binary, so the length of the string is the record length, and tests can patch
// single bytes of it.
std::string recordOf(const VultanQcheckResult& resultA) {
  std::ostringstream out(std::ios::binary);
  resultA.write(out);
  return out.str();
}

// nNodes 2, nFrequencies 1, nOrientations 3, abs features.
constexpr KQuint32 paramWordC = (2u << 1) | (1u << 10) | (3u << 14);

}  // namespace

TEST(VultanQcheckResultTest, RecordRoundTripAndScaling) {
  VultanQcheckResult fresh;
  std::string bytes = recordOf(fresh);
  ASSERT_EQ(bytes.size(), 45u);
  // The version is stored low byte first: 0xEC and 0x03 give 1004.
  EXPECT_EQ(static_cast<unsigned char>(bytes[0]) | static_cast<unsigned char>(bytes[1]) << 8, 1004);
  VultanQcheckResult reread;
  std::istringstream in(bytes, std::ios::binary);
  reread.read(in);
  EXPECT_EQ(reread.meanGrayValue(), 0.0f);
  // An unset width reads back as 32767, the largest signed 16-bit value. The face area is a
  // product of two such defaults, 1073676289, which still fits into 32 bits.
  EXPECT_EQ(reread.imageWidth(), 32767);
  EXPECT_EQ(reread.numberOfPixelsInFaceArea(), 32767 * 32767);
  EXPECT_EQ(reread.detectionConfidence(), VultanQcheckResult::notSetC);

  VultanQcheckResult measured;
  measured.setMeanGrayValue(127.456f);
  measured.setStdDevGrayValues(400.0f);
  std::istringstream in2(recordOf(measured), std::ios::binary);
  reread.read(in2);
  // Values are kept as hundredths in a signed 16-bit integer: 127.456 becomes 12745, the rest is
  // cut off. 400.0 becomes 40000, which wraps to 40000 - 65536 = -25536 and reads as -255.36.
  EXPECT_FLOAT_EQ(reread.meanGrayValue(), 127.45f);
  EXPECT_FLOAT_EQ(reread.stdDevGrayValues(), -255.36f);
}

TEST(VultanQcheckResultTest, OlderVersionsAndUnknownVersions) {
  VultanQcheckResult source;
  source.setEyeDistance(50.0f);
  // Turns a current record into a shorter one of version 1002 by cutting it to 34 bytes and
  // patching the version.
  std::string bytes = recordOf(source).substr(0, 34);
  bytes[0] = static_cast<char>(1002 & 0xFF);
  bytes[1] = static_cast<char>(1002 >> 8);
  VultanQcheckResult target;
  // Preset so the test can tell a reset from a field left alone: what the old record does not
  // supply must fall back to its default.
  target.setFmfPossible(true);
  target.setMinDetectionConfidence(3.0f);
  std::istringstream in(bytes, std::ios::binary);
  target.read(in);
  EXPECT_EQ(target.eyeDistance(), VultanQcheckResult::notSetC);
  EXPECT_FALSE(target.fmfPossible());
  EXPECT_EQ(target.minDetectionConfidence(), 0.0f);
  // The versions lie just outside the accepted range. read() has to refuse them before it changes
  // a field, which the roll angle of 1.5 proves.
  for (int version : {999, 1005}) {
    std::string bad = recordOf(source);
    bad[0] = static_cast<char>(version & 0xFF);
    bad[1] = static_cast<char>(version >> 8);
    VultanQcheckResult untouched;
    untouched.setRollAngle(1.5f);
    std::istringstream badIn(bad, std::ios::binary);
    try {
      untouched.read(badIn);
      FAIL();
    } catch (const kqxcp::IOException& e) {
      EXPECT_EQ(std::string(e.getMessage()).rfind("VultanQcheckResult::read( istream ): unknown version: " +
                                                      std::to_string(version) + "\nin kqegm::VultanQcheckResult::read",
                                                  0),
                0u);
    }
    EXPECT_EQ(untouched.rollAngle(), 1.5f);
  }
}

TEST(VultanQcheckResultTest, Quality) {
  VultanQcheckResult result;
  EXPECT_EQ(result.quality(), 0.0f);
  result.setFaceClassifierResidual(7.0f);
  // A residual of 7 is the midpoint of the scale, and smaller residuals score higher. An error
  // code overrides even the best residual with 0.
  EXPECT_EQ(result.quality(), 50.0f);
  result.setFaceClassifierResidual(0.0f);
  EXPECT_NEAR(result.quality(), 99.26f, 0.01f);
  result.setErrorCode(0x800);
  EXPECT_EQ(result.quality(), 0.0f);
}

TEST(GraphTest, FloatGraphStreamRoundTripAndCopies) {
  FloatGraph graph(paramWordC, 5, 6, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(graph.nNodes(), 2u);
  EXPECT_EQ(graph.featureSize(), 3u);
  std::ostringstream out(std::ios::binary);
  graph.write(out);
  // "KG": header, six floats, then station, time, display graph, two nodes, no edges.
  EXPECT_EQ(out.str().size(), 34u + 24u + 4 + 4 + 80 + 2 * 8 + 4);
  EXPECT_EQ(out.str().substr(0, 2), "KG");
  std::istringstream in(out.str(), std::ios::binary);
  // The factory hands out an owning raw pointer, hence the unique_ptr.
  std::unique_ptr<MinimalGraph> reread(GraphFactory::createFromStream(graphTypeAutomatic, in));
  ASSERT_EQ(reread->graphType(), graphTypeFloat);
  EXPECT_EQ(dynamic_cast<FloatGraph&>(*reread).feature(), graph.feature());
  EXPECT_EQ(reread->personId(), 5u);
  std::unique_ptr<MinimalGraph> copy(GraphFactory::createGraph(graph));
  EXPECT_EQ(dynamic_cast<FloatGraph&>(*copy).feature(), graph.feature());

  // 34 header bytes leave only 6 for the features, one and a half of the six floats.
  std::string truncated = out.str().substr(0, 40);
  std::istringstream shortIn(truncated, std::ios::binary);
  EXPECT_THROW(GraphFactory::createFromStream(graphTypeAutomatic, shortIn), kqxcp::Exception);
  // The parameter word asks for 2 x 1 x 3 = 6 features; a single one is refused.
  EXPECT_THROW(FloatGraph(paramWordC, 0, 0, {1}), kqxcp::Exception);
}

TEST(GraphTest, SmallValueTypes) {
  DepthImage depth;
  const float point[3] = {1.0f, 2.0f, 3.0f};
  depth.convertXYZ1Format(point, 1, 1);
  DepthImage depthCopy(depth);
  EXPECT_EQ(depthCopy.z()[0], 3.0f);
}
