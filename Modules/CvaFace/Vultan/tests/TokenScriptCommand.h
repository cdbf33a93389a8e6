// The portrait script's token sections, run by the module's own
// "createTokenImage", for tests and benchmarks of the portrait generator:
// the token of "inputImage" at the published token width into "outputImage",
// its points into "ffpOutputImage" and its cut into "cropRoi" (the second
// section makes the cut only).
#pragma once

namespace facetest {

const char* const tokenScriptC =
    "<?xml version=\"1.0\"?>\n<script>\n"
    "<generateTokenImage><createTokenImage srcImageId=\"inputImage\" destImageId=\"outputImage\" "
    "targetWidth=\"#tokenImageWidthId\" srcFacialFeaturePointsId=\"ffpInputImage\" "
    "destFacialFeaturePointsId=\"ffpOutputImage\" destCropRoiId=\"cropRoi\" logScaling=\"true\"/></generateTokenImage>\n"
    "<calculateTokenFrontalCropRoi><createTokenImage srcImageId=\"inputImage\" targetWidth=\"#tokenImageWidthId\" "
    "srcFacialFeaturePointsId=\"ffpInputImage\" destFacialFeaturePointsId=\"ffpOutputImage\" "
    "destCropRoiId=\"cropRoi\"/></calculateTokenFrontalCropRoi>\n"
    "</script>\n";

}  // namespace facetest
