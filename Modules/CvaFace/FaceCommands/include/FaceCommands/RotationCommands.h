// Bringing a tilted face upright: the derotation measures the tilt from the
// eye centres (given directly or as a match constraint's feature points) or
// by mirror symmetry, rotates the image and the feature points upright and
// records the turn in the graph. A derotation that fails is written to the
// error channel and thrown.
#pragma once

#include "FaceCommands/AttributeTable.h"
#include "FaceCommands/ProcessingCommand.h"

#include <cstdint>
#include <string>

namespace wtimg {
class FacialFeaturePoints;
class Image;
class Roi;
}  // namespace wtimg

namespace kqcmd {

class PerformDerotation : public TableCommand<PerformDerotation> {
public:
  static std::span<const Attribute<PerformDerotation>> attributes();
  explicit PerformDerotation(CommandData* dataA) : TableCommand(dataA, "PerformDerotation") {}
  float execute() override;

  struct Rotation {
    float angle = 0;  // degrees
    int centreX = 1, centreY = 1;
  };
  // The eye line's angle and rounded midpoint; the target points (when
  // given) become the source's valid points turned upright about the
  // unrounded midpoint, the output (when given) the input turned likewise.
  static Rotation derotateByEyes(const wtimg::FacialFeaturePoints& sourceA, wtimg::FacialFeaturePoints* targetA,
                                 const wtimg::Image& inputA, wtimg::Image* outputA, std::uint8_t backgroundA,
                                 const std::string& pointsIdA);

protected:
  void checkAttributes() override;

private:
  float run();

  std::string derotationIdM, graphIdM, inputImageIdM, outputImageIdM, roiIdM, byPointsIdM, derotatedPointsIdM;
  std::string byConstraintIdM, derotatedConstraintIdM;
  std::uint8_t backgroundColorM = 128;
  bool addRotationAngleM = false;
};

// Applies the rotation recorded in a graph's display graph to an image (or
// a region of it, optionally enlarged); reports failures and goes on.
class PerformRotation : public TableCommand<PerformRotation> {
public:
  static std::span<const Attribute<PerformRotation>> attributes();
  explicit PerformRotation(CommandData* dataA) : TableCommand(dataA, "PerformRotation") {}
  float execute() override;

  // The region enlarged by factorA about its centre, kept inside the image.
  static wtimg::Roi resizedRegion(const wtimg::Roi& regionA, float factorA, unsigned widthA, unsigned heightA);

private:
  void readBackgroundColor(const char* valueA);
  float run();

  std::string graphIdM, inputImageIdM, outputImageIdM, roiIdM;
  std::uint8_t backgroundColorM = 128;
  float roiResizeFactorM = 1.0f;
  bool rotateAroundImageCenterM = false;
};

// Turns facial feature points by the rotation recorded in a graph's display
// graph, forwards ("+") or back ("-").
class RotateFacialFeaturePoints : public TableCommand<RotateFacialFeaturePoints> {
public:
  static std::span<const Attribute<RotateFacialFeaturePoints>> attributes();
  explicit RotateFacialFeaturePoints(CommandData* dataA) : TableCommand(dataA, "RotateFacialFeaturePoints") {}
  float execute() override;

private:
  void readDirection(const char* valueA);
  std::string pointsIdM, graphIdM;
  bool forwardM = true;  // "+" unless "-" is given
  bool debugM = false;
};

}  // namespace kqcmd
