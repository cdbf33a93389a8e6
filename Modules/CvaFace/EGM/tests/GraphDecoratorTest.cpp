/*
 * Checks that graph decorators pass reads through to the graph they wrap, and that setters and
 * readers either reach that graph or are refused. The graph is held by reference and stays usable
 * after a decorator is destroyed. Refusals arrive as text on the global error channel, not as
 * exceptions, so a recorder is installed there before the refused calls. Stream output of
 * decorator and graph is compared byte for byte.
 */
#include "EGM/ConstGraphDecorator.h"
#include "EGM/DisplayGraphDecorators.h"
#include "EGM/GraphDecorator.h"
#include "GraphTestSupport.h"
#include "core/Notification.h"

#include <gtest/gtest.h>

#include <memory>

using namespace kqegm;

namespace {
class ErrorRecorder : public kqntc::Device {
public:
  // Installs itself on the process-wide error channel for its lifetime. The destructor sets a null
  // device and does not restore an earlier one, so two recorders must not overlap.
  ErrorRecorder() { kqntc::error.setDevice(this); }
  ~ErrorRecorder() override { kqntc::error.setDevice(nullptr); }
  kqntc::DeviceType type() const override { return kqntc::stdErrDevice; }
  void notify(const std::string& textA) override {
    // Trailing NULs and newlines are stripped from a copy, so expectations can hold the bare
    // message text.
    std::string text = textA;
    while (!text.empty() && (text.back() == '\0' || text.back() == '\n')) text.pop_back();
    messages.push_back(text);
  }
  std::vector<std::string> messages;
};
}  // namespace

TEST(GraphDecoratorTest, ConstGraphDecoratorReadsAndRefuses) {
  auto graph = std::make_unique<FloatGraph>(graphtest::sampleFloatGraph());
  ConstGraphDecorator decorator(*graph);
  EXPECT_EQ(decorator.nNodes(), 2u);
  EXPECT_EQ(decorator.personId(), graph->personId());
  EXPECT_EQ(decorator.nodePosVec(), graph->nodePosVec());
  EXPECT_EQ(graphtest::streamOf(decorator), graphtest::streamOf(*graph));
  ErrorRecorder errors;
  decorator.setPersonId(5);
  decorator.setStationId(5);
  std::istringstream in("KG....");
  EXPECT_EQ(&decorator.read(in), &in);
  // Position 0 shows that the refused read consumed nothing, and the returned reference is still
  // the caller's stream.
  EXPECT_EQ(in.tellg(), 0);
  EXPECT_EQ(errors.messages,
            (std::vector<std::string>{
                "Function \"ConstGraphDecorator::setPersonId\" should never be used. This function just returns",
                "Function \"ConstGraphDecorator::setStationId\" should never be used. This function just returns",
                "Function \"ConstGraphDecorator::read\" should never be used. This function just returns"}));
  EXPECT_EQ(decorator.personId(), graph->personId());
  EXPECT_EQ(decorator.stationId(), 77u);
  // Own setters act on the decorator's own header only.
  decorator.setnNodes(9);
  // The getter answers from the wrapped graph, so the 9 stored in the decorator's header stays
  // invisible here.
  EXPECT_EQ(decorator.nNodes(), 2u);
  ConstGraphDecorator copy(decorator);
  EXPECT_EQ(copy.edgeVec(), graph->edgeVec());
  { ConstGraphDecorator gone(*graph); }
  EXPECT_EQ(graph->nNodes(), 2u);
}

TEST(GraphDecoratorTest, DisplayGraphDecorators) {
  DisplayGraph display(wtimg::Roi(100, 50, 200, 200), {50, 50}, 1, 1, 100, 100, {1, 1}, 0, {10, 20}, {1, 1}, {1, 1});
  DisplayGraphDecorator writable(display);
  writable.setRotation(2.5);
  EXPECT_EQ(display.rotationAngle(), 2.5);
  writable.setMouth({7, 8});
  EXPECT_EQ(display.mouth(), DisplayGraph::Point(7, 8));
  // Undoes the 2.5 set through the writable decorator, so the eye coordinate is taken at rotation
  // 0.
  display.setRotationAngle(0);
  ConstDisplayGraphDecorator readOnly(display);
  EXPECT_EQ(readOnly.leftEyeImgCoor(), DisplayGraph::Point(122, 92));
  ErrorRecorder errors;
  readOnly.setImageWidth(5);
  std::istringstream in(std::string(80, '\0'));
  readOnly.read(in, 2007);
  EXPECT_EQ(in.tellg(), 0);
  EXPECT_EQ(display.imageWidth(), 100u);
  // Must be fatal on failure, because the next check indexes the vector.
  ASSERT_EQ(errors.messages.size(), 2u);
  EXPECT_EQ(errors.messages[0],
            "Function \"ConstDisplayGraphDecorator::setImageWidth\" should never be used. This function just returns");
  std::ostringstream a, b;
  readOnly.write(a);
  display.write(b);
  EXPECT_EQ(a.str(), b.str());
}

TEST(GraphDecoratorTest, WritableDecoratorsForward) {
  FloatGraph graph = graphtest::sampleFloatGraph();
  GraphDecorator decorator(graph);
  decorator.setPersonId(99);
  decorator.setStationId(5);
  decorator.setNodePosVec({{1, 2}, {3, 4}});
  EXPECT_EQ(graph.personId(), 99u);
  EXPECT_EQ(graph.stationId(), 5u);
  EXPECT_EQ(graph.nodePosVec()[1], Graph::Point(3, 4));
  EXPECT_EQ(decorator.floatFeature()[2], graph.feature()[2]);
  EXPECT_EQ(graphtest::streamOf(decorator), graphtest::streamOf(graph));
  // Own: the decorator's header only.
  decorator.setFeatureNormType(3);
  EXPECT_EQ(graph.featureNormType(), 2u);

  MinimalGraphDecorator minimal(graph);
  minimal.setDecoratedParamId(17);
  EXPECT_EQ(graph.paramId(), 17u);
  EXPECT_EQ(minimal.decoratedParamId(), 17u);
  std::string viaDecorator = graphtest::streamOf(minimal);
  EXPECT_EQ(viaDecorator.substr(0, 2), "KM");
  std::ostringstream direct;
  // Writing the graph directly under the tag "KM" must give the same bytes as the minimal
  // decorator.
  graph.write(direct, "KM");
  EXPECT_EQ(viaDecorator, direct.str());
  // The message names MinimalGraph because the call is forwarded to the wrapped graph, whose data
  // are floats.
  EXPECT_EQ(graphtest::errorText([&] { minimal.byteFeature(); }),
            "MinimalGraph::byteFeature(  ) : data type is not byte!");
}
