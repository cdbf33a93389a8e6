// A registry with the helpers the processing command tests share: images,
// points and regions by id, commands made through the tag table, the lent
// check records of both image types; scripts parsed from a text; depth
// images in their text file form.
#pragma once

#include "Command/Command.h"
#include "Command/CommandData.h"
#include "Command/CommandParser.h"
#include "CommandTestSupport.h"
#include "CvaImage/ByteImage.h"
#include "CvaImage/Geometry.h"
#include "EGM/DepthImage.h"
#include "EGM/ImageQualityCheckBitString.h"
#include "EGM/ImageQualityCheckLogData.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kqcmd::testing {

class CommandFixture {
public:
  CommandFixture()
      : ffAppliedM(kqegm::fullFrontalC), ffPassedM(kqegm::fullFrontalC), ffLogM(kqegm::fullFrontalC),
        tokenAppliedM(kqegm::tokenC), tokenPassedM(kqegm::tokenC), tokenLogM(kqegm::tokenC) {}
  ~CommandFixture() {
    for (Command* command : commandsM) delete command;
  }

  CommandData& data() { return dataM; }
  void lend() {
    dataM.setFullFrontalImageQualityChecksAppliedBitString(&ffAppliedM);
    dataM.setFullFrontalImageQualityChecksPassedBitString(&ffPassedM);
    dataM.setFullFrontalImageQualityCheckLogData(&ffLogM);
    dataM.setTokenImageQualityChecksAppliedBitString(&tokenAppliedM);
    dataM.setTokenImageQualityChecksPassedBitString(&tokenPassedM);
    dataM.setTokenImageQualityCheckLogData(&tokenLogM);
  }

  // A grey (or 3-channel RGB) image; pixels from the function of (x, y, channel).
  template <class F>
  wtimg::ByteImage* image(const std::string& idA, unsigned widthA, unsigned heightA, unsigned channelsA, F pixelA) {
    std::vector<std::uint8_t> bytes(std::size_t(widthA) * heightA * channelsA);
    for (unsigned y = 0; y < heightA; ++y)
      for (unsigned x = 0; x < widthA; ++x)
        for (unsigned c = 0; c < channelsA; ++c)
          bytes[(std::size_t(y) * widthA + x) * channelsA + c] = std::uint8_t(pixelA(x, y, c));
    auto* made = new wtimg::ByteImage(widthA, heightA, channelsA == 1 ? 0 : 1, 0, bytes.data(), wtimg::unitNone, 0, 0);
    dataM.addImage(idA, static_cast<wtimg::Image*>(made), nullptr, nullptr, 0, 0);
    return made;
  }
  wtimg::ByteImage* image(const std::string& idA, unsigned widthA, unsigned heightA, std::uint8_t valueA = 128) {
    return image(idA, widthA, heightA, 1, [valueA](unsigned, unsigned, unsigned) { return valueA; });
  }
  void eyes(const std::string& idA, wtimg::Point2DT<int> leftA, wtimg::Point2DT<int> rightA) {
    auto* points = new wtimg::FacialFeaturePoints;
    points->setPoint(wtimg::FacialFeaturePoints::leftEyeCenterC, leftA);
    points->setPoint(wtimg::FacialFeaturePoints::rightEyeCenterC, rightA);
    dataM.addFacialFeaturePoints(idA, points);
  }
  void roi(const std::string& idA, int xA, int yA, unsigned wA, unsigned hA) {
    dataM.addRoi(idA, new wtimg::Roi(xA, yA, wA, hA));
  }

  // Made by the tag table and initialised; the init report is read with report().
  Command* command(const std::string& tagA, const AttributePairs& attributesA) {
    dataM.clearErrorString();
    Command* made = CommandParser::createCommand(tagA.c_str(), &dataM);
    commandsM.push_back(made);
    Attributes attributes(attributesA);
    made->init(attributes.get());
    made->setName(tagA);
    return made;
  }
  std::string report() const { return dataM.getErrorString(); }

  int ffLog(unsigned posA) { return ffLogM(posA); }
  int tokenLog(unsigned posA) { return tokenLogM(posA); }
  int ffLog16(unsigned posA) { return ffLogM(posA) * 256 + ffLogM(posA + 1); }
  int tokenLog16(unsigned posA) { return tokenLogM(posA) * 256 + tokenLogM(posA + 1); }
  bool ffApplied(unsigned bitA) const { return ffAppliedM.getBit(bitA); }
  bool ffFailed(unsigned bitA) const { return ffPassedM.getBit(bitA); }
  bool tokenApplied(unsigned bitA) const { return tokenAppliedM.getBit(bitA); }
  bool tokenFailed(unsigned bitA) const { return tokenPassedM.getBit(bitA); }
  bool anyRecorded() const {
    return !ffAppliedM.allChecksPassed() || !tokenAppliedM.allChecksPassed() || !ffPassedM.allChecksPassed() ||
           !tokenPassedM.allChecksPassed();
  }

private:
  CommandData dataM;
  std::vector<Command*> commandsM;
  kqegm::ImageQualityCheckBitString ffAppliedM, ffPassedM;
  kqegm::ImageQualityCheckLogData ffLogM;
  kqegm::ImageQualityCheckBitString tokenAppliedM, tokenPassedM;
  kqegm::ImageQualityCheckLogData tokenLogM;
};

// A script whose "main" holds mainA, parsed at construction; run() executes main.
class ScriptRun {
public:
  ScriptRun(const std::string& mainA, std::uint64_t engineA) : parserM(engineA) {
    parserM.parseXmlFile(
        dirM.write("script.xml", "<?xml version=\"1.0\"?>\n<script><main>" + mainA + "</main></script>\n"));
  }
  CommandData& data() { return *parserM.getData(); }
  void run() { parserM.executeMain(); }

private:
  TempDir dirM;
  CommandParser parserM;
};

// The text file form of a depth image ("<rows> rows <columns> columns pixels
// (flag X Y Z): ", then every flag, X, Y and Z in pixel order); the file keeps
// Y and Z negated, as its reader undoes.
inline std::string absText(const kqegm::DepthImage& depthA) {
  const unsigned w = depthA.width(), h = depthA.height();
  std::vector<float> values[3];
  std::vector<int> flags;
  for (unsigned y = 0; y < h; ++y)
    for (unsigned x = 0; x < w; ++x) {
      float px = 0, py = 0, pz = 0;
      flags.push_back(depthA.get3DCoordsByPixelPosition({int(x), int(y)}, px, py, pz) ? 1 : 0);
      values[0].push_back(px), values[1].push_back(-py), values[2].push_back(-pz);
    }
  std::ostringstream text;
  text.precision(9);
  text << h << " rows " << w << " columns pixels (flag X Y Z): ";
  for (int flag : flags) text << flag << ' ';
  for (const auto& column : values)
    for (float v : column) text << v << ' ';
  return text.str();
}

}  // namespace kqcmd::testing
