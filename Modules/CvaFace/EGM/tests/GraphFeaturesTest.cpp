/*
 * Exercises float, byte and bit graphs: how values are quantised or packed, how streams convert
 * between data types, and how the factory, normaliser and other consumers accept or refuse a
 * graph. Most checks build a graph from a small literal array, write it to a string and read it
 * back, sometimes as another class. GraphFactory keeps the type of the graph it last made as
 * shared state, so graphType() is checked directly after the creating call. Factory functions
 * return raw pointers that the caller owns. Refusals are exceptions here, compared by text, code
 * or origin.
 */
#include "EGM/BitGraph.h"
#include "EGM/ByteGraph.h"
#include "EGM/FloatGraph.h"
#include "EGM/GraphFactory.h"
#include "EGM/GraphSimDotProduct.h"
#include "EGM/NormalizeGraph.h"
#include "EGM/Recognizer.h"
#include "EGM/SubspaceTransform.h"
#include "GraphTestSupport.h"
#include "core/Exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <tuple>

using namespace kqegm;
using graphtest::errorText;
using graphtest::streamOf;

namespace {

// Copies the whole padded buffer, so comparing two results also compares the padding bytes.
std::vector<unsigned char> bitsOf(const BitMinimalGraph& gA) {
  return std::vector<unsigned char>(gA.feature(), gA.feature() + gA.byteFeaturesSize());
}

// Writes the graph and constructs a G from those bytes. G need not be the class of the source,
// which is how the float to byte and byte to float conversions on reading are tested.
template <class G>
std::unique_ptr<G> reread(const MinimalGraph& gA) {
  std::istringstream in(streamOf(gA));
  return std::make_unique<G>(in);
}

}  // namespace

TEST(FeatureGraphTest, ByteTransform) {
  struct Case {
    float value;
    int byte;
  };
  // The expected bytes agree with value * 1240 + 0.5, truncated toward zero and limited to
  // -127..127. So 0.000404 gives 1.001 and becomes 1, while -0.001 gives -0.74 and becomes 0, and
  // -0.0021 gives -2.104 and becomes -2. Rounding is therefore not symmetric around zero. NaN maps
  // to 0.
  for (const Case& c : {Case{0.0f, 0}, Case{0.000403f, 0}, Case{0.000404f, 1}, Case{-0.000404f, 0},
                        Case{-0.002f, -1}, Case{-0.0021f, -2}, Case{0.001f, 1}, Case{-0.001f, 0}, Case{0.2f, 127},
                        Case{-0.2f, -127}, Case{std::numeric_limits<float>::infinity(), 127},
                        Case{std::numeric_limits<float>::quiet_NaN(), 0}}) {
    EXPECT_EQ(int(ByteMinimalGraph::byteOf(c.value)), c.byte) << c.value;
  }
  // The way back is a plain division by 1240, without the 0.5 offset.
  EXPECT_EQ(FloatMinimalGraph::floatOf(-31), -31.0f / 1240.0f);
}

TEST(FeatureGraphTest, ByteGraphsFromFloatsAndBack) {
  const float f[4] = {0.001f, -0.0021f, 0.2f, 0.05f};
  ByteMinimalGraph b(notTransformedC, 1, 2, 1, absPhaseC, 1, 0, 1, 2, f);
  // Every value, the phase half of absPhase graphs included.
  EXPECT_EQ(std::vector<char>(b.feature(), b.feature() + 4), (std::vector<char>{1, -2, 127, 62}));
  // 26 bytes precede the 4 feature bytes.
  EXPECT_EQ(b.length(), 30u);
  FloatMinimalGraph back(notTransformedC, 1, 2, 1, absPhaseC, 1, 0, 1, 2, b.feature());
  // 0.05 * 1240 is 62, so this value survives the round trip. A limited value does not: 0.2 is
  // stored as 127 and would return as about 0.102.
  EXPECT_EQ(back.feature()[3], 62.0f / 1240.0f);
  // The cast gives the null a float pointer type, so the constructor taking floats is the one
  // tested.
  EXPECT_EQ(errorText([] { ByteMinimalGraph(notTransformedC, 1, 1, 1, absC, 1, 0, 1, 2, (const float*)nullptr); }),
            "pointer to features must not be NULL!");
  // Two vectors: nOrientations doubled, each value divided by sqrt(2) first.
  const float f1[2] = {0.1f, -0.01f};
  const float f2[2] = {0.02f, 0.0f};
  ByteMinimalGraph r(transformedC, 1, 1, 2, absC, 2, 0, 1, 2, f1, f2);
  EXPECT_EQ(r.nOrientations(), 4u);
  const float root2 = float(std::sqrt(2.0));
  // The values of f1 come first, then those of f2. With the division by sqrt(2), 0.1 becomes about
  // 0.0707 and is stored as 88, -0.01 as -8 and 0.02 as 18.
  EXPECT_EQ(std::vector<char>(r.feature(), r.feature() + 4),
            (std::vector<char>{ByteMinimalGraph::byteOf(0.1f / root2), ByteMinimalGraph::byteOf(-0.01f / root2),
                               ByteMinimalGraph::byteOf(0.02f / root2), 0}));

  // A float stream read by a byte graph, a byte stream by a float graph.
  FloatMinimalGraph floats(notTransformedC, 1, 2, 1, absPhaseC, 1, 0, 1, 2, f);
  // The reader converts on the fly: the stream holds floats, but the resulting graph holds bytes
  // and reports data type 0, not that of its source.
  auto asBytes = reread<ByteMinimalGraph>(floats);
  EXPECT_EQ(std::vector<char>(asBytes->feature(), asBytes->feature() + 4), (std::vector<char>{1, -2, 127, 62}));
  EXPECT_EQ(asBytes->dataTypeBits(), 0u);
  auto asFloats = reread<FloatMinimalGraph>(b);
  EXPECT_EQ(asFloats->feature(), back.feature());

  FloatGraph full = graphtest::sampleFloatGraph();
  std::unique_ptr<ByteGraph> byteFull(GraphFactory::createByteGraph(&full));
  // Shared state of the factory, so this must be read before another graph is created.
  EXPECT_EQ(GraphFactory::graphType(), graphTypeByte);
  auto byteBack = reread<ByteGraph>(*byteFull);
  EXPECT_EQ(byteBack->nodePosVec(), full.nodePosVec());
  EXPECT_EQ(byteBack->feature()[1], ByteMinimalGraph::byteOf(full.feature()[1]));
  EXPECT_EQ(byteBack->length(), 26u + 12 + 96 + 16 + 16);
}

TEST(FeatureGraphTest, BitPacking) {
  const float values[12] = {1, -1, 0, 2, 3, -0.5f, 0.1f, 0, 5, -1, 1, 1};
  BitMinimalGraph eight(transformedC, 1, 1, 8, 1, 1, 0, 1, 2, values);
  // A bit is 1 only for a value above zero, and the first value takes the highest bit. The eight
  // signs read 1001 1010, which is 0x9A; both zeros give 0.
  EXPECT_EQ(eight.feature()[0], 0x9A);
  // The buffer is padded to a multiple of 128 bits, so even 8 values occupy 16 bytes.
  EXPECT_EQ(eight.byteFeaturesSize(), 16u);
  // Twelve values: byte 1 holds values 8..11 in its four low bits.
  BitMinimalGraph twelve(transformedC, 1, 1, 12, 1, 1, 0, 1, 2, values);
  EXPECT_EQ(twelve.feature()[0], 0x9A);
  // A last group of fewer than eight values is right-aligned: 5, -1, 1, 1 gives 1011 in the low
  // bits, not 0xB0.
  EXPECT_EQ(twelve.feature()[1], 0x0B);
  EXPECT_EQ(twelve.featuresSize(), 12u);

  std::vector<float> many(1600);
  for (std::size_t i = 0; i < many.size(); ++i) many[i] = (i % 3 == 0) ? 1.0f : -1.0f;
  BitMinimalGraph big(transformedC, 40, 8, 5, 1, 1, 0, 1, 2, many.data());
  EXPECT_EQ(big.featuresSize(), 1600u);
  // 1600 is a multiple of 64 but not of 128, so it is rounded up to 13 * 128 = 1664 bits, or 208
  // bytes.
  EXPECT_EQ(big.bitFeaturesSize(), 1664u);
  EXPECT_EQ(big.byteFeaturesSize(), 208u);
  // The values fill the first 200 bytes; the 8 padding bytes behind them must be zero, since they
  // are written to the stream and compared.
  EXPECT_EQ(std::vector<unsigned char>(big.feature() + 200, big.feature() + 208), std::vector<unsigned char>(8, 0));
  EXPECT_EQ(big.graphType(), graphTypeBitMinimalOne);
  EXPECT_EQ(big.dataTypeBits(), 3u);

  // Widths other than 1 bit are not packed: the bytes are 0, not unset.
  BitMinimalGraph wide(transformedC, 1, 1, 8, 2, 1, 0, 1, 2, values);
  EXPECT_EQ(bitsOf(wide), std::vector<unsigned char>(16, 0));

  EXPECT_EQ(errorText([&] { BitMinimalGraph(notTransformedC, 1, 1, 8, 1, 1, 0, 1, 2, values); }),
            "BitMinimalGraph:: the source graph must be transformed");
  EXPECT_EQ(errorText([&] { BitMinimalGraph(transformedC, 1, 1, 8, 1, 1, 0, 1, 2, (const float*)nullptr); }),
            "pointer to features must not be NULL!");
  // With two vectors an untransformed source is refused with another text, which reports the three
  // sizes as 0.
  EXPECT_EQ(errorText([&] { BitMinimalGraph(notTransformedC, 1, 1, 8, 1, 3, 0, 1, 2, values, values); }),
            "Error during creating bitMinimalGraph \nbitFeaturesSizeM   : 0byteFeaturesSizeM  : 0"
            "featuresSizeM      : 0");

  BitGraph two(transformedC, 1, 1, 6, 1, 3, 0, 1, 2, values, values + 6, 3, {{1, 1}}, {}, DisplayGraph());
  EXPECT_EQ(two.graphType(), graphTypeBitTwo);
  EXPECT_EQ(two.featuresSize(), 12u);
  // The second vector follows the first without a gap. As it starts at values + 6, the packed bits
  // equal those of the single twelve-value graph above.
  EXPECT_EQ(two.feature()[1], 0x0B);
  BitMinimalGraph defaulted;
  EXPECT_EQ(defaulted.graphType(), graphTypeBitMinimalOne);
  BitMinimalGraph bad(transformedC, 1, 1, 8, absC, 1, 0, 1, 2, nullptr, GraphType(12), 1, 0, 0, 0);
  // The constructor accepts the odd type; the exception comes only when the type is asked for.
  EXPECT_EQ(errorText([&] { bad.graphType(); }), "invalid graphtype: 12");
}

TEST(FeatureGraphTest, BitStreams) {
  std::vector<float> many(1600);
  for (std::size_t i = 0; i < many.size(); ++i) many[i] = std::sin(float(i));
  BitMinimalGraph big(transformedC, 40, 8, 5, 1, 1, 0, 1, 2, many.data());
  std::string bytes = streamOf(big);
  EXPECT_EQ(bytes.size(), 34u + 208);
  // Version 2006 carries the bits rounded up to 64 only: 200 bytes.
  std::string v2006 = bytes.substr(0, 34 + 200);
  // Replaces only the low byte of the version, 0xD6. The high byte must already be 0x07 for the
  // stream to read as 2006.
  v2006[2] = static_cast<char>(2006 & 0xFF);
  std::istringstream in(v2006);
  BitMinimalGraph old(in);
  EXPECT_EQ(in.peek(), EOF);
  EXPECT_EQ(old.byteFeaturesSize(), 208u);
  // The reader must fill the 8 bytes that the older layout lacks with zeros, or this comparison of
  // all 208 bytes fails.
  EXPECT_EQ(bitsOf(old), bitsOf(big));

  const float values[12] = {1, -1, 0, 2, 3, -0.5f, 0.1f, 0, 5, -1, 1, 1};
  BitGraph two(transformedC, 1, 1, 6, 1, 3, 0, 1, 2, values, values + 6, 3, {{1, 1}}, {}, DisplayGraph());
  auto back = reread<BitGraph>(two);
  EXPECT_EQ(back->graphType(), graphTypeBitTwo);
  EXPECT_EQ(bitsOf(*back), bitsOf(two));
  std::istringstream minimalIn(streamOf(two));
  // The request names the one-vector type, yet the stream decides: it holds two vectors, so a
  // two-vector minimal graph is made from the data of a full one.
  std::unique_ptr<MinimalGraph> requested(GraphFactory::createFromStream(graphTypeBitMinimalOne, minimalIn));
  EXPECT_EQ(GraphFactory::graphType(), graphTypeBitMinimalTwo);

  std::string badNorm = streamOf(big);
  // The norm type sits in the top two bits of byte 8. The mask keeps the lower six, so the data
  // type bits stay valid and only the norm type can cause the refusal.
  badNorm[8] = static_cast<char>((badNorm[8] & 0x3F) | (2 << 6));  // featureNormType 2
  std::istringstream badIn(badNorm);
  EXPECT_EQ(errorText([&] { BitMinimalGraph g(badIn); }), "Unsupported FeatureNormType. ");
  // A float stream is not read as bits.
  std::istringstream floatIn(streamOf(graphtest::sampleFloatGraph()));
  EXPECT_THROW(BitGraph g(floatIn), kqxcp::IOException);
}

TEST(FeatureGraphTest, RemovePhaseInformation) {
  FloatGraph phased = graphtest::sampleFloatGraph(2, absPhaseC);
  std::vector<float> before = phased.feature();
  phased.removePhaseInformation();
  EXPECT_EQ(phased.featureType(), 0u);
  ASSERT_EQ(phased.feature().size(), 12u);
  // Each of the two nodes held 6 magnitudes followed by 6 phases. Removing the phases moves the
  // second node's magnitudes from offset 12 to offset 6.
  EXPECT_EQ(std::vector<float>(phased.feature().begin() + 6, phased.feature().end()),
            std::vector<float>(before.begin() + 12, before.begin() + 18));
  std::vector<float> plain = phased.feature();
  // A second call must leave the features alone, or magnitudes would be dropped as if they were
  // phases.
  phased.removePhaseInformation();
  EXPECT_EQ(phased.feature(), plain);
}

// Feeds the streams to a separate Python reader, so a layout error shared by the C++ writer and
// reader would still show up.
TEST(FeatureGraphTest, PythonReaderReadsByteAndBitStreams) {
  graphtest::TempFolder folder;
  FloatGraph full = graphtest::sampleFloatGraph();
  std::unique_ptr<ByteGraph> bytes(GraphFactory::createByteGraph(&full));
  std::vector<float> many(2 * 3 * 5);
  for (std::size_t i = 0; i < many.size(); ++i) many[i] = std::cos(float(i));
  BitGraph bits(transformedC, 2, 3, 5, 1, 3, 0, 1, 2, many.data(), many.data(), 4, {{1, 2}, {3, 4}}, {{0, 1}},
                DisplayGraph());
  BitMinimalGraph minimalBits(transformedC, 2, 3, 5, 1, 1, 0, 1, 2, many.data());
  struct Case {
    const char* kind;
    const MinimalGraph* graph;
    std::vector<int> features;
  };
  std::vector<int> byteValues(bytes->feature(), bytes->feature() + 12);
  std::vector<unsigned char> b1 = bitsOf(bits);
  std::vector<unsigned char> b2 = bitsOf(minimalBits);
  for (const Case& c : {Case{"byte", bytes.get(), byteValues}, Case{"bit", &bits, {b1.begin(), b1.end()}},
                        Case{"bit-minimal", &minimalBits, {b2.begin(), b2.end()}}}) {
    graphtest::writeFile(folder.path / "g.bin", streamOf(*c.graph));
    nlohmann::json parsed = graphtest::pythonParse(c.kind, folder.path / "g.bin");
    // A null result means that Python could not be run; the macro leaves the whole test, not just
    // this round.
    if (parsed.is_null()) GTEST_SKIP() << "/usr/bin/python3 not available: stream reader not run";
    // No bytes may be left over, which proves that the reader's idea of the layout covers the
    // stream to its end.
    EXPECT_EQ(parsed["rest"], 0) << c.kind;
    EXPECT_EQ(parsed["features"].get<std::vector<int>>(), c.features) << c.kind;
    EXPECT_EQ(parsed["header"]["paramStruct"], c.graph->paramStruct()) << c.kind;
  }
}

TEST(GraphFactoryTest, CopiesAndMinimalParts) {
  const float values[12] = {1, -1, 0, 2, 3, -0.5f, 0.1f, 0, 5, -1, 1, 1};
  FloatGraph floatGraph = graphtest::sampleFloatGraph();
  ByteGraph byteGraph(notTransformedC, 2, 2, 3, absC, 1, 0, 1, 2, values, 3, {{1, 1}, {2, 2}}, {}, DisplayGraph());
  BitGraph bitGraph(transformedC, 1, 1, 6, 1, 3, 0, 1, 2, values, values + 6, 3, {{1, 1}}, {}, DisplayGraph());
  FloatMinimalGraph floatMinimal(notTransformedC, 1, 1, 2, absC, 1, 0, 1, 2, values);
  ByteMinimalGraph byteMinimal(notTransformedC, 1, 1, 2, absC, 1, 0, 1, 2, values);
  BitMinimalGraph bitMinimal(transformedC, 1, 1, 12, 1, 1, 0, 1, 2, values);
  // Pairs a source with the type its copy must have and the type its minimal part must have. Full
  // graphs lose their extra parts, while minimal graphs keep their type in both cases.
  struct Case {
    const MinimalGraph* graph;
    GraphType copyType;
    GraphType minimalType;
  };
  for (const Case& c : {Case{&floatGraph, graphTypeFloat, graphTypeFloatMinimal},
                        Case{&byteGraph, graphTypeByte, graphTypeByteMinimal},
                        Case{&bitGraph, graphTypeBitTwo, graphTypeBitMinimalTwo},
                        Case{&floatMinimal, graphTypeFloatMinimal, graphTypeFloatMinimal},
                        Case{&byteMinimal, graphTypeByteMinimal, graphTypeByteMinimal},
                        Case{&bitMinimal, graphTypeBitMinimalOne, graphTypeBitMinimalOne}}) {
    // The caller owns the result, hence the unique_ptr.
    std::unique_ptr<MinimalGraph> copy(GraphFactory::createGraph(*c.graph));
    EXPECT_EQ(copy->graphType(), c.copyType);
    std::unique_ptr<MinimalGraph> minimal(GraphFactory::createMinimalGraph(c.graph));
    EXPECT_EQ(minimal->graphType(), c.minimalType);
    EXPECT_EQ(minimal->paramStruct(), c.graph->paramStruct());
    // The copy's stream is the source's, byte for byte.
    EXPECT_EQ(streamOf(*copy), streamOf(*c.graph)) << c.copyType;
  }
  // Null is passed through as null and does not throw.
  EXPECT_EQ(GraphFactory::createMinimalGraph(nullptr), nullptr);
  std::unique_ptr<BitMinimalGraph> bitCopy(GraphFactory::createBitMinimalGraph(&bitMinimal));
  EXPECT_EQ(bitsOf(*bitCopy), bitsOf(bitMinimal));
}

namespace {
// A float graph that reports another graph type.
class TypedGraph : public FloatMinimalGraph {
public:
  explicit TypedGraph(int typeA) : typeM(typeA) {}
  // Returns the number as given, even one outside the named types, so the factory's branches can
  // be reached without building such graphs.
  GraphType graphType() const override { return GraphType(typeM); }

private:
  int typeM;
};

// Returns 0 when the action does not throw. Exceptions of other classes are not caught and fail
// the test.
KQuint32 errorCode(const std::function<void()>& actionA) {
  try {
    actionA();
  } catch (const kqxcp::Exception& e) {
    return e.errorCode();
  }
  return 0;
}
}  // namespace

TEST(GraphFactoryTest, StreamTypesAndErrors) {
  const float values[12] = {1, -1, 0, 2, 3, -0.5f, 0.1f, 0, 5, -1, 1, 1};
  BitGraph two(transformedC, 1, 1, 6, 1, 3, 0, 1, 2, values, values + 6, 3, {{1, 1}}, {}, DisplayGraph());
  const std::string bits = streamOf(two);
  // The two-vector types cannot be requested, although the stream holds just such a graph. They
  // are reached by asking for the one-vector type, as the next step shows.
  for (GraphType t : {GraphType(6), graphTypeBitMinimalTwo, graphTypeBitTwo, GraphType(12)}) {
    std::istringstream in(bits);
    EXPECT_EQ(errorText([&] { GraphFactory::createFromStream(t, in); }), "Invalid GraphType parameter.") << t;
  }
  std::istringstream in9(bits);
  std::unique_ptr<MinimalGraph> asBitGraph(GraphFactory::createFromStream(graphTypeBitOne, in9));
  EXPECT_EQ(GraphFactory::graphType(), graphTypeBitTwo);

  // Double data is read as a float graph, whose reader refuses it.
  std::string doubles = streamOf(graphtest::sampleFloatGraph());
  // Bits 4 and 5 of byte 8 hold the data type; they are cleared and set to 2, and the float
  // payload stays unchanged.
  doubles[8] = static_cast<char>((doubles[8] & ~0x30) | 0x20);
  std::istringstream doubleIn(doubles);
  EXPECT_EQ(errorText([&] { GraphFactory::createFromStream(graphTypeAutomatic, doubleIn); }),
            "Cannot create a FloatGraph from stream.");
  std::istringstream bad("XY1234567890");
  EXPECT_EQ(errorText([&] { GraphFactory::createFromStream(graphTypeAutomatic, bad); }), "Corrupt template data.");
  // A new stream is needed because the call above may already have moved or failed the first one.
  std::istringstream bad2("XY1234567890");
  EXPECT_EQ(errorCode([&] { GraphFactory::createFromStream(graphTypeAutomatic, bad2); }), 400u);
  // A damaged graph body: the automatic reader's error with code 400.
  std::string cut = streamOf(graphtest::sampleFloatGraph()).substr(0, 60);
  std::istringstream cutIn(cut);
  EXPECT_EQ(errorText([&] { GraphFactory::createFromStream(graphTypeAutomatic, cutIn); }),
            "Cannot create a Graph from stream ( automatc data type).");

  TypedGraph unknown(6);
  TypedGraph automatic(0);
  TypedGraph beyond(12);
  EXPECT_EQ(errorText([&] { GraphFactory::createGraph(unknown); }), "graph type unknown cannot be handled");
  EXPECT_EQ(errorText([&] { GraphFactory::createGraph(automatic); }), "graph type automatic cannot be handled");
  // The two functions treat the odd types in opposite ways. For 12, createGraph returns null and
  // createMinimalGraph throws; for 6, createGraph throws and createMinimalGraph returns null.
  // Callers must handle both outcomes.
  EXPECT_EQ(GraphFactory::createGraph(beyond), nullptr);
  EXPECT_EQ(GraphFactory::createMinimalGraph(&unknown), nullptr);
  EXPECT_EQ(errorText([&] { GraphFactory::createMinimalGraph(&beyond); }),
            "GraphFactory::createMinimalGraph(...) unknown GraphType.");
  for (int matchType : {5, 11}) {
    TypedGraph match(matchType);
    EXPECT_EQ(errorText([&] { GraphFactory::createMinimalGraph(&match); }),
              "GraphFactory::createMinimalGraph(...) cannot create minimalGarph from matchgraphs.");
  }
}

TEST(NormalizeGraphTest, LevelsFeaturesAndRearrangement) {
  NormalizeGraph normalize;
  float level[4] = {3, 4, 0.0005f, 0};
  normalize.normalizePerLevel(level, 2, 2);
  // The first level has length 5, so 3 and 4 become 0.6 and 0.8. The second has length 0.0005,
  // which counts as too small to divide by, and is set to zero instead of being blown up to 1.
  EXPECT_EQ(std::vector<float>(level, level + 4), (std::vector<float>{0.6f, 0.8f, 0, 0}));

  const float src[4] = {1, 2, 3, 4};  // (a, b, c, d)
  float dst[4];
  // Turns node-by-node order into feature-by-feature order: the first feature of both nodes, then
  // the second, so (a, b, c, d) becomes (a, c, b, d).
  rearrangeGraphFeatureVector(src, 2, 1, 2, 2, dst);
  EXPECT_EQ(std::vector<float>(dst, dst + 4), (std::vector<float>{1, 3, 2, 4}));
  const float phased[8] = {1, 2, 10, 20, 3, 4, 30, 40};  // (a, b, pa, pb, c, d, pc, pd)
  FloatMinimalGraph g(notTransformedC, 2, 1, 2, absPhaseC, 1, 0, 1, 2, phased);
  // Also drops the phases, so the 8 values shrink to 4 and the feature type changes to absC.
  normalize.rearrangeGraphFeatures(&g);
  EXPECT_EQ(g.feature(), (std::vector<float>{1, 3, 2, 4}));
  EXPECT_EQ(g.featureType(), unsigned(absC));
  // Needs the rearranged order, where the values of one feature lie side by side. The groups are
  // (1, 3) and (2, 4), with lengths sqrt(10) and sqrt(20).
  normalize.normalizeGraphFeaturesPerFeature(&g);
  EXPECT_FLOAT_EQ(g.feature()[0], 1 / std::sqrt(10.0f));
  EXPECT_FLOAT_EQ(g.feature()[3], 4 / std::sqrt(20.0f));

  // Per level: the magnitudes of each node, the phases untouched.
  const float levels[8] = {3, 4, 7, 8, 0, 0.0001f, 5, 6};
  FloatGraph full(notTransformedC, 2, 1, 2, absPhaseC, 2, 0, 1, 2, levels, 1, {{0, 0}, {1, 1}}, {}, DisplayGraph());
  normalize.normalizeGraphFeaturesPerLevel(&full);
  EXPECT_EQ(full.feature(), (std::vector<float>{0.6f, 0.8f, 7, 8, 0, 0, 5, 6}));
  // The graph was built with norm type 2; normalising per level also updates the header to 1.
  EXPECT_EQ(full.featureNormType(), 1u);

  FloatMinimalGraph phasedAgain(notTransformedC, 2, 1, 2, absPhaseC, 1, 0, 1, 2, phased);
  // This graph was not rearranged and still has phases, so its feature type alone is enough for
  // the refusal.
  EXPECT_EQ(errorText([&] { normalize.normalizeGraphFeaturesPerFeature(&phasedAgain); }),
            "unsupported graphtype, only implemented for \nfloatGraphs with rearranged features. Featuretype has to "
            "be absC.");
  ByteMinimalGraph bytes(notTransformedC, 2, 1, 2, absC, 1, 0, 1, 2, src);
  EXPECT_EQ(errorText([&] { normalize.normalizeGraphFeaturesPerLevel(&bytes); }),
            "unsupported graphtype, only implemented for \nfloatGraph");
}

// A refusal names the function the caller called and its class's source
// path without extension; a helper's refusal names the function that used it.
// A class continued in a second file keeps the class's source.
TEST(GraphErrorOriginTest, RefusalsNameTheirFunctionAndSource) {
  const float values[4] = {1, 2, 3, 4};
  ByteMinimalGraph bytes(notTransformedC, 2, 1, 2, absC, 1, 0, 1, 2, values);
  FloatMinimalGraph floats(notTransformedC, 2, 1, 2, absC, 1, 0, 1, 2, values);
  FloatMinimalGraph fewerNodes(notTransformedC, 1, 1, 2, absC, 1, 0, 1, 2, values);
  NormalizeGraph normalize;
  graphtest::TempFolder folder;
  const std::string shortSfm = (folder.path / "short.sfm").string();
  // The temporary stream is closed at the end of the statement, so the five bytes are on disk
  // before a row opens the file.
  std::ofstream(shortSfm, std::ios::binary) << "SFM\xE9\x03";
  // The folder "missing" is not created, so opening either path fails whatever the rights on the
  // temporary folder.
  const std::string missingGraph = (folder.path / "missing" / "graph.bin").string();
  const std::string missingSfm = (folder.path / "missing" / "mapping.sfm").string();
  // One refused call, the part of the message that names its origin, and the error code it must
  // carry. The origin text stops at the opening parenthesis, so what follows there can change
  // without breaking the test.
  struct Row {
    std::function<void()> call;
    const char* origin;
    unsigned code;
  };
  // The lambdas capture the graphs and paths by reference and run only in the loop below, so those
  // locals must stay alive until then.
  const Row rows[] = {
      {[&] { normalize.normalizeGraphFeaturesPerLevel(&bytes); },
       "\nin kqegm::NormalizeGraph::normalizeGraphFeaturesPerLevel[$Revision: 1.2 $] @ EGM/src/NormalizeGraph(",
       kqxcp::Exception::noCodeC},
      {[&] { std::ignore = bytes.floatFeature(); },
       "\nin kqegm::MinimalGraph::floatFeature[$Revision: 1.2 $] @ EGM/src/MinimalGraph(", kqxcp::Exception::noCodeC},
      {[&] { delete GraphFactory::createFromFile(graphTypeFloat, missingGraph.c_str()); },
       "\nin kqegm::GraphFactory::createFromFile[] @ EGM/src/GraphFactory(", kqxcp::Exception::noCodeC},
      {[&] {
         std::istringstream in("XX0123456789", std::ios::binary);
         // Deleting the result avoids a leak if the call returns a graph instead of throwing.
         delete GraphFactory::createFromStream(graphTypeAutomatic, in);
       },
       "\nin kqegm::GraphFactory::createFromStream[] @ EGM/src/GraphFactory(", 400},
      {[&] { std::ignore = GraphSimDotProduct().calculateSim(floats, bytes); },
       "\nin kqegm::GraphSimDotProduct::calculateSim[$Revision: 1.13 $] @ EGM/src/GraphSimDotProduct(",
       kqxcp::Exception::noCodeC},
      {[&] { std::ignore = Recognizer().verify(floats, fewerNodes); },
       "\nin kqegm::Recognizer::verify[$Revision: 1.92 $] @ EGM/src/Recognizer(", kqxcp::Exception::noCodeC},
      {[&] { SubspaceTransform().readSfmMat(missingSfm.c_str()); },
       "\nin kqegm::SubspaceTransform::readSfmMat[$Revision: 1.25 $] @ EGM/src/SubspaceTransform(",
       kqxcp::Exception::noCodeC},
      {[&] { SubspaceTransform().readSfmMat(shortSfm); },
       "\nin kqegm::SubspaceTransform::readSfmMat[] @ EGM/src/SubspaceTransform(", kqxcp::Exception::noCodeC},
      {[&] { delete GraphFactory::createAndTransformMinimalGraph(nullptr, nullptr, nullptr, nullptr); },
       "\nin kqegm::GraphFactory::createAndTransformMinimalGraph[] @ EGM/src/GraphFactory(", kqxcp::Exception::noCodeC},
  };
  for (const Row& row : rows) {
    try {
      row.call();
      // Not fatal, so the remaining rows still run.
      ADD_FAILURE() << "no exception for " << row.origin;
    } catch (const kqxcp::Exception& e) {
      // The message pointer can be null, and building a std::string from null is undefined.
      const std::string text = e.getMessage() != nullptr ? e.getMessage() : "";
      EXPECT_NE(text.find(row.origin), std::string::npos) << text;
      EXPECT_EQ(e.errorCode(), row.code) << text;
    }
  }
}
