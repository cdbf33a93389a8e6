// The creators through a script: the face module's tags reach their
// commands, and init errors refuse the script.
#include "Command/CommandData.h"
#include "Command/CommandParser.h"
#include "CvaImage/Geometry.h"
#include "CvaImage/Image.h"
#include "EGM/EGMatchRecords.h"
#include "Matrix/Matrix"

#include "../../EGM/tests/FaceTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// Runs small XML scripts through a command parser and checks what they leave in its data registry.
// A script is written to the temporary directory, parsed and then deleted; parsing already runs
// the init of the commands, so a bad attribute throws there. Scripts that parse are run with
// executeMain, and their results are looked up by id. The file name is the prefix plus the process
// id, so parallel test processes don't collide, but scripts alive together in one process need
// different prefixes.
std::string writeScript(const std::string& nameA, const std::string& mainA) {
  const fs::path file = fs::temp_directory_path() / (nameA + std::to_string(getpid()) + ".xml");
  std::ofstream(file) << "<?xml version=\"1.0\"?>\n<script><main>" << mainA << "</main></script>\n";
  return file.string();
}

TEST(CreatorScript, PortraitMatrixAndArrayFromOneScript) {
  const std::string script = writeScript(
      "creators-",
      "<createImage imageId=\"src\" type=\"gray\" width=\"300\" height=\"400\" grayValue=\"90\"/>"
      "<createMatrix matrixId=\"m\" dimX=\"3\" dimY=\"2\" values=\"1,2,3,4,5,6\"/>"
      "<assignToMatrix dstMatrixId=\"m\" operator=\"value\" scalarOperand=\"9\" rowIndex=\"1\" colIndex=\"0\"/>"
      "<copyMatrix srcMatrixId=\"m\" dstValueId=\"v\" rowIndex=\"1\" colIndex=\"0\"/>"
      "<createFeatureArray featureArrayId=\"f\" size=\"16\"/>"
      "<createFullFrontalImage srcImageId=\"src\" destImageId=\"dst\" srcFacialFeaturePointsId=\"in\""
      " destFacialFeaturePointsId=\"out\" destWidthToHeightRatio=\"0.75\" maxDestWidthToEyeDistRatio=\"4\""
      " creationMode=\"fixWidthToHeightRatioC\" standard=\"StandardISO_19794_5_FDIS\" isChild=\"false\""
      " minVerticalEyePosition=\"0.5\" minVerticalEyePositionChild=\"0.4\" maxVerticalEyePosition=\"0.7\""
      " maxRelativeHeadWidthIso=\"0.75\" maxRelativeHeadWidthAnsi=\"0.8\" maxRelativeHeadHeight=\"0.8\""
      " targetWidth=\"240\"/>");
  // The file can go before the run because executeMain works from the commands that parsing has
  // built.
  kqcmd::CommandParser parser(4040);
  parser.parseXmlFile(script);
  fs::remove(script);
  kqcmd::CommandData& data = *parser.getData();
  // The script names the point sets "in" and "out" but has no command that creates them. They are
  // registered between parsing and running, which works because init accepts the ids without the
  // objects. Set the points through the raw pointer first; after that Owned holds it.
  auto* in = new wtimg::FacialFeaturePoints;
  in->setPoint(wtimg::FacialFeaturePoints::leftEyeCenterC, {140, 200});
  in->setPoint(wtimg::FacialFeaturePoints::rightEyeCenterC, {200, 200});
  data.addFacialFeaturePoints("in", kqcmd::Owned<wtimg::FacialFeaturePoints>(in));
  data.addFacialFeaturePoints("out", kqcmd::Owned<wtimg::FacialFeaturePoints>(new wtimg::FacialFeaturePoints));
  parser.executeMain();
  // The height follows from the target width and the fixed ratio: 240 / 0.75 = 320.
  EXPECT_EQ(data.getConstImageById("dst")->width(), 240u);
  EXPECT_EQ(data.getConstImageById("dst")->height(), 320u);
  // The values fill the matrix row by row, so row 1 starts as 4,5,6. The assignment turns the 4 at
  // column 0 into 9, and the copy reads that cell back into "v".
  EXPECT_EQ(data.getFloatById("v"), 9.0f);
  // value takes the column first: (2, 1) is the last cell of the 3 by 2 matrix, the 6 that the
  // assignment left alone.
  EXPECT_EQ(data.getMatrixById("m")->value(2, 1), 6.0f);
  EXPECT_EQ(data.getFeatureArrayById("f")->size, 16u);
}

TEST(CreatorScript, InitErrorsRefuseTheScript) {
  const std::string script =
      writeScript("refused-", "<createQCheck qCheckId=\"q\" fmfClassNetFilename=\"/net.txt\" minImageWidth=\"-5\"/>");
  kqcmd::CommandParser parser(4041);
  // parseXmlFile itself has to throw here; the run is never reached. The text is caught first so
  // that the file is removed before the checks.
  const std::string text = facetest::thrownText([&] { parser.parseXmlFile(script); });
  fs::remove(script);
  // The script gives no minimum height, and the 0 reported for it must be the first error after
  // the header. The match doesn't cover the width of -5.
  EXPECT_NE(text.find("CreateQCheck::init(...)\n\terror message    :\n\tminHeight value:0 invalid\n"),
            std::string::npos)
      << text;
}

// A constraint filled by one run is cleared by the next; without an id the
// constraint goes under the empty id; an unknown attribute refuses the script.
TEST(CreatorScript, MatchConstraintIsRegisteredCleared) {
  const std::string script = writeScript("constraint-",
                                         "<createMatchConstraint matchConstraintId=\"c\"/><createMatchConstraint/>");
  kqcmd::CommandParser parser(4042);
  parser.parseXmlFile(script);
  fs::remove(script);
  kqcmd::CommandData& data = *parser.getData();
  parser.executeMain();
  kqegm::EGMatchConstraint* first = data.getMatchConstraintById("c");
  // Every field checked below is set to something other than its cleared value, so a field the
  // second run forgets to clear shows up.
  first->nodeIndexVecM = {0, 1};
  first->ffpIndexVecM = {1, 5};
  first->facialFeaturePointsM.setPoint(1, {3, 4});
  first->meanFFPToleranceM = 2;
  first->useFacialFeaturePointsM = first->xAngleSetM = first->yAngleSetM = first->zAngleSetM = true;
  first->xAngleM = first->yAngleM = first->zAngleM = 5;
  first->xAngleToleranceM = first->yAngleToleranceM = first->zAngleToleranceM = 1;
  parser.executeMain();
  for (const char* id : {"c", ""}) {
    // The constraint is looked up again instead of read through first, so the check holds whether
    // the run clears the object in place or registers a new one.
    const kqegm::EGMatchConstraint& c = *data.getMatchConstraintById(id);
    EXPECT_TRUE(c.nodeIndexVecM.empty() && c.ffpIndexVecM.empty()) << id;
    EXPECT_FALSE(c.facialFeaturePointsM.isValid(1)) << id;
    // One sum is enough for "c" because all the values set above are positive: 2 + 3 * 5 + 3 * 1 =
    // 20, and anything left over keeps it above 0.
    EXPECT_EQ(c.meanFFPToleranceM + c.xAngleM + c.yAngleM + c.zAngleM + c.xAngleToleranceM + c.yAngleToleranceM +
                  c.zAngleToleranceM,
              0.0f)
        << id;
    EXPECT_FALSE(c.useFacialFeaturePointsM || c.xAngleSetM || c.yAngleSetM || c.zAngleSetM) << id;
  }

  const std::string refused = writeScript("constraint-refused-",
                                          "<createMatchConstraint matchConstraintId=\"c\" tolerance=\"2\" x=\"1\"/>");
  kqcmd::CommandParser other(4043);
  // Init gathers the unknown attributes instead of stopping at the first, so both are expected in
  // one text, in the order the script gives them.
  const std::string text = facetest::thrownText([&] { other.parseXmlFile(refused); });
  fs::remove(refused);
  EXPECT_NE(text.find("CreateMatchConstraint::init(...)\n\terror message    :\n\tunknown parameter: tolerance\n"
                      "\tunknown parameter: x\n"),
            std::string::npos)
      << text;
}

}  // namespace
