// A stand-in for the portrait script's token command, for tests and
// benchmarks of the portrait generator.
#pragma once

#include "Command/Command.h"
#include "Command/CommandData.h"
#include "CvaImage/Geometry.h"
#include "CvaImage/Image.h"
#include "EGM/ImageQualityCheckBitString.h"
#include "cmd/CreateTokenImage.h"

#include <string>

namespace facetest {

// "createTokenImage" for the tests' scripts: the token of "inputImage" at the
// published token width into "outputImage", its points into
// "ffpOutputImage" and its cut into "cropRoi" (with region="1" only the cut).
class TokenCommand : public kqcmd::Command {
public:
  explicit TokenCommand(kqcmd::CommandData* dataA) : Command(dataA) {}
  void init(const char** attributesA) override {
    for (const char** a = attributesA; a[0] != nullptr; a += 2)
      if (std::string(a[0]) == "region") regionOnlyM = std::string(a[1]) == "1";
  }
  float execute() override {
    const wtimg::Image* image = dataM->getConstImageById("inputImage");
    const wtimg::FacialFeaturePoints input = *dataM->getFacialFeaturePointsById("ffpInputImage");
    wtimg::FacialFeaturePoints* output = dataM->getFacialFeaturePointsById("ffpOutputImage");
    const unsigned width = unsigned(dataM->getFloatById("tokenImageWidthId"));
    double scale = 0;
    bool padded = false;
    wtimg::Roi region;
    *output = input;
    wtimg::Image* token =
        kqcmd::CreateTokenImage::createTokenImage(*image, input, width, scale, padded, output, !regionOnlyM, region, 128);
    if (token != nullptr) {
      dataM->addImage("outputImage", token, nullptr, nullptr, 0, 0);
      dataM->getTokenImageQualityChecksAppliedBitString()->setBit(kqegm::tFnbpScalingC);
    }
    *dataM->getRoiById("cropRoi") = region;
    return 1.0f;
  }
  kqcmd::CommandType type() const override { return kqcmd::commandTypeContainer; }

private:
  bool regionOnlyM = false;
};

const char* const tokenScriptC =
    "<?xml version=\"1.0\"?>\n<script>\n"
    "<generateTokenImage><createTokenImage/></generateTokenImage>\n"
    "<calculateTokenFrontalCropRoi><createTokenImage region=\"1\"/></calculateTokenFrontalCropRoi>\n"
    "</script>\n";

}  // namespace facetest
