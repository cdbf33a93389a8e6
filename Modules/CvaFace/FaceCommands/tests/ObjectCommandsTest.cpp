// The object-making and setting commands of the 3D, rendering and derotation
// scripts, run from scripts: every tag of the table reaches a command; depth
// images read from files become depth models that renderers draw under the
// script's lights; derotations turn tilted faces level; regions and feature
// points come from a graph's display graph.
#include "Command/CommandData.h"
#include "Command/CommandFactory.h"
#include "Command/CommandParser.h"
#include "Command/CommandStruct.h"
#include "Command/ImageCreators.h"
#include "CommandFixture.h"
#include "CommandTestSupport.h"
#include "RenderFixtures.h"

#include "CvaImage/ByteImage.h"
#include "CvaImage/Geometry.h"
#include "EGM/DepthImage.h"
#include "EGM/EGMatchRecords.h"
#include "EGM/FloatGraph.h"
#include "EGM/MatchGraph2D.h"
#include "FaceCommands/CommandTable.h"
#include "FaceCommands/CreateMatchConstraint.h"
#include "VtkUtil/Points.h"
#include "CvaImage/CepstrumSymmetryDerotation.h"
#include "CvaImage/IppImage.h"
#include "core/Exception.h"
#include "facetest/DetectedPhotos.h"
#include "platform/testsupport.h"
#include "core/Notification.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace kqcmd::testing::objects {
namespace {

using P = wtimg::Point2DT<int>;

using Script = ScriptRun;

// The parse's or run's exception text, or "(no exception)".
std::string failure(const std::function<void()>& callA) { return thrownText(callA); }

// Only builds the script and never runs it, so the text is what parsing throws, which is where a
// command's init reports its attributes; an element that parses cleanly gives "(no exception)".
std::string parseFailure(const std::string& mainA, std::uint64_t engineA) {
  return failure([&] { Script script(mainA, engineA); });
}

// Paints a one-byte-per-pixel picture by calling pixelA(x, y) row by row and registers it under
// idA. The returned pointer is only for looking at the picture, which is not deleted here. nameA
// matters to commands that go by an image's file name: the depth tests register a 1 x 1 picture
// whose name is the path of a depth file.
wtimg::ByteImage* addImage(CommandData& dataA, const std::string& idA, unsigned widthA, unsigned heightA,
                           const std::function<int(unsigned, unsigned)>& pixelA, const char* nameA = nullptr) {
  // The width is widened before the multiplication, so the product is formed in size_t and not in
  // unsigned; the pixel index below does the same.
  std::vector<std::uint8_t> bytes(std::size_t(widthA) * heightA);
  for (unsigned y = 0; y < heightA; ++y)
    for (unsigned x = 0; x < widthA; ++x) bytes[std::size_t(y) * widthA + x] = std::uint8_t(pixelA(x, y));
  auto* image = new wtimg::ByteImage(widthA, heightA, 0, 0, bytes.data(), wtimg::unitNone, 0, 0);
  dataA.addImage(idA, static_cast<wtimg::Image*>(image), nameA, nullptr, 0, 0);
  return image;
}

// ---- The tag table

TEST(TagTable, EveryTagOfTheTableRunsACommand) {
  // Tags with a command of their own are passed over; the remaining ones are made and executed,
  // and a placeholder gives itself away by the words "is not available". Another exception from
  // execute does not count against the tag, since only those words are looked for.
  CommandData data;
  std::vector<std::string> placeholders;
  for (const std::string& tag : knownCommandTags()) {
    if (commandAvailable(tag)) continue;
    // Containers have no factory; they must run as plain containers.
    std::unique_ptr<Command> made(CommandParser::createCommand(tag.c_str(), &data));
    const std::string text = failure([&] { made->execute(); });
    if (text.find("is not available") != std::string::npos) placeholders.push_back(tag);
  }
  // The tags are collected first and judged once, so a failing run prints the whole list of
  // placeholders and not just the first.
  EXPECT_TRUE(placeholders.empty()) << ::testing::PrintToString(placeholders);
  EXPECT_GE(knownCommandTags().size(), 143u);
}

// The one table: each tag once, in byte order, all of them known to the
// engine; each command tag makes its own factory's class, each container a
// plain container.
TEST(TagTable, EachTagIsListedOnceAndMakesItsEntrysCommand) {
  // Walks the table entry by entry and compares two ways of making a command: through the parser
  // by tag name, and by calling the entry's factory directly. Both must give the same dynamic
  // type.
  const std::span<const TagEntry> table = commandTable();
  // The script tests of this binary put their stand-in under one tag; the
  // module's table as it loads.
  enterTagTable(table);
  std::vector<std::string> tags;
  for (const TagEntry& entry : table) tags.push_back(entry.tag);
  // is_sorted accepts equal neighbours, so a tag listed twice would pass here; the comparison with
  // the size of a set on the next line catches it.
  EXPECT_TRUE(std::is_sorted(tags.begin(), tags.end())) << "not in byte order";
  EXPECT_EQ(std::set<std::string>(tags.begin(), tags.end()).size(), tags.size()) << "a tag listed twice";
  // Compares whole vectors, so the engine must report the same tags in the same order, not just
  // the same number of them.
  EXPECT_EQ(tags, knownCommandTags());
  EXPECT_EQ(tags.size(), 143u);
  CommandData data;
  for (const TagEntry& entry : table) {
    const std::string tag = entry.tag;
    // Making "deactivateDebugCommands" would switch the debug commands off
    // for the whole process; a switched-off breakPoint is a container.
    if (tag == "deactivateDebugCommands") continue;
    if (tag == "breakPoint" && CommandParser::debugCommandsDeactivated()) continue;
    std::unique_ptr<Command> made(CommandParser::createCommand(entry.tag, &data));
    // Fatal, because the typeid checks below dereference the pointer.
    ASSERT_NE(made, nullptr) << tag;
    // A container entry carries a null factory and must leave before the factory is called further
    // down.
    if (entry.kind == TagKind::container) {
      EXPECT_EQ(entry.factory, nullptr) << tag;
      EXPECT_FALSE(commandAvailable(tag)) << tag;
      EXPECT_EQ(typeid(*made), typeid(CommandTree)) << tag;
      continue;
    }
    ASSERT_NE(entry.factory, nullptr) << tag;
    EXPECT_TRUE(commandAvailable(tag)) << tag;
    // typeid of a dereferenced pointer to a polymorphic class gives the dynamic type, so this
    // compares the classes really made.
    std::unique_ptr<Command> direct(entry.factory(&data));
    EXPECT_EQ(typeid(*made), typeid(*direct)) << tag;
    // Guards the check above: if the parser and the factory both gave a plain container, the two
    // types would agree although the tag did nothing of its own.
    EXPECT_NE(typeid(*made), typeid(CommandTree)) << tag;
  }
}

// ---- Depth images, depth models, renderers and lights

// 24 x 24 pixels, nearest point (largest stored Z) at (12, 10); the pixel at
// (0, 23) is not measured.
std::string depthFileText() {
  // The text holds a header, then 576 flags, then three complete planes, X, Y and Z, each row by
  // row. The reader gets its numbers in that order, so the loop over c must stay outermost.
  constexpr unsigned sideC = 24;
  std::ostringstream text;
  text << sideC << " rows " << sideC << " columns pixels (flag X Y Z): ";
  // Index 23 * 24 = 552 is row 23, column 0, the one pixel flagged 0.
  for (unsigned i = 0; i < sideC * sideC; ++i) text << (i == 23 * sideC ? 0 : 1) << ' ';
  for (int c = 0; c < 3; ++c)
    for (unsigned y = 0; y < sideC; ++y)
      for (unsigned x = 0; x < sideC; ++x) {
        // Z is a bowl with its peak of 100 at (12, 10). It falls by an eighth of the squared
        // distance: (13, 11) gives 100 - 2 / 8 = 99.75, (18, 16) gives 100 - 72 / 8 = 91, and (23,
        // 23) gives 100 - 290 / 8 = 63.75.
        const double dx = double(x) - 12, dy = double(y) - 10;
        text << (c == 0 ? double(x) : c == 1 ? double(y) : 100.0 - (dx * dx + dy * dy) / 8) << ' ';
      }
  return text.str();
}

// Reads the same file twice, once by its path and once through the name of a registered image,
// then turns the second depth image into three pictures, of which z is checked.
TEST(DepthObjects, ReadByNameOrByImageAndShown) {
  TempDir files;
  const std::string file = files.write("face.abs", depthFileText());
  Script script("<createDepthImageFromFile depthImageId=\"byName\" filename=\"" + file +
                    "\"/><createDepthImageFromFile depthImageId=\"byImage\" byImageId=\"photo\"/>"
                    "<extractDisplayDepthImage depthImageId=\"byImage\" xImageId=\"x\" yImageId=\"y\" zImageId=\"z\"/>",
                6101);
  // Added between parsing and running, since the command looks the image up when it executes. Its
  // single pixel plays no part; its name is the path to read.
  addImage(script.data(), "photo", 1, 1, [](unsigned, unsigned) { return 0; }, file.c_str());
  script.run();
  const kqegm::DepthImage& byName = *script.data().getDepthImageById("byName");
  EXPECT_EQ(byName.width(), 24u);
  EXPECT_EQ(byName.height(), 24u);
  EXPECT_NE(script.data().getDepthImageById("byImage"), nullptr);
  // The nearest point shows darkest, farther ones brighter, the unmeasured
  // pixel white.
  const wtimg::Image& z = *script.data().getConstImageById("z");
  EXPECT_EQ(*z.data(12, 10, 0), 0);
  // The compared pixels have stored Z 63.75, 91 and 99.75, so brightness has to rise as Z falls.
  // Only the order is checked, not the grey values in between.
  EXPECT_GT(*z.data(23, 23, 0), *z.data(18, 16, 0));
  EXPECT_GT(*z.data(18, 16, 0), *z.data(13, 11, 0));
  EXPECT_EQ(*z.data(0, 23, 0), 255);
}

// The first half covers attributes refused while parsing, the second half commands that parse but
// fail when they execute.
TEST(DepthObjects, InitReportsAndExecuteFailures) {
  // Each line is a piece that must occur somewhere in the report, so several complaints about one
  // element can be checked together and in their order. The 20 points with 5 per edge sit exactly
  // on the limit: 4 * 5 = 20 is not less than 20, so the element is refused.
  const struct {
    std::string element;
    std::string line;
  } refused[] = {
      {"<createDepthImageFromFile filename=\"a\" byImageId=\"b\"/>",
       "CreateDepthImageFromFile::init(...)\n\terror message    :\n\tdepthImageId unspecified.\n"
       "\t byImageId and filename specified.\n"},
      {"<createDepthImageFromFile depthImageId=\"d\" colour=\"red\"/>",
       "\tunknown parameter: colour\n\t byImageId and filename unspecified. One of them must be specified.\n"},
      {"<createDepthModel depthModelId=\"m\" numberOfPoints=\"20\" pointsPerEdge=\"5\"/>",
       "CreateDepthModel::init(...)\n\terror message    :\n\tnumberOfPoints must be greater than 4 * pointsPerEdge.\n"},
      {"<createDepthModel numberOfPoints=\"-3\" pointsPerEdge=\"-1\"/>",
       "\tnumberOfPoints must be > 0.\n\tpointsPerEdge must be >= 0.\n\tdepthModelId unspecified.\n"},
      {"<setDepthModel addBackground=\"maybe\"/>", "\tdepth image unspecified.\n\tdepth model unspecified.\n"},
      {"<createRenderer numberOfDepthModelPoints=\"100\"/>",
       "CreateRenderer::init(...)\n\terror message    :\n\trendererId unspecified.\n"
       "\nnumberOfSmoothIterations unspecified.\n"},
      {"<createRenderer rendererId=\"r\" numberOfSmoothIterations=\"5\" numberOfDepthModelPoints=\"-4\"/>",
       "\tnumberOfDepthModelPoints must not be negative.\n"},
      // Counts that would allocate gigabytes or smooth for hours are refused.
      {"<createDepthModel depthModelId=\"m\" numberOfPoints=\"2147483647\"/>",
       "\tnumberOfPoints must be at most 1000000.\n"},
      {"<createRenderer rendererId=\"r\" numberOfSmoothIterations=\"1000000\" numberOfDepthModelPoints=\"9\"/>",
       "\tnumberOfSmoothIterations must be at most 1000.\n"},
  };
  // Each script takes an engine number of its own; the nine cases use 6110 to 6118, below the
  // numbers written out further down.
  std::uint64_t engine = 6110;
  for (const auto& c : refused) {
    const std::string text = parseFailure(c.element, engine++);
    EXPECT_NE(text.find(c.line), std::string::npos) << c.element << "\n" << text;
  }

  // 50 points pass init but leave too few for the edges; a missing file, a
  // missing image and a missing depth image fail at execute.
  TempDir files;
  // 50 is above 4 * 5 = 20, so the check at parsing lets it through and the refusal comes only
  // from run. The lookup afterwards throws, which shows that the failed command left no model
  // behind.
  Script script("<createDepthModel depthModelId=\"small\" numberOfPoints=\"50\" pointsPerEdge=\"5\"/>", 6120);
  EXPECT_NE(failure([&] { script.run(); }).find("number of points must be greater total number of edge points"),
            std::string::npos);
  EXPECT_THROW(script.data().getDepthModelById("small"), kqxcp::Exception);
  Script missing("<createDepthImageFromFile depthImageId=\"d\" filename=\"" + files.file("none.abs") + "\"/>", 6121);
  // Asks only that something is thrown; the wording of a failed file read is not pinned down here
  // or for the missing image below.
  EXPECT_NE(failure([&] { missing.run(); }), "(no exception)");
  EXPECT_THROW(missing.data().getDepthImageById("d"), kqxcp::Exception);
  Script noImage("<createDepthImageFromFile depthImageId=\"d\" byImageId=\"photo\"/>", 6122);
  EXPECT_NE(failure([&] { noImage.run(); }), "(no exception)");
  Script noDepth("<createDepthModel depthModelId=\"m\" numberOfPoints=\"100\"/>"
                 "<setDepthModel depthModelId=\"m\" depthImageId=\"nothing\"/>",
                 6123);
  // Set up before the run, so that the report the command sends to the error channel is recorded
  // along with the exception it throws.
  ChannelRecorder errors(kqntc::error);
  EXPECT_NE(failure([&] { noDepth.run(); }), "(no exception)");
  ASSERT_FALSE(errors.messages().empty());
  // rfind with position 0 can match only at the start, so this is a test for a prefix; what
  // follows the heading is left open.
  EXPECT_EQ(errors.messages().back().rfind("SetDepthModel::execute() : \nkqxcp::Exception caught!\n\n", 0), 0u);
  // The first command's model is still there with its 100 points: a later command that fails does
  // not undo an earlier one.
  EXPECT_EQ(noDepth.data().getDepthModelById("m")->numberOfPoints(), 100u);
}

// The depth image has 576 pixels, one of them unmeasured, yet the model must come out with the 300
// points and 4 points per edge that createDepthModel asked for.
TEST(DepthObjects, SetDepthModelReplacesTheModelBySize) {
  TempDir files;
  const std::string file = files.write("face.abs", depthFileText());
  Script script("<createDepthImageFromFile depthImageId=\"d\" filename=\"" + file +
                    "\"/><createDepthModel depthModelId=\"m\" numberOfPoints=\"300\" pointsPerEdge=\"4\"/>"
                    "<setDepthModel depthModelId=\"m\" depthImageId=\"d\"/>",
                6130);
  script.run();
  const kqvut::Points& model = *script.data().getDepthModelById("m");
  EXPECT_EQ(model.numberOfPoints(), 300u);
  EXPECT_EQ(model.pointsPerEdge(), 4u);
}

// Builds a whole scene in the order its parts depend on each other: depth image, model, model
// filled from the image, transform, renderer, light, render. Only the intensity varies between
// calls. The ambient coefficient is 0, so no constant share of light hides the effect of the
// intensity. The caller must register the images "texture" and "result" before running it.
std::string lightsScript(const std::string& file, const char* intensityA) {
  return "<createDepthImageFromFile depthImageId=\"d\" filename=\"" + file +
         "\"/><createDepthModel depthModelId=\"m\" numberOfPoints=\"400\"/>"
         "<setDepthModel depthModelId=\"m\" depthImageId=\"d\" backgroundDepth=\"0.2\"/>"
         "<createMatrix matrixId=\"identity\" dimX=\"4\" dimY=\"4\" values=\"1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1\"/>"
         "<createRenderer rendererId=\"r\" numberOfDepthModelPoints=\"400\" numberOfSmoothIterations=\"5\"/>"
         "<setRenderLights rendererId=\"r\" lightTypes=\"headLight\" directionAngles=\"0,0\" intensities=\"" +
         std::string(intensityA) +
         "\" coneAngles=\"30\" ambientLightingCoefficient=\"0\"/>"
         "<renderDepthModel rendererId=\"r\" depthModelId=\"m\" textureImageId=\"texture\" resultImageId=\"result\""
         " renderTransformId=\"identity\"/>";
}

// Averages over all stored bytes, not over pixels, and expects a picture that is not empty: with
// no bytes the division would be 0 / 0 and give NaN.
double meanOf(const wtimg::Image& imageA) {
  double sum = 0;
  for (std::size_t i = 0; i < imageA.byteCount(); ++i) sum += imageA.bytePixelPtr()[i];
  return sum / double(imageA.byteCount());
}

// The script's light intensity shows in the rendered picture's brightness:
// a quarter of the light gives a quarter of the brightness.
TEST(RenderLightsScript, TheHeadLightsIntensityLightsTheRender) {
  VTKTEST_REQUIRE_DISPLAY();
  TempDir files;
  const std::string file = files.write("face.abs", depthFileText());
  double means[2] = {0, 0};
  const char* intensities[] = {"1", "0.25"};
  for (int i = 0; i < 2; ++i) {
    // Each intensity gets a script with its own data and renderer, so nothing of the first render
    // carries over into the second.
    Script script(lightsScript(file, intensities[i]), 6140 + std::uint64_t(i));
    script.data().addImage("texture", static_cast<wtimg::Image*>(vtktest::texture(64, 64).release()), "", nullptr, 0,
                           0);
    // The result starts as 1 x 1; the width of 64 checked after the run shows that the render
    // replaced it with a picture of the texture's size.
    addImage(script.data(), "result", 1, 1, [](unsigned, unsigned) { return 0; });
    script.run();
    const wtimg::Image& result = *script.data().getConstImageById("result");
    ASSERT_EQ(result.width(), 64u);
    means[i] = meanOf(result);
  }
  std::cout << "  mean render brightness: " << means[0] << " at intensity 1, " << means[1] << " at 0.25\n";
  // A floor that keeps the ratio below meaningful: two black pictures would divide 0 by 0, and two
  // nearly black ones would compare rounding errors.
  EXPECT_GT(means[0], 20.0);
  // Without ambient light the picture's brightness follows the light's intensity.
  EXPECT_NEAR(means[0] / means[1], 4.0, 0.4) << means[0] << " " << means[1];
}

TEST(RenderLightsScript, InitReportsAndUnknownRenderer) {
  // The lists must agree in length: one light type with two intensities is refused, and so is a
  // single angle entry for two lights. An entry of "10" for one light has the right number of
  // entries but lacks the second angle of its pair, which is reported separately. Light names are
  // case sensitive, as "HeadLight" shows.
  const struct {
    std::string attributes;
    std::string lines;
  } cases[] = {
      {"rendererId=\"r\" lightTypes=\"headLight,spotLight\" directionAngles=\"0,0;30,-45\" intensities=\"1,0.5\""
       " coneAngles=\"30,30\"",
       "SetRenderLights::init(...)\n\terror message    :\n\tinvalid light type.\n"},
      {"rendererId=\"r\" lightTypes=\"HeadLight\" directionAngles=\"0,0\" intensities=\"1\" coneAngles=\"30\"",
       "\terror message    :\n\tinvalid light type.\n"},
      {"rendererId=\"r\" lightTypes=\"headLight\" directionAngles=\"0,0\" intensities=\"1,1\" coneAngles=\"30\"",
       "\terror message    :\n\tnumber of intensities doesn't match number of light types.\n"},
      {"lightTypes=\"sceneLight,cameraLight\" directionAngles=\"10\" intensities=\"1,1\" coneAngles=\"3\"",
       "\trendererId unspecified.\n\tnumber of direction angle pairs doesn't match number of light types.\n"
       "\tnumber of cone angles doesn't match number of light types.\n"},
      {"rendererId=\"r\" lightTypes=\"headLight\" directionAngles=\"10\" intensities=\"1\" coneAngles=\"3\"",
       "\teach light needs one pair of direction angles.\n"},
      {"rendererId=\"r\" brightness=\"2\"", "\tunknown parameter: brightness\n"},
  };
  // The six cases take 6150 to 6155.
  std::uint64_t engine = 6150;
  for (const auto& c : cases) {
    const std::string text = parseFailure("<setRenderLights " + c.attributes + "/>", engine++);
    EXPECT_NE(text.find(c.lines), std::string::npos) << c.attributes << "\n" << text;
  }
  // Without lights only the ambient coefficient is set; an unknown renderer fails at execute.
  Script script("<setRenderLights rendererId=\"none\" ambientLightingCoefficient=\"0.3\"/>", 6160);
  // The lookup happens at run and its message has to contain the id that was asked for.
  EXPECT_NE(failure([&] { script.run(); }).find("none"), std::string::npos);
}

// ---- Derotation

// A light oval face on a dark ground with two dark eyes of radius 5, eyes at
// (70, 100) and (130, 100) upright, the whole face turned by the tilt about
// (100, 100) (positive: clockwise on the screen, the right eye lower).
class TiltedFace {
public:
  // The cosine and sine are kept because pixel needs them for every pixel. The eye positions are
  // assigned in the body, not in the initializer list: they are declared before cM and sM, so
  // their initializers would run first and read values not yet set.
  explicit TiltedFace(double degreesA) : cM(std::cos(degreesA * M_PI / 180)), sM(std::sin(degreesA * M_PI / 180)) {
    // Each eye lies 30 pixels from the centre. As y grows downward, a positive angle gives the
    // right eye the larger y: a tilt of 9 degrees puts the eyes near (70.4, 95.3) and (129.6,
    // 104.7).
    lx = 100 - 30 * cM, ly = 100 - 30 * sM;
    rx = 100 + 30 * cM, ry = 100 + 30 * sM;
  }
  // Gives the grey value at a point of the turned picture by asking what lies there in the upright
  // face. Going backwards this way leaves no holes, which turning the pixels forward could.
  int pixel(unsigned xA, unsigned yA) const {
    // Back into the upright face.
    const double dx = double(xA) - 100, dy = double(yA) - 100;
    // The inverse turn: the right eye at dx = 30 * cM, dy = 30 * sM comes back to x = 100 + 30 *
    // (cM * cM + sM * sM) = 130 and y = 100.
    const double x = 100 + cM * dx + sM * dy, y = 100 - sM * dx + cM * dy;
    // The eyes are tested before the oval, because they lie inside it and would otherwise be
    // painted as face.
    if (std::hypot(x - 70, y - 100) <= 5 || std::hypot(x - 130, y - 100) <= 5) return 20;
    const double ex = (x - 100) / 70, ey = (y - 110) / 90;
    // The greys 20, 60 and 190 for eyes, ground and face are spaced so that the limit of 40 in
    // eyeLineDegrees picks out the eyes alone.
    return ex * ex + ey * ey <= 1 ? 190 : 60;
  }
  void addTo(CommandData& dataA, const std::string& idA) const {
    addImage(dataA, idA, 200, 220, [this](unsigned x, unsigned y) { return pixel(x, y); });
  }
  // Rounds the eye centres to whole pixels, which changes the angle they span a little. A tilt of
  // 9 degrees gives (70, 95) and (130, 105), a line of atan(10 / 60) = 9.46 degrees. A tilt of -14
  // gives (71, 107) and (129, 93), or -13.57 degrees.
  wtimg::FacialFeaturePoints eyes() const {
    wtimg::FacialFeaturePoints points;
    points.setPoint(wtimg::FacialFeaturePoints::leftEyeCenterC, {int(std::lround(lx)), int(std::lround(ly))});
    points.setPoint(wtimg::FacialFeaturePoints::rightEyeCenterC, {int(std::lround(rx)), int(std::lround(ry))});
    return points;
  }
  // The exact eye centres in the turned picture, before the rounding in eyes.
  double lx, ly, rx, ry;

private:
  double cM, sM;
};

// The eye line of a picture, measured from its pixels: the centroids of the
// eye-dark pixels (below 40, darker than the ground and its interpolation
// ripples) left and right of x = 100 in the band of the eyes.
double eyeLineDegrees(const wtimg::Image& imageA) {
  double sx[2] = {0, 0}, sy[2] = {0, 0}, n[2] = {0, 0};
  // The band holds both eyes at the tilts used here: at 14 degrees they lie about 7 pixels above
  // and below y = 100, plus their radius of 5. The picture must be at least 145 pixels wide and
  // 130 high.
  for (unsigned y = 70; y < 130; ++y)
    for (unsigned x = 55; x < 145; ++x) {
      if (*imageA.data(x, y, 0) >= 40) continue;
      const int side = x < 100 ? 0 : 1;
      sx[side] += x, sy[side] += y, n[side] += 1;
    }
  // An eye of radius 5 covers about 80 pixels. With fewer than 10 on either side there is no eye
  // to measure, and the huge value makes each caller's comparison fail, where a division by zero
  // would give NaN.
  if (n[0] < 10 || n[1] < 10) return 1e9;
  // With y growing downward the angle is positive when the right eye is lower, the same sign as
  // the tilt of TiltedFace.
  return std::atan2(sy[1] / n[1] - sy[0] / n[0], sx[1] / n[1] - sx[0] / n[0]) * 180 / M_PI;
}

// Constraint "c" starts with an angle of 2 so that the tests can tell a turn added to it from a
// turn that overwrites it; "upright" starts empty and receives the result. The caller must
// register "eyes", "in", "out" and "g" before the run.
const char* constraintScriptC =
    "<createMatchConstraint matchConstraintId=\"c\"/><createMatchConstraint matchConstraintId=\"upright\"/>"
    "<setMatchConstraint matchConstraintId=\"c\" facialFeaturePointsId=\"eyes\" zAngle=\"2\" zAngleTolerance=\"5\"/>"
    "<performDerotation inputImageId=\"in\" outputImageId=\"out\" byMatchConstraintId=\"c\""
    " derotatedMatchConstraintId=\"upright\" graphId=\"g\"/>";

// Wraps a list of nodes and a display graph into the smallest graph the commands accept, with one
// feature value of 1 for each node. The tests here use only its nodes and its display graph.
void addGraph(CommandData& dataA, const std::string& idA, const kqegm::DisplayGraph& displayA,
              const std::vector<P>& nodesA) {
  std::vector<float> features(nodesA.size(), 1.0f);
  dataA.addGraph(idA, Owned<kqegm::MinimalGraph>(static_cast<kqegm::MinimalGraph*>(new kqegm::FloatGraph(
                          kqegm::notTransformedC, unsigned(nodesA.size()), 1, 1, kqegm::absC, 0, 0, 0, 0,
                          features.data(), 0, nodesA, {}, displayA))));
}

TEST(DerotationByMatchConstraint, TurnsATiltedFaceLevel) {
  // One tilt in each direction, so that a turn with the wrong sign would double the tilt instead
  // of removing it.
  for (double tilt : {-14.0, 9.0}) {
    const TiltedFace face(tilt);
    Script script(constraintScriptC, 6170);
    face.addTo(script.data(), "in");
    addImage(script.data(), "out", 1, 1, [](unsigned, unsigned) { return 0; });
    script.data().addFacialFeaturePoints("eyes", new wtimg::FacialFeaturePoints(face.eyes()));
    addGraph(script.data(), "g", kqegm::DisplayGraph(), {{0, 0}});
    // Checks the measuring itself on the input first; if the drawn tilt were not found here, a
    // level result below would prove nothing.
    ASSERT_NEAR(eyeLineDegrees(*script.data().getConstImageById("in")), tilt, 1.0);
    script.run();
    const double level = eyeLineDegrees(*script.data().getConstImageById("out"));
    std::cout << "  eye line " << tilt << " degrees before, " << level << " after\n";
    EXPECT_LT(std::abs(level), 1.0) << tilt;
    // The target holds the upright eyes and the turn added to its angle window.
    const kqegm::EGMatchConstraint& upright = *script.data().getMatchConstraintById("upright");
    const wtimg::FacialFeaturePoints& points = upright.facialFeaturePointsM;
    // Points 1 and 5 are the left and the right eye centre. One pixel of difference in height is
    // allowed for rounding.
    EXPECT_LE(std::abs(points.point(1).y - points.point(5).y), 1);
    // The eye points are whole pixels: the measured turn is within a degree.
    EXPECT_NEAR(upright.zAngleM, 2.0 + tilt, 1.0);
    EXPECT_FLOAT_EQ(upright.zAngleToleranceM, 5.0f);
    // Ties the two records of the turn together: what was added to the starting angle of 2 must be
    // the angle stored in the graph's display graph, to within float accuracy.
    EXPECT_NEAR(script.data().getGraphById("g")->displayGraph().rotationAngle(), upright.zAngleM - 2.0, 1e-4);
    // The midpoint of the rounded eyes, for instance (70, 95) and (130, 105), is exactly (100,
    // 100) for both tilts.
    EXPECT_EQ(script.data().getGraphById("g")->displayGraph().rotationCenter(), P(100, 100));
  }
}

TEST(DerotationByMatchConstraint, AFailedDerotationFailsAndChangesNothing) {
  Script script(constraintScriptC, 6171);
  TiltedFace(10).addTo(script.data(), "in");
  addImage(script.data(), "out", 1, 1, [](unsigned, unsigned) { return 0; });
  // Only the left eye is set, so the eye line cannot be formed and the command has to fail on the
  // right one.
  wtimg::FacialFeaturePoints oneEye;
  oneEye.setPoint(wtimg::FacialFeaturePoints::leftEyeCenterC, {70, 95});
  script.data().addFacialFeaturePoints("eyes", new wtimg::FacialFeaturePoints(oneEye));
  addGraph(script.data(), "g", kqegm::DisplayGraph(), {{0, 0}});
  ChannelRecorder errors(kqntc::error);
  const std::string text = failure([&] { script.run(); });
  EXPECT_NE(text.find("Point rightEyeCenterC undefined."), std::string::npos) << text;
  ASSERT_FALSE(errors.messages().empty());
  EXPECT_EQ(errors.messages().back().rfind("PerformDerotation::execute() : \n\nkqxcp::Exception caught!\n\n", 0), 0u);
  // Neither target was touched: the constraint has no angle set, and the output is still the 1 x 1
  // picture instead of one 200 pixels wide.
  EXPECT_FALSE(script.data().getMatchConstraintById("upright")->zAngleSetM);
  EXPECT_EQ(script.data().getConstImageById("out")->width(), 1u);
  // A constraint id that names nothing fails as well.
  Script unknown("<performDerotation inputImageId=\"in\" byMatchConstraintId=\"nothing\"/>", 6172);
  // The input picture is registered, so the constraint is the only id in this script that names
  // nothing.
  TiltedFace(10).addTo(unknown.data(), "in");
  EXPECT_NE(failure([&] { unknown.run(); }).find("nothing"), std::string::npos);
}

// No eye points are given here; the angle has to come from the pixels inside the region. That
// region is exactly the box of the upright oval, which has its centre at (100, 110) and radii of
// 70 and 90. The tilt of 8 degrees stays within the maximum of 15, and the background colour is
// the ground's own grey.
TEST(CreateDerotation, MirrorSymmetryFromAScriptTurnsTheFaceLevel) {
  const TiltedFace face(-8);
  Script script("<createDerotation derotationId=\"sym\" maxDerotationAngle=\"15\" useErosion=\"TRUE\"/>"
                "<createRoi roiId=\"face\" left=\"30\" top=\"20\" width=\"140\" height=\"180\"/>"
                "<performDerotation derotationId=\"sym\" roiId=\"face\" inputImageId=\"in\" outputImageId=\"out\""
                " backgroundColor=\"60\"/>",
                6180);
  face.addTo(script.data(), "in");
  addImage(script.data(), "out", 1, 1, [](unsigned, unsigned) { return 0; });
  script.run();
  const double level = eyeLineDegrees(*script.data().getConstImageById("out"));
  std::cout << "  eye line -8 degrees before, " << level << " after\n";
  EXPECT_LT(std::abs(level), 1.0);
}

// A setting the derotation cannot work with fails the command naming it;
// nothing is registered. Unknown attributes are ignored.
TEST(CreateDerotation, SettingsOutOfRangeFailNamingThem) {
  struct Case {
    const char* attributes;
    const char* named;
  };
  // Each setting is refused either by itself or against its partner: a minimum of 10 is above a
  // maximum of 5, and a low factor of 0.6 is above a high one of 0.4. The first case adds an
  // unknown attribute, and the report must still name the angle.
  const Case cases[] = {
      {"maxDerotationAngle=\"nan\" colour=\"red\"", "maxDerotationAngle nan"},
      {"maxDerotationAngle=\"50\"", "maxDerotationAngle 50"},
      {"minDerotationAngle=\"10\" maxDerotationAngle=\"5\"", "minDerotationAngle 10"},
      {"minDerotationAngle=\"-1\"", "minDerotationAngle -1"},
      {"fftOrder=\"3\"", "fftOrder 3"},
      {"fftOrder=\"11\"", "fftOrder 11"},
      {"derotationMode=\"2\"", "derotationMode 2"},
      {"heightOffsetFactorLow=\"0.6\" heightOffsetFactorHigh=\"0.4\"", "heightOffsetFactorLow 0.6"},
      {"heightOffsetFactorHigh=\"-0.1\"", "heightOffsetFactorHigh -0.1"},
  };
  for (const Case& c : cases) {
    // Built outside failure, so these elements have to parse: the settings are judged when the
    // command runs. Each script ends with its round, before the next one takes the same number.
    Script bad(std::string("<createDerotation derotationId=\"bad\" ") + c.attributes + "/>", 6181);
    ChannelRecorder errors(kqntc::error);
    const std::string text = failure([&] { bad.run(); });
    EXPECT_NE(text.find("derotation bad"), std::string::npos) << c.attributes << ": " << text;
    EXPECT_NE(text.find(c.named), std::string::npos) << c.attributes << ": " << text;
    EXPECT_FALSE(errors.messages().empty());
    EXPECT_THROW(bad.data().getDerotationById("bad"), kqxcp::Exception);
  }
  // Made but not initialised, a derotation refuses to measure.
  const kqipp::CepstrumSymmetryDerotation uninitialised;
  const TiltedFace face(5);
  // An empty script that only lends its data to hold the picture. Picture and region are usable,
  // so the exception below can only come from the missing initialisation.
  Script script("", 6182);
  face.addTo(script.data(), "in");
  float angle = 0;
  P centre;
  EXPECT_THROW(uninitialised.calculateDerotationAngle(*script.data().getConstImageById("in"),
                                                      wtimg::Roi(30, 20, 140, 180), angle, centre),
               std::logic_error);
}

// Booking photos turned by +-5, +-10 and +-15 degrees about their eye midpoint
// are turned upright by a derotation made from every setting; the residual
// roll is the eye line of the marks, turned as the photo was and then by the
// angle the derotation left in the graph.
TEST(CreateDerotation, TurnedBookingPhotosComeBackLevel) {
  const std::filesystem::path faceData = platform::testsupport::sampleData("face");
  SKIP_WITHOUT_SAMPLE_DATA(faceData);
  const std::vector<platform::testsupport::MarkedEyes> photos =
      platform::testsupport::readMarkedEyes(faceData / "meds_ii_eye_centres.csv");
  // Fatal, since the means below divide by the number of photos and their limits are meant for the
  // full set.
  ASSERT_EQ(photos.size(), 10u);
  const char* mainC =
      "<createDerotation derotationId=\"d\" fftOrder=\"7\" heightOffsetFactorLow=\"0.1\" heightOffsetFactorHigh=\"0\""
      " derotationMode=\"0\" minDerotationAngle=\"0.5\" maxDerotationAngle=\"25\" useErosion=\"true\"/>"
      "<performDerotation derotationId=\"d\" roiId=\"face\" inputImageId=\"in\" outputImageId=\"out\" graphId=\"g\"/>";
  // Turns a point about a centre, counterclockwise on the screen for positive angles: at 90
  // degrees a point right of the centre moves above it. This is the opposite of TiltedFace's sign.
  // The offsets are taken before xA is overwritten, because the second line still needs the old
  // one.
  auto turn = [](double& xA, double& yA, double cxA, double cyA, double degreesA) {
    const double a = degreesA * M_PI / 180, dx = xA - cxA, dy = yA - cyA;
    xA = cxA + dx * std::cos(a) + dy * std::sin(a);
    yA = cyA - dx * std::sin(a) + dy * std::cos(a);
  };
  for (double turned : {-15.0, -10.0, -5.0, 5.0, 10.0, 15.0}) {
    double sum = 0, largest = 0;
    for (const platform::testsupport::MarkedEyes& photo : photos) {
      SCOPED_TRACE(photo.file + " turned by " + std::to_string(turned));
      std::unique_ptr<wtimg::Image> image = facetest::loadPhoto(faceData / "meds_ii" / photo.file);
      ASSERT_TRUE(image);
      double lx = photo.x1, ly = photo.y1, rx = photo.x2, ry = photo.y2;
      const double cx = (lx + rx) / 2, cy = (ly + ry) / 2;
      // The picture turns about a whole pixel while the marks turn about the exact midpoint. The
      // two centres differ by at most half a pixel each way, which shifts the marks slightly but
      // leaves the angle of the eye line as it is.
      kqipp::IppImage(*image).rotate({int(std::lround(cx)), int(std::lround(cy))}, turned, 4, 128);
      turn(lx, ly, cx, cy, turned);
      turn(rx, ry, cx, cy, turned);
      // The face box a detector would give: level, about the eyes' midpoint.
      const double eyes = std::hypot(rx - lx, ry - ly);
      Script script(mainC, 6190);
      script.data().addImage("in", image.release(), nullptr, nullptr, 0, 0);
      addImage(script.data(), "out", 1, 1, [](unsigned, unsigned) { return 0; });
      // The box is 2.4 eye distances wide, centred on the midpoint, and reaches 1.3 above and 1.7
      // below it. With eyes 100 pixels apart it starts 120 left of and 130 above the midpoint and
      // measures 240 x 300.
      script.data().addRoi("face", new wtimg::Roi(int(std::lround(cx - 1.2 * eyes)), int(std::lround(cy - 1.3 * eyes)),
                                                  unsigned(std::lround(2.4 * eyes)), unsigned(std::lround(3.0 * eyes))));
      // Registered only to receive the turn; its single node is not looked at.
      addGraph(script.data(), "g", kqegm::DisplayGraph(), {{0, 0}});
      script.run();
      const kqegm::DisplayGraph& display = script.data().getGraphById("g")->displayGraph();
      const P centre = display.rotationCenter();
      // Applies the stored angle to the marks with the same sign as the photo's own turn. A level
      // eye line turned by 10 degrees measures -10, and a stored angle of -10 brings it back to 0.
      turn(lx, ly, centre.x, centre.y, display.rotationAngle());
      turn(rx, ry, centre.x, centre.y, display.rotationAngle());
      const double residual = std::atan2(ry - ly, rx - lx) * 180 / M_PI;
      // Absolute values are summed, so that errors to the left and to the right cannot cancel out
      // in the mean.
      sum += std::fabs(residual);
      largest = std::max(largest, std::fabs(residual));
    }
    std::printf("turned by %+.0f degrees: residual roll mean %.2f, largest %.2f degrees\n", turned,
                sum / double(photos.size()), largest);
    // The face's own axis and its eye line differ by up to two degrees on these photos.
    EXPECT_LT(sum / double(photos.size()), 1.5) << turned;
    EXPECT_LT(largest, 3.0) << turned;
  }
}

// ---- Regions and feature points from a graph's display graph

// The working image is the region (40, 30, 200, 100) of the original scaled
// to 100 x 50: a working pixel x covers original pixels 40 + 2x and 41 + 2x.
kqegm::DisplayGraph halfScale() {
  return kqegm::DisplayGraph({40, 30, 200, 100}, {0, 0}, 100, 50, 100, 50, {1, 1}, 0, {0, 0}, {0, 0}, {0, 0});
}

TEST(DisplayGraphSources, RegionAndPointsComeFromTheDisplayGraph) {
  // The region starts as a 1 x 1 box that matches the expected one in no value, so all four checks
  // below prove that setRoi replaced it. Two sets of points are filled from one graph, one in the
  // original image's coordinates and one in the working image's.
  Script script("<createRoi roiId=\"r\" left=\"1\" top=\"1\" width=\"1\" height=\"1\"/>"
                "<setRoi roiId=\"r\" byGraphId=\"g\"/>"
                "<createFacialFeaturePoints facialFeaturePointsId=\"inImage\"/>"
                "<createFacialFeaturePoints facialFeaturePointsId=\"inWorking\"/>"
                "<setFacialFeaturePoints facialFeaturePointsId=\"inImage\" byGraphId=\"g\" nodeIdxLeftEyeCenter=\"0\""
                " nodeIdxRightEyeCenter=\"1\"/>"
                "<setFacialFeaturePoints facialFeaturePointsId=\"inWorking\" byGraphId=\"g\" nodeIdxMouthCenter=\"2\""
                " relativeToWorkingImage=\"true\"/>",
                6190);
  // Nodes 0 and 1 serve as the eyes and node 2 as the mouth, as the node indices in the script
  // say.
  addGraph(script.data(), "g", halfScale(), {{10, 20}, {60, 20}, {35, 40}});
  script.run();
  const wtimg::Roi& region = *script.data().getRoiById("r");
  EXPECT_EQ(region.left(), 40);
  EXPECT_EQ(region.top(), 30);
  EXPECT_EQ(region.width(), 200u);
  EXPECT_EQ(region.height(), 100u);
  const wtimg::FacialFeaturePoints& inImage = *script.data().getFacialFeaturePointsById("inImage");
  const struct {
    int index;
    P node;
  } eyes[] = {{1, {10, 20}}, {5, {60, 20}}};
  // Node (10, 20) covers the original pixels 60 and 61 across and 70 and 71 down. The checks
  // accept 60 to 62 and 70 to 72, so it does not matter which point within the working pixel is
  // taken.
  for (const auto& eye : eyes) {
    ASSERT_TRUE(inImage.isValid(eye.index));
    EXPECT_NEAR(inImage.point(eye.index).x, 40 + 2 * eye.node.x + 1, 1) << eye.index;
    EXPECT_NEAR(inImage.point(eye.index).y, 30 + 2 * eye.node.y + 1, 1) << eye.index;
  }
  // A point whose node index the command did not give stays undefined; the same holds for the left
  // eye in the other set.
  EXPECT_FALSE(inImage.isValid(wtimg::FacialFeaturePoints::mouthCenterC));
  const wtimg::FacialFeaturePoints& inWorking = *script.data().getFacialFeaturePointsById("inWorking");
  // Relative to the working image the node's position is taken over as it is; in the original
  // image it would lie near (110, 110).
  EXPECT_EQ(inWorking.point(wtimg::FacialFeaturePoints::mouthCenterC), P(35, 40));
  EXPECT_FALSE(inWorking.isValid(wtimg::FacialFeaturePoints::leftEyeCenterC));
}


// ---- The station's pose script

// Sets an environment variable for the scope, restoring the old value.
class ScopedVariable {
public:
  // The old value is copied into a string before the variable is set, because the pointer from
  // getenv may no longer be good after setenv.
  ScopedVariable(const char* nameA, const std::string& valueA) : nameM(nameA) {
    const char* old = std::getenv(nameA);
    hadM = old != nullptr;
    if (hadM) oldM = old;
    ::setenv(nameA, valueA.c_str(), 1);
  }
  // A variable that did not exist is removed again, not set to an empty string; hadM keeps the two
  // cases apart.
  ~ScopedVariable() {
    if (hadM)
      ::setenv(nameM, oldM.c_str(), 1);
    else
      ::unsetenv(nameM);
  }

private:
  // Only the pointer is kept, so the name must outlive the object; the uses here pass string
  // literals.
  const char* nameM;
  bool hadM = false;
  std::string oldM;
};

// The shipped script's elements become the engine's and the module's
// commands through the one table.
TEST(StationPoseScript, ParsesEngineAndModuleCommands) {
  // Declared before the variable that points to it, and so destroyed after it: the environment
  // never names a directory that is already gone.
  TempDir common;
  const ScopedVariable commonDir("WTRN_COMMON_DIR", common.path().string());
  CommandParser parser(6196);
  ASSERT_EQ(failure([&] { parser.parseXmlFile(STATION_SCRIPTS_DIR "/poseTransformer.xml"); }), "(no exception)");
  const std::vector<Command*>& start = parser.state()->sections.at("startEngine")->children();
  // Fatal, because the checks below index up to the fourth child. The typeid comparisons ask for
  // the exact class, so a plain container or a derived class would fail.
  ASSERT_EQ(start.size(), 4u);
  EXPECT_EQ(typeid(*start[0]), typeid(CreateMatchConstraint)) << "createMatchConstraint";
  EXPECT_EQ(typeid(*start[3]), typeid(CreateImage)) << "createImage";
}

// Parsed and started, the script runs its sections until the trained data
// it needs is missing, and then fails naming the missing file.
TEST(StationPoseScript, SectionsFailNamingTheTrainedDataNotShipped) {
  // An empty directory stands in for the common one, so each trained file the script asks for is
  // missing.
  TempDir common;
  const ScopedVariable commonDir("WTRN_COMMON_DIR", common.path().string());
  CommandParser parser(6195);
  ASSERT_EQ(failure([&] { parser.parseXmlFile(STATION_SCRIPTS_DIR "/poseTransformer.xml"); }), "(no exception)");
  // Runs the start section, which makes the constraint looked up next; the other sections are then
  // executed one at a time by tag.
  parser.startUpEngine();
  CommandData& data = *parser.getData();
  EXPECT_NE(data.getMatchConstraintById("inputMatchConstraint"), nullptr);
  const std::string estimate = failure([&] { parser.executeTag("estimatePose", true); });
  // The full path is expected, which also shows that the environment variable reached the script.
  EXPECT_NE(estimate.find(common.file("config/6_0/Face/poseBunchGraph.mgr")), std::string::npos) << estimate;

  // The picture, the landmark graph and the three target angles are put in by hand, so that
  // transformPose gets past its inputs and fails on what this test is about.
  TiltedFace(0).addTo(data, "inputImage");
  // 61 nodes at one place and no features at all: the graph only has to exist with its full number
  // of nodes.
  std::vector<P> nodes(61, {100, 100});
  data.addGraph("landMarkGraphForPoseWarping", Owned<kqegm::MinimalGraph>(static_cast<kqegm::MinimalGraph*>(
                                                   new kqegm::MatchGraph2D(kqegm::FloatGraph(
                                                       kqegm::notTransformedC, 61, 0, 0, kqegm::absC, 0, 0, 0, 0,
                                                       static_cast<const float*>(nullptr), 0, nodes, {},
                                                       kqegm::DisplayGraph())))));
  for (const char* angle : {"destRollAngle", "destPitchAngle", "destYawAngle"}) data.addFloat(angle, 0.0f);
  {
    // The warp renders the head model: without a display it says so before any file is read.
    const ScopedVariable noDisplay("DISPLAY", ":4093");
    // Runs while DISPLAY names a display that is not there. The inner scope ends before the check
    // for a real display, which needs the old value back.
    const std::string headless = failure([&] { parser.executeTag("transformPose", true); });
    EXPECT_NE(headless.find("no X display opens (DISPLAY=:4093): off-screen rendering needs one (a station without "
                            "a screen runs Xvfb -noreset)"),
              std::string::npos)
        << headless;
    // The missing head model would also fail this section, so the absence of a file error shows
    // that the display is checked first.
    EXPECT_EQ(headless.find("cannot open file"), std::string::npos) << headless;
  }

  VTKTEST_REQUIRE_DISPLAY();
  // The same section again on the same engine, now with a display: it gets further and stops at
  // the missing head model, and no warped graph is registered.
  const std::string warp = failure([&] { parser.executeTag("transformPose", true); });
  EXPECT_NE(warp.find(common.file("config/6_0/Face/poseHeadModel.vtk")), std::string::npos) << warp;
  EXPECT_THROW(data.getGraphById("warpedGraph"), kqxcp::Exception);
  // Shutting down also drops the objects made by the start section, so the lookup that worked
  // after startup now throws.
  parser.shutDownEngine();
  EXPECT_THROW(data.getMatchConstraintById("inputMatchConstraint"), kqxcp::Exception);
}

}  // namespace
}  // namespace kqcmd::testing::objects
