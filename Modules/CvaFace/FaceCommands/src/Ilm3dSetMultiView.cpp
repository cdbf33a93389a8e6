#include "FaceCommands/Ilm3dCommands.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"
#include "IlmCommandSupport.h"

#include "CvaImage/Geometry.h"
#include "ILM/ILMatch3d"
#include "core/MathUtils.h"
#include "core/StringUtils.h"
#include "Matrix/Matrix"

#include <optional>
#include <string>

#include <vector>

namespace kqcmd {

std::string Ilm3dSetMultiView::initHeader() const { return "Ilm3dSetMultiView::init(...)\n"; }

std::span<const Attribute<Ilm3dSetMultiView>> Ilm3dSetMultiView::attributes() {
  static constexpr Attribute<Ilm3dSetMultiView> rowsC[] = {
      {"ilmId", &Ilm3dSetMultiView::ilmIdM},
      {"poseAngles", &Ilm3dSetMultiView::poseAnglesM},
      {"poseNames", &Ilm3dSetMultiView::poseNamesM},
      {"dstImageWidth", &Ilm3dSetMultiView::dstImageWidthTextM},
      {"dstImageHeight", &Ilm3dSetMultiView::dstImageHeightTextM},
      {"distanceAccuracy", &Ilm3dSetMultiView::distanceAccuracyTextM},
      {"zAccuracy", &Ilm3dSetMultiView::zAccuracyTextM},
      {"inpaintingMethod", &Ilm3dSetMultiView::inpaintingMethodTextM},
      {"inpaintingRadius", &Ilm3dSetMultiView::inpaintingRadiusTextM},
      {"dilationWidth", &Ilm3dSetMultiView::dilationWidthTextM},
      {"faceRoiId", &Ilm3dSetMultiView::faceRoiIdM},
      {"shapeScaleFactor", &Ilm3dSetMultiView::shapeScaleFactorTextM},
      {"shapeXShift", &Ilm3dSetMultiView::shapeXShiftTextM},
      {"shapeYShift", &Ilm3dSetMultiView::shapeYShiftTextM},
  };
  return rowsC;
}

void Ilm3dSetMultiView::checkAttributes() {
  // Only an empty text is missing; a 0 passes.
  if (ilmIdM.empty()) errorM += "\tilmId unspecified.\n";
  if (poseAnglesM.empty()) errorM += "\tposeAngles unspecified.\n";
  if (poseNamesM.empty()) errorM += "\tposeNames unspecified.\n";
  if (dstImageWidthTextM.empty()) errorM += "\tdstImageWidth unspecified.\n";
  if (dstImageHeightTextM.empty()) errorM += "\tdstImageHeight unspecified.\n";
  if (distanceAccuracyTextM.empty()) errorM += "\tdistanceAccuracy unspecified or equal to zero.\n";
  if (zAccuracyTextM.empty()) errorM += "\tzAccuracy unspecified or equal to zero.\n";
  if (inpaintingMethodTextM.empty()) errorM += "\tinpainting method unspecified.\n";
  if (inpaintingRadiusTextM.empty()) errorM += "\tinpaintingRadius unspecified or equal to zero.\n";
  if (dilationWidthTextM.empty()) errorM += "\tdilationWidth unspecified or equal to zero.\n";
}

int Ilm3dSetMultiView::intOf(const std::string& textA) {
  return textA.empty() ? 0 : dataM->stringToInt(textA.c_str(), errorM);
}

float Ilm3dSetMultiView::floatOf(const std::string& textA) {
  return textA.empty() ? 0.0f : dataM->stringToFloat(textA.c_str(), errorM);
}

void Ilm3dSetMultiView::run() {
  const std::vector<wtilm::ILMatch3d*> fitters = dataM->getIlm3dCmdById(ilmIdM);
  std::optional<wtmtx::Roi> faceRoi;
  if (!faceRoiIdM.empty()) {
    const wtimg::Roi& roi = *dataM->getRoiById(faceRoiIdM);
    // The fitter's regions start inside the image.
    // Named as callers and logs know it.
    if (roi.left() < 0 || roi.top() < 0)
      throwError("face roi " + faceRoiIdM + " starts outside the image: (" + std::to_string(roi.left()) + ", " +
                     std::to_string(roi.top()) + ")",
                 "$Revision: 1.1 $", {.function = "kqcmd::Ilm3dSetMultiView::execute"});
    faceRoi.emplace(unsigned(roi.left()), unsigned(roi.top()), roi.width(), roi.height());
  }
  const std::vector<std::string> angles = kqutl::separateString(dataM->checkEnvironment(poseAnglesM), ",");
  const std::vector<std::string> names = kqutl::separateString(dataM->checkEnvironment(poseNamesM), ",");
  errorM.clear();
  if (angles.size() == names.size()) {
    for (std::size_t i = 0; i < angles.size(); ++i)
      poseTableM[names[i]] = float(floatOf(angles[i]) * kqutl::MathUtils::piC / 180.0);
  } else {
    errorM += "\tnumber of poseAngles and of pose names doesn't match.\n";
  }
  dstImageWidthM = intOf(dstImageWidthTextM);
  dstImageHeightM = intOf(dstImageHeightTextM);
  distanceAccuracyM = floatOf(distanceAccuracyTextM);
  zAccuracyM = floatOf(zAccuracyTextM);
  inpaintingMethodM = dataM->checkEnvironment(inpaintingMethodTextM);
  inpaintingRadiusM = floatOf(inpaintingRadiusTextM);
  dilationWidthM = intOf(dilationWidthTextM);
  shapeScaleFactorM = floatOf(shapeScaleFactorTextM);
  shapeXShiftM = floatOf(shapeXShiftTextM);
  shapeYShiftM = floatOf(shapeYShiftTextM);
  if (!errorM.empty()) {
    const std::string text = errorM;
    errorM.clear();
    // Named as callers and logs know it.
    throwError(text, "$Revision: 1.1 $", {.function = "kqcmd::Ilm3dSetMultiView::execute"});
  }
  fitters.at(0)->initMultiView(dstImageWidthM, dstImageHeightM, shapeScaleFactorM, shapeXShiftM, shapeYShiftM,
                               distanceAccuracyM, zAccuracyM, inpaintingMethodM, inpaintingRadiusM, dilationWidthM,
                               poseTableM, faceRoi ? &*faceRoi : nullptr);
}

float Ilm3dSetMultiView::execute() {
  try {
    run();
  } catch (...) {
    detail::rethrowIlmFailure("Ilm3dSetMultiView::execute() : \nilmId\t\t\t: " + ilmIdM, "$Revision: 1.1 $");
  }
  return 1.0f;
}

}  // namespace kqcmd
