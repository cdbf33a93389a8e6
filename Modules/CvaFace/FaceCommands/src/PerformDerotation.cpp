#include "FaceCommands/RotationCommands.h"

#include "Command/CommandData.h"
#include "Command/CommandError.h"

#include "CvaImage/CepstrumSymmetryDerotation.h"
#include "EGM/EGMatchRecords.h"
#include "EGM/Graph.h"
#include "CvaImage/Geometry.h"
#include "CvaImage/Image.h"
#include "CvaImage/IppImage.h"
#include "core/Exception.h"
#include "core/Notification.h"
#include "core/StringUtils.h"

#include <cmath>
#include <memory>

namespace kqcmd {

std::span<const Attribute<PerformDerotation>> PerformDerotation::attributes() {
  static constexpr Attribute<PerformDerotation> rowsC[] = {
      {"derotationId", &PerformDerotation::derotationIdM},
      {"inputImageId", &PerformDerotation::inputImageIdM},
      {"outputImageId", &PerformDerotation::outputImageIdM},
      {"roiId", &PerformDerotation::roiIdM},
      {"graphId", &PerformDerotation::graphIdM},
      {"byFacialFeaturePointsId", &PerformDerotation::byPointsIdM},
      {"byMatchConstraintId", &PerformDerotation::byConstraintIdM},
      {"derotatedFacialFeaturePointsId", &PerformDerotation::derotatedPointsIdM},
      {"derotatedMatchConstraintId", &PerformDerotation::derotatedConstraintIdM},
      {"backgroundColor", &PerformDerotation::backgroundColorM, optionalC, "128"},
      {"addRotationAngle", &PerformDerotation::addRotationAngleM, optionalC, "false"},
  };
  return rowsC;
}

void PerformDerotation::checkAttributes() {
  const int modes = int(!derotationIdM.empty()) + int(!byPointsIdM.empty()) + int(!byConstraintIdM.empty());
  if (modes == 0)
    errorM += "\tOne and only one of the mode tags derotationId, byFacialFeaturePointsId or byMatchConstraintId must "
              "be specified, actual\tspecified: 0.\n";
  else if (modes > 1)
    errorM += "\tOne and only one of the mode tags derotationId, byFacialFeaturePointsId or byMatchConstraintId must "
              "be specified, actual specified: " + std::to_string(modes) + ".\n";
  if (!derotationIdM.empty()) {
    if (roiIdM.empty()) errorM += "\troiId unspecified.\n";
    if (inputImageIdM.empty()) errorM += "\tinputImageId unspecified.\n";
  }
  if (graphIdM.empty()) {
    kqntc::warning << "PerformDerotation::init(..): parameter graphId unspecified. Derotation angle and center will "
                      "be lost."
                   << kqntc::notify;
  }
  if (!outputImageIdM.empty() && inputImageIdM.empty()) errorM += "\tinputImageId unspecified.\n";
}

PerformDerotation::Rotation PerformDerotation::derotateByEyes(const wtimg::FacialFeaturePoints& sourceA,
                                                              wtimg::FacialFeaturePoints* targetA,
                                                              const wtimg::Image& inputA, wtimg::Image* outputA,
                                                              std::uint8_t backgroundA, const std::string& pointsIdA) {
  // Named as callers and logs know it.
  const char* function = "kqcmd::PerformDerotation::derotationByFacialFeaturePoints";
  const std::string head = "PerformDerotation::execute():\nbyFacialFeaturePointsId: " + pointsIdA;
  if (!sourceA.isValid(wtimg::FacialFeaturePoints::leftEyeCenterC))
    throwError(head + "\nPoint leftEyeCenterC undefined.\n", "$Revision: 1.10 $", {.function = function});
  if (!sourceA.isValid(wtimg::FacialFeaturePoints::rightEyeCenterC))
    throwError(head + "\nPoint rightEyeCenterC undefined.\n", "$Revision: 1.10 $", {.function = function});
  const wtimg::Point2DT<int> left = sourceA.point(wtimg::FacialFeaturePoints::leftEyeCenterC);
  const wtimg::Point2DT<int> right = sourceA.point(wtimg::FacialFeaturePoints::rightEyeCenterC);
  Rotation rotation;
  rotation.angle = float(std::atan2(double(right.y - left.y), double(right.x - left.x)) * 57.29577866666166);
  const double mx = left.x / 2.0 + right.x / 2.0, my = left.y / 2.0 + right.y / 2.0;
  rotation.centreX = kqutl::pixelRound(mx);
  rotation.centreY = kqutl::pixelRound(my);
  if (targetA != nullptr) {
    wtimg::FacialFeaturePoints turned;
    const double theta = double(rotation.angle) / 180.0 * 3.1415927;
    const double c = std::cos(theta), s = std::sin(theta);
    for (int index = 0; index < 14; ++index) {
      if (!sourceA.isValid(index)) continue;
      const wtimg::Point2DT<int> p = sourceA.point(index);
      const double dx = p.x - mx, dy = p.y - my;
      turned.setPoint(index, wtimg::Point2DT<int>(kqutl::pixelRound(mx + dx * c + dy * s),
                                                  kqutl::pixelRound(my + dy * c - dx * s)));
    }
    *targetA = turned;
  }
  if (outputA != nullptr) {
    std::unique_ptr<wtimg::Image> copy(inputA.deepCopy());
    kqipp::IppImage wrapper(*copy);
    wrapper.rotate({rotation.centreX, rotation.centreY}, rotation.angle, 4, backgroundA);
    outputA->assign(*copy);
  }
  return rotation;
}

float PerformDerotation::run() {
  const wtimg::Image* input = dataM->getConstImageById(inputImageIdM);
  wtimg::Image* output = outputImageIdM.empty() ? nullptr : dataM->getImageById(outputImageIdM);
  kqegm::Graph* graph = graphIdM.empty() ? nullptr : dataM->getGraphById(graphIdM);
  Rotation rotation;
  if (!derotationIdM.empty()) {
    const wtimg::Roi region = *dataM->getRoiById(roiIdM);
    const kqipp::CepstrumSymmetryDerotation* derotation = dataM->getDerotationById(derotationIdM);
    wtimg::Point2DT<int> centre(1, 1);
    if (output != nullptr)
      derotation->derotateImage(*input, region, rotation.angle, centre, *output, backgroundColorM);
    else
      derotation->calculateDerotationAngle(*input, region, rotation.angle, centre);
    rotation.centreX = centre.x;
    rotation.centreY = centre.y;
  } else if (!byPointsIdM.empty()) {
    const wtimg::FacialFeaturePoints* source = dataM->getFacialFeaturePointsById(byPointsIdM);
    wtimg::FacialFeaturePoints* target =
        derotatedPointsIdM.empty() ? nullptr : dataM->getFacialFeaturePointsById(derotatedPointsIdM);
    rotation = derotateByEyes(*source, target, *input, output, backgroundColorM, byPointsIdM);
  } else {
    const kqegm::EGMatchConstraint& constraint = *dataM->getMatchConstraintById(byConstraintIdM);
    kqegm::EGMatchConstraint* target =
        derotatedConstraintIdM.empty() ? nullptr : dataM->getMatchConstraintById(derotatedConstraintIdM);
    if (target == nullptr) {
      rotation = derotateByEyes(constraint.facialFeaturePointsM, nullptr, *input, output, backgroundColorM,
                                byConstraintIdM);
    } else {
      // Derotated into a copy first: the target may be the constraint itself,
      // and a failure leaves the target as it was.
      kqegm::EGMatchConstraint derotated = constraint;
      rotation = derotateByEyes(constraint.facialFeaturePointsM, &derotated.facialFeaturePointsM, *input, output,
                                backgroundColorM, byConstraintIdM);
      if (derotated.zAngleSetM) derotated.zAngleM += rotation.angle;
      *target = derotated;
    }
  }
  if (graph != nullptr) {
    const double base = addRotationAngleM ? graph->rotationAngle() : 0.0;
    graph->setRotationCenter({rotation.centreX, rotation.centreY});
    graph->setRotationAngle(base + double(rotation.angle));
  }
  return 1.0f;
}

// A derotation that did not happen fails the command: it is reported and thrown on.
float PerformDerotation::execute() {
  try {
    return run();
  } catch (const kqxcp::Exception& e) {
    kqntc::error << "PerformDerotation::execute() : " << "\n\nkqxcp::Exception caught!\n\n" << detail::fullText(e)
                 << kqntc::notify;
    throw;
  } catch (...) {
    kqntc::error << "PerformDerotation::execute() :" << "\n\nunknown exception caught!\n" << kqntc::notify;
    throw;
  }
}

}  // namespace kqcmd
